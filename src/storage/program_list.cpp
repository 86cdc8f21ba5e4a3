#include "storage/program_list.h"

#include <algorithm>
#include <memory>

#include "link/read_prog.h"
#include "storage/device_by_signature.h"

namespace drumlo::storage {

namespace {

constexpr std::int32_t kHeaderBytes = static_cast<std::int32_t>(THeader::kSize);
constexpr std::uint8_t kStar = '*';

bool accepted(std::uint8_t c) {
    return (c >= 0x2D && c <= 0x2E) || (c >= 0x30 && c <= 0x39) || (c >= 0x40 && c <= 0x5D) ||
           c == 0x5F || (c >= 0x61 && c <= 0x7D);
}

// Headers a list read takes before it stops on its own.
std::int32_t headerLimit(std::uint8_t type) {
    switch (type) {
        case 2:
        case 3:
            return 8;
        case 0:
        case 1:
        case 6:
            return 1;
        default:
            return -1;  // the chain decides
    }
}

}  // namespace

std::string filterStoredText(std::string_view raw) {
    std::string out(raw);
    for (auto& c : out) {
        if (!accepted(static_cast<std::uint8_t>(c))) c = ' ';
    }
    return out;
}

std::int32_t parseSlotHeader(std::span<const std::uint8_t> headerBytes, std::int32_t slotCounter,
                             std::int32_t& page, std::int32_t numSlots, std::int32_t& family,
                             TProgramEntryList& list) {
    const THeader header = THeader::fromBytes(headerBytes);
    const std::int32_t thisAddr = page;
    page = header.nextSlotAddress();
    const std::int32_t slotPages = header.slotPages();
    const std::string display = filterStoredText(header.displayText());
    const std::string file = filterStoredText(header.sourceFileName());
    const bool updi = header.hasInterface(interface_flags::kUpdi);
    if (updi) family = kFamilyUpdi;
    // The name is looked up in the program's own family: a settings family
    // left on UPDI by an earlier slot must not rename another family's device.
    const std::string device = GetdeviceNameBySig(header.signatureText(), updi ? kFamilyUpdi : 0);
    // A programmer holds numSlots programs; whatever the chain says past the
    // last of them is not a program.
    if (!header.isProgram() || slotCounter >= numSlots) return kEndOfChain;
    list.Add(
        std::make_unique<TProgramEntry>(thisAddr, page, slotPages, display, file, device, header));
    return kHeaderParsed;
}

std::int32_t getProgrammerList(link::TReadProg& prog, TProgramEntryList& myList,
                               std::int32_t& family) {
    const auto& id = prog.identity();
    myList.Clear();
    prog.readall = false;
    prog.in_buffer = std::make_unique<files::THexList>(
        static_cast<std::uint32_t>(std::max(id.SlotSize, kHeaderBytes)));
    // The read buffer lives for this read only, whatever way it ends.
    struct BufferRelease {
        link::TReadProg& p;
        ~BufferRelease() { p.in_buffer.reset(); }
    } release{prog};
    const auto headerView = [&prog] {
        return std::span<const std::uint8_t>(prog.in_buffer->GetDataArray(0), THeader::kSize);
    };

    std::int32_t page = 0;
    if (id.ProgrammerType == 4) {
        if (!prog.ReadInternalEeprom(kHeaderBytes)) {
            throw link::EISPException("Error reading EEPROM");
        }
        parseSlotHeader(headerView(), 0, page, id.NumSlots, family, myList);
        myList.ItemsIndex = 0;
        return 1;
    }

    const std::int32_t limit = headerLimit(id.ProgrammerType);
    std::int32_t headersRead = 0;
    std::int32_t result = kHeaderParsed;
    while (result > 0) {
        if (!prog.ReadXDataFlashBlock(page, kHeaderBytes, 1)) {
            throw link::EISPException("Error reading Programmer Page " +
                                      std::to_string(headersRead));
        }
        result = parseSlotHeader(headerView(), headersRead, page, id.NumSlots, family, myList);
        ++headersRead;
        if (limit > 0 && headersRead >= limit) break;
    }
    myList.ItemsIndex = 0;

    if (id.ProgrammerType == 2 || id.ProgrammerType == 3) {
        prog.writeData('C');
        if (prog.ReadData() != kStar) throw link::EISPException("Communication Failure");
        prog.ReadData();
        prog.ReadData();
    }
    return 1;
}

bool isSingleSlotType(std::uint8_t programmerType) {
    return programmerType == 0 || programmerType == 1 || programmerType == 4 || programmerType == 6;
}

bool entryLocked(const TProgramEntry& entry, std::uint8_t programmerType) {
    if (programmerType == 4 || entry.isEmptySlot()) return false;
    return entry.header().hasOption(option_flags::kLockProgrammer);
}

ListState listState(const TProgramEntryList& list, const link::ProgrammerIdentity& id) {
    ListState state;
    state.empty = list.empty();
    if (state.empty) return state;
    const TProgramEntry& last = list.last();
    if (isSingleSlotType(id.ProgrammerType)) {
        const bool lockBit = list[0].header().hasOption(option_flags::kLockProgrammer);
        if (id.ProgrammerType == 4) {
            state.oldKeyfobProgram = lockBit;
        } else {
            state.locked = lockBit;
        }
        return state;
    }
    const std::int32_t lastPage = id.PageSize > 0 ? id.DataFlashSize / id.PageSize - 1 : 0;
    state.full = last.nextAddr() > lastPage || list.count() == id.NumSlots;
    state.locked = entryLocked(last, id.ProgrammerType);
    return state;
}

}  // namespace drumlo::storage
