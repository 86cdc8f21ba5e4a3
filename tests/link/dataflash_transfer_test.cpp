// Page writes, block reads, erases and the keyfob EEPROM against the virtual
// programmer, on every storage geometry.

#include <gtest/gtest.h>

#include <filesystem>

#include "link_rig.h"

namespace drumlo::testing {
namespace {

using link::ProgrammerError;

// Page b of a slot image: a pattern, except page 1, which is all-blank in the
// loader's sense (only 0xFF and 0x3F).
files::MemoryImage slotImage(std::int32_t pageSize, std::int32_t pages) {
    // Page 1 alternates 0xFF and 0x3F, which is blank to the loader; the others hold (p * 31 + i *
    // 7 + 1) mod 256, so page 2 byte 3 is 62 + 21 + 1 = 84.
    files::MemoryImage image(static_cast<std::uint32_t>(pageSize * pages));
    for (std::int32_t p = 0; p < pages; ++p) {
        for (std::int32_t i = 0; i < pageSize; ++i) {
            const auto at = static_cast<std::uint32_t>(p * pageSize + i);
            image.set(at, p == 1 ? ((i & 1) ? 0x3F : 0xFF)
                                 : static_cast<std::uint8_t>(p * 31 + i * 7 + 1));
        }
    }
    return image;
}

files::MemoryImage patternImage(std::int32_t pageSize, std::int32_t pages) {
    // Byte i is (i * 13 + 5) mod 256, so byte 20 holds 265 mod 256 = 9; no page of it is blank.
    files::MemoryImage image(static_cast<std::uint32_t>(pageSize * pages));
    for (std::uint32_t i = 0; i < image.size(); ++i)
        image.set(i, static_cast<std::uint8_t>(i * 13 + 5));
    return image;
}

// A geometry with neither flag skips its blank page entirely: no write and no erase reach it.
struct Geometry {
    const char* kind;
    bool blankWritten;  // a blank page is sent (keyfob) ...
    bool blankErased;   // ... or erased with the page-erase command (8-way)
};

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.kind;
}

class SlotTransfer : public ::testing::TestWithParam<Geometry> {};

TEST_P(SlotTransfer, WritesReadsBackAndHandlesBlankPages) {
    const Geometry& g = GetParam();
    LinkRig rig(g.kind);
    rig.prog.identify();
    const std::int32_t page = rig.id.pageSize;
    const std::int32_t pages = 4;
    const auto image = slotImage(page, pages);
    link::SlotWrite entry;
    // The last slot, so the slot base is exercised too.
    entry.firstPage = (rig.id.slotCount - 1) * (rig.id.slotSize / page);
    entry.pageCount = pages;
    for (std::size_t i = 0; i < entry.header.size(); ++i) {
        entry.header[i] = static_cast<std::uint8_t>(i);
    }
    // Dirty the blank page's place so skipping and erasing are told apart.
    rig.vp.board().memory().dataflash.fill(0x00);

    std::vector<std::pair<int, int>> progress;
    rig.prog.storage().onProgress = [&](int i, int max) { progress.emplace_back(i, max); };
    ASSERT_TRUE(rig.prog.storage().writeSlot(image, entry));
    // Progress starts at (0, pages) and ends at (pages - 1, pages - 1): the maximum passed in the
    // last call is one less than in the first.
    EXPECT_EQ(progress.front(), std::make_pair(0, pages));
    EXPECT_EQ(progress.back(), std::make_pair(pages - 1, pages - 1));

    auto& board = rig.vp.board();
    // Four pages with page 1 blank: four writes where blanks are sent, otherwise three.
    EXPECT_EQ(board.pageWrites, g.blankWritten ? pages : pages - 1);
    EXPECT_EQ(board.pageErases, g.blankErased ? 1 : 0);

    rig.prog.storage().readBuffer =
        std::make_unique<files::MemoryImage>(static_cast<std::uint32_t>(page));
    for (std::int32_t p = 0; p < pages; ++p) {
        ASSERT_TRUE(rig.prog.storage().readBlock(entry.firstPage + p, page, 1));
        for (std::int32_t i = 0; i < page; ++i) {
            // What page 1 must read depends on how the geometry treated the blank page; the other
            // pages read as the image.
            const std::uint8_t want =
                p == 1 ? (g.blankWritten  ? image.at(static_cast<std::uint32_t>(page + i))
                          : g.blankErased ? 0xFF
                                          : 0x00)
                       : image.at(static_cast<std::uint32_t>(p * page + i));
            ASSERT_EQ(rig.prog.storage().readBuffer->at(static_cast<std::uint32_t>(i)), want)
                << "page " << p << " byte " << i;
        }
    }
    // Offset 2 reads the second half of a page.
    ASSERT_TRUE(rig.prog.storage().readBlock(entry.firstPage, page / 2, 2));
    EXPECT_EQ(rig.prog.storage().readBuffer->at(0), image.at(static_cast<std::uint32_t>(page / 2)));

    // The keyfob's slot header goes to the first 240 EEPROM bytes, and readInternalEeprom(240)
    // reads them into the read buffer; header byte i was set to i, so byte 239 reads 239.
    if (rig.id.type == ProgrammerType::Keyfob) {
        for (std::size_t i = 0; i < 240; ++i) {
            ASSERT_EQ(board.memory().eeprom[i], entry.header[i]);
        }
        ASSERT_TRUE(rig.prog.storage().readInternalEeprom(240));
        EXPECT_EQ(rig.prog.storage().readBuffer->at(239), 239);
    }
    EXPECT_TRUE(rig.vp.protocolErrors().empty()) << rig.vp.protocolErrors().front();
}

// Only the first keyfob sends its blank page, only the 8-way kinds erase it, and every other kind
// skips it.
INSTANTIATE_TEST_SUITE_P(
    Geometries, SlotTransfer,
    ::testing::Values(Geometry{"single-v1", false, false}, Geometry{"single-v2", false, false},
                      Geometry{"8way-v1", false, true}, Geometry{"8way-v3", false, true},
                      Geometry{"keyfob", true, false}, Geometry{"keyfob-v3", false, false},
                      Geometry{"portable", false, false}, Geometry{"portable-v3", false, false}));

// With eraseWholeSlot on the single-v1, and on the portable of variant 7, the blank page 1 is sent
// too, giving two page writes for two pages.
TEST(PageWrite, EraseWholeSlotAndThe642SendBlankPages) {
    for (const char* target : {"single-v1", "portable,variant=7"}) {
        LinkRig rig(target);
        rig.prog.identify();
        rig.prog.options.eraseWholeSlot = std::string(target) == "single-v1";
        const auto image = slotImage(rig.id.pageSize, 2);
        link::SlotWrite entry;
        entry.pageCount = 2;
        ASSERT_TRUE(rig.prog.storage().writeSlot(image, entry));
        EXPECT_EQ(rig.vp.board().pageWrites, 2) << target;
    }
}

TEST(PageWrite, FramesCarryAddressAndLength) {
    struct Case {
        const char* kind;
        std::uint32_t page;
        std::vector<std::uint8_t> header;  // 'W', address, length
    };
    // Bytes 3 to 8 of the data frame: 'W', a three-byte address, then the length low byte first.
    // For the single-v2, page 3 is 3 * 512 = 0x600, giving 00 06 00, and 264 = 0x108 gives 08 01;
    // for the 8-way-v2, page 5 is 0xA00 and its half page is 256 = 0x100, giving 00 01.
    const Case cases[] = {
        {"single-v2", 3, {'W', 0x00, 0x06, 0x00, 0x08, 0x01}},  // 264 bytes at 3 x 512
        {"keyfob", 3, {'W', 0x00, 0x03, 0x00, 0x04, 0x01}},     // 256 bytes as 4 x 64
        {"portable", 0x123, {'W', 0x00, 0x23, 0x01, 0x00, 0x01}},
        {"8way-v2", 5, {'W', 0x00, 0x0A, 0x00, 0x00, 0x01}},  // first half: 256 bytes
    };
    for (const auto& c : cases) {
        LinkRig rig(c.kind);
        rig.prog.identify();
        files::MemoryImage image(static_cast<std::uint32_t>(rig.id.pageSize));
        image.fill(0, image.size() - 1, 0x55);
        // The log and counters start afresh here, so the frame searched for is this write's.
        rig.vp.logWrites = true;
        rig.vp.resetCounters();
        // The 8-way-v2 writes a page as two halves of pageSize / 2 bytes; the test checks the
        // frame of the first half.
        const bool ok =
            rig.id.type == ProgrammerType::EightWayV2
                ? rig.prog.storage().writePageInHalves(
                      image, static_cast<std::int32_t>(c.page),
                      static_cast<std::uint16_t>(rig.id.pageSize / 2), 0)
                : rig.prog.storage().writePage(image, static_cast<std::int32_t>(c.page),
                                               static_cast<std::uint16_t>(rig.id.pageSize), 0);
        ASSERT_TRUE(ok) << c.kind;
        // The data frame is the first logged write longer than 100 bytes; command frames are
        // shorter.
        const auto frame = std::find_if(rig.vp.writeLog.begin(), rig.vp.writeLog.end(),
                                        [](const auto& w) { return w.size() > 100; });
        ASSERT_NE(frame, rig.vp.writeLog.end());
        EXPECT_EQ(std::vector<std::uint8_t>(frame->begin() + 3, frame->begin() + 9), c.header)
            << c.kind;
        EXPECT_TRUE(rig.vp.protocolErrors().empty()) << c.kind;
    }
}

// Returns the error text of a failed four-page slot write, or "written" if nothing was thrown; a
// failed write must also leave the link closed.
std::string writeError(LinkRig& rig, std::int32_t pages) {
    rig.prog.identify();
    const auto image = slotImage(rig.id.pageSize, pages);
    link::SlotWrite entry;
    entry.pageCount = pages;
    try {
        rig.prog.storage().writeSlot(image, entry);
    } catch (const ProgrammerError& e) {
        EXPECT_FALSE(rig.prog.isOpen());
        return e.what();
    }
    return "written";
}

TEST(PageWrite, FailedPagesStopTheWrite) {
    const std::string verify = "Verify Failure During Load - Please Try Again";
    struct Case {
        const char* target;
        std::string expected;
        int pagesSent;
    };
    // pagesSent is the number of page writes the board saw before the write stopped.
    const Case cases[] = {
        {"single-v2,status-ff-at=2", verify, 2},
        {"single-v2,compare-fail-at=3", verify, 3},
        {"8way-v2,compare-fail-at=1", verify, 1},
        {"8way-v2,status-ff-at=2", verify, 2},
        {"portable,compare-fail-at=2", verify, 2},
        // The keyfob's compare flag cannot be trusted: its pages are read back.
        {"keyfob,compare-fail-at=2", verify, 4},
        {"keyfob,status-ff-at=4", verify, 4},
    };
    for (const auto& c : cases) {
        LinkRig rig(c.target);
        EXPECT_EQ(writeError(rig, 4), c.expected) << c.target;
        EXPECT_EQ(rig.vp.board().pageWrites, c.pagesSent) << c.target;
    }
}

// The first keyfob keeps its header in its EEPROM, apart from the data. Cut
// anywhere, a write leaves the old program whole, a header that is no
// program (byte 2 not 0), or the new program whole; never a program header
// over other data.
TEST(KeyfobWrite, ACutWriteNeverLeavesAProgramOverOtherData) {
    // Four 256-byte pages written as the new program; its header has byte 2 set to 0, marking a
    // program.
    constexpr std::int32_t kPages = 4;
    const auto image = patternImage(256, kPages);
    link::SlotWrite entry;
    entry.pageCount = kPages;
    for (std::size_t i = 0; i < entry.header.size(); ++i)
        entry.header[i] = static_cast<std::uint8_t>(i * 5 + 1);
    entry.header[2] = 0;
    // The old program: a 240-byte header with byte 2 at 0 over flash filled with 0x5A, so either
    // whole state can be recognised byte for byte.
    std::vector<std::uint8_t> oldHeader(240);
    for (std::size_t i = 0; i < oldHeader.size(); ++i)
        oldHeader[i] = static_cast<std::uint8_t>(i * 11 + 7);
    oldHeader[2] = 0;
    const auto prepare = [&](LinkRig& rig) {
        auto& mem = rig.vp.board().memory();
        std::copy(oldHeader.begin(), oldHeader.end(), mem.eeprom.begin());
        mem.dataflash.fill(0x5A);
    };
    // A transfer is any USB write or read; unplug-at counts them from the rig's start.
    const auto transfers = [](LinkRig& rig) {
        return rig.vp.counters().writes + rig.vp.counters().reads;
    };

    LinkRig whole("keyfob");
    prepare(whole);
    whole.prog.identify();
    // Transfers spent on identification; the cut runs add this so each cut lands inside the slot
    // write.
    const auto before = transfers(whole);
    ASSERT_TRUE(whole.prog.storage().writeSlot(image, entry));
    const auto total = transfers(whole) - before;

    int cut = 0;
    // Every ninth transfer of the write is cut in turn, from the first to the last.
    for (std::uint64_t at = 1; at <= total; at += 9) {
        LinkRig rig("keyfob,unplug-at=" + std::to_string(before + at));
        prepare(rig);
        rig.prog.identify();
        try {
            rig.prog.storage().writeSlot(image, entry);
        } catch (const ProgrammerError&) {
            ++cut;
        }
        const auto& mem = rig.vp.board().memory();
        // A header with byte 2 not 0 is no program, so whatever the data holds is acceptable.
        if (mem.eeprom[2] != 0) continue;
        bool oldWhole = std::equal(oldHeader.begin(), oldHeader.end(), mem.eeprom.begin());
        for (std::uint32_t i = 0; oldWhole && i < image.size(); ++i)
            oldWhole = mem.dataflash.read(i) == 0x5A;
        bool newWhole = std::equal(entry.header.begin(), entry.header.end(), mem.eeprom.begin());
        for (std::uint32_t i = 0; newWhole && i < image.size(); ++i)
            newWhole = mem.dataflash.read(i) == image.at(i);
        EXPECT_TRUE(oldWhole || newWhole) << "cable pulled at transfer " << at << " of " << total;
    }
    // More than 100 cut runs must have thrown, so the write takes well over 900 transfers and most
    // cuts hit it.
    EXPECT_GT(cut, 100);
}

TEST(PageWrite, WrongFirmwareVersionStopsBeforeWriting) {
    LinkRig rig("single-v1");
    rig.prog.identify();
    // The required version is changed after identification, so the check inside writeSlot sees a
    // mismatch.
    rig.id.requiredFirmwareVersion = 0x42;
    link::SlotWrite entry;
    try {
        // An entry with no page count set; the write must stop at the version check before any
        // page write.
        rig.prog.storage().writeSlot(slotImage(264, 1), entry);
        FAIL();
    } catch (const ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Programmer not detected");
    }
    EXPECT_EQ(rig.vp.board().pageWrites, 0);
}

TEST(BlockRead, MissingBangLeavesDferrorHex) {
    // The option makes the second block read come back without its closing '!'.
    LinkRig rig("8way-v1,read-no-bang-at=2");
    rig.prog.identify();
    const auto file = std::filesystem::path(testDataFolder()) / "dferror.hex";
    std::filesystem::remove(file);
    rig.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(512);
    EXPECT_TRUE(rig.prog.storage().readBlock(0, 512, 1));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The failing read returns false and leaves dferror.hex in the test data folder; the good read
    // before it leaves none.
    EXPECT_FALSE(rig.prog.storage().readBlock(1, 512, 1));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(rig.vp.protocolErrors().empty()) << rig.vp.protocolErrors().front();
}

TEST(BlockRead, ReadAllPlacesBytesInTheWholeImage) {
    LinkRig rig("portable");
    rig.prog.identify();
    auto& flash = rig.vp.board().memory().dataflash;
    for (std::size_t i = 0; i < 3 * 256; ++i) flash[i] = static_cast<std::uint8_t>(i / 256 + 1);
    // With readAll set, bytes land at the place of their page in the buffer rather than at its
    // start.
    rig.prog.storage().readAll = true;
    rig.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(4 * 256);
    ASSERT_TRUE(rig.prog.storage().readBlock(2, 256, 1));
    // Offset 2 reads the second half of page 1 to 256 + 128; byte 256 + 127 is never read and
    // stays 0xFF.
    ASSERT_TRUE(rig.prog.storage().readBlock(1, 128, 2));
    EXPECT_EQ(rig.prog.storage().readBuffer->at(2 * 256), 3);
    EXPECT_EQ(rig.prog.storage().readBuffer->at(256 + 128), 2);
    EXPECT_EQ(rig.prog.storage().readBuffer->at(256 + 127), 0xFF);
}

TEST(Erase, PageBlockAndChip) {
    LinkRig rig("keyfob");
    rig.prog.identify();
    auto& flash = rig.vp.board().memory().dataflash;
    flash.fill(0x00);
    // erasePage takes a byte address: 3 * 256 is page 3, and page 2 stays 0x00.
    ASSERT_TRUE(rig.prog.storage().erasePage(3 * 256));
    EXPECT_EQ(flash[3 * 256], 0xFF);
    EXPECT_EQ(flash[2 * 256], 0x00);
    ASSERT_TRUE(rig.prog.storage().eraseBlocks());
    // 64 KB of 256-byte pages in blocks of 8 pages: 0x10000 / 256 / 8 = 32 block erases.
    EXPECT_EQ(rig.vp.board().blockErases, 0x10000 / 256 / 8);
    const auto erased = flash.bytes();
    EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](auto b) { return b == 0xFF; }));

    for (const char* kind : {"single-v1", "portable"}) {
        LinkRig chip(kind);
        chip.prog.identify();
        const auto before = chip.pacer.nowMs();
        EXPECT_TRUE(chip.prog.storage().chipErase()) << kind;
        EXPECT_EQ(chip.vp.board().chipErases, 1);
        // One second after the command and one per poll that was not ready.
        EXPECT_EQ(chip.pacer.nowMs() - before, 1000 + 1000 * chip.vp.board().kind().chipErasePolls);
        EXPECT_TRUE(chip.vp.protocolErrors().empty());
    }
}

