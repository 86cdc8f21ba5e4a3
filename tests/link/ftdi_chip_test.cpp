// The host side of the FT2232 channel against the virtual chip's buffer
// limits, MPSSE synchronisation, clock state, transfer deadlines and the
// EEPROM product-ID change.

#include <gtest/gtest.h>

#include <numeric>

#include "link/ftdi_channel.h"
#include "link/link_errors.h"
#include "link_rig.h"
#include "sim/modelled_interface.h"

namespace drumlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using link::FtdiChip;
using link::UsbStatus;

// A data-shifting frame as the link sends it (0x31, length - 1, payload).
Bytes shiftFrame(std::size_t payloadBytes) {
    Bytes out{0x31, static_cast<std::uint8_t>((payloadBytes - 1) & 0xFF),
              static_cast<std::uint8_t>((payloadBytes - 1) >> 8)};
    for (std::size_t i = 0; i < payloadBytes; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
    return out;
}

// n clock-in commands, one answer each, as a DataFlash block read sends them.
Bytes clockIns(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), {0x20, 0x00, 0x00});
    return out;
}

struct Stream {
    const char* name;
    Bytes bytes;
    std::size_t answers;
};

// The longest streams the protocol sends: a whole 1056-byte DataFlash block
// read, a 256-byte firmware page (4 bytes per flash byte, plus the page
// write) and an 8 KB firmware verify frame.
std::vector<Stream> longStreams() {
    return {{"block read", clockIns(1056), 1056},
            {"firmware page", shiftFrame(4 * 256 + 4), 4 * 256 + 4},
            {"verify frame", shiftFrame(8192), 8192}};
}

// A virtual chip in MPSSE mode at the normal clock with loopback on, so a
// frame's answer is the frame's payload.
struct ChipRig {
    explicit ChipRig(const std::string& chip)
        : vp(sim::parseVirtualTarget("single-v2,chip=" + chip)), channel(vp.chip()) {
        EXPECT_EQ(vp.openBySerial("ZOQA"), UsbStatus::Ok);
        EXPECT_EQ(vp.setBitMode(0x3B, 2), UsbStatus::Ok);
        std::size_t n = 0;
        EXPECT_EQ(vp.write(Bytes{0x80, 0x00, 0x0B, 0x86, 0x17, 0x00, 0x84}, n), UsbStatus::Ok);
    }
    sim::VirtualProgrammer vp;
    link::FtdiChannel channel;
};

// How a driver without a reader writes: everything first, answers after.
std::size_t writeWithoutReading(link::FtdiPort& port, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t taken = 0;
        port.writeSome(std::span<const std::uint8_t>(bytes).subspan(done), taken);
        if (taken == 0) break;  // the chip stopped taking bytes for good
        done += taken;
    }
    return done;
}

TEST(ChipBuffers, WritingWithoutReadingStallsTheFt2232dOnLongStreams) {
    for (const auto& s : longStreams()) {
        ChipRig rig("D");
        EXPECT_LT(writeWithoutReading(rig.vp.chip(), s.bytes), s.bytes.size()) << s.name;
        // Stalled: 128 answers wait and the 384-byte command buffer is full.
        EXPECT_EQ(rig.vp.chip().answersWaiting(), 128u) << s.name;
        EXPECT_EQ(rig.vp.engine().pendingBytes(), 384u) << s.name;
    }
}

TEST(ChipBuffers, TheChannelCompletesEveryLongStreamOnBothChips) {
    for (const char* chip : {"D", "H"}) {
        for (const auto& s : longStreams()) {
            ChipRig rig(chip);
            std::size_t written = 0;
            ASSERT_EQ(rig.channel.write(s.bytes, written), UsbStatus::Ok) << chip << s.name;
            EXPECT_EQ(written, s.bytes.size());
            Bytes answer(s.answers);
            std::size_t got = 0;
            ASSERT_EQ(rig.channel.read(answer, got), UsbStatus::Ok) << chip << s.name;
            if (s.bytes[0] == 0x31) {
                EXPECT_TRUE(std::equal(answer.begin(), answer.end(), s.bytes.begin() + 3))
                    << chip << s.name;
            }
            std::size_t left = 0;
            rig.channel.queued(left);
            EXPECT_EQ(left, 0u);
        }
    }
}

