#pragma once
// Firmware files for the tests: a virtual firmware image as Intel HEX, its
// version as two hex digits in front of the first record, padded and
// enciphered under the firmware key text, as the programmer's maker ships
// them.

#include <cstdio>
#include <filesystem>
#include <string>

#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "files/file_io.h"
#include "files/file_loader.h"
#include "sim/programmer_board.h"

namespace drumlo::testing {

inline std::string firmwareText(std::uint8_t version, std::size_t imageBytes) {
    const auto bytes = sim::virtualFirmwareImage(version, imageBytes);
    files::MemoryImage image(static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.set(static_cast<std::uint32_t>(i), bytes[i]);
    }
    char tag[3];
    std::snprintf(tag, sizeof tag, "%02X", version);
    return tag + files::FileLoader::formatText(image, files::SaveFormat::Intel);
}

inline std::string firmwareFile(const std::string& plainText,
                                std::string_view keyText = cipher::kDefaultFirmwareKeyText) {
    return cipher::encipherText(plainText, cipher::makeKey("", keyText), cipher::randomIv());
}

// A settings folder with the shipped catalogue and a FirmWare folder.
inline void writeSettings(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "FirmWare");
    std::filesystem::copy_file(std::filesystem::path(DRUMLO_SHIPPED_DATA) / "progsetting.ini",
                               folder / "progsetting.ini",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace drumlo::testing
