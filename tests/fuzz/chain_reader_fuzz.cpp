// Lays arbitrary headers into a virtual programmer's storage along the chain
// they describe and reads the program list. Whatever is listed must be
// trustworthy: headers that balance, in storage, in increasing order, each
// pointing at the next, and nothing listed after a damaged header.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_rig.h"
#include "storage/program_list.h"

using namespace drumlo;

namespace {

struct Rig : testing::LinkRig {
    explicit Rig(const std::string& kind) : LinkRig(kind) {}
    std::vector<std::size_t> written;
};

Rig& rigFor(std::uint8_t choice) {
    static Rig portable("portable");
    static Rig eightWay("8way-v2");
    static Rig single("single-v2");
    switch (choice % 3) {
        case 0:
            return portable;
        case 1:
            return eightWay;
        default:
            return single;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Rig& rig = rigFor(data[0]);
    auto& flash = rig.vp.board().memory().dataflash;
    const auto& kind = rig.vp.board().kind();
    const std::size_t unit = kind.pageBytes;
    // Each 240-byte chunk goes where the chunk before it says the next
    // header is.
    std::size_t page = 0;
    for (std::size_t at = 1; at + storage::SlotHeader::kSize <= size;
         at += storage::SlotHeader::kSize) {
        const std::size_t where = page * unit;
        if (where + storage::SlotHeader::kSize > flash.size()) break;
        flash.write(where, data + at, storage::SlotHeader::kSize);
        rig.written.push_back(where);
        page = static_cast<std::size_t>(data[at] | (data[at + 1] << 8));
    }
    storage::ProgramList list;
    Family family = Family::Isp;
    try {
        rig.prog.identify();
        storage::readProgramList(rig.prog, list, family);
    } catch (const link::ProgrammerError&) {
        // An 8-way whose list does not end with '*' and the like.
    }
    rig.prog.close(false);
    const auto& id = rig.prog.identity();
    const std::int64_t unitBytes = rig.prog.storage().storageAddress(1);
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const auto& e = list[i];
        if (!e.header().checksumValid()) std::abort();
        if (static_cast<std::int64_t>(e.firstPage()) * unitBytes + 240 > id.dataFlashSize) {
            std::abort();
        }
        if (i > 0 && e.firstPage() != list[i - 1].nextPage()) std::abort();
        if (i > 0 && e.firstPage() <= list[i - 1].firstPage()) std::abort();
    }
    if (list.count() > id.slotCount) std::abort();
    for (const std::size_t where : rig.written) {
        std::vector<std::uint8_t> blank(storage::SlotHeader::kSize, 0xFF);
        flash.write(where, blank.data(), blank.size());
    }
    rig.written.clear();
    return 0;
}
