#pragma once
// The settings of the current program that the main window keeps beside
// ProgramConfig: the selected device and interface, the slot and serial-number
// choices, the folders of the file fields, the device positions remembered
// per family and what the next write does.

#include <cstdint>
#include <string>

#include "devices/device.h"
#include "devices/family.h"

namespace drumlo::program {

// What the next write does.
enum class SlotAction : std::uint8_t {
    Add = 0,
    Replace = 1,
    Delete = 2,
};

struct ProgramSettings {
    // The selected device, borrowed from the device database; nullptr until
    // a device is chosen.
    const devices::Device* device = nullptr;
    // Interface::Eisp (ISP), Jtag, Tpi, Updi or Pdi.
    devices::Interface interfaceKind = devices::Interface::Eisp;
    // Write and erase the whole slot rather than the pages the program needs.
    bool eraseWholeSlot = false;

    // Serial number written into every chip programmed.
    bool serialNumberUsed = false;
    std::uint16_t serialLocation = 0;
    std::uint32_t serialStart = 0;
    std::int32_t serialLength = 4;  // 1 to 4 bytes
    bool serialLsbFirst = true;
    bool serialInUserRow = false;

    // Folders of the flash and EEPROM file fields, with a trailing separator
    // (or empty): the fields show names only.
    std::string flashFolder;
    std::string eepromFolder;

    // Device-list positions last chosen per family.
    std::int32_t lastIspDevice = 0;
    std::int32_t lastJtagDevice = 0;
    std::int32_t lastTpiDevice = 0;
    std::int32_t lastUpdiDevice = 0;
    std::int32_t lastPdiDevice = 0;
    std::int32_t lastFamily = 0;

    // A stored slot's (or stored settings') values are being applied: file
    // fields, ELF file and user row are kept on a device change.
    bool applyingStoredSettings = false;
    // A device chosen by quick search is being applied.
    bool applyingQuickSearch = false;
    SlotAction slotAction = SlotAction::Add;

    // Further remembered choices of the main window.
    std::string description;  // the program's description
    bool konOld = false;
    bool vddFirst = true;
    bool ppLedOn = false;
    bool eraseDeviceSize = false;
    // Mirrors the PRG password window's "lock target" choice, which the
    // settings file keeps; the session copies it to and from that window.
    bool lockTarget = false;
};

}  // namespace drumlo::program
