// The MPSSE byte streams of the link layer and the discovery rules, checked
// against a recording driver.

#include <gtest/gtest.h>

#include "link/programmer.h"
#include "recording_driver.h"
#include "support/scripted_prompt.h"

namespace drumlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using link::ProgrammerError;

// One Programmer driving a RecordingDriver, with a virtual pacer and a scripted prompt. prog is
// declared last so the driver, pacer, prompt and identity it is given are constructed before it.
struct StreamRig {
    RecordingDriver usb;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog{usb, pacer, prompt, id, link::LinkEnvironment{}};
};

TEST(LinkStreams, OpenSequence) {
    StreamRig r;
    r.usb.answers = {0xFF};  // high byte read by greenLEDon
    ASSERT_NO_THROW(r.prog.open());
    // The open starts with the divisor frame: 0x86, 23, 0x00 is divisor 23, low byte first, which
    // is index 1 of the divisor table. Six high-byte pulses between 0x03 and 0x00 follow, and the
    // high byte is left at 0x03.
    std::vector<Bytes> expected{{0x86, 23, 0x00}, {0x85}};
    for (int i = 0; i < 6; ++i) {
        expected.push_back({0x82, 0x03, 0x0F});
        expected.push_back({0x82, 0x00, 0x0F});
    }
    expected.push_back({0x82, 0x03, 0x0F});
    expected.push_back({0x83, 0x87});
    expected.push_back({0x82, 0xF7, 0x0F});  // green on: PROLED cleared, bit 1 set
    EXPECT_EQ(r.usb.writes, expected);
    // The driver is closed before any open and then opened by serial ZOQA. Bitmode goes through
    // mode 0 before mode 2, both with mask 59 (0x3B).
    EXPECT_EQ(r.usb.calls, (std::vector<std::string>{"close", "open ZOQA", "latency 1",
                                                     "bitmode 59 0", "bitmode 59 2"}));
    // 68 ms in all: the assertion counts 8 ms for each of the six pulses plus 20 ms.
    EXPECT_EQ(r.pacer.nowMs(), 6 * 8 + 20);
    EXPECT_TRUE(r.prog.isOpen());
    EXPECT_TRUE(r.prog.link().connected());
    EXPECT_EQ(r.prog.link().interfaceIndex(), 0);
    EXPECT_EQ(r.prog.link().clockDivisor(), 23);
}

TEST(LinkStreams, StartUpResetAndByteExchanges) {
    StreamRig r;
    r.prog.link().initPins();
    r.prog.link().holdReset(true);
    r.prog.link().holdReset(false);
    // The answers are consumed in order: 0x3C by transfer and 0x5A by readOnly. writeByte and
    // readByte then find the script empty and get 0xFF.
    r.usb.answers = {0x3C, 0x5A};
    EXPECT_EQ(r.prog.link().transfer(0xA5), 0x3C);
    EXPECT_EQ(r.prog.link().readOnly(), 0x5A);
    r.prog.link().writeByte(0x44);
    r.prog.link().readByte();
    // In each 0x31 frame, the two bytes after the command hold the length minus one, so 0x00 0x00
    // means a single byte. readByte clocks out 0xFF to read, and each exchange frame ends in 0x87.
    EXPECT_EQ(r.usb.writes, (std::vector<Bytes>{{0x80, 0x16, 0x33},
                                                {0x82, 0x02, 0x0F},
                                                {0x80, 0x06, 0x2B},
                                                {0x80, 0x32, 0x33},
                                                {0x80, 0x02, 0x33},
                                                {0x31, 0x00, 0x00, 0xA5, 0x87},
                                                {0x20, 0x00, 0x00, 0x87},
                                                {0x31, 0x00, 0x00, 0x44, 0x87},
                                                {0x31, 0x00, 0x00, 0xFF, 0x87}}));
    // Each of the four exchanges reads exactly one byte back, writeByte included.
    EXPECT_EQ(r.usb.reads, (std::vector<std::size_t>{1, 1, 1, 1}));
    EXPECT_EQ(r.usb.calls.front(), "latency 5");
    // The waits add up to 1150 ms. The first driver call set latency 5.
    EXPECT_EQ(r.pacer.nowMs(), 750 + 300 + 100);
}

TEST(LinkStreams, LedWritesChangeOnlyTheirBits) {
    struct Case {
        void (link::MpsseLink::*op)(bool);
        bool on;
        std::uint8_t before, after;
    };
    // Each case reads the high byte (0x83 0x87) and writes it back with one LED bit changed. Red
    // on clears 0x04 (0xFF to 0xFB), green on clears 0x08 (0x0F to 0x07), and the off cases set
    // that bit. Every result also has 0x02 set, so 0x00 becomes 0x06 or 0x0A.
    const Case cases[] = {{&link::MpsseLink::setRedLed, true, 0xFF, 0xFB},
                          {&link::MpsseLink::setRedLed, false, 0x00, 0x06},
                          {&link::MpsseLink::setGreenLed, true, 0x0F, 0x07},
                          {&link::MpsseLink::setGreenLed, false, 0x00, 0x0A}};
    for (const auto& c : cases) {
        StreamRig r;
        r.usb.answers = {c.before};
        (r.prog.link().*c.op)(c.on);
        EXPECT_EQ(r.usb.writes, (std::vector<Bytes>{{0x83, 0x87}, {0x82, c.after, 0x0F}}));
    }
}

