#include "sim/mpsse_engine.h"

#include "sim/programmer_board.h"

namespace drumlo::sim {

namespace {

// Opcode bits of the data-shifting commands (FTDI application note AN 108).
constexpr std::uint8_t kBitMode = 0x02;
constexpr std::uint8_t kLsbFirst = 0x08;
constexpr std::uint8_t kWriteTdi = 0x10;
constexpr std::uint8_t kReadTdo = 0x20;
constexpr std::uint8_t kTms = 0x40;

bool isShift(std::uint8_t op) {
    return (op & 0x80) == 0 && (op & kTms) == 0 && (op & (kWriteTdi | kReadTdo)) != 0;
}

std::uint8_t reverseBits(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

}  // namespace

void MpsseEngine::setBitMode(std::uint8_t mode) {
    mpsse_ = mode == 2;
    pending_.clear();
    loopback_ = false;
    lowDir_ = 0;
    highDir_ = 0;
    board_.setLowPins(lowValue_, lowDir_);
}

std::size_t MpsseEngine::commandLength(std::span<const std::uint8_t> pending) {
    const std::uint8_t op = pending[0];
    if (isShift(op)) {
        if (op & kBitMode) return (op & kWriteTdi) ? 3 : 2;
        if (pending.size() < 3) return 0;
        const std::size_t n = std::size_t{pending[1]} | (std::size_t{pending[2]} << 8);
        return 3 + ((op & kWriteTdi) ? n + 1 : 0);
    }
    switch (op) {
        case 0x80:
        case 0x82:
        case 0x86:
            return 3;
        default:
            return 1;
    }
}

void MpsseEngine::write(std::span<const std::uint8_t> bytes) {
    if (!mpsse_) return;  // outside MPSSE the bytes would go out as serial data
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t done = 0;
    while (done < pending_.size()) {
        const std::size_t len = commandLength(
            std::span<const std::uint8_t>(pending_.data() + done, pending_.size() - done));
        if (len == 0 || done + len > pending_.size()) break;
        execute(std::span<const std::uint8_t>(pending_.data() + done, len));
        done += len;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

std::uint8_t MpsseEngine::shiftByte(std::uint8_t out, bool driveOut, bool lsbFirst) {
    const bool sck = (lowDir_ & 0x01) != 0;
    // Without data to drive, MOSI stays at its GPIO level.
    const std::uint8_t idle = (lowValue_ & 0x02) ? 0xFF : 0x00;
    std::uint8_t mosi = driveOut ? out : idle;
    if (lsbFirst) mosi = reverseBits(mosi);
    std::uint8_t miso = loopback_ ? mosi : board_.clockByte(mosi, sck);
    if (lsbFirst) miso = reverseBits(miso);
    bitsClocked_ += 8;
    // 12 MHz reference: SCK = 6 MHz / (1 + divisor).
    wireMicros_ += 8.0 * (1.0 + divisor_) / 6.0;
    return miso;
}

void MpsseEngine::execute(std::span<const std::uint8_t> c) {
    const std::uint8_t op = c[0];
    if (isShift(op)) {
        const bool out = (op & kWriteTdi) != 0;
        const bool in = (op & kReadTdo) != 0;
        const bool lsb = (op & kLsbFirst) != 0;
        if (op & kBitMode) {
            const std::uint8_t data = out ? c[2] : 0;
            const std::uint8_t got = shiftByte(data, out, lsb);
            if (in) rx_.push_back(got);
            return;
        }
        const std::size_t n = (std::size_t{c[1]} | (std::size_t{c[2]} << 8)) + 1;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t got = shiftByte(out ? c[3 + i] : 0, out, lsb);
            if (in) rx_.push_back(got);
        }
        return;
    }
    switch (op) {
        case 0x80:
            lowValue_ = c[1];
            lowDir_ = c[2];
            board_.setLowPins(lowValue_, lowDir_);
            break;
        case 0x81:
            // Input pins read high: MISO and the unused lines have pull-ups.
            rx_.push_back(static_cast<std::uint8_t>((lowValue_ & lowDir_) | ~lowDir_));
            break;
        case 0x82:
            highValue_ = c[1];
            highDir_ = c[2];
            break;
        case 0x83:
            rx_.push_back(static_cast<std::uint8_t>((highValue_ & highDir_) | ~highDir_));
            break;
        case 0x84:
            loopback_ = true;
            break;
        case 0x85:
            loopback_ = false;
            break;
        case 0x86:
            divisor_ = static_cast<std::uint16_t>(c[1] | (c[2] << 8));
            break;
        case 0x87:
            break;  // send immediate: the answers are already queued
        default:
            // The chip reports a command it does not know with 0xFA and the byte.
            rx_.push_back(0xFA);
            rx_.push_back(op);
            break;
    }
}

}  // namespace drumlo::sim
