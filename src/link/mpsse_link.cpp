#include "link/mpsse_link.h"

#include <algorithm>
#include <string>
#include <vector>

#include "link/link_errors.h"
#include "link/product_id.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kSetLow = 0x80;
constexpr std::uint8_t kSetHigh = 0x82;
constexpr std::uint8_t kReadHigh = 0x83;
constexpr std::uint8_t kLoopbackOff = 0x85;
constexpr std::uint8_t kDivisor = 0x86;
constexpr std::uint8_t kBytesInOut = 0x31;  // MSB first, out on -ve, in on +ve edge
constexpr std::uint8_t kBytesIn = 0x20;     // MSB first, in on +ve edge
// Send Immediate: the chip sends its answers at once instead of when its
// latency timer runs out. It ends every stream that is read back.
constexpr std::uint8_t kSendImmediate = 0x87;
constexpr std::uint8_t kModeReset = 0;
constexpr std::uint8_t kModeMpsse = 2;
constexpr std::uint8_t kPinMask = 0x3B;
constexpr std::size_t kMaxFrame = MpsseLink::kBufferSize - 4;

const char* const kNoPermission =
    "no permission to open the USB interface; install packaging/60-drumlo.rules";
const char* const kInterfaceBusy =
    "the USB interface is held by another program; close that program and try again";
const char* const kNotOpened =
    "the USB interface could not be opened; unplug it and plug it in again";
const char* const kNoSync =
    "the USB interface does not answer MPSSE commands; unplug it and plug it in again";
const char* const kRepaired =
    "The USB dongle's product ID change is finished.\rUnplug the USB dongle and plug it in "
    "again.";

// Descriptions of channel A when the interface's EEPROM gives no strings of
// its own: the chips' defaults.
bool defaultDescription(const std::string& d) {
    return d == "Dual RS232 A" || d == "Dual RS232-HS A";
}

// What the chip holds of one stream before the link must read: its command
// buffer and its answer buffer.
struct ChipRoom {
    std::size_t commands;
    std::size_t answers;
};
ChipRoom roomOf(FtdiChip chip) {
    return chip == FtdiChip::Ft2232h ? ChipRoom{4096, 4096} : ChipRoom{384, 128};
}

// Every transfer may take this long, plus twice the time its bytes take on
// the wire at the present clock (the slowest divisor moves about 60 bytes a
// second).
constexpr std::int64_t kBaseTimeoutMs = 5000;

std::uint8_t bit(std::uint8_t pin) {
    return static_cast<std::uint8_t>(1u << pin);
}

}  // namespace

MpsseLink::MpsseLink(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt)
    : usb_(usb), pacer_(pacer), prompt_(prompt), outBuf_(kBufferSize), inBuf_(kBufferSize) {}

void MpsseLink::note(UsbStatus status) {
    if (status != UsbStatus::Ok) lastStatus_ = status;
}

void MpsseLink::allowFor(std::size_t bytes) {
    // SCK is 6 MHz / (1 + divisor): a byte takes 8 (1 + divisor) / 6 us.
    const auto wireMs =
        static_cast<std::int64_t>(bytes) * 8 * (1 + std::int64_t{clockDivisor_}) / 6000;
    usb_.setTimeout(kBaseTimeoutMs + 2 * wireMs);
}

void MpsseLink::send(std::span<const std::uint8_t> bytes) {
    finishStream();
    std::size_t written = 0;
    allowFor(bytes.size());
    note(usb_.write(bytes, written));
}

