/*
 * Interprets the MPSSE command stream of the modelled chip's channel A. Written bytes queue in
 * pending_. run keeps asking canStep whether the first queued command is complete and its answers
 * fit. If so, step hands a whole command to execute, or clocks one byte of a byte shift under way.
 * For a byte shift, execute only records shiftOp_ and shiftLeft_; shiftStep then consumes its data
 * one byte per step, so a long shift can pause midway when data or answer room runs out. Every
 * clocked byte passes through shiftByte, which sends it to the board or loops it back and adds its
 * wire time.
 */
#include "sim/mpsse_engine.h"

#include <array>

#include "sim/programmer_board.h"

namespace drumlo::sim {

namespace {

// Opcode bits of the data-shifting commands (FTDI application note AN 108).
constexpr std::uint8_t kBitMode = 0x02;
constexpr std::uint8_t kLsbFirst = 0x08;
constexpr std::uint8_t kWriteTdi = 0x10;
constexpr std::uint8_t kReadTdo = 0x20;
constexpr std::uint8_t kTms = 0x40;

// A data shift has bit 7 and the TMS bit clear and writes, reads or both: 0x39 is one, while the
// TMS command 0x4B and the 0x8x commands are not.
bool isShift(std::uint8_t op) {
    return (op & 0x80) == 0 && (op & kTms) == 0 && (op & (kWriteTdi | kReadTdo)) != 0;
}

bool isByteShift(std::uint8_t op) {
    return isShift(op) && (op & kBitMode) == 0;
}

// FT2232H clock commands: divide-by-5 off/on, three-phase on/off, adaptive
// clocking on/off.
bool isHighSpeedClockCommand(std::uint8_t op) {
    return op == 0x8A || op == 0x8B || op == 0x8C || op == 0x8D || op == 0x96 || op == 0x97;
}

std::uint8_t reverseBits(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

}  // namespace

// Any mode other than 2 leaves MPSSE. Queued commands and a shift under way are dropped, but
// answers already queued stay. Every pin becomes an input while the last value is kept, and the
// board is told.
void MpsseEngine::setBitMode(std::uint8_t mode) {
    mpsse_ = mode == 2;
    pending_.clear();
    shiftLeft_ = 0;
    loopback_ = false;
    lowDir_ = 0;
    highDir_ = 0;
    board_.setLowPins(lowValue_, lowDir_);
}

void MpsseEngine::purge() {
    purgeCommands();
    purgeAnswers();
}

void MpsseEngine::purgeCommands() {
    pending_.clear();
    shiftLeft_ = 0;
}

// A bit shift is opcode, length and one data byte when it writes (3), or opcode and length when it
// only reads (2). A byte shift counts only its opcode and 16-bit length, because its data is taken
// later by shiftStep. 0x80, 0x82 and 0x86 carry two argument bytes; any other opcode is one byte.
std::size_t MpsseEngine::commandLength() const {
    const std::uint8_t op = pending_[0];
    if (isShift(op)) {
        if (op & kBitMode) return (op & kWriteTdi) ? 3 : 2;
        return 3;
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

// Byte shifts count 0 here because shiftStep checks room byte by byte. Any opcode not listed
// answers 2, the 0xFA report execute gives it, except the FT2232H clock commands on a high-speed
// chip.
std::size_t MpsseEngine::answersOf(std::uint8_t op) const {
    if (isShift(op)) return (op & kBitMode) && (op & kReadTdo) ? 1 : 0;
    switch (op) {
        case 0x80:
        case 0x82:
        case 0x84:
        case 0x85:
        case 0x86:
        case 0x87:
            return 0;
        case 0x81:
        case 0x83:
            return 1;
        default:
            return highSpeed_ && isHighSpeedClockCommand(op) ? 0 : 2;
    }
}

void MpsseEngine::write(std::span<const std::uint8_t> bytes) {
    take(bytes);
    run();
}

void MpsseEngine::take(std::span<const std::uint8_t> bytes) {
    if (!mpsse_) return;  // outside MPSSE the bytes would go out as serial data
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

// During a shift, a writing shift needs a queued data byte and a reading one needs room for one
// answer byte. Otherwise the whole first command must be queued and all its answers must fit.
bool MpsseEngine::canStep() const {
    if (!mpsse_) return false;
    if (shiftLeft_ > 0) {
        if ((shiftOp_ & kWriteTdi) != 0 && pending_.empty()) return false;
        return (shiftOp_ & kReadTdo) == 0 || roomFor(1);
    }
    if (pending_.empty()) return false;
    return commandLength() <= pending_.size() && roomFor(answersOf(pending_[0]));
}

double MpsseEngine::byteMicros() const {
    // 12 MHz reference: SCK = 6 MHz / (1 + divisor); an FT2232H without its
    // divide-by-5 runs five times faster.
    const double base = highSpeed_ && !divideBy5_ ? 30.0 : 6.0;
    // Divisor 0 on an FT2232H without divide-by-5 gives 8 / 30 ≈ 0.27 µs; the power-on divisor
    // 0xFFFF at base 6 gives 8 × 65536 / 6 ≈ 87381 µs.
    return 8.0 * (1.0 + divisor_) / base;
}

double MpsseEngine::nextStepMicros() const {
    if (shiftLeft_ > 0) return byteMicros();
    if (pending_.empty() || !isShift(pending_[0]) || isByteShift(pending_[0])) return 0;
    return byteMicros();  // a bit shift: counted as a whole byte, as shiftByte does
}

void MpsseEngine::shiftStep() {
    const bool out = (shiftOp_ & kWriteTdi) != 0;
    const bool in = (shiftOp_ & kReadTdo) != 0;
    std::uint8_t data = 0;
    if (out) {
        data = pending_.front();
        pending_.pop_front();
    }
    const std::uint8_t got = shiftByte(data, out, (shiftOp_ & kLsbFirst) != 0);
    if (in) rx_.push_back(got);
    --shiftLeft_;
}

void MpsseEngine::step() {
    if (shiftLeft_ > 0) {
        shiftStep();
        return;
    }
    const std::size_t len = commandLength();
    std::array<std::uint8_t, 3> command{};
    for (std::size_t i = 0; i < len; ++i) {
        command[i] = pending_.front();
        pending_.pop_front();
    }
    execute(std::span<const std::uint8_t>(command.data(), len));
}

void MpsseEngine::run() {
    while (canStep()) step();
}

std::uint8_t MpsseEngine::shiftByte(std::uint8_t out, bool driveOut, bool lsbFirst) {
    // SCK only reaches the board when pin 0 is an output.
    const bool sck = (lowDir_ & 0x01) != 0;
    // Without data to drive, MOSI stays at its GPIO level.
    const std::uint8_t idle = (lowValue_ & 0x02) ? 0xFF : 0x00;
    std::uint8_t mosi = driveOut ? out : idle;
    // Reversed on the way in and back on the way out, so the board always sees MSB-first bytes.
    if (lsbFirst) mosi = reverseBits(mosi);
    std::uint8_t miso = loopback_ ? mosi : board_.clockByte(mosi, sck);
    if (lsbFirst) miso = reverseBits(miso);
    bitsClocked_ += 8;
    wireMicros_ += byteMicros();
    return miso;
}

void MpsseEngine::execute(std::span<const std::uint8_t> c) {
    const std::uint8_t op = c[0];
    if (isByteShift(op)) {
        shiftOp_ = op;
        // The length field is one less than the byte count: 0x0000 shifts 1 byte, 0xFFFF shifts
        // 65536.
        shiftLeft_ = (std::size_t{c[1]} | (std::size_t{c[2]} << 8)) + 1;
        return;
    }
    if (isShift(op)) {
        const bool out = (op & kWriteTdi) != 0;
        const std::uint8_t got = shiftByte(out ? c[2] : 0, out, (op & kLsbFirst) != 0);
        if (op & kReadTdo) rx_.push_back(got);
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
            ++sendImmediates_;  // the USB side sends what is queued at once
            break;
        default:
            if (highSpeed_ && isHighSpeedClockCommand(op)) {
                // 0x8A turns divide-by-5 off and 0x8B turns it on; the other high-speed clock
                // commands are accepted without effect.
                if (op == 0x8A || op == 0x8B) divideBy5_ = op == 0x8B;
                break;
            }
            // The chip reports a command it does not know with 0xFA and the byte.
            rx_.push_back(0xFA);
            rx_.push_back(op);
            break;
    }
}

}  // namespace drumlo::sim
