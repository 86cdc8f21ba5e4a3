// The virtual programmer on its own: the FT2232's answers to MPSSE commands,
// the AVR's ISP replies, the state file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/virtual_programmer.h"

namespace drumlo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chip {
    explicit Chip(const std::string& kind = "8way-v2") : vp(parseVirtualTarget(kind)) {
        EXPECT_EQ(vp.openBySerial("ZOQA"), link::UsbStatus::Ok);
        vp.setBitMode(0x3B, 0);
        vp.setBitMode(0x3B, 2);
    }
    Bytes exchange(const Bytes& out, std::size_t answer) {
        std::size_t n = 0;
        vp.write(out, n);
        Bytes in(answer);
        vp.read(in, n);
        return in;
    }
    VirtualProgrammer vp;
};

TEST(Mpsse, AnswersOnlyWhatTheChipWouldSend) {
    Chip c;
    std::size_t waiting = 0;
    std::size_t n = 0;
    c.vp.write(Bytes{0x82, 0x0B, 0x0F, 0x86, 0x17, 0x00, 0x85, 0x80, 0x02, 0x33}, n);
    c.vp.queueStatus(waiting);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(c.vp.engine().divisor(), 0x17);
    // High byte: outputs as driven, inputs pulled high.
    EXPECT_EQ(c.exchange({0x83}, 1), Bytes{0xFB});
    // An unknown opcode is answered with 0xFA and the opcode.
    EXPECT_EQ(c.exchange({0xAB}, 2), (Bytes{0xFA, 0xAB}));
    // A command split over two writes still runs once.
    c.vp.write(Bytes{0x31, 0x01}, n);
    c.vp.write(Bytes{0x00, 0xAC, 0x53}, n);
    EXPECT_EQ(c.vp.chip().answersWaiting(), 2u);
}

TEST(Mpsse, LoopbackReturnsWhatWasSent) {
    Chip c;
    EXPECT_EQ(c.exchange({0x80, 0x00, 0x0B, 0x84, 0x31, 0x02, 0x00, 1, 2, 3}, 3), (Bytes{1, 2, 3}));
}

TEST(Isp, ProgrammingEnableEchoesOnlyWhileResetIsHeld) {
    Chip c("portable");
    const Bytes enable{0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF};
    // Pins not yet driven: the clock never reaches the chip.
    EXPECT_EQ(c.exchange(enable, 4)[2], 0xFF);
    c.exchange({0x80, 0x02, 0x33}, 0);  // reset held
    EXPECT_EQ(c.exchange(enable, 4)[2], 0x53);
    const auto sig =
        c.exchange({0x31, 0x0B, 0x00, 0x30, 0, 0, 0, 0x30, 0, 1, 0, 0x30, 0, 2, 0}, 12);
    EXPECT_EQ(sig[3], 0x1E);
    EXPECT_EQ(sig[7], 0x97);
    EXPECT_EQ(sig[11], 0x02);
    // A page written over ISP reads back; flash bits only clear.
    Bytes load{0x31, 0x07, 0x00, 0x40, 0x00, 0x00, 0x12, 0x48, 0x00, 0x00, 0x34};
    c.exchange(load, 8);
    c.exchange({0x31, 0x03, 0x00, 0x4C, 0x00, 0x80, 0x00}, 4);  // page at word 0x80
    const auto back = c.exchange({0x31, 0x07, 0x00, 0x20, 0x00, 0x80, 0, 0x28, 0x00, 0x80, 0}, 8);
    EXPECT_EQ(back[3], 0x12);
    EXPECT_EQ(back[7], 0x34);
    EXPECT_TRUE(c.vp.protocolErrors().empty());
}

TEST(Isp, NoAnswerFaultNeverEnables) {
    Chip c("single-v1,no-isp");
    c.exchange({0x80, 0x02, 0x33}, 0);
    EXPECT_EQ(c.exchange({0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF}, 4)[2], 0xFF);
}

