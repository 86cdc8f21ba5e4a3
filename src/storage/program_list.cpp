/*
 * Walks a programmer's chain of slot headers, each giving the page of the next, and turns each
 * header that passes its checks into a ProgramEntry. ChainBounds sets how far a chain may run for
 * a programmer type. chainStepFault applies chainFaultOf to a header before it is listed, both in
 * readProgramList over the link and in imageChainFault over an image in memory. parseSlotHeader
 * filters the stored texts, looks up the device name and appends the entry; listState and
 * entryLocked then judge the finished list.
 */
#include "storage/program_list.h"

#include <algorithm>
#include <memory>

#include "link/programmer.h"
#include "storage/device_by_signature.h"

namespace drumlo::storage {

namespace {

constexpr std::int32_t kHeaderBytes = static_cast<std::int32_t>(SlotHeader::kSize);
constexpr std::uint8_t kStar = '*';

bool accepted(std::uint8_t c) {
    return (c >= 0x2D && c <= 0x2E) || (c >= 0x30 && c <= 0x39) || (c >= 0x40 && c <= 0x5D) ||
           c == 0x5F || (c >= 0x61 && c <= 0x7D);
}

// Headers a list read takes before it stops on its own.
// How many headers to read at most; -1 when the chain decides (portable).
std::int32_t headerLimit(ProgrammerType type) {
    // An unknown type has no traits to ask, so, like the portable, it leaves the length to the
    // chain.
    if (type == ProgrammerType::Portable || !isKnown(type)) return -1;
    return traitsOf(type).slotCount;
}

}  // namespace

ChainBounds chainBoundsOf(ProgrammerType type, std::int32_t dataFlashSize, std::int32_t slotSize,
                          std::int32_t unitBytes) {
    ChainBounds b;
    // A zero or negative size gives zero instead of dividing by it. Example: 4096 bytes of
    // storage, 512-byte slots and 256-byte units give 8 slots, 16 pages and, on an 8-way, 2 pages
    // per fixed slot.
    b.slotCount = slotSize > 0 ? dataFlashSize / slotSize : 0;
    b.headerLimit = headerLimit(type);
    b.totalPages = unitBytes > 0 ? dataFlashSize / unitBytes : 0;
    // The 8-way's slots sit at fixed places; the portable's chain decides.
    b.fixedSlotPages = isEightWay(type) && unitBytes > 0 ? slotSize / unitBytes : 0;
    return b;
}

std::string chainStepFault(const SlotHeader& header, std::int32_t headersRead, std::int32_t page,
                           const ChainBounds& bounds, bool stored) {
    // A header that is not a program, or one past the last slot, makes parseSlotHeader end the
    // read without listing it, so it needs no check.
    if (!header.isProgram() || headersRead >= bounds.slotCount) return {};
    // The last header a limited read takes ends the chain, so its next-slot address is not
    // checked; the slot number counts from 1.
    const bool goesOn = bounds.headerLimit < 0 || headersRead + 1 < bounds.headerLimit;
    return chainFaultOf(header, headersRead + 1, page, bounds.totalPages, bounds.fixedSlotPages,
                        goesOn, stored);
}

std::string imageChainFault(std::span<const std::uint8_t> image, std::uint32_t unitBytes,
                            const ChainBounds& bounds) {
    std::int32_t page = 0;
    for (std::int32_t headersRead = 0; headersRead < bounds.slotCount; ++headersRead) {
        // The offset is computed in 64 bits so a large next-slot address cannot overflow before
        // the bounds test.
        const std::uint64_t at = static_cast<std::uint64_t>(page) * unitBytes;
        if (at + SlotHeader::kSize > image.size()) break;
        const SlotHeader header = SlotHeader::fromBytes(image.subspan(at, SlotHeader::kSize));
        if (!header.isProgram()) break;
        std::string fault = chainStepFault(header, headersRead, page, bounds, false);
        if (!fault.empty()) return fault;
        // Each header that lets the walk go on had its next address checked to lie behind its own
        // page, so page grows every step and the walk cannot loop.
        if (bounds.headerLimit > 0 && headersRead + 1 >= bounds.headerLimit) break;
        page = header.nextSlotAddress();
    }
    return {};
}

std::string chainFaultOf(const SlotHeader& header, std::int32_t slotNumber, std::int32_t thisPage,
                         std::int32_t totalPages, std::int32_t fixedSlotPages, bool chainGoesOn,
                         bool stored) {
    const std::string slot = "Slot " + std::to_string(slotNumber);
    if (!header.checksumValid()) {
        return slot + (stored ? ": the stored header's checksum is wrong (a write was interrupted)"
                              : ": the header's checksum is wrong");
    }
    if (!chainGoesOn) return {};
    const std::int32_t next = header.nextSlotAddress();
    const std::string address = "next-slot address " + std::to_string(next);
    if (next <= thisPage) return slot + ": the " + address + " does not lie behind the slot";
    // Example: with totalPages 16, next 16 passes and next 17 lies outside.
    if (next > totalPages) return slot + ": the " + address + " lies outside the storage";
    // Example with fixedSlotPages 2: next 4 passes, next 3 is not on a slot boundary.
    if (fixedSlotPages > 0 && next % fixedSlotPages != 0) {
        return slot + ": the " + address + " is not on a slot boundary";
    }
    return {};
}

std::string damagedChainRefusal(const ProgramList& list, ProgrammerType type) {
    if (type == ProgrammerType::Keyfob) {
        return list.chainFault + ".\rA new program written to the keyfob replaces it.";
    }
    return list.chainFault + ".\rThe programmer needs Erase Unit before it can be written.";
}

std::string filterStoredText(std::string_view raw) {
    std::string out(raw);
    for (auto& c : out) {
        if (!accepted(static_cast<std::uint8_t>(c))) c = ' ';
    }
    return out;
}

std::int32_t parseSlotHeader(std::span<const std::uint8_t> headerBytes, std::int32_t slotCounter,
                             std::int32_t& page, std::int32_t numSlots, Family& family,
                             ProgramList& list) {
    const SlotHeader header = SlotHeader::fromBytes(headerBytes);
    const std::int32_t thisAddr = page;
    // page moves to the next header before the program test, so it is advanced even when
    // kEndOfChain is answered.
    page = header.nextSlotAddress();
    const std::int32_t slotPages = header.slotPages();
    const std::string display = filterStoredText(header.displayText());
    const std::string file = filterStoredText(header.sourceFileName());
    const bool updi = header.hasInterface(interface_flags::kUpdi);
    // family is the caller's setting and stays on UPDI afterwards; the device lookup below uses
    // this header's own flag instead.
    if (updi) family = Family::Updi;
    // The name is looked up in the program's own family: a settings family
    // left on UPDI by an earlier slot must not rename another family's device.
    const std::string device =
        deviceNameBySignature(header.signatureText(), updi ? Family::Updi : Family::Isp);
    // A programmer holds numSlots programs; whatever the chain says past the
    // last of them is not a program.
    if (!header.isProgram() || slotCounter >= numSlots) return kEndOfChain;
    list.add(
        std::make_unique<ProgramEntry>(thisAddr, page, slotPages, display, file, device, header));
    return kHeaderParsed;
}

std::int32_t readProgramList(link::Programmer& prog, ProgramList& myList, Family& family) {
    const auto& id = prog.identity();
    myList.clear();
    prog.storage().readAll = false;
    prog.storage().readBuffer = std::make_unique<files::MemoryImage>(
        static_cast<std::uint32_t>(std::max(id.slotSize, kHeaderBytes)));
    // The read buffer lives for this read only, whatever way it ends.
    struct BufferRelease {
        link::Programmer& p;
        ~BufferRelease() { p.storage().readBuffer.reset(); }
    } release{prog};
    // The lambda fetches the buffer's data on each call, so every view shows the bytes of the
    // latest read.
    const auto headerView = [&prog] {
        return std::span<const std::uint8_t>(prog.storage().readBuffer->dataAt(0),
                                             SlotHeader::kSize);
    };

    // A header that cannot be trusted ends the list before it is listed: its
    // program may be half written, and whatever its next-slot address points
    // at is not a slot.
    const ChainBounds bounds = chainBoundsOf(id.type, id.dataFlashSize, id.slotSize, id.pageSize);
    std::int32_t page = 0;
    // The first keyfob's header is read from internal EEPROM instead of a DataFlash page, and only
    // that one header is listed.
    if (id.type == ProgrammerType::Keyfob) {
        if (!prog.storage().readInternalEeprom(kHeaderBytes)) {
            throw link::ProgrammerError("Error reading EEPROM");
        }
        myList.chainFault = chainStepFault(SlotHeader::fromBytes(headerView()), 0, 0, bounds);
        // A faulty header leaves the list empty with chainFault set, and the read still answers 1.
        if (myList.chainFault.empty()) {
            parseSlotHeader(headerView(), 0, page, id.slotCount, family, myList);
        }
        myList.currentIndex = 0;
        return 1;
    }

    std::int32_t headersRead = 0;
    std::int32_t result = kHeaderParsed;
    while (result > 0) {
        if (!prog.storage().readBlock(page, kHeaderBytes, 1)) {
            // N in the message is the number of headers already read, not the DataFlash page.
            throw link::ProgrammerError("Error reading Programmer Page " +
                                        std::to_string(headersRead));
        }
        myList.chainFault =
            chainStepFault(SlotHeader::fromBytes(headerView()), headersRead, page, bounds);
        // The faulty header is not parsed, so the entries before it stay listed and chainFault
        // says why the list stops.
        if (!myList.chainFault.empty()) break;
        result = parseSlotHeader(headerView(), headersRead, page, id.slotCount, family, myList);
        ++headersRead;
        // headerLimit is -1 for a portable, so only kEndOfChain or a fault ends its loop.
        if (bounds.headerLimit > 0 && headersRead >= bounds.headerLimit) break;
    }
    myList.currentIndex = 0;

    // After an 8-way's list the link gets 'C'; the reply must start with '*', and the two bytes
    // that follow are read and dropped.
    if (isEightWay(id.type)) {
        prog.link().writeByte('C');
        if (prog.link().readByte() != kStar) throw link::ProgrammerError("Communication Failure");
        prog.link().readByte();
        prog.link().readByte();
    }
    return 1;
}

bool entryLocked(const ProgramEntry& entry, ProgrammerType programmerType) {
    // For the first keyfob the lock bit is reported by listState as oldKeyfobProgram instead of a
    // lock.
    if (programmerType == ProgrammerType::Keyfob || entry.isEmptySlot()) return false;
    return entry.header().hasOption(option_flags::kLockProgrammer);
}

ListState listState(const ProgramList& list, const link::ProgrammerIdentity& id) {
    ListState state;
    state.empty = list.empty();
    if (state.empty) return state;
    const ProgramEntry& last = list.last();
    if (isSingleSlot(id.type)) {
        const bool lockBit = list[0].header().hasOption(option_flags::kLockProgrammer);
        if (id.type == ProgrammerType::Keyfob) {
            state.oldKeyfobProgram = lockBit;
        } else {
            state.locked = lockBit;
        }
        return state;
    }
    // Example: 4096 bytes in 256-byte pages give last page 15; a last entry whose next page is 16
    // marks the list full, as does a count equal to slotCount.
    const std::int32_t lastPage = id.pageSize > 0 ? id.dataFlashSize / id.pageSize - 1 : 0;
    state.full = last.nextPage() > lastPage || list.count() == id.slotCount;
    state.locked = entryLocked(last, id.type);
    return state;
}

}  // namespace drumlo::storage
