#pragma once
// Small input files the end-to-end tests build programs from.

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace drumlo::testing {

// A 16-byte flash program as Intel HEX, "blink.hex" in the folder.
inline std::string blinkHexFile(const TempDir& dir) {
    const std::string path = dir.file("blink.hex");
    std::ofstream(path) << ":100000000C9434000C943E000C943E000C943E0082\r\n:00000001FF\r\n";
    return path;
}

}  // namespace drumlo::testing