TEST(LinkStreams, WrStringIsOneFrameBetweenLedWrites) {
    StreamRig r;
    // The answers are 0xFF for the high-byte read before the frame, then four data bytes, then
    // 0xFB for the high-byte read after it.
    r.usb.answers = {0xFF, 0x01, 0x02, 0x03, 0x04, 0xFB};
    const Bytes out{0xAC, 0x53, 0xFF, 0xFF};
    const auto in = r.prog.link().exchange(out);
    EXPECT_EQ(Bytes(in.begin(), in.end()), (Bytes{0x01, 0x02, 0x03, 0x04}));
    // The red LED goes on (0xFF to 0xFB) before the frame and off (0xFB back to 0xFF) after it.
    // The four bytes go out in one 0x31 frame whose length field, 0x03 0x00, is four minus one.
    EXPECT_EQ(r.usb.writes, (std::vector<Bytes>{{0x83, 0x87},
                                                {0x82, 0xFB, 0x0F},
                                                {0x31, 0x03, 0x00, 0xAC, 0x53, 0xFF, 0xFF, 0x87},
                                                {0x83, 0x87},
                                                {0x82, 0xFF, 0x0F}}));
    // The reads match the frames: one high byte, the four-byte answer, then one high byte.
    EXPECT_EQ(r.usb.reads, (std::vector<std::size_t>{1, 4, 1}));
}

TEST(LinkStreams, ClockDivisorTable) {
    // Indexes 0 to 7 map to rising divisors. Index 8 and index -1, both outside that range, give
    // 12288.
    const std::pair<int, int> table[] = {{0, 2},   {1, 23},  {2, 64},  {3, 128},   {4, 288},
                                         {5, 352}, {6, 512}, {7, 544}, {8, 12288}, {-1, 12288}};
    for (const auto& [index, divisor] : table) {
        StreamRig r;
        r.prog.link().setClock(index);
        EXPECT_EQ(r.prog.link().clockDivisor(), divisor);
        // The divisor goes out little-endian, so 12288 (0x3000) is sent as 0x00, 0x30.
        EXPECT_EQ(r.usb.writes.back(), (Bytes{0x86, static_cast<std::uint8_t>(divisor & 0xFF),
                                              static_cast<std::uint8_t>(divisor >> 8)}));
    }
}

TEST(LinkStreams, CloseDropsPowerAndReleasesHandle) {
    StreamRig r;
    // 0xFF is consumed by the green-LED read during open, and 0x00 by the LED read during close.
    r.usb.answers = {0xFF, 0x00};
    r.prog.open();
    r.usb.writes.clear();
    r.usb.calls.clear();
    const auto before = r.pacer.nowMs();
    r.prog.close(true);
    // Closing writes the high byte as 0x00, then turns the red LED off with the same pattern as
    // the LED cases (0x00 to 0x06). It then cycles the port before closing the handle.
    EXPECT_EQ(r.usb.writes,
              (std::vector<Bytes>{{0x82, 0x00, 0x0F}, {0x83, 0x87}, {0x82, 0x06, 0x0F}}));
    EXPECT_EQ(r.usb.calls, (std::vector<std::string>{"cycle", "close"}));
    // 250 ms pass during the close.
    EXPECT_EQ(r.pacer.nowMs() - before, 250);
    EXPECT_FALSE(r.prog.isOpen());
}

TEST(LinkDiscovery, NoDeviceAsksBeforeFailing) {
    for (const auto answer : {PromptButton::Yes, PromptButton::No}) {
        StreamRig r;
        r.usb.devices.clear();
        // One answer is given for the single expected question; the open throws whichever button
        // is chosen.
        r.prompt.answers = {answer};
        EXPECT_THROW(
            {
                try {
                    r.prog.open();
                } catch (const ProgrammerError& e) {
                    EXPECT_STREQ(e.what(), "No USB devices found!");
                    throw;
                }
            },
            ProgrammerError);
        ASSERT_EQ(r.prompt.shown.size(), 1u);
        EXPECT_EQ(r.prompt.shown[0].text, "Do you have a USB Dongle Connected?");
        EXPECT_EQ(r.prompt.shown[0].defaultButton, PromptButton::Yes);
        // Only the answer Yes marks the dongle as missing.
        EXPECT_EQ(r.prog.link().dongleMissing(), answer == PromptButton::Yes);
    }
}

