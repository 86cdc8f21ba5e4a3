#pragma once
// Puts programs into a virtual programmer's memory the way a loader leaves
// them: a chain of slot headers from page 0, in the slot geometry of the
// programmer's type. Used by the tests and by drumlo_storage_prepare.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/virtual_programmer.h"
#include "storage/slot_header.h"

namespace drumlo::testing {

struct StoredProgram {
    std::string description = "Blink";
    std::string file = "blink.hex";
    std::array<std::uint8_t, 3> signature{0x1E, 0x95, 0x0F};  // ATmega328P
    std::uint8_t optionFlags = storage::option_flags::kAlwaysSet;
    std::uint8_t interfaceFlags = 0;
    bool emptySlot = false;  // a slot left by Delete
};

// DataFlash pages per slot, in the page unit the programmer's headers use.
inline std::uint32_t slotPagesOf(const sim::BoardKind& kind) {
    if (kind.keyfobEeprom) return kind.pages;                     // 256 pages of 256 bytes
    if (kind.halfPageWrites) return kind.pages / 8;               // 8-way: 8 slots
    if (kind.name.starts_with("portable")) return 0x40800 / 256;  // 31 slots of 1032 pages
    return kind.pages;                                            // one slot over the whole flash
}

inline bool singleSlot(const sim::BoardKind& kind) {
    return !kind.halfPageWrites && !kind.name.starts_with("portable");
}

inline storage::SlotHeader programHeader(int slotNumber, std::uint16_t next,
                                         std::uint16_t slotPages, const StoredProgram& p) {
    if (p.emptySlot) return storage::SlotHeader::emptySlot(next, slotPages, 3);
    storage::SlotHeader h;
    h.setNextSlotAddress(next);
    h.setChainMarker(0);
    h.setSlotPages(slotPages);
    h.setSlotMarker(0);
    h.setDisplayText(storage::slotDisplayText(slotNumber, p.description));
    h.setSourceFileName(p.file);
    h.setRedFlashRepeats(3);
    h.setSignature(p.signature);
    h.setFlashLength(1);
    h.setEepromLength(0);
    h.setOptionFlags(p.optionFlags);
    h.setInterfaceFlags(p.interfaceFlags);
    h.setProgrammerType(0);
    h.setCountLimit(storage::SlotHeader::kNoCountLimit);
    h.recalcChecksum();
    return h;
}

// Writes a header where the programmer keeps the header of the slot that
// starts at page (the first keyfob: its EEPROM).
inline void storeHeader(sim::VirtualProgrammer& vp, std::uint32_t page,
                        const storage::SlotHeader& header) {
    auto& mem = vp.board().memory();
    const auto& kind = vp.board().kind();
    if (kind.keyfobEeprom) {
        std::copy(header.bytes().begin(), header.bytes().end(), mem.eeprom.begin());
        return;
    }
    const std::size_t at = std::size_t{page} * kind.pageBytes;
    if (at + header.bytes().size() > mem.dataflash.size()) {
        throw std::out_of_range("header beyond the DataFlash");
    }
    mem.dataflash.write(at, header.bytes().data(), header.bytes().size());
}

// Rewrites the header of slot (1-based) with another next-slot address, as
// a damaged chain holds it; the header still balances.
inline void storeNextAddress(sim::VirtualProgrammer& vp, const std::vector<StoredProgram>& programs,
                             int slot, std::uint16_t next) {
    const std::uint32_t pages = slotPagesOf(vp.board().kind());
    storeHeader(vp, static_cast<std::uint32_t>(slot - 1) * pages,
                programHeader(slot, next, static_cast<std::uint16_t>(pages),
                              programs.at(static_cast<std::size_t>(slot - 1))));
}

// Stores the programs in consecutive slots from slot 1; the last one's next
// address points at the slot after it, as a loader leaves it.
inline void storePrograms(sim::VirtualProgrammer& vp, const std::vector<StoredProgram>& programs) {
    const auto& kind = vp.board().kind();
    const std::uint32_t pages = slotPagesOf(kind);
    if (singleSlot(kind) && programs.size() > 1) {
        throw std::out_of_range("a one-slot programmer holds one program");
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const auto page = static_cast<std::uint32_t>(i) * pages;
        const auto next =
            singleSlot(kind) ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(page + pages);
        storeHeader(vp, page,
                    programHeader(static_cast<int>(i) + 1, next, static_cast<std::uint16_t>(pages),
                                  programs[i]));
    }
}

}  // namespace drumlo::testing
