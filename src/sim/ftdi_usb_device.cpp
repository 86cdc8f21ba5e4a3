/*
 * Models an FTDI chip's USB side over a shared ModelClock: control and bulk transfers advance the
 * clock by bus time and let the VirtualFt2232's MPSSE engine run up to that time before data
 * moves. plugIn resets all per-connection state, and readDescriptors builds the descriptors from
 * the EEPROM image, so an erase or write changes them only at the next plugIn. Bulk OUT feeds
 * command bytes to the engine while its buffer has room; bulk IN drains the engine's answers into
 * packets that each begin with two status bytes, timed by frame polls, the latency timer and Send
 * Immediate. Channel B and an FT232R have no engine, so their writes are only timed and their
 * reads bring the status bytes alone.
 */
#include "sim/ftdi_usb_device.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drumlo::sim {

namespace {

constexpr std::uint8_t kVendorType = 0x40;
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kDirectionIn = 0x80;

constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kSetBaudRate = 0x03;
constexpr std::uint8_t kSetLatency = 0x09;
constexpr std::uint8_t kGetLatency = 0x0A;
constexpr std::uint8_t kSetBitMode = 0x0B;
constexpr std::uint8_t kReadEeprom = 0x90;
constexpr std::uint8_t kWriteEeprom = 0x91;
constexpr std::uint8_t kEraseEeprom = 0x92;

// Values of the reset request: the whole channel, the data from the host
// (commands not yet executed), the data to the host (answers not yet sent).
constexpr std::uint16_t kResetAll = 0;
constexpr std::uint16_t kResetFromHost = 1;
constexpr std::uint16_t kResetToHost = 2;

constexpr std::uint16_t kFtdiVendor = 0x0403;

// Folds every word except the last, which holds the stored checksum: XOR, then rotate left by one.
// For the image {0x0000, 0x5555}, 0xAAAA ^ 0 = 0xAAAA rotates to 0x5555, so that image passes the
// check in readDescriptors.
std::uint16_t checksumOf(const std::vector<std::uint16_t>& words) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        checksum = static_cast<std::uint16_t>(checksum ^ words[i]);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

}  // namespace

FtdiUsbDevice::FtdiUsbDevice(VirtualFt2232& core, ModelClock& clock, FtdiUsbOptions options)
    : core_(&core), clock_(clock), options_(std::move(options)) {
    plugIn();
}

FtdiUsbDevice::FtdiUsbDevice(ModelClock& clock, FtdiUsbOptions options)
    : core_(nullptr), clock_(clock), options_(std::move(options)) {
    plugIn();
}

bool FtdiUsbDevice::highSpeed() const {
    return core_ != nullptr && core_->chip() == link::FtdiChip::Ft2232h && !options_.fullSpeed;
}

double FtdiUsbDevice::packetUs(std::size_t bytes) const {
    // Bus time of one data packet with its token and handshake (bit
    // stuffing included): about 50 us for 64 bytes at full speed, 11 us for
    // 512 at high speed.
    return highSpeed() ? 0.5 + 0.02 * static_cast<double>(bytes)
                       : 5.0 + 0.7 * static_cast<double>(bytes);
}

// Rounds up to a frame boundary: at full speed 1500 us becomes 2000, while 2000 stays 2000.
double FtdiUsbDevice::nextFrame(double us) const {
    return std::ceil(us / frameUs()) * frameUs();
}

// Only channel A of a dual chip with a non-silent engine produces answers; every other channel
// reads as idle.
bool FtdiUsbDevice::runsMpsse(int channel) const {
    return channel == 0 && core_ != nullptr && !options_.silent;
}

// Clears the counters, claims and per-channel latency state, so the Nth-transfer faults in the
// options count from this plug-in.
void FtdiUsbDevice::plugIn() {
    present_ = true;
    channels_ = {};
    claimed_ = {};
    kernelDriver_ = {options_.kernelDriverBound, options_.kernelDriverBound};
    bulkCount_ = 0;
    controlCount_ = 0;
    eepromWrites_ = 0;
    inBytes_ = 0;
    engineUs_ = clock_.nowUs();
    // The latency timer of each channel starts from plug-in, so an idle channel first reports
    // after latencyMs.
    for (auto& c : channels_) c.lastInUs = engineUs_;
    if (core_ != nullptr) {
        core_->reset();
        // Snapshots the Send Immediate count so that only later ones mark a flush in
        // advanceEngine.
        seenImmediates_ = core_->engine().sendImmediates();
    }
    // Must come last: it reads the EEPROM image after the core reset, and the packet size from
    // highSpeed().
    readDescriptors();
}