TEST(Erase, BlockEraseWithoutAnswerFails) {
    // No identification: the first transfer is the erase command itself, and the type and geometry
    // are set by hand; 0x42000 bytes of 264-byte pages is 1024 pages.
    LinkRig rig("single-v1,unplug-at=1");
    rig.id.type = ProgrammerType::SingleV1;
    rig.id.dataFlashSize = 0x42000;
    rig.id.pageSize = 264;
    try {
        rig.prog.storage().eraseBlocks();
        FAIL();
    } catch (const ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Erase Failed");
    }
}

TEST(Erase, ChipEraseOnALostDeviceFails) {
    // Pulled before the command or at any poll: never reported as erased.
    for (int n = 1; n <= 12; ++n) {
        LinkRig rig("single-v1");
        rig.prog.identify();
        // Transfers taken by identification alone, counted on a rig that is never cut.
        const auto done = rig.vp.counters().writes + rig.vp.counters().reads;
        // The cable goes n transfers after identification, n from 1 to 12, covering the erase
        // command and the polls that follow.
        LinkRig cut("single-v1,unplug-at=" + std::to_string(done + static_cast<std::uint64_t>(n)));
        cut.prog.identify();
        bool erased = false;
        try {
            erased = cut.prog.storage().chipErase();
        } catch (const ProgrammerError&) {
            erased = false;
        }
        EXPECT_FALSE(erased) << "unplugged at chip-erase transfer " << n;
    }
}

