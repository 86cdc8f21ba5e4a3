#pragma once
// The settings of the current program that the main window keeps beside
// TData: the selected device and interface, the slot and serial-number
// choices, the folders of the file fields, the device positions remembered
// per family and what the next write does.

#include <cstdint>
#include <string>

#include "devices/device.h"

namespace drumlo::program {

// TData::family values.
enum TFamily : std::int32_t {
    fam_isp = 0,
    fam_jtag = 1,
    fam_tpi = 2,
    fam_updi = 3,
    fam_pdi = 4,
};

// NewProgram: what the next write does.
enum TNewProgram : std::uint8_t {
    np_add = 0,
    np_replace = 1,
    np_delete = 2,
};

struct ProgramSettings {
    // The selected device, borrowed from the device database; nullptr until
    // a device is chosen.
    const devices::TDevice* device = nullptr;
    // ka_eisp (ISP), ka_jtag, ka_tdi (TPI), ka_updi or ka_pdi.
    devices::TProgrammerSupportMember theHardware = devices::ka_eisp;
    // Write and erase the whole slot rather than the pages the program needs.
    bool EraseWholeSlot = false;

    // Serial number written into every chip programmed.
    bool SerNumUsed = false;
    std::uint16_t snlocation = 0;
    std::uint32_t sninitValue = 0;
    std::int32_t snLength = 4;  // 1 to 4 bytes
    bool snLSB1st = true;
    bool snUserRow = false;

    // Folders of the flash and EEPROM file fields, with a trailing separator
    // (or empty): the fields show names only.
    std::string dirStrFlash;
    std::string dirStrE2;

    // Device-list positions last chosen per family.
    std::int32_t lastIsp = 0;
    std::int32_t lastJtag = 0;
    std::int32_t lasttdi = 0;
    std::int32_t lastupdi = 0;
    std::int32_t lastpdi = 0;
    std::int32_t lastFamily = 0;

    // A stored slot's (or stored settings') values are being applied: file
    // fields, ELF file and user row are kept on a device change.
    bool readslot = false;
    // A device chosen by quick search is being applied.
    bool isDeviceSearch = false;
    TNewProgram NewProgram = np_add;

    // Further remembered choices of the main window.
    std::string ProgCaption;  // the program's description
    bool konOld = false;
    bool VDD1st = true;
    bool PP_Led_on = false;
    bool EraseDeviceSize = false;
    // Mirrors the PRG password window's "lock target" choice, which the
    // settings file keeps; the session copies it to and from that window.
    bool lockTarget = false;
};

}  // namespace drumlo::program
