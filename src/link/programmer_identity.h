#pragma once
// What identification found out about the attached programmer. One object,
// owned by the session and passed by reference to everything that needs it.

#include <cstdint>
#include <optional>
#include <string>

#include "common/programmer_type.h"

namespace drumlo::link {

// The kind identified (type and third version) and what else was read.
struct ProgrammerIdentity : ProgrammerKind {
    // What the identification before this one found, so a caller can tell
    // whether the programmer was exchanged.
    ProgrammerKind lastKind;
    // Another kind than the identification before found (false when that
    // one found none).
    bool exchanged() const {
        return lastKind.type != ProgrammerType::Unknown && lastKind != ProgrammerKind(*this);
    }
    // Firmware version this loader requires for the attached type.
    std::uint8_t requiredFirmwareVersion = 0;

    // Storage geometry.
    std::int32_t dataFlashSize = 0;
    std::int32_t slotSize = 0;
    std::int32_t pageSize = 0;
    std::int32_t slotCount = 0;
    std::int32_t keyfobBlock = 0;
    // The DataFlash chip: an AT45DB641 with 256-byte pages (every portable),
    // an AT45DB642 (a portable whose variant answer was neither 12 nor 13),
    // or an AT45DB021B that gives no identity (a first single handheld).
    bool isAt45db641 = false;
    bool isAt45db642 = false;
    bool isAt45db021b = false;

    // Signature of the programmer's own microcontroller ("1E9404").
    std::string deviceSignature;
    // Firmware version the programmer reported; 0 when none was read.
    std::uint8_t loadedFirmwareVersion = 0;
    // The firmware is old enough that a program is written only after the
    // slot is erased.
    bool forceErase = false;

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

// Display name of a programmer ("8-Way Programmer V2 (X)", "Unknown Programmer").
std::string programmerName(const ProgrammerKind& kind);

// Caption suffix of the main window for handhelds and the V3 keyfob; empty
// for the kinds with a caption of their own.
std::string captionSuffix(const ProgrammerKind& kind);

}  // namespace drumlo::link
