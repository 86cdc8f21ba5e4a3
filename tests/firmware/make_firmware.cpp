// Writes a firmware file for the virtual programmer: make_firmware OUT VERSION
// [BYTES]. VERSION is two hex digits (the firmware version the file claims).

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "firmware_files.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_firmware OUT VERSION [BYTES]\n";
        return 2;
    }
    const auto version = static_cast<std::uint8_t>(std::strtoul(argv[2], nullptr, 16));
    const std::size_t bytes = argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 0x1800;
    std::ofstream(argv[1], std::ios::binary)
        << drumlo::testing::firmwareFile(drumlo::testing::firmwareText(version, bytes));
    return 0;
}