void FtdiUsbDevice::readDescriptors() {
    facts_ = {};
    facts_.bus = options_.bus;
    facts_.address = options_.address;
    // At most seven port numbers fit in the facts; extra entries of the port path are dropped.
    facts_.portCount = static_cast<std::uint8_t>(std::min<std::size_t>(options_.ports.size(), 7));
    for (std::size_t i = 0; i < facts_.portCount; ++i) facts_.ports[i] = options_.ports[i];
    facts_.bulkPacket = static_cast<std::uint16_t>(packetBytes());
    strings_ = {};
    if (core_ == nullptr) {
        // The FT232R keeps its configuration inside the chip.
        facts_.vendor = kFtdiVendor;
        facts_.product = 0x6001;
        facts_.release = 0x0600;
        facts_.interfaces = 1;
        strings_ = {"", "FTDI", "FT232R USB UART", "A50285BI"};
    } else {
        const bool h = core_->chip() == link::FtdiChip::Ft2232h;
        facts_.interfaces = 2;
        facts_.control0Packet = h ? 64 : 8;
        const auto& words = core_->eeprom();
        // The device release is the chip's own, whatever the image says.
        facts_.release = h ? 0x0700 : 0x0500;
        // A valid image needs a matching checksum and a vendor word that is neither 0 nor 0xFFFF;
        // any other image gives the chip defaults below.
        if (checksumOf(words) == words.back() && words[1] != 0 && words[1] != 0xFFFF) {
            facts_.vendor = words[1];
            facts_.product = words[2];
            core_->readString(VirtualFt2232::kManufacturerSlot, strings_[1]);
            core_->readString(VirtualFt2232::kProductSlot, strings_[2]);
            core_->readString(VirtualFt2232::kSerialSlot, strings_[3]);
        } else {
            // A blank or damaged image: the chip's own defaults, no serial.
            facts_.vendor = kFtdiVendor;
            facts_.product = 0x6010;
            strings_ = {"", "FTDI", h ? "Dual RS232-HS" : "Dual RS232", ""};
        }
    }
    // A string that is empty gets index 0, so the host sees it as absent, for example the serial
    // of a blank image.
    facts_.manufacturerIndex = strings_[1].empty() ? 0 : 1;
    facts_.productIndex = strings_[2].empty() ? 0 : 2;
    facts_.serialIndex = strings_[3].empty() ? 0 : 3;
}

UsbDeviceFacts FtdiUsbDevice::facts() const {
    return facts_;
}

bool FtdiUsbDevice::stringDescriptor(std::uint8_t index, std::string& text) const {
    // Index 0 and empty slots are refused, in line with the indexes set in readDescriptors.
    if (index == 0 || index >= strings_.size() || strings_[index].empty()) return false;
    text = strings_[index];
    return true;
}

UsbOutcome FtdiUsbDevice::open() {
    // Absence is checked before the access option, so a pulled cable reports NoDevice even when
    // access is also denied.
    if (!present_) return UsbOutcome::NoDevice;
    if (options_.accessDenied) return UsbOutcome::Access;
    return UsbOutcome::Ok;
}

bool FtdiUsbDevice::kernelDriverActive(int interfaceNumber) const {
    return interfaceNumber >= 0 && interfaceNumber < facts_.interfaces &&
           kernelDriver_[static_cast<std::size_t>(interfaceNumber)];
}

UsbOutcome FtdiUsbDevice::detachKernelDriver(int interfaceNumber) {
    if (!present_) return UsbOutcome::NoDevice;
    // The order is absent, then nothing bound (NotFound), then stuck (Failed); only the last case
    // leaves a bound driver in place.
    if (!kernelDriverActive(interfaceNumber)) return UsbOutcome::NotFound;
    if (options_.kernelDriverStuck) return UsbOutcome::Failed;
    kernelDriver_[static_cast<std::size_t>(interfaceNumber)] = false;
    return UsbOutcome::Ok;
}

UsbOutcome FtdiUsbDevice::claim(int interfaceNumber) {
    if (!present_) return UsbOutcome::NoDevice;
    if (interfaceNumber < 0 || interfaceNumber >= facts_.interfaces) return UsbOutcome::NotFound;
    // A bound kernel driver blocks either interface, and the busy option blocks only interface 0.
    // Claiming an interface that is already claimed succeeds again.
    if (kernelDriverActive(interfaceNumber) || (interfaceNumber == 0 && options_.busy)) {
        return UsbOutcome::Busy;
    }
    claimed_[static_cast<std::size_t>(interfaceNumber)] = true;
    return UsbOutcome::Ok;
}

