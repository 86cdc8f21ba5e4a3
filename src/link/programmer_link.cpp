// The low layer of the link: discovery, open and close, the MPSSE byte
// exchanges, clock, LEDs and the reset of the programmer's microcontroller.

#include <algorithm>

#include "link/programmer_link.h"

namespace drumlo::link {

namespace {

// Standard MPSSE opcodes: 0x80 and 0x82 set the low and high pin bytes (value, then direction),
// 0x83 reads the high pin byte, 0x85 disconnects the loopback and 0x86 loads the clock divisor,
// low byte first.
constexpr std::uint8_t kSetLow = 0x80;
constexpr std::uint8_t kSetHigh = 0x82;
constexpr std::uint8_t kReadHigh = 0x83;
constexpr std::uint8_t kLoopbackOff = 0x85;
constexpr std::uint8_t kDivisor = 0x86;
constexpr std::uint8_t kBytesInOut = 0x31;  // MSB first, out on -ve, in on +ve edge
constexpr std::uint8_t kBytesOut = 0x11;    // MSB first, out on -ve edge
constexpr std::uint8_t kBytesIn = 0x20;     // MSB first, in on +ve edge
// Bit-mode values for setBitMode: open passes the reset mode first and MPSSE second, each with
// kPinMask as the direction mask.
constexpr std::uint8_t kModeReset = 0;
constexpr std::uint8_t kModeMpsse = 2;
constexpr std::uint8_t kPinMask = 0x3B;
// Three buffer bytes go to the opcode and the two length bytes, so a frame's payload is at most
// 65533 bytes.
constexpr std::size_t kMaxFrame = ProgrammerLink::kBufferSize - 3;

const char* const kNoPermission =
    "no permission to open the USB interface; install packaging/99-drumlo.rules";

}  // namespace

ProgrammerLink::ProgrammerLink(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt, ProgrammerIdentity& identity,
                     LinkEnvironment environment)
    : usb_(usb),
      pacer_(pacer),
      prompt_(prompt),
      id_(identity),
      env_(std::move(environment)),
      outBuf_(kBufferSize),
      inBuf_(kBufferSize) {}

// Only failures are stored and an Ok never clears one, so after a series of calls lastStatus_
// still shows the latest failure among them.
void ProgrammerLink::note(UsbStatus status) {
    if (status != UsbStatus::Ok) lastStatus_ = status;
}

void ProgrammerLink::send(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    note(usb_.write(bytes, written));
}

void ProgrammerLink::send(std::initializer_list<std::uint8_t> bytes) {
    send(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// The span points into inBuf_ and is overwritten by the next receive; n must not exceed
// kBufferSize.
std::span<const std::uint8_t> ProgrammerLink::receive(std::size_t n) {
    std::size_t got = 0;
    note(usb_.read(std::span<std::uint8_t>(inBuf_.data(), n), got));
    if (got < n)
        std::fill(inBuf_.begin() + static_cast<std::ptrdiff_t>(got),
                  inBuf_.begin() + static_cast<std::ptrdiff_t>(n), 0xFF);
    return {inBuf_.data(), n};
}

void ProgrammerLink::settleQueue() {
    std::size_t waiting = 0;
    note(usb_.queueStatus(waiting));
}

// The length field holds the byte count minus one, low byte first: a 256-byte payload goes out as
// 0x31 0xFF 0x00 followed by the 256 bytes. An empty payload sends nothing.
void ProgrammerLink::sendFrameOnly(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return;
    if (payload.size() > kMaxFrame) throw ProgrammerError("Transfer larger than the link buffer");
    const std::size_t n = payload.size() - 1;
    outBuf_[0] = kBytesInOut;
    outBuf_[1] = static_cast<std::uint8_t>(n & 0xFF);
    outBuf_[2] = static_cast<std::uint8_t>(n >> 8);
    std::copy(payload.begin(), payload.end(), outBuf_.begin() + 3);
    send(std::span<const std::uint8_t>(outBuf_.data(), payload.size() + 3));
}

std::span<const std::uint8_t> ProgrammerLink::frame(std::span<const std::uint8_t> payload) {
    sendFrameOnly(payload);
    return receive(payload.size());
}

// ---------------------------------------------------------------------------

bool ProgrammerLink::open() {
    isOpen = false;
    statusLedPin = 2;
    programLedPin = 3;
    powerPin = 1;
    basePort = 0;
    sckSlowDown = 1;
    clockDivisor = 23;
    connected = false;

    int count = 0;
    note(usb_.deviceCount(count));
    // The answer is kept in productIdWrong for the caller, but the open fails either way.
    if (count <= 0) {
        productIdWrong = false;
        if (prompt_.ask(PromptKind::Information, "Do you have a USB Dongle Connected?",
                        {PromptButton::Yes, PromptButton::No},
                        PromptButton::Yes) == PromptButton::Yes) {
            productIdWrong = true;
        }
        throw ProgrammerError("No USB devices found!");
    }

    int serialsFound = 0;
    bool permissionRefused = false;
    // Scans at most 127 indices and keeps the serial of each one whose description matches. It
    // stops at the first whose serial is kSerial; an index whose description cannot be read is
    // skipped.
    for (int index = 0; index < static_cast<int>(serialNumbers.size()); ++index) {
        std::string desc;
        const UsbStatus st = usb_.description(index, desc);
        if (st == UsbStatus::NoPermission) permissionRefused = true;
        if (st != UsbStatus::Ok || desc != kDescription) continue;
        std::string serial;
        const UsbStatus ss = usb_.serialNumber(index, serial);
        if (ss == UsbStatus::NoPermission) permissionRefused = true;
        serialNumbers[static_cast<std::size_t>(index)] = serial;
        if (!serial.empty()) ++serialsFound;
        if (serial == kSerial) {
            connected = true;
            basePort = index;
            break;
        }
    }
    if (serialsFound == 0) {
        // The interface is there but its strings could not be read: tell the
        // user what to fix rather than that nothing is attached.
        if (permissionRefused) throw ProgrammerError(kNoPermission);
        throw ProgrammerError(
            "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software holding USB "
            "port");
    }

    // Drops any handle still held before opening by serial. When serials were read but none was
    // kSerial, the open still reaches this point and openBySerial's result decides.
    note(usb_.close());
    const UsbStatus openStatus = usb_.openBySerial(kSerial);
    note(openStatus);
    if (openStatus == UsbStatus::NoPermission) throw ProgrammerError(kNoPermission);
    if (openStatus == UsbStatus::DeviceNotFound) {
        greenLEDoff();
        redLEDon();
        throw ProgrammerError("USB device was not found");
    }

    // The product-ID question comes before any MPSSE setup, and only while mayUpdateProductId
    // allows it.
    if (mayUpdateProductId) updateProductId();

    // A 1 ms latency timer, then a bit-mode reset before MPSSE is entered; the divisor follows
    // from sckSlowDown, 23 for the default 1.
    note(usb_.setLatencyTimer(1));
    note(usb_.setBitMode(kPinMask, kModeReset));
    note(usb_.setBitMode(kPinMask, kModeMpsse));
    setClockDivisor(sckSlowDown);
    send({kLoopbackOff});
    isOpen = true;

    // Toggles the high pin byte between 0x03 and 0x00 six times, 8 ms apart, then leaves it at
    // 0x03 for 20 ms before the green LED goes on.
    for (int i = 0; i < 6; ++i) {
        send({kSetHigh, 0x03, 0x0F});
        pacer_.sleep(8);
        send({kSetHigh, 0x00, 0x0F});
    }
    send({kSetHigh, 0x03, 0x0F});
    pacer_.sleep(20);
    greenLEDon();
    return true;
}

// Pins and LEDs are driven, and the port cycled, only while at least one device is still listed.
void ProgrammerLink::close(bool cyclePower) {
    int count = 0;
    note(usb_.deviceCount(count));
    if (count > 0) {
        send({kSetHigh, 0x00, 0x0F});
        pacer_.sleep(250);
        redLEDoff();
        if (cyclePower) note(usb_.cyclePort());
    }
    // Release the handle even when the interface has vanished, so the next
    // open does not find a stale one.
    note(usb_.close());
    isOpen = false;
}

// Raises the latency timer to 5 ms and sends three low-byte settings, each followed by its pause
// of 750, 300 and 100 ms.
void ProgrammerLink::initPins() {
    note(usb_.setLatencyTimer(5));
    send({kSetLow, 0x16, 0x33});
    pacer_.sleep(750);
    send({kSetHigh, 0x02, 0x0F});
    pacer_.sleep(300);
    send({kSetLow, 0x06, 0x2B});
    pacer_.sleep(100);
}

// Clocks one byte out and one in; the length field 0 means one byte. rw has no effect, so
// writeByte just drops the answer and readByte sends 0xFF.
std::uint8_t ProgrammerLink::spiTransfer(std::uint8_t data, bool /*rw*/) {
    send({kBytesInOut, 0x00, 0x00, data});
    return receive(1)[0];
}

void ProgrammerLink::writeByte(std::uint8_t data) {
    spiTransfer(data, true);
}

std::uint8_t ProgrammerLink::readByte() {
    return spiTransfer(0xFF, false);
}

std::uint8_t ProgrammerLink::readOnly() {
    send({kBytesIn, 0x00, 0x00});
    return receive(1)[0];
}

// The red LED is lit for the exchange. The answer stays valid through settleQueue and the LED
// write, which read into a local byte, not into inBuf_.
std::span<const std::uint8_t> ProgrammerLink::exchange(std::span<const std::uint8_t> pData) {
    redLEDon();
    sendFrameOnly(pData);
    const auto answer = receive(pData.size());
    settleQueue();
    redLEDoff();
    return answer;
}

// Indices 0 to 7 pick from the table and anything else gives 12288. Index 1 gives 23, sent as 0x86
// 0x17 0x00, and 12288 is sent as 0x86 0x00 0x30.
void ProgrammerLink::setClockDivisor(std::int32_t divisor) {
    static constexpr std::array<std::int32_t, 8> kDivisors{2, 23, 64, 128, 288, 352, 512, 544};
    clockDivisor = (divisor >= 0 && divisor < 8) ? kDivisors[static_cast<std::size_t>(divisor)] : 12288;
    send({kDivisor, static_cast<std::uint8_t>(clockDivisor & 0xFF),
          static_cast<std::uint8_t>((clockDivisor >> 8) & 0xFF)});
}

// Read-modify-write of the high pin byte: clearMask bits go to 0, then setMask bits to 1. With
// powerPin 1 and statusLedPin 2, redLEDon writes 0xFB when the byte reads 0xFF, which a failed
// read also gives.
void ProgrammerLink::writeLed(std::uint8_t setMask, std::uint8_t clearMask) {
    send({kReadHigh});
    // The LED read must not disturb answers already in the input buffer.
    std::uint8_t current = 0xFF;
    std::size_t got = 0;
    note(usb_.read(std::span<std::uint8_t>(&current, 1), got));
    if (got != 1) current = 0xFF;
    const auto value = static_cast<std::uint8_t>((current & ~clearMask) | setMask);
    send({kSetHigh, value, 0x0F});
}

void ProgrammerLink::redLEDon() {
    writeLed(static_cast<std::uint8_t>(1u << powerPin), static_cast<std::uint8_t>(1u << statusLedPin));
}

void ProgrammerLink::redLEDoff() {
    writeLed(static_cast<std::uint8_t>((1u << statusLedPin) | (1u << powerPin)), 0);
}

void ProgrammerLink::greenLEDon() {
    writeLed(static_cast<std::uint8_t>(1u << 1), static_cast<std::uint8_t>(1u << programLedPin));
}

void ProgrammerLink::greenLEDoff() {
    writeLed(static_cast<std::uint8_t>((1u << programLedPin) | (1u << powerPin)), 0);
}

// The two low-byte values differ only in bits 0x30, with the same direction mask 0x33.
void ProgrammerLink::setReset() {
    send({kSetLow, 0x32, 0x33});
}

void ProgrammerLink::clearReset() {
    send({kSetLow, 0x02, 0x33});
}

void ProgrammerLink::reportProgress(std::int32_t i, std::int32_t size) {
    if (onProgress) onProgress(i, size);
}

}  // namespace drumlo::link