TEST(VirtualUsb, ReadsBeyondTheAnswerAreProtocolErrors) {
    Chip c;
    Bytes in(2);
    std::size_t n = 0;
    EXPECT_EQ(c.vp.read(in, n), link::UsbStatus::IoError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(c.vp.protocolErrors().size(), 1u);
}

TEST(VirtualUsb, OptionsAreChecked) {
    EXPECT_THROW(parseVirtualTarget("nokind"), std::invalid_argument);
    EXPECT_THROW(parseVirtualTarget("keyfob,fw"), std::invalid_argument);
    EXPECT_THROW(parseVirtualTarget("keyfob,bogus=1"), std::invalid_argument);
    EXPECT_THROW(parseVirtualTarget("keyfob:"), std::invalid_argument);
    const auto o = parseVirtualTarget("portable,fw=0x20,unplug-at=7,flash-id=1F99:/tmp/x");
    EXPECT_EQ(o.kind, "portable");
    EXPECT_EQ(o.firmwareVersion, std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(o.unplugAtTransfer, 7);
    EXPECT_EQ(o.faults.flashId, 0x1F99);
    EXPECT_EQ(o.stateFile, "/tmp/x");
    EXPECT_THROW(parseVirtualTarget("keyfob,chip=X"), std::invalid_argument);
    EXPECT_THROW(parseVirtualTarget("keyfob,eeprom=100"), std::invalid_argument);
    const auto h = parseVirtualTarget("keyfob,chip=H,pid-write-fails,stray-byte");
    EXPECT_EQ(h.chip, link::FtdiChip::Ft2232h);
    EXPECT_EQ(h.eepromWords, 128u);  // the H's usual part
    EXPECT_TRUE(h.chipFaults.productIdWriteFails);
    EXPECT_TRUE(h.chipFaults.strayByte);
    EXPECT_EQ(parseVirtualTarget("keyfob,chip=D,eeprom=128").eepromWords, 128u);
}

TEST(VirtualChip, EepromImageChecksumAndMirror) {
    struct Case {
        const char* target;
        std::size_t words;
        bool mirrors;  // a 93C46 answers addresses 64 to 127 from 0 to 63
    };
    for (const Case c : {Case{"keyfob,chip=D,eeprom=64", 64, true},
                         Case{"keyfob,chip=H,eeprom=128", 128, false}}) {
        VirtualProgrammer vp(parseVirtualTarget(c.target));
        auto& chip = vp.chip();
        const auto& words = chip.eeprom();
        ASSERT_EQ(words.size(), c.words);
        std::uint16_t checksum = 0xAAAA;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            checksum = static_cast<std::uint16_t>(checksum ^ words[i]);
            checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
        }
        EXPECT_EQ(words.back(), checksum) << c.target;
        std::uint16_t high = 0;
        chip.readEepromWord(64 + 1, high);
        EXPECT_EQ(high == 0x0403, c.mirrors) << c.target;
        chip.writeEepromWord(127, 0x1234);
        EXPECT_EQ(words[63] == 0x1234, c.mirrors) << c.target;
    }
}

TEST(VirtualChip, FullBuffersStopTheChipTakingBytes) {
    struct Case {
        const char* chip;
        std::size_t answerBuffer;
        std::size_t commandBuffer;
    };
    for (const Case c : {Case{"D", 128, 384}, Case{"H", 4096, 4096}}) {
        VirtualProgrammer vp(parseVirtualTarget(std::string("keyfob,chip=") + c.chip));
        ASSERT_EQ(vp.openBySerial("ZOQA"), link::UsbStatus::Ok);
        ASSERT_EQ(vp.setBitMode(0x3B, 2), link::UsbStatus::Ok);
        // 10000 clock-in commands of one answer each.
        Bytes stream;
        for (int i = 0; i < 10000; ++i) stream.insert(stream.end(), {0x20, 0x00, 0x00});
        std::size_t taken = 0;
        vp.chip().writeSome(stream, taken);
        // The commands whose answers fill the buffer, the one waiting to
        // clock its byte, and a full command buffer behind it.
        EXPECT_EQ(taken, 3 * (c.answerBuffer + 1) + c.commandBuffer) << c.chip;
        EXPECT_EQ(vp.chip().answersWaiting(), c.answerBuffer) << c.chip;
        // Reading answers lets the chip go on.
        Bytes in(c.answerBuffer);
        std::size_t got = 0;
        vp.chip().readSome(in, got);
        EXPECT_GT(got, c.answerBuffer / 2) << c.chip;
        std::size_t more = 0;
        vp.chip().writeSome(std::span<const std::uint8_t>(stream).subspan(taken), more);
        EXPECT_GT(more, 0u) << c.chip;
    }
}

TEST(VirtualUsb, StateFileKeepsMemoryBetweenRuns) {
    const char* dir = std::getenv("DRUMLO_DATA_DIR");
    const auto folder = std::filesystem::path(dir != nullptr ? dir : "/tmp");
    std::filesystem::create_directories(folder);
    const auto file = (folder / "keyfob.state").string();
    std::filesystem::remove(file);
    {
        VirtualProgrammer vp(parseVirtualTarget("keyfob,pid=6001:" + file));
        vp.board().memory().dataflash.write(0x1234, 0x42);
        vp.board().memory().eeprom[7] = 0x99;
    }
    {
        VirtualProgrammer vp(parseVirtualTarget("keyfob:" + file));
        EXPECT_EQ(vp.board().memory().dataflash.read(0x1234), 0x42);
        EXPECT_EQ(vp.board().memory().dataflash.read(0x1235), 0xFF);
        EXPECT_EQ(vp.board().memory().eeprom[7], 0x99);
        EXPECT_EQ(vp.productId(), 0x6001);
    }
    EXPECT_THROW(VirtualProgrammer(parseVirtualTarget("portable:" + file)), std::runtime_error);
    { std::ofstream(file) << "garbage"; }
    EXPECT_THROW(VirtualProgrammer(parseVirtualTarget("keyfob:" + file)), std::runtime_error);
}

// Two users of one state file: the first holds it for as long as its
// virtual programmer lives; the second finds the interface busy, as with a
// USB interface another program holds, and writes nothing over the first's
// programs. Once the first has gone, the second takes the file over.
TEST(VirtualUsb, AStateFileHasOneUserAtATime) {
    const char* dir = std::getenv("DRUMLO_DATA_DIR");
    const auto folder = std::filesystem::path(dir != nullptr ? dir : "/tmp");
    std::filesystem::create_directories(folder);
    const auto file = (folder / "shared.state").string();
    std::filesystem::remove(file);
    auto first = std::make_unique<VirtualProgrammer>(parseVirtualTarget("8way-v2:" + file));
    ASSERT_EQ(first->openBySerial("ZOQA"), link::UsbStatus::Ok);
    first->board().memory().dataflash.write(0x10, 0x11);
    {
        VirtualProgrammer second(parseVirtualTarget("8way-v2:" + file));
        EXPECT_EQ(second.openBySerial("ZOQA"), link::UsbStatus::InterfaceBusy);
        second.board().memory().dataflash.write(0x10, 0x22);
        second.saveState();
    }
    first->close();
    EXPECT_EQ(first->board().memory().dataflash.read(0x10), 0x11);
    // Closing the interface is not letting go of the programmer.
    VirtualProgrammer waiting(parseVirtualTarget("8way-v2,fw=0x42:" + file));
    EXPECT_EQ(waiting.openBySerial("ZOQA"), link::UsbStatus::InterfaceBusy);
    first.reset();
    ASSERT_EQ(waiting.openBySerial("ZOQA"), link::UsbStatus::Ok);
    EXPECT_EQ(waiting.board().memory().dataflash.read(0x10), 0x11);
    EXPECT_EQ(waiting.board().memory().firmwareVersion, 0x42);
}

// The desktop window keeps its programmer for its whole run but, like a real
// interface, holds it only while an operation has the link open; meanwhile
// drumlo-cli may use the same state file, and the window sees what it left.
TEST(VirtualUsb, AWindowHoldsItsStateFileOnlyWhileOpen) {
    const char* dir = std::getenv("DRUMLO_DATA_DIR");
    const auto folder = std::filesystem::path(dir != nullptr ? dir : "/tmp");
    std::filesystem::create_directories(folder);
    const auto file = (folder / "window.state").string();
    std::filesystem::remove(file);
    VirtualOptions options = parseVirtualTarget("8way-v2,fw=0x42:" + file);
    options.holdStateOnlyWhileOpen = true;
    VirtualProgrammer window(options);
    ASSERT_EQ(window.openBySerial("ZOQA"), link::UsbStatus::Ok);
    window.board().memory().dataflash.write(0x10, 0x11);
    {
        VirtualProgrammer cli(parseVirtualTarget("8way-v2:" + file));
        EXPECT_EQ(cli.openBySerial("ZOQA"), link::UsbStatus::InterfaceBusy);
    }
    window.close();
    {
        VirtualProgrammer cli(parseVirtualTarget("8way-v2:" + file));
        ASSERT_EQ(cli.openBySerial("ZOQA"), link::UsbStatus::Ok);
        EXPECT_EQ(cli.board().memory().dataflash.read(0x10), 0x11);
        EXPECT_EQ(cli.board().memory().firmwareVersion, 0x42);
        cli.board().memory().dataflash.write(0x10, 0x22);
        // While drumlo-cli has it, the window finds its interface busy.
        EXPECT_EQ(window.openBySerial("ZOQA"), link::UsbStatus::InterfaceBusy);
        cli.close();
    }
    ASSERT_EQ(window.openBySerial("ZOQA"), link::UsbStatus::Ok);
    EXPECT_EQ(window.board().memory().dataflash.read(0x10), 0x22);
    // The option given at start-up is not applied again over the file.
    EXPECT_EQ(window.board().memory().firmwareVersion, 0x42);
    window.close();
}

}  // namespace
}  // namespace drumlo::sim
