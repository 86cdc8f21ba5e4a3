#pragma once
// Channel A of an FT2232 in MPSSE mode: executes the command stream written
// to it and queues exactly the bytes the chip would send back.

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
    // Bytes written by the host. Commands may be split across writes.
    void write(std::span<const std::uint8_t> bytes);

    std::deque<std::uint8_t>& rx() { return rx_; }
    std::uint16_t divisor() const { return divisor_; }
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
    // Length of the command that starts pending; 0 when not known yet.
    static std::size_t commandLength(std::span<const std::uint8_t> pending);
    void execute(std::span<const std::uint8_t> command);
    std::uint8_t shiftByte(std::uint8_t out, bool driveOut, bool lsbFirst);

    ProgrammerBoard& board_;
    std::vector<std::uint8_t> pending_;
    std::deque<std::uint8_t> rx_;
    bool mpsse_ = false;
    bool loopback_ = false;
    std::uint16_t divisor_ = 0xFFFF;
    std::uint8_t lowValue_ = 0, lowDir_ = 0, highValue_ = 0, highDir_ = 0;
    std::uint64_t bitsClocked_ = 0;
    double wireMicros_ = 0;
};

}  // namespace drumlo::sim