void MpsseLink::send(std::initializer_list<std::uint8_t> bytes) {
    send(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::span<const std::uint8_t> MpsseLink::receive(std::size_t n) {
    std::size_t got = 0;
    if (stream_.open) {
        finishStream();
        got = std::min(n, stream_.read);
    } else {
        allowFor(n);
        note(usb_.read(std::span<std::uint8_t>(inBuf_.data(), n), got));
    }
    if (got < n)
        std::fill(inBuf_.begin() + static_cast<std::ptrdiff_t>(got),
                  inBuf_.begin() + static_cast<std::ptrdiff_t>(n), 0xFF);
    return {inBuf_.data(), n};
}

void MpsseLink::settle() {
    std::size_t waiting = 0;
    note(usb_.queueStatus(waiting));
}

std::size_t MpsseLink::answersWritten() const {
    const Stream& s = stream_;
    if (s.written >= s.bytes) return s.answers;
    if (s.written <= s.header) return 0;
    return std::min(s.answers, (s.written - s.header) / s.perAnswer);
}

void MpsseLink::startStream(std::size_t bytes, std::size_t header, std::size_t perAnswer,
                            std::size_t answers) {
    stream_ = Stream{bytes, header, perAnswer, answers, 0, 0, true};
    writeAhead();
}

void MpsseLink::writeAhead() {
    Stream& s = stream_;
    const ChipRoom room = roomOf(usb_.interfaceChip());
    // Every command whose answer is not read yet may still wait in the
    // chip's command buffer: no more than that buffer takes is in flight,
    // so a write never waits on answers the link has not read.
    const std::size_t readUpTo = s.header + s.read * s.perAnswer;
    std::size_t limit = std::min(s.bytes, readUpTo + room.commands);
    // The final Send Immediate goes with the last command.
    if (limit + 1 >= s.bytes) limit = s.bytes;
    if (limit <= s.written) return;
    std::size_t written = 0;
    const auto piece = std::span<const std::uint8_t>(outBuf_.data() + s.written, limit - s.written);
    allowFor(piece.size());
    const UsbStatus st = usb_.write(piece, written);
    note(st);
    // A lost device takes nothing more: what is missing reads as 0xFF.
    s.written = st == UsbStatus::Ok ? limit : s.bytes;
}

void MpsseLink::finishStream() {
    Stream& s = stream_;
    if (!s.open) return;
    s.open = false;
    const ChipRoom room = roomOf(usb_.interfaceChip());
    // Half of what the chip holds at a time: while those answers come in,
    // the other half keeps it busy, and the next piece goes out after them.
    const std::size_t step =
        std::max<std::size_t>(1, std::min(room.answers, room.commands / s.perAnswer) / 2);
    while (s.read < s.answers) {
        writeAhead();
        const std::size_t ready = answersWritten() - s.read;
        const std::size_t n = s.written >= s.bytes ? s.answers - s.read : std::min(step, ready);
        if (n == 0) break;
        std::size_t got = 0;
        allowFor(n);
        const UsbStatus st = usb_.read(std::span<std::uint8_t>(inBuf_.data() + s.read, n), got);
        note(st);
        s.read += got;
        if (st != UsbStatus::Ok || got < n) break;
    }
}

void MpsseLink::sendFrame(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return;
    if (payload.size() > kMaxFrame) throw ProgrammerError("Transfer larger than the link buffer");
    finishStream();
    const std::size_t n = payload.size() - 1;
    outBuf_[0] = kBytesInOut;
    outBuf_[1] = static_cast<std::uint8_t>(n & 0xFF);
    outBuf_[2] = static_cast<std::uint8_t>(n >> 8);
    std::copy(payload.begin(), payload.end(), outBuf_.begin() + 3);
    outBuf_[payload.size() + 3] = kSendImmediate;
    startStream(payload.size() + 4, 3, 1, payload.size());
}

std::span<const std::uint8_t> MpsseLink::frame(std::span<const std::uint8_t> payload) {
    sendFrame(payload);
    return receive(payload.size());
}

void MpsseLink::clockIn(std::size_t n) {
    if (3 * n + 1 > outBuf_.size()) {
        throw ProgrammerError("Read request larger than the link buffer");
    }
    finishStream();
    for (std::size_t i = 0; i < n; ++i) {
        outBuf_[3 * i] = kBytesIn;
        outBuf_[3 * i + 1] = 0x00;
        outBuf_[3 * i + 2] = 0x00;
    }
    outBuf_[3 * n] = kSendImmediate;
    startStream(3 * n + 1, 0, 3, n);
}

void MpsseLink::findInterface(ProductIdUpkeep* upkeep) {
    connected_ = false;
    int count = 0;
    note(usb_.deviceCount(count));
    if (count <= 0) {
        dongleMissing_ = askForDongle_ &&
                         prompt_.ask(PromptKind::Information, "Do you have a USB Dongle Connected?",
                                     {PromptButton::Yes, PromptButton::No},
                                     PromptButton::Yes) == PromptButton::Yes;
        throw ProgrammerError("No USB devices found!");
    }
    int serialsFound = 0;
    bool permissionRefused = false;
    std::vector<int> withoutSerial;
    for (int index = 0; index < static_cast<int>(serialNumbers_.size()); ++index) {
        std::string desc;
        const UsbStatus st = usb_.description(index, desc);
        if (st == UsbStatus::NoPermission) permissionRefused = true;
        if (st != UsbStatus::Ok || !defaultDescription(desc)) continue;
        std::string serial;
        const UsbStatus ss = usb_.serialNumber(index, serial);
        if (ss == UsbStatus::NoPermission) permissionRefused = true;
        if (serial.empty()) withoutSerial.push_back(index);
        if (desc != kDescription) continue;
        serialNumbers_[static_cast<std::size_t>(index)] = serial;
        if (!serial.empty()) ++serialsFound;
        if (serial == kSerial) {
            connected_ = true;
            interfaceIndex_ = index;
            break;
        }
    }
    if (serialsFound == 0) {
        // The interface is there but its strings could not be read: tell the
        // user what to fix rather than that nothing is attached.
        if (permissionRefused) throw ProgrammerError(kNoPermission);
        // An interface that lost its serial number with a product-ID change
        // cut short can be mended here.
        bool repaired = false;
        for (const int index : withoutSerial) {
            if (upkeep != nullptr && upkeep->repairCutShort(index)) repaired = true;
        }
        if (repaired) throw ProgrammerError(kRepaired);
        throw ProgrammerError(
            "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software holding USB "
            "port");
    }
}

void MpsseLink::open(std::int32_t clockChoice, ProductIdUpkeep* upkeep) {
    open_ = false;
    interfaceIndex_ = 0;
    clockDivisor_ = 23;
    stream_ = {};
    findInterface(upkeep);

    note(usb_.close());
    const UsbStatus openStatus = usb_.openBySerial(kSerial);
    note(openStatus);
    if (openStatus == UsbStatus::NoPermission) throw ProgrammerError(kNoPermission);
    if (openStatus == UsbStatus::InterfaceBusy) throw ProgrammerError(kInterfaceBusy);
    if (openStatus == UsbStatus::DeviceNotFound) {
        setGreenLed(false);
        setRedLed(true);
        throw ProgrammerError("USB device was not found");
    }
    if (openStatus != UsbStatus::Ok) throw ProgrammerError(kNotOpened);

    if (upkeep != nullptr) upkeep->update();

    note(usb_.setLatencyTimer(1));
    note(usb_.setBitMode(kPinMask, kModeReset));
    const UsbStatus mpsseStatus = usb_.setBitMode(kPinMask, kModeMpsse);
    note(mpsseStatus);
    // No echo to the synchronising command (a silent chip, or a wrong
    // answer): every answer after it would be missing or out of step, and
    // each read would wait for its deadline.
    if (mpsseStatus != UsbStatus::Ok) {
        note(usb_.close());
        throw ProgrammerError(kNoSync);
    }
    setClock(clockChoice);
    send({kLoopbackOff});
    open_ = true;

    // Wake the programmer with a few power pulses before it is used.
    for (int i = 0; i < 6; ++i) {
        send({kSetHigh, 0x03, 0x0F});
        pacer_.sleep(8);
        send({kSetHigh, 0x00, 0x0F});
    }
    send({kSetHigh, 0x03, 0x0F});
    pacer_.sleep(20);
    setGreenLed(true);
}

void MpsseLink::close(bool cyclePower) {
    int count = 0;
    note(usb_.deviceCount(count));
    if (count > 0) {
        send({kSetHigh, 0x00, 0x0F});
        pacer_.sleep(250);
        setRedLed(false);
        if (cyclePower) note(usb_.cyclePort());
    }
    // Release the handle even when the interface has vanished, so the next
    // open does not find a stale one.
    note(usb_.close());
    open_ = false;
}

void MpsseLink::initPins() {
    note(usb_.setLatencyTimer(5));
    send({kSetLow, 0x16, 0x33});
    pacer_.sleep(750);
    send({kSetHigh, 0x02, 0x0F});
    pacer_.sleep(300);
    send({kSetLow, 0x06, 0x2B});
    pacer_.sleep(100);
}

std::uint8_t MpsseLink::transfer(std::uint8_t data) {
    send({kBytesInOut, 0x00, 0x00, data, kSendImmediate});
    return receive(1)[0];
}

std::uint8_t MpsseLink::readOnly() {
    send({kBytesIn, 0x00, 0x00, kSendImmediate});
    return receive(1)[0];
}

std::span<const std::uint8_t> MpsseLink::exchange(std::span<const std::uint8_t> bytes) {
    setRedLed(true);
    sendFrame(bytes);
    const auto answer = receive(bytes.size());
    settle();
    setRedLed(false);
    return answer;
}

void MpsseLink::setClock(std::int32_t choice) {
    static constexpr std::array<std::int32_t, 8> kDivisors{2, 23, 64, 128, 288, 352, 512, 544};
    clockDivisor_ =
        (choice >= 0 && choice < 8) ? kDivisors[static_cast<std::size_t>(choice)] : 12288;
    send({kDivisor, static_cast<std::uint8_t>(clockDivisor_ & 0xFF),
          static_cast<std::uint8_t>((clockDivisor_ >> 8) & 0xFF)});
}

void MpsseLink::writeLed(std::uint8_t setMask, std::uint8_t clearMask) {
    send({kReadHigh, kSendImmediate});
    // The LED read must not disturb answers already in the input buffer.
    std::uint8_t current = 0xFF;
    std::size_t got = 0;
    note(usb_.read(std::span<std::uint8_t>(&current, 1), got));
    if (got != 1) current = 0xFF;
    const auto value = static_cast<std::uint8_t>((current & ~clearMask) | setMask);
    send({kSetHigh, value, 0x0F});
}

void MpsseLink::setRedLed(bool on) {
    if (on) {
        writeLed(bit(kPowerPin), bit(kStatusLedPin));
    } else {
        writeLed(static_cast<std::uint8_t>(bit(kStatusLedPin) | bit(kPowerPin)), 0);
    }
}

void MpsseLink::setGreenLed(bool on) {
    if (on) {
        writeLed(bit(kPowerPin), bit(kProgramLedPin));
    } else {
        writeLed(static_cast<std::uint8_t>(bit(kProgramLedPin) | bit(kPowerPin)), 0);
    }
}

void MpsseLink::holdReset(bool hold) {
    send({kSetLow, static_cast<std::uint8_t>(hold ? 0x32 : 0x02), 0x33});
}

}  // namespace drumlo::link
