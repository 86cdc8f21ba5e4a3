// Reading the program list: one header parsed, and whole lists read from
// virtual programmers of every kind with prepared storage.

#include <gtest/gtest.h>

#include "link/link_rig.h"
#include "storage/device_by_signature.h"
#include "storage/program_list.h"
#include "support/stored_programs.h"

namespace drumlo::storage {
namespace {

using testing::StoredProgram;

// --- One header -------------------------------------------------------------

SlotHeader::Bytes headerWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    // Starts from an erased header with the chain marker (byte 2) set to zero, so it reads as a
    // program. It then overwrites the listed bytes, which lets a case set byte 2 back to a
    // non-zero value.
    SlotHeader h;
    h.setChainMarker(0);
    SlotHeader::Bytes b = h.bytes();
    for (const auto& [at, v] : bytes) b[at] = v;
    return b;
}

TEST(ParseSlotHeader, FiltersTextsAndChainsAddresses) {
    SlotHeader h;
    h.setNextSlotAddress(2064);
    h.setChainMarker(0);
    h.setSlotPages(1032);
    h.setDisplayText("002 a/b:c(d)_e-f.g@[\\]{|}~");
    h.setSourceFileName("my file!.hex");
    h.setSignature({0x1E, 0x95, 0x0F});
    ProgramList list;
    std::int32_t page = 1032;
    Family family = Family::Isp;
    // The counter is the zero-based slot index, and page and family are read and updated in place.
    // The page moves on to the header's next-slot address, 2064.
    EXPECT_EQ(parseSlotHeader(h.bytes(), 1, page, 31, family, list), kHeaderParsed);
    ASSERT_EQ(list.count(), 1);
    const auto& e = list[0];
    EXPECT_EQ(e.firstPage(), 1032);
    EXPECT_EQ(e.nextPage(), 2064);
    EXPECT_EQ(page, 2064);
    EXPECT_EQ(e.pageCount(), 1032);
    // '/', ':', '(', ')', '~', spaces and the unwritten 0xFF byte 38 read as spaces.
    EXPECT_EQ(e.displayText(), "002 a b c d _e-f.g@[\\]{|}        ");
    EXPECT_EQ(e.displayText().size(), 33u);
    EXPECT_EQ(e.fileName(), "my file .hex        ");
    // The device name comes from the signature 1E950F, looked up under the ISP family.
    EXPECT_EQ(e.device(), "ATmega328/A/P/PA");
    // The entry keeps a copy of the whole header.
    EXPECT_EQ(e.header(), h);
}

struct EndCase {
    const char* what;
    std::uint8_t byte2;
    std::int32_t counter;
    std::int32_t numSlots;
    std::int32_t expected;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.what;
}

class ParseEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ParseEnd, EndsTheChain) {
    const auto& c = GetParam();
    ProgramList list;
    std::int32_t page = 0;
    Family family = Family::Isp;
    // Bytes 0 and 1 hold the next-slot address low byte first: 0x08, 0x04 gives 0x0408 (1032).
    const auto bytes = headerWith({{2, c.byte2}, {0, 0x08}, {1, 0x04}});
    EXPECT_EQ(parseSlotHeader(bytes, c.counter, page, c.numSlots, family, list), c.expected)
        << c.what;
    EXPECT_EQ(list.count(), c.expected == kHeaderParsed ? 1 : 0);
    EXPECT_EQ(page, 0x0408);  // the next address is taken either way
}

