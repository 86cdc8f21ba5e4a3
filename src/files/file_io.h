#pragma once
// Whole-file reads and safe writes. A file is written beside its final name
// and renamed into place, so a failed write never leaves half a file where a
// good one was.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::files {

// Reads a whole file. Throws EFileLoader when it cannot be opened or read, or
// when it is longer than maxBytes.
std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes);

// Size of a file in bytes; throws EFileLoader when it cannot be examined.
std::uint64_t fileSizeOf(const std::string& fileName);

// Replaces fileName with content. Throws EFileLoader on any failure, leaving a
// previous file of that name untouched.
void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content);
void writeFileAtomically(const std::string& fileName, std::string_view content);

}  // namespace drumlo::files