void FtdiUsbDevice::release(int interfaceNumber) {
    // Works even while unplugged and ignores numbers out of range.
    if (interfaceNumber >= 0 && interfaceNumber < 2) {
        claimed_[static_cast<std::size_t>(interfaceNumber)] = false;
    }
}

// engineUs_ is the engine's own time. A step runs only if it ends by `us`: with engineUs_ 100, a
// 30 us step and us 120 nothing runs, and the step waits for a later call.
void FtdiUsbDevice::advanceEngine(double us) {
    if (core_ == nullptr) return;
    MpsseEngine& engine = core_->engine();
    for (;;) {
        if (!engine.canStep()) {
            // Idle or waiting for room: it can go on no earlier than now.
            engineUs_ = std::max(engineUs_, us);
            return;
        }
        const double step = engine.nextStepMicros();
        if (engineUs_ + step > us) return;
        engine.step();
        engineUs_ += step;
        // A new Send Immediate marks channel A for a flush, so bulkIn sends a short packet without
        // waiting for the latency timer.
        if (engine.sendImmediates() != seenImmediates_) {
            seenImmediates_ = engine.sendImmediates();
            channels_[0].flushPending = true;
        }
    }
}

std::size_t FtdiUsbDevice::answersReady(int channel) const {
    // Channels without an engine report nothing ready.
    return runsMpsse(channel) ? core_->engine().answerCount() : 0;
}

// Callers pass at most answersReady bytes; with zero only the status bytes are written and the
// core is not touched, which is why an FT232R or channel B can use it.
void FtdiUsbDevice::putPacket(int channel, unsigned char* to, std::size_t dataBytes) {
    to[0] = kStatus0;
    to[1] = kStatus1;
    if (dataBytes == 0) return;
    auto& rx = core_->engine().rx();
    for (std::size_t i = 0; i < dataBytes; ++i) {
        std::uint8_t b = rx.front();
        rx.pop_front();
        ++inBytes_;
        // inBytes_ counts across the whole plug-in, so flipInByte 3 flips the 3rd, 6th, 9th byte
        // and so on, whichever packet carries them.
        if (options_.flipInByte > 0 && inBytes_ % static_cast<unsigned>(options_.flipInByte) == 0) {
            b ^= 0x01;
        }
        to[2 + i] = b;
    }
    (void)channel;
}

UsbOutcome FtdiUsbDevice::control(std::uint8_t requestType, std::uint8_t request,
                                  std::uint16_t value, std::uint16_t index, unsigned char* data,
                                  int length, int& transferred, unsigned /*timeoutMs*/) {
    transferred = 0;
    if (!present_) return UsbOutcome::NoDevice;
    // Counted before any check, so stalled requests still count.
    ++controlCount_;
    // Setup, data and status stages: the host starts them at a frame.
    const double done = nextFrame(clock_.nowUs()) + 3 * packetUs(8);
    // The engine runs only to the moment the request starts; the clock then jumps to the end of
    // the status stage, and the engine catches up at the next transfer.
    advanceEngine(clock_.nowUs());
    clock_.advanceTo(done);
    if ((requestType & kTypeMask) != kVendorType) return UsbOutcome::Stall;
    const bool in = (requestType & kDirectionIn) != 0;
    // EEPROM requests address the chip, not a channel, so they are dispatched before the channel
    // is chosen from the index.
    if (request == kReadEeprom || request == kWriteEeprom || request == kEraseEeprom) {
        return eepromRequest(request, value, index, data, length, transferred);
    }
    // Only a low index byte of 2 selects channel B; 0 and 1 both mean channel A. On an FT232R
    // channel B stalls below.
    const int channel = (index & 0xFF) == 2 ? 1 : 0;
    if (channel >= facts_.interfaces) return UsbOutcome::Stall;
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    switch (request) {
        case kReset:
            if (value != kResetAll && value != kResetFromHost && value != kResetToHost) {
                return UsbOutcome::Stall;
            }
            if (channel == 0 && core_ != nullptr) {
                // Value 0 purges both directions, 1 only the queued commands, 2 only the waiting
                // answers.
                if (value != kResetToHost) core_->purgeCommands();
                if (value != kResetFromHost) core_->purgeAnswers();
            }
            // A pending flush belongs to the answers, so it is dropped unless only the commands
            // were purged.
            if (value != kResetFromHost) c.flushPending = false;
            return UsbOutcome::Ok;
        case kSetBaudRate:
            return UsbOutcome::Ok;
        case kSetLatency:
            // Uses the low byte and clamps it to at least 1: 0 becomes 1 ms and 0x0110 becomes 16
            // ms.
            c.latencyMs = static_cast<std::uint8_t>(std::max(value & 0xFF, 1));
            return UsbOutcome::Ok;
        case kGetLatency:
            if (!in || length < 1) return UsbOutcome::Stall;
            data[0] = c.latencyMs;
            transferred = 1;
            return UsbOutcome::Ok;
        case kSetBitMode:
            if (channel == 0 && core_ != nullptr) {
                // The mode is the high byte of value; the low byte is ignored.
                core_->setBitMode(static_cast<std::uint8_t>(value >> 8));
                c.flushPending = false;
            }
            return UsbOutcome::Ok;
        default:
            return UsbOutcome::Stall;
    }
}

