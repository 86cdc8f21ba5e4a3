#pragma once
// What identification found out about the attached programmer. One object,
// owned by the session and passed by reference to everything that needs it.

#include <cstdint>
#include <optional>
#include <string>

namespace drumlo::link {

inline constexpr std::uint8_t kUnknownProgrammer = 255;

struct ProgrammerIdentity {
    // 0 single V1, 1 single V2, 2 8-way V1, 3 8-way V2, 4 keyfob, 5 portable,
    // 6 keyfob V3, 255 not identified. Version 3 handhelds keep the code of
    // their storage layout and set IsV3Handheld.
    std::uint8_t type = kUnknownProgrammer;
    bool isV3Handheld = false;
    std::uint8_t lastType = kUnknownProgrammer;
    bool lastIsV3Handheld = false;
    // Firmware version this loader requires for the attached type.
    std::uint8_t requiredFirmwareVersion = 0;

    // Storage geometry.
    std::int32_t dataFlashSize = 0;
    std::int32_t slotSize = 0;
    std::int32_t pageSize = 0;
    std::int32_t slotCount = 0;
    std::int32_t keyfobBlock = 0;

    // Choices of the firmware catalogue that the session copies into the
    // program settings record (firmware file, required and hardware
    // version texts) and into the main window.
    std::string firmwareFile;
    std::string firmwareVersionText;
    std::string hardwareVersionText;
    std::string caption;
    // Whether the window shows the program-count controls; unset when
    // identification did not decide.
    std::optional<bool> programCountVisible;
};

// Display name of a type code ("8-Way Programmer V2 (X)", "Unknown Programmer").
std::string programmerName(std::uint8_t programmerType, bool isV3Handheld);

// Caption suffix of the main window for handheld and V3 keyfob codes; empty
// for codes with their own caption.
std::string captionSuffix(std::uint8_t programmerType, bool isV3Handheld);

}  // namespace drumlo::link