TEST(ChipBuffers, ReadOfAnswersNeverSentGivesUpAtTheDeadline) {
    ChipRig rig("D");
    rig.channel.setTimeout(200);
    Bytes answer(2);
    std::size_t got = 0;
    const auto start = rig.vp.chip().nowMs();
    EXPECT_EQ(rig.channel.read(answer, got), UsbStatus::IoError);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(rig.vp.chip().nowMs() - start, 200);
}

class EachChip : public ::testing::TestWithParam<std::string> {};

TEST_P(EachChip, FullDataFlashBlockReadThroughTheLink) {
    LinkRig rig("portable,chip=" + GetParam());
    rig.prog.identify();
    auto& flash = rig.vp.board().memory().dataflash;
    for (std::size_t i = 0; i < 4096; ++i) flash[i] = static_cast<std::uint8_t>(i * 5 + 3);
    auto& storage = rig.prog.storage();
    storage.readAll = true;
    storage.readBuffer = std::make_unique<files::MemoryImage>(4096);
    ASSERT_TRUE(storage.readBlock(0, 4096, 1));
    for (std::uint32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(storage.readBuffer->at(i), static_cast<std::uint8_t>(i * 5 + 3)) << i;
    }
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

TEST_P(EachChip, StrayByteBeforeMpsseEntryIsAbsorbedBySync) {
    LinkRig rig("8way-v2,stray-byte,chip=" + GetParam());
    rig.prog.identify();
    EXPECT_EQ(rig.id.type, ProgrammerType::EightWayV2);
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

TEST_P(EachChip, SlowestClockLongFrameFinishesWithinItsScaledDeadline) {
    LinkRig rig("single-v2,chip=" + GetParam());
    rig.prog.open();
    auto& link = rig.prog.link();
    link.setClock(99);  // slowest divisor: about 16 ms a byte, 17 s for this frame
    link.send({0x84});
    const Bytes frame = shiftFrame(1028);
    const auto payload = std::span<const std::uint8_t>(frame).subspan(3);
    const auto start = rig.vp.chip().nowMs();
    const auto answer = link.frame(payload);
    EXPECT_GT(rig.vp.chip().nowMs() - start, 10000);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), payload.begin()));
    EXPECT_EQ(link.lastStatus(), UsbStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Chips, EachChip, ::testing::Values("D", "H"));

TEST(ChipClock, Ft2232hDivideBy5IsSetAtEveryOpen) {
    LinkRig rig("single-v2,chip=H");
    rig.vp.engine().setDivideBy5(false);  // as another program may leave it
    rig.prog.open();
    EXPECT_TRUE(rig.vp.engine().divideBy5());
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

// --- The product-ID word of the interface's EEPROM ---

struct EepromCase {
    std::string chip;
    int words;
};

void PrintTo(const EepromCase& c, std::ostream* os) {
    *os << c.chip << c.words;
}

class ProductIdChange : public ::testing::TestWithParam<EepromCase> {
  protected:
    std::string target(const std::string& pid, const std::string& extra = "") const {
        return "single-v2,pid=" + pid + ",chip=" + GetParam().chip +
               ",eeprom=" + std::to_string(GetParam().words) + extra;
    }
};

bool checksumValid(const std::vector<std::uint16_t>& words) {
    return link::ftdiEepromChecksum(
               std::span<const std::uint16_t>(words.data(), words.size() - 1)) == words.back();
}

TEST_P(ProductIdChange, UpgradeAndDowngradeChangeOnlyTheIdAndChecksum) {
    LinkRig rig(target("6001"));
    const auto before = rig.vp.chip().eeprom();
    rig.prompt.answers = {PromptButton::Yes};
    rig.prog.open();
    EXPECT_EQ(rig.vp.productId(), 0x6010);
    auto after = rig.vp.chip().eeprom();
    EXPECT_TRUE(checksumValid(after));
    for (std::size_t i = 0; i + 1 < after.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(after[i], before[i]) << "word " << i;
        }
    }
    rig.prog.restoreProductId();
    EXPECT_EQ(rig.vp.chip().eeprom(), before);
}