// Returns the message of the ProgrammerError that open throws, or "opened" when it throws none.
// Other exception types propagate.
std::string openError(StreamRig& r) {
    try {
        r.prog.open();
    } catch (const ProgrammerError& e) {
        return e.what();
    }
    return "opened";
}

TEST(LinkDiscovery, MessagesForEachWayOfNotFinding) {
    const std::string notDetected =
        "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software holding USB port";
    const std::string permission =
        "no permission to open the USB interface; install packaging/60-drumlo.rules";
    struct Case {
        std::vector<RecordingDriver::Device> devices;
        link::UsbStatus openStatus;
        std::string expected;
    };
    // A description other than "Dual RS232 A", or an empty serial, gives the not-detected text. A
    // NoPermission status reported while listing gives the same text as one returned by the open.
    // The other open statuses each map to their own message.
    const Case cases[] = {
        {{{"FT232R USB UART", "A1"}}, link::UsbStatus::Ok, notDetected},
        {{{"Dual RS232 A", ""}}, link::UsbStatus::Ok, notDetected},
        {{{"Dual RS232 A", "XYZA"}}, link::UsbStatus::DeviceNotFound, "USB device was not found"},
        {{{"", "", link::UsbStatus::NoPermission}}, link::UsbStatus::Ok, permission},
        {{{"Dual RS232 A", "ZOQA"}}, link::UsbStatus::NoPermission, permission},
        {{{"Dual RS232 A", "ZOQA"}},
         link::UsbStatus::InterfaceBusy,
         "the USB interface is held by another program; close that program and try again"},
        {{{"Dual RS232 A", "ZOQA"}},
         link::UsbStatus::DeviceNotOpened,
         "the USB interface could not be opened; unplug it and plug it in again"},
    };
    for (const auto& c : cases) {
        StreamRig r;
        r.usb.devices = c.devices;
        r.usb.openStatus = c.openStatus;
        EXPECT_EQ(openError(r), c.expected);
        EXPECT_FALSE(r.prog.isOpen());
    }
}

TEST(LinkDiscovery, NoEchoAfterMpsseEntryStopsTheOpen) {
    StreamRig r;
    // Only the bitmode call with mode 2 returns this status, so the open by serial has already
    // succeeded when the open is abandoned.
    r.usb.mpsseStatus = link::UsbStatus::OtherError;
    EXPECT_EQ(openError(r),
              "the USB interface does not answer MPSSE commands; unplug it and plug it in again");
    EXPECT_FALSE(r.prog.isOpen());
}

TEST(LinkDiscovery, NotFoundOnOpenShowsRedLed) {
    StreamRig r;
    r.usb.openStatus = link::UsbStatus::DeviceNotFound;
    r.usb.answers = {0x00, 0x00};
    EXPECT_EQ(openError(r), "USB device was not found");
    // With both reads answering 0x00, the failed open writes green off (0x00 to 0x0A) and then red
    // on (0x00 to 0x02), using the LED bit patterns checked above.
    EXPECT_EQ(
        r.usb.writes,
        (std::vector<Bytes>{{0x83, 0x87}, {0x82, 0x0A, 0x0F}, {0x83, 0x87}, {0x82, 0x02, 0x0F}}));
}

TEST(LinkDiscovery, LowestMatchingIndexWins) {
    StreamRig r;
    r.usb.devices = {{"Dual RS232 B", "ZOQB"},
                     {"Dual RS232 A", "OTHERA"},
                     {"Dual RS232 A", "ZOQA"},
                     {"Dual RS232 A", "ZOQA"}};
    ASSERT_NO_THROW(r.prog.open());
    // Index 2 is the first entry with description "Dual RS232 A" and serial ZOQA. Index 3 matches
    // equally but is not chosen.
    EXPECT_EQ(r.prog.link().interfaceIndex(), 2);
    EXPECT_EQ(r.prog.link().serialNumbers()[1], "OTHERA");
    // Index 3's serial is expected to be empty even though the device reports ZOQA, so entries
    // past the chosen one are left unfilled. Index 1's OTHERA is kept.
    EXPECT_EQ(r.prog.link().serialNumbers()[3], "");
}

TEST(LinkDiscovery, LostDeviceReadsAsIdleBus) {
    // A read the driver cannot serve must not leave an earlier answer behind.
    struct ShortReads : RecordingDriver {
        link::UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got) override {
            got = 0;
            (void)buffer;
            return link::UsbStatus::IoError;
        }
    };
    ShortReads usb;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog{usb, pacer, prompt, id, link::LinkEnvironment{}};
    // The failed read yields 0xFF, the idle-bus value, and lastStatus keeps the driver's IoError.
    EXPECT_EQ(prog.link().readByte(), 0xFF);
    EXPECT_EQ(prog.link().lastStatus(), link::UsbStatus::IoError);
}

}  // namespace
}  // namespace drumlo::testing