UsbOutcome FtdiUsbDevice::eepromRequest(std::uint8_t request, std::uint16_t value,
                                        std::uint16_t index, unsigned char* data, int length,
                                        int& transferred) {
    if (core_ == nullptr) {
        // The FT232R's configuration is not a 93Cx6 part: nothing to read.
        if (request != kReadEeprom || length < 2) return UsbOutcome::Stall;
        data[0] = 0xFF;
        data[1] = 0xFF;
        transferred = 2;
        return UsbOutcome::Ok;
    }
    const auto address = static_cast<std::uint8_t>(index & 0xFF);
    if (request == kReadEeprom) {
        if (length < 2) return UsbOutcome::Stall;
        // Starts at 0xFFFF, so a word that readEepromWord leaves unset reads as blank; the bytes
        // go out low byte first.
        std::uint16_t word = 0xFFFF;
        core_->readEepromWord(address, word);
        data[0] = static_cast<unsigned char>(word & 0xFF);
        data[1] = static_cast<unsigned char>(word >> 8);
        transferred = 2;
        return UsbOutcome::Ok;
    }
    // Counts writes and erases alike. The cut happens before the change is applied, so the Nth
    // change is lost.
    ++eepromWrites_;
    if (options_.cutAtEepromWrite > 0 && eepromWrites_ == options_.cutAtEepromWrite) {
        unplug();
        return UsbOutcome::NoDevice;
    }
    if (request == kWriteEeprom) {
        // A part that refuses writes still acknowledges the request; only
        // reading back shows it.
        core_->writeEepromWord(address, value);
    } else {
        // The erase takes effect in the image at once, but the descriptors change only at the next
        // plugIn.
        for (auto& w : core_->eeprom()) w = 0xFFFF;
    }
    return UsbOutcome::Ok;
}

UsbOutcome FtdiUsbDevice::bulk(std::uint8_t endpoint, unsigned char* data, int length,
                               int& transferred, unsigned timeoutMs) {
    transferred = 0;
    if (!present_) return UsbOutcome::NoDevice;
    ++bulkCount_;
    // The Nth transfer unplugs the chip, and later ones stop at the present_ check until plugIn.
    if (options_.unplugAtBulk > 0 && bulkCount_ >= options_.unplugAtBulk) {
        unplug();
        return UsbOutcome::NoDevice;
    }
    // Channel A: OUT 0x02, IN 0x81; channel B: OUT 0x04, IN 0x83.
    const int channel = (endpoint & 0x7F) <= 2 ? 0 : 1;
    const bool in = (endpoint & 0x80) != 0;
    const int number = endpoint & 0x7F;
    const bool known = in ? number == 1 + 2 * channel : number == 2 + 2 * channel;
    if (!known || channel >= facts_.interfaces) return UsbOutcome::NotFound;
    if (!claimed_[static_cast<std::size_t>(channel)]) return UsbOutcome::NotFound;
    // A timeout of 0 means waiting without a deadline.
    const double limit = timeoutMs == 0 ? std::numeric_limits<double>::infinity()
                                        : 1000.0 * static_cast<double>(timeoutMs);
    const double deadline = clock_.nowUs() + limit;
    // Only the Nth transfer itself is cancelled, not later ones.
    const bool cancel = options_.cancelAtBulk > 0 && bulkCount_ == options_.cancelAtBulk;
    return in ? bulkIn(channel, data, length, transferred, deadline, cancel)
              : bulkOut(channel, data, length, transferred, deadline, cancel);
}

