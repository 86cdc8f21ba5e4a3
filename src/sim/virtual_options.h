#pragma once
// What a virtual programmer is and which faults it shows, as the text
// virtual:KIND[,OPTION...][:STATEFILE] names it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/ftdi_channel.h"
#include "sim/ftdi_usb_device.h"
#include "sim/programmer_board.h"
#include "sim/programmer_kinds.h"
#include "sim/virtual_ft2232.h"

namespace drumlo::sim {

struct VirtualOptions {
    std::string kind;
    // Empty: memory lives only as long as the object. Otherwise the object
    // holds STATEFILE.lock for its life, and a second virtual programmer on
    // the same state file finds its interface busy.
    std::string stateFile;
    // A program that keeps its programmer for hours (the desktop window)
    // holds the state file only while its link is open, as a real interface
    // is busy only while a program has it open; each open takes up what
    // another program left in the file meanwhile.
    bool holdStateOnlyWhileOpen = false;
    BoardFaults faults;
    std::optional<std::uint8_t> firmwareVersion;
    bool unpluggedBefore = false;
    int unplugAtTransfer = 0;  // the Nth USB read or write finds the cable pulled
    std::uint16_t productId = 0x6010;
    // The interface chip; without chip=D or chip=H, DRUMLO_VIRTUAL_CHIP
    // (D or H) chooses, else the FT2232D.
    link::FtdiChip chip = link::FtdiChip::Ft2232d;
    // EEPROM words: 64 (93C46) or 128; 0 takes the chip's usual part (64 on
    // the D, 128 on the H).
    std::size_t eepromWords = 0;
    ChipFaults chipFaults;
    // Where the programmer notes, when it goes, how many USB transfers and
    // DataFlash page writes it served (to place faults in tests).
    std::string countsFile;
    // Through the real USB path: LibFtdiDriver and Debian's libftdi on the
    // USB model (option usb, or DRUMLO_VIRTUAL_USB=libftdi), with what the
    // USB side shows and does wrong.
    bool throughUsb = false;
    FtdiUsbOptions usb;
    // The interface's EEPROM strings: without a manufacturer or a serial,
    // or blank (the chip's defaults).
    bool noManufacturer = false;
    bool noSerial = false;
    bool blankEeprom = false;
};

// Parses "KIND[,OPTION...][:STATEFILE]", the options as virtualOptionHelp()
// lists them. Throws std::invalid_argument.
VirtualOptions parseVirtualTarget(std::string_view text);

// Names of the kinds, for help texts.
std::string virtualKindList();

// Every option with its argument and effect, one per line, for help texts.
std::string virtualOptionHelp();

// The kind of that name. Throws std::invalid_argument naming the kinds.
const BoardKind& requireKind(const std::string& name);

}  // namespace drumlo::sim