TEST_P(ProductIdChange, FailingWriteLeavesTheInterfaceAndAsksAgain) {
    LinkRig rig(target("6001", ",pid-write-fails"));
    const auto before = rig.vp.chip().eeprom();
    rig.prompt.answers = {PromptButton::Yes, PromptButton::Yes};
    rig.prog.open();
    EXPECT_EQ(rig.vp.chip().eeprom(), before);
    ASSERT_EQ(rig.prompt.shown.size(), 2u);
    EXPECT_EQ(rig.prompt.shown[1].text,
              "The USB dongle's product ID could not be changed: its EEPROM did not take the new "
              "value.");
    rig.prog.close();
    rig.prog.open();
    EXPECT_EQ(rig.prompt.shown.size(), 4u);  // asked again, failed again
    EXPECT_TRUE(rig.prog.productId().mayAsk());
}

TEST_P(ProductIdChange, UnrecognisedImageIsNeverWritten) {
    struct Damage {
        const char* name;
        void (*apply)(std::vector<std::uint16_t>&);
        bool renewChecksum;
    };
    const Damage damages[] = {
        {"bad checksum", [](std::vector<std::uint16_t>& w) { w[10] ^= 1; }, false},
        {"other chip's release",
         [](std::vector<std::uint16_t>& w) { w[3] = w[3] == 0x0500 ? 0x0700 : 0x0500; }, true},
        {"other vendor", [](std::vector<std::uint16_t>& w) { w[1] = 0x1234; }, true},
    };
    for (const auto& d : damages) {
        LinkRig rig(target("6001"));
        d.apply(rig.vp.chip().eeprom());
        if (d.renewChecksum) rig.vp.chip().renewChecksum();
        const auto before = rig.vp.chip().eeprom();
        rig.prompt.answers = {PromptButton::Yes};
        bool opened = true;
        try {
            rig.prog.open();
        } catch (const link::ProgrammerError&) {
            // Through the USB model the chip shows its defaults (or another
            // vendor) for such an image, as a real one does: it is not found.
            opened = false;
        }
        EXPECT_EQ(rig.vp.chip().eeprom(), before) << d.name;
        if (!opened && rig.vp.usbPath() != nullptr) continue;
        ASSERT_TRUE(opened) << d.name;
        ASSERT_EQ(rig.prompt.shown.size(), 2u) << d.name;
        EXPECT_EQ(rig.prompt.shown[1].text,
                  "The USB dongle's EEPROM holds a configuration drumlo does not recognise; its "
                  "product ID was left unchanged.")
            << d.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Eeproms, ProductIdChange,
                         ::testing::Values(EepromCase{"D", 64}, EepromCase{"D", 128},
                                           EepromCase{"H", 64}, EepromCase{"H", 128}));

TEST(ProductIdChange, A93c46IsNeverWrittenAsA128WordPart) {
    // Its words 64 to 127 answer from 0 to 63: the checksum for 128 words
    // would land on word 63 and wipe the serial's checksum.
    LinkRig rig("single-v2,pid=6001,chip=D,eeprom=64");
    rig.prompt.answers = {PromptButton::Yes};
    rig.prog.open();
    const auto& words = rig.vp.chip().eeprom();
    EXPECT_EQ(rig.vp.productId(), 0x6010);
    EXPECT_TRUE(checksumValid(words));
}

}  // namespace
}  // namespace drumlo::testing
