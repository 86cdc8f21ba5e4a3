#pragma once
// CLI11's ExistingFile check for file names in UTF-8 on every platform
// (CLI11 hands the name to Windows in the ANSI code page), with its texts.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "platform/utf8_path.h"

namespace drumlo::cli {

inline CLI::Validator existingFile() {
    return CLI::Validator(
        [](std::string& name) -> std::string {
            std::error_code ec;
            const auto status = std::filesystem::status(platform::pathFromUtf8(name), ec);
            if (ec || !std::filesystem::exists(status)) return "File does not exist: " + name;
            if (std::filesystem::is_directory(status)) {
                return "File is actually a directory: " + name;
            }
            return {};
        },
        "FILE");
}

}  // namespace drumlo::cli