UsbOutcome FtdiUsbDevice::bulkOut(int channel, unsigned char* data, int length, int& transferred,
                                  double deadline, bool cancel) {
    double t = clock_.nowUs();
    const auto total = static_cast<std::size_t>(std::max(length, 0));
    // Whole packets rounded up: 150 bytes at 64 a packet are 64, 64 and 22, so a cancel falls
    // before packet 1 with 64 bytes taken; a one-packet transfer is cancelled before any byte.
    const std::size_t packets = (total + packetBytes() - 1) / packetBytes();
    std::size_t sent = 0;
    // t is local bus time; the shared clock moves only when the transfer ends.
    for (std::size_t packet = 0; sent < total; ++packet) {
        if (cancel && packet == packets / 2) {
            clock_.advanceTo(t);
            transferred = static_cast<int>(sent);
            return UsbOutcome::Failed;
        }
        const std::size_t n = std::min(packetBytes(), total - sent);
        if (runsMpsse(channel)) {
            MpsseEngine& engine = core_->engine();
            // The chip takes a packet only when all of it fits; room appears
            // as the engine executes, and never while its answers wait.
            for (;;) {
                advanceEngine(t);
                if (core_->commandBufferBytes() - engine.pendingBytes() >= n) break;
                // An engine that cannot step frees no room, so the transfer times out at once.
                if (!engine.canStep()) t = deadline;
                // Otherwise it waits for the end of the engine's next step and checks the room
                // again.
                if (t < deadline) t = engineUs_ + engine.nextStepMicros();
                if (t >= deadline) {
                    clock_.advanceTo(deadline);
                    transferred = static_cast<int>(sent);
                    return UsbOutcome::Timeout;
                }
            }
            engine.take(std::span<const std::uint8_t>(data + sent, n));
        }
        sent += n;
        t += packetUs(n);
    }
    clock_.advanceTo(t);
    transferred = static_cast<int>(sent);
    return UsbOutcome::Ok;
}

UsbOutcome FtdiUsbDevice::bulkIn(int channel, unsigned char* data, int length, int& transferred,
                                 double deadline, bool cancel) {
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    const std::size_t full = packetBytes();
    // Each packet carries two status bytes, so a full-speed packet holds 62 data bytes.
    const std::size_t perPacket = full - 2;
    const auto wanted = static_cast<std::size_t>(std::max(length, 0));
    std::size_t got = 0;
    // The host asks the endpoint once a frame; a chip with nothing to send
    // refuses until the next one.
    for (double poll = nextFrame(clock_.nowUs());; poll += frameUs()) {
        if (poll > deadline) {
            clock_.advanceTo(deadline);
            transferred = static_cast<int>(got);
            return UsbOutcome::Timeout;
        }
        // Checked at the first poll, so a cancelled read returns Failed with nothing transferred.
        if (cancel) {
            clock_.advanceTo(poll);
            return UsbOutcome::Failed;
        }
        double t = poll;
        for (;;) {
            advanceEngine(t);
            const std::size_t ready = answersReady(channel);
            // Full packets go out back to back within one poll, but only while the caller has room
            // for a whole packet.
            if (ready >= perPacket && wanted - got >= full) {
                putPacket(channel, data + got, perPacket);
                got += full;
                t += packetUs(full);
                c.lastInUs = t;
                continue;
            }
            // Measured from the last packet sent: at 16 ms latency with lastInUs 0, the full-speed
            // poll at 16000 us is the first one due, and it sends whatever is ready, possibly only
            // the status bytes.
            const bool timerDue = t - c.lastInUs >= 1000.0 * c.latencyMs;
            if (c.flushPending || timerDue) {
                const std::size_t n = std::min(ready, perPacket);
                // The short packet must fit whole, status bytes included; otherwise the read ends
                // with Overflow and keeps its bytes already delivered.
                if (wanted - got < n + 2) {
                    clock_.advanceTo(t);
                    transferred = static_cast<int>(got);
                    return UsbOutcome::Overflow;
                }
                putPacket(channel, data + got, n);
                got += n + 2;
                t += packetUs(n + 2);
                c.lastInUs = t;
                c.flushPending = false;
                clock_.advanceTo(t);
                transferred = static_cast<int>(got);
                return UsbOutcome::Ok;  // a short packet ends the transfer
            }
            break;
        }
        // Reached when full packets filled the buffer exactly; otherwise polling resumes at the
        // next frame.
        if (got == wanted) {
            clock_.advanceTo(t);
            transferred = static_cast<int>(got);
            return UsbOutcome::Ok;
        }
    }
}

}  // namespace drumlo::sim
