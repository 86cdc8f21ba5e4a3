#pragma once
// File names travel through drumlo as UTF-8 text. std::filesystem reads a
// narrow string in the platform's own narrow encoding, which on Windows is
// the ANSI code page, not UTF-8: every name goes into and out of a path
// through these two.

#include <filesystem>
#include <string>
#include <string_view>

namespace drumlo::platform {

std::filesystem::path pathFromUtf8(std::string_view name);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace drumlo::platform