// A header is parsed only when byte 2 is zero and the counter is below numSlots. Counter 30 of 31
// passes; counter 31 of 31 and any count with zero slots end the chain.
INSTANTIATE_TEST_SUITE_P(Cases, ParseEnd,
                         ::testing::Values(EndCase{"erased", 0xFF, 0, 8, kEndOfChain},
                                           EndCase{"any non-zero byte 2", 0x01, 0, 8, kEndOfChain},
                                           EndCase{"first slot", 0x00, 0, 1, kHeaderParsed},
                                           EndCase{"last slot", 0x00, 30, 31, kHeaderParsed},
                                           EndCase{"past the last slot", 0x00, 31, 31, kEndOfChain},
                                           EndCase{"no slots", 0x00, 0, 0, kEndOfChain}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ParseSlotHeader, UpdiProgramSwitchesTheFamilyBeforeTheNameLookup) {
    ProgramList list;
    std::int32_t page = 0;
    Family family = Family::Isp;
    // Bytes 84 to 86 hold the signature and byte 132 the interface flags. The UPDI flag sets the
    // family first, so 1E9651 resolves to the ATmega4809 instead of the Xmega.
    auto updi = headerWith({{84, 0x1E}, {85, 0x96}, {86, 0x51}, {132, interface_flags::kUpdi}});
    parseSlotHeader(updi, 0, page, 8, family, list);
    EXPECT_EQ(family, Family::Updi);
    EXPECT_EQ(list[0].device(), "ATmega4809");

    // The next slot holds an Xmega with the same signature: it keeps its
    // own name although the settings family is now UPDI.
    auto pdi = headerWith({{84, 0x1E}, {85, 0x96}, {86, 0x51}, {132, 0x00}});
    parseSlotHeader(pdi, 1, page, 8, family, list);
    EXPECT_EQ(family, Family::Updi);
    EXPECT_EQ(list[1].device(), "ATxmega64B3");

    // A signature that no device has yields an empty name rather than an error.
    auto unknown = headerWith({{84, 0xAB}, {85, 0xCD}, {86, 0xEF}});
    parseSlotHeader(unknown, 2, page, 8, family, list);
    EXPECT_EQ(list[2].device(), "");
}

// The family picks between devices sharing a signature: 1E9651 is the Xmega under ISP and the
// ATmega4809 under UPDI. No match gives an empty string.
TEST(DeviceBySignature, FirstDeviceContainingTheSignature) {
    EXPECT_EQ(deviceNameBySignature("1E9651", Family::Isp), "ATxmega64B3");
    EXPECT_EQ(deviceNameBySignature("1E9651", Family::Updi), "ATmega4809");
    EXPECT_EQ(deviceNameBySignature("1E950F", Family::Updi), "ATmega328/A/P/PA");
    EXPECT_EQ(deviceNameBySignature("000000", Family::Isp), "");
}

// --- Whole lists from virtual programmers -------------------------------------

struct Rig : drumlo::testing::LinkRig {
    explicit Rig(const std::string& kind) : LinkRig(kind) {}
    // Every test here identifies the programmer before reading the list.
    void identify() { prog.identify(); }
    // Each read starts from an empty list and the ISP family.
    ProgramList read() {
        ProgramList list;
        Family family = Family::Isp;
        readProgramList(prog, list, family);
        return list;
    }
};

// Descriptions and file names count from 1, matching the slot numbers that slotDisplayText puts in
// front.
std::vector<StoredProgram> programs(int n) {
    std::vector<StoredProgram> out;
    for (int i = 0; i < n; ++i) {
        StoredProgram p;
        p.description = "Program " + std::to_string(i + 1);
        p.file = "p" + std::to_string(i + 1) + ".hex";
        out.push_back(p);
    }
    return out;
}

// stored is how many programs are written, and listed is how many entries the read must return.
struct KindCase {
    const char* kind;
    int stored;
    int listed;
};
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.kind << " with " << c.stored;
}

class ListOnKind : public ::testing::TestWithParam<KindCase> {};

