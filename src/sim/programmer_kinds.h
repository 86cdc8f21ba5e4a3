#pragma once
// The kinds of programmer the virtual programmer can be, with the facts that
// make each one answer like the real thing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drumlo::sim {

struct BoardKind {
    std::string name;             // "8way-v2"
    std::uint8_t signature[3];    // the programmer's own microcontroller
    std::uint32_t avrFlashBytes;  // its flash
    std::uint16_t avrPageBytes;   // its flash page
    std::uint8_t flashMaker;      // DataFlash id answered to 'D'
    std::uint8_t flashDevice;
    std::uint8_t variant;          // answer to 'v'
    std::uint8_t firmwareVersion;  // what the catalogue requires for it
    std::uint32_t pageBytes;       // DataFlash page as the firmware uses it
    std::uint32_t pages;           // DataFlash pages
    bool pageAndOffsetAddress;     // 264-byte pages addressed page << 9 | offset
    bool halfPageWrites;           // the 8-way firmware takes a page in two halves
    bool keyfobEeprom;             // first keyfob: 240-byte header EEPROM, 64-byte length units
    std::uint8_t densityBits;      // DataFlash status register bits 5..2
    int chipErasePolls;            // status polls until a chip erase is done
};

const std::vector<BoardKind>& allKinds();
const BoardKind* findKind(std::string_view name);

}  // namespace drumlo::sim