TEST(DebugRecord, SavedAsIntelHexAndLinkClosed) {
    LinkRig rig("8way-v2");
    const auto file = std::filesystem::path(testDataFolder()) / "debug.hex";
    std::filesystem::remove(file);
    // The record is saved as Intel HEX, and the link is closed afterwards.
    EXPECT_TRUE(rig.prog.readDebugRecord(512, file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(rig.prog.isOpen());
    LinkRig gone("8way-v2,no-isp");
    // The option makes the record unreadable, and readDebugRecord answers false.
    EXPECT_FALSE(gone.prog.readDebugRecord(512, file.string()));
}

TEST(Unplugged, NoPointOfPullingTheCableEndsInSuccess) {
    // Count the USB transfers of one identification, slot write and read-back,
    // then pull the cable at each of them in turn.
    auto run = [](const std::string& target) {
        LinkRig rig(target);
        try {
            rig.prog.identify();
            const auto image = patternImage(rig.id.pageSize, 2);
            link::SlotWrite entry;
            entry.pageCount = 2;
            if (!rig.prog.storage().writeSlot(image, entry)) return false;
            rig.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(
                static_cast<std::uint32_t>(2 * rig.id.pageSize));
            rig.prog.storage().readAll = true;
            for (int p = 0; p < 2; ++p) {
                if (!rig.prog.storage().readBlock(p, rig.id.pageSize, 1)) return false;
            }
            for (std::uint32_t i = 0; i < image.size(); ++i) {
                if (rig.prog.storage().readBuffer->at(i) != image.at(i)) return false;
            }
            return true;
        } catch (const link::ProgrammerError&) {
            return false;
        } catch (const link::FirmwareUpdateNeeded&) {
            return false;
        }
    };
    for (const char* kind : {"single-v2", "8way-v1", "keyfob"}) {
        LinkRig probe(kind);
        ASSERT_TRUE(run(kind));
        LinkRig counted(kind);
        // Transfers of the full run, measured on a separate rig.
        std::uint64_t total = 0;
        {
            counted.prog.identify();
            const auto image = patternImage(counted.id.pageSize, 2);
            link::SlotWrite entry;
            entry.pageCount = 2;
            counted.prog.storage().writeSlot(image, entry);
            counted.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(
                static_cast<std::uint32_t>(2 * counted.id.pageSize));
            counted.prog.storage().readAll = true;
            for (int p = 0; p < 2; ++p) counted.prog.storage().readBlock(p, counted.id.pageSize, 1);
            // Total transfers of one full run, so each one can be cut in turn below.
            total = counted.vp.counters().writes + counted.vp.counters().reads;
        }
        // The last three transfers light the red LED after the final '!':
        // the data is in by then, so pulling the cable there is a success.
        for (std::uint64_t n = 1; n <= total - 3; ++n) {
            EXPECT_FALSE(run(std::string(kind) + ",unplug-at=" + std::to_string(n)))
                << kind << " unplugged at transfer " << n;
        }
    }
}

}  // namespace
}  // namespace drumlo::testing
