#pragma once
// Channel A of an FT2232 in MPSSE mode: executes the command stream written
// to it and queues exactly the bytes the chip would send back. Like the chip
// it executes a data-shifting command byte by byte as its bytes arrive, and
// stops while its answer buffer is full; what it has not executed yet stays
// in its command buffer.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace drumlo::sim {

class ProgrammerBoard;

class MpsseEngine {
  public:
    explicit MpsseEngine(ProgrammerBoard& board) : board_(board) {}

    // FT_SetBitMode: mode 0 resets the pins to inputs, 2 enables MPSSE.
    void setBitMode(std::uint8_t mode);
    bool mpsse() const { return mpsse_; }
    // Bytes written by the host. Commands may be split across writes.
    void write(std::span<const std::uint8_t> bytes);
    // Queues bytes without executing them, for a model that runs the engine
    // on a clock of its own (step by step).
    void take(std::span<const std::uint8_t> bytes);
    // Executes what the answer buffer lets it (called after reads too).
    void run();
    // One step: a whole command, or one byte of a byte shift. canStep is
    // false while the engine waits for command bytes or answer room.
    bool canStep() const;
    void step();
    // How long the next step takes on the wire: one byte's clock time for a
    // shifted byte, nothing for the other commands.
    double nextStepMicros() const;
    // One byte's clock time at the present divisor.
    double byteMicros() const;
    // Empties the command and answer buffers.
    void purge();
    void purgeCommands();
    void purgeAnswers() { rx_.clear(); }
    // Send Immediate commands executed so far.
    std::uint64_t sendImmediates() const { return sendImmediates_; }

    // The answer buffer holds at most this many bytes (0: no limit).
    void setAnswerLimit(std::size_t bytes) { answerLimit_ = bytes; }
    // Which opcodes the chip knows beyond the FT2232D's set: the FT2232H's
    // clock commands (divide-by-5, adaptive and three-phase clocking).
    void setHighSpeed(bool on) { highSpeed_ = on; }

    std::deque<std::uint8_t>& rx() { return rx_; }
    std::size_t answerCount() const { return rx_.size(); }
    // Command bytes taken but not executed yet.
    std::size_t pendingBytes() const { return pending_.size(); }
    std::uint16_t divisor() const { return divisor_; }
    // FT2232H: the 60 MHz clock is divided by 5 (the power-on state).
    bool divideBy5() const { return divideBy5_; }
    void setDivideBy5(bool on) { divideBy5_ = on; }
    std::uint8_t highValue() const { return highValue_; }
    std::uint8_t highDirection() const { return highDir_; }
    std::uint8_t lowValue() const { return lowValue_; }
    std::uint8_t lowDirection() const { return lowDir_; }
    bool loopback() const { return loopback_; }
    // Data bits clocked on SCK at the present divisor and in total.
    std::uint64_t bitsClocked() const { return bitsClocked_; }
    // Microseconds the clocked bits took on the wire.
    double wireMicroseconds() const { return wireMicros_; }

  private:
    // Length of the command that starts pending, not counting the data of
    // a byte shift; 0 when not known yet.
    std::size_t commandLength() const;
    std::size_t answersOf(std::uint8_t op) const;
    bool roomFor(std::size_t answers) const {
        return answerLimit_ == 0 || rx_.size() + answers <= answerLimit_;
    }
    void shiftStep();
    void execute(std::span<const std::uint8_t> command);
    std::uint8_t shiftByte(std::uint8_t out, bool driveOut, bool lsbFirst);

    ProgrammerBoard& board_;
    std::deque<std::uint8_t> pending_;
    std::deque<std::uint8_t> rx_;
    std::size_t answerLimit_ = 0;
    bool highSpeed_ = false;
    bool divideBy5_ = true;
    // The byte shift under way: opcode and bytes still to clock.
    std::uint8_t shiftOp_ = 0;
    std::size_t shiftLeft_ = 0;
    bool mpsse_ = false;
    bool loopback_ = false;
    std::uint16_t divisor_ = 0xFFFF;
    std::uint8_t lowValue_ = 0, lowDir_ = 0, highValue_ = 0, highDir_ = 0;
    std::uint64_t bitsClocked_ = 0;
    double wireMicros_ = 0;
    std::uint64_t sendImmediates_ = 0;
};

}  // namespace drumlo::sim