// Each slot must start at i times the kind's slot pages and span that many pages. For example,
// with 1032 pages per slot the third program starts at page 2064.
TEST_P(ListOnKind, ShowsWhatIsStored) {
    const auto& c = GetParam();
    Rig rig(c.kind);
    drumlo::testing::storePrograms(rig.vp, programs(c.stored));
    rig.identify();
    const auto list = rig.read();
    ASSERT_EQ(list.count(), c.listed);
    EXPECT_EQ(list.currentIndex, 0);
    const auto slotPages =
        static_cast<std::int32_t>(drumlo::testing::slotPagesOf(rig.vp.board().kind()));
    for (int i = 0; i < c.listed; ++i) {
        const std::string text = slotDisplayText(i + 1, "Program " + std::to_string(i + 1));
        EXPECT_EQ(list[i].displayText().substr(0, text.size()), text);
        EXPECT_EQ(list[i].firstPage(), i * slotPages);
        EXPECT_EQ(list[i].pageCount(), slotPages);
        EXPECT_EQ(list[i].device(), "ATmega328/A/P/PA");
    }
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
    EXPECT_FALSE(rig.prog.storage().readBuffer);  // freed after the read
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListOnKind,
                         ::testing::Values(KindCase{"single-v1", 1, 1}, KindCase{"single-v2", 1, 1},
                                           KindCase{"single-v3", 1, 1}, KindCase{"keyfob", 1, 1},
                                           KindCase{"keyfob-v3", 1, 1}, KindCase{"8way-v1", 3, 3},
                                           KindCase{"8way-v2", 8, 8}, KindCase{"8way-v3", 5, 5},
                                           KindCase{"portable", 4, 4},
                                           KindCase{"portable-v3", 31, 31},
                                           KindCase{"single-v1", 0, 0}, KindCase{"8way-v2", 0, 0},
                                           KindCase{"portable", 0, 0}, KindCase{"keyfob", 0, 0}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // the dashes in kind names are swapped out.
                             std::string name = std::string(info.param.kind) + "_" +
                                                std::to_string(info.param.stored);
                             for (auto& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

// A single block read on erased storage is enough to end the list.
TEST(ReadProgramList, ErasedProgrammerListsNothingWithoutError) {
    Rig rig("portable");
    rig.identify();
    EXPECT_EQ(rig.read().count(), 0);
    EXPECT_EQ(rig.vp.board().blockReads, 1);
}

// An eight-way programmer has eight slots, so the read stops after eight headers, and the list
// counts as full.
TEST(ReadProgramList, EightWayReadsEightHeadersEvenIfTheChainGoesOn) {
    Rig rig("8way-v1");
    // The eighth points past the storage, which wraps to the first header:
    // a reader that followed it would list slot 1 again.
    drumlo::testing::storePrograms(rig.vp, programs(8));
    rig.identify();
    const int readsBefore = rig.vp.board().blockReads;
    const auto list = rig.read();
    EXPECT_EQ(list.count(), 8);
    EXPECT_EQ(rig.vp.board().blockReads - readsBefore, 8);
    link::ProgrammerIdentity id = rig.id;
    const auto state = listState(list, id);
    EXPECT_TRUE(state.full);
}

// The headers read before the failure stay in the list even though the read throws.
TEST(ReadProgramList, EightWayNeedsTheStarAnswerAfterTheList) {
    Rig rig("8way-v2,c-no-star");
    drumlo::testing::storePrograms(rig.vp, programs(2));
    rig.identify();
    ProgramList list;
    Family family = Family::Isp;
    try {
        readProgramList(rig.prog, list, family);
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Communication Failure");
    }
    EXPECT_EQ(list.count(), 2);
}

// The stored next address of 2048 would lead to another slot, but the single kind has only one.
TEST(ReadProgramList, SingleReadsExactlyOneHeader) {
    Rig rig("single-v2");
    // Whatever the next address says, one slot is all there is.
    auto h = drumlo::testing::programHeader(1, 2048, 2048, {});
    drumlo::testing::storeHeader(rig.vp, 0, h);
    rig.identify();
    const int readsBefore = rig.vp.board().blockReads;
    EXPECT_EQ(rig.read().count(), 1);
    EXPECT_EQ(rig.vp.board().blockReads - readsBefore, 1);
}

// The 32nd block read fetches the header behind the last slot. Parsing then refuses it because the
// counter has reached the slot count of 31.
TEST(ReadProgramList, PortableChainRunningPastTheLastSlotStopsThere) {
    Rig rig("portable");
    drumlo::testing::storePrograms(rig.vp, programs(31));
    // A header behind the 31st slot, where that slot's next address points.
    drumlo::testing::storeHeader(rig.vp, 31 * 1032,
                                 drumlo::testing::programHeader(32, 32 * 1032, 1032, {}));
    rig.identify();
    const int readsBefore = rig.vp.board().blockReads;
    const auto list = rig.read();
    EXPECT_EQ(list.count(), 31);
    EXPECT_EQ(rig.vp.board().blockReads - readsBefore, 32);
    EXPECT_TRUE(listState(list, rig.id).full);
}

// A chain that cannot be right ends the list at the slot that carries it,
// with the reason; the programs before it stay listed.
struct ChainCase {
    const char* name;
    const char* kind;
    // The damaged slot is numbered from 1.
    int damagedSlot;  // 1-based; its next-slot address is `next`
    std::uint16_t next;
    bool breakChecksum;  // the header no longer balances instead
    int listed;
    const char* reason;
    // Defaults: four stored programs and the refusal text given for erasable storage.
    int programs = 4;
    const char* refusal = "needs Erase Unit";
};

class DamagedChains : public ::testing::TestWithParam<ChainCase> {};

// Damages the chain in one of two ways: the slot's next-slot address is rewritten, or one bit is
// flipped so the checksum fails. The slots before the damaged one must still be listed, and the
// fault text must name the damaged slot.
TEST_P(DamagedChains, EndTheListWithTheReason) {
    const ChainCase& c = GetParam();
    Rig rig(c.kind);
    const auto stored = programs(c.programs);
    drumlo::testing::storePrograms(rig.vp, stored);
    if (!c.breakChecksum) drumlo::testing::storeNextAddress(rig.vp, stored, c.damagedSlot, c.next);
    if (c.breakChecksum) {
        // One bit of the stored next-slot address flipped by a failed write.
        const auto& kind = rig.vp.board().kind();
        // The offset of the damaged slot's first header byte, which is the low byte of its
        // next-slot address. Keyfobs keep this header in EEPROM; the other kinds keep it in
        // dataflash.
        const std::size_t at = static_cast<std::size_t>(c.damagedSlot - 1) *
                               drumlo::testing::slotPagesOf(kind) * kind.pageBytes;
        auto& mem = rig.vp.board().memory();
        if (kind.keyfobEeprom) {
            mem.eeprom[at] ^= 0x01;
        } else {
            mem.dataflash.write(at, static_cast<std::uint8_t>(mem.dataflash.read(at) ^ 0x01));
        }
    }
    rig.identify();
    const auto list = rig.read();
    EXPECT_EQ(list.count(), c.listed);
    EXPECT_NE(list.chainFault.find(c.reason), std::string::npos) << list.chainFault;
    // The refusal text depends on the programmer type.
    EXPECT_NE(damagedChainRefusal(list, rig.id.type).find(c.refusal), std::string::npos);
}

// For example, in PortableOutside, slot 2 points at 40000, so only slot 1 stays listed. In
// EightWayOffBoundary, 2049 is one page past the 2048 boundary.
INSTANTIATE_TEST_SUITE_P(
    Chains, DamagedChains,
    ::testing::Values(ChainCase{"PortableLoop", "portable", 1, 0, false, 0,
                                "Slot 1: the next-slot address 0 does not lie behind the slot"},
                      ChainCase{"PortableOutside", "portable", 2, 40000, false, 1,
                                "Slot 2: the next-slot address 40000 lies outside the storage"},
                      ChainCase{"EightWayOffBoundary", "8way-v2", 2, 2049, false, 1,
                                "Slot 2: the next-slot address 2049 is not on a slot boundary"},
                      ChainCase{"EightWayFlippedBit", "8way-v2", 2, 0, true, 1,
                                "Slot 2: the stored header's checksum is wrong"},
                      // The first keyfob's one header, in its EEPROM; it has
                      // no erase, and a new program replaces the damaged one.
                      ChainCase{"KeyfobFlippedBit", "keyfob", 1, 0, true, 0,
                                "Slot 1: the stored header's checksum is wrong", 1,
                                "A new program written to the keyfob replaces it"}),
    [](const auto& info) { return info.param.name; });

// An intact chain of eight leaves the fault text empty.
TEST(ReadProgramList, AGoodChainHasNoFault) {
    Rig rig("8way-v2");
    drumlo::testing::storePrograms(rig.vp, programs(8));
    rig.identify();
    const auto list = rig.read();
    EXPECT_EQ(list.count(), 8);
    EXPECT_TRUE(list.chainFault.empty()) << list.chainFault;
}

TEST(ReadProgramList, FailedReadNamesHowManyHeadersWereRead) {
    // Identification reads nothing; the third block read of the list fails.
    Rig rig("portable,read-no-bang-at=3");
    drumlo::testing::storePrograms(rig.vp, programs(5));
    rig.identify();
    ProgramList list;
    Family family = Family::Isp;
    try {
        readProgramList(rig.prog, list, family);
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        // The two headers read successfully are what the message numbers, and both stay in the
        // list.
        EXPECT_STREQ(e.what(), "Error reading Programmer Page 2");
    }
    EXPECT_EQ(list.count(), 2);
    // The read buffer is released even when the read throws.
    EXPECT_FALSE(rig.prog.storage().readBuffer);
}

TEST(ReadProgramList, DeletedSlotIsListedAsEmpty) {
    Rig rig("8way-v2");
    auto p = programs(3);
    p[1].emptySlot = true;
    drumlo::testing::storePrograms(rig.vp, p);
    rig.identify();
    const auto list = rig.read();
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list[1].isEmptySlot());
    // The deleted slot keeps its place in the chain and points on to the next slot.
    EXPECT_EQ(list[1].nextPage(), 2048);
    EXPECT_FALSE(
        entryLocked(list[1], ProgrammerType::EightWayV2));  // byte 131 is 0xFF, yet not a lock
}

// With 0x400000 bytes in 512-byte pages the storage ends at page 8192. A last entry whose next
// page reaches 8192 makes the list full.
TEST(ListState, LockFullAndOldKeyfobPrograms) {
    link::ProgrammerIdentity eightWay;
    eightWay.type = ProgrammerType::EightWayV2;
    eightWay.dataFlashSize = 0x400000;
    eightWay.pageSize = 512;
    eightWay.slotCount = 8;
    const auto make = [](std::int32_t next, const std::string& text, std::uint8_t options) {
        SlotHeader h;
        h.setOptionFlags(options);
        return std::make_unique<ProgramEntry>(0, next, 1024, text, "f", "d", h);
    };
    ProgramList list;
    EXPECT_TRUE(listState(list, eightWay).empty);
    list.add(make(1024, "001 a", option_flags::kAlwaysSet | option_flags::kLockProgrammer));
    auto s = listState(list, eightWay);
    EXPECT_TRUE(s.locked);
    EXPECT_FALSE(s.full);
    list.add(make(8192, "002 b", option_flags::kAlwaysSet));  // next page beyond the storage
    s = listState(list, eightWay);
    // Only the last entry decides the lock, and this one has no lock flag.
    EXPECT_FALSE(s.locked);  // only the last entry counts
    EXPECT_TRUE(s.full);

    link::ProgrammerIdentity keyfob;
    keyfob.type = ProgrammerType::Keyfob;
    keyfob.slotCount = 1;
    ProgramList one;
    // The entry is made without kAlwaysSet and with next page 0xFFFF. It counts as an old keyfob
    // program, and its lock bit is not taken as a lock.
    one.add(make(0xFFFF, "001 a", option_flags::kLockProgrammer));
    s = listState(one, keyfob);
    EXPECT_FALSE(s.locked);
    EXPECT_TRUE(s.oldKeyfobProgram);
    EXPECT_FALSE(s.full);
    EXPECT_FALSE(entryLocked(one[0], ProgrammerType::Keyfob));
}

}  // namespace
}  // namespace drumlo::storage
