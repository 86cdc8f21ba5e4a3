#pragma once
// The host's side of one FT2232 channel, as the vendor's driver keeps it: a
// queue of answers that is filled while a write is still going out, so the
// chip never stalls on a full answer buffer whatever the length of a frame;
// the resynchronisation after entering MPSSE; and the product-ID word of the
// configuration EEPROM, changed in place with its checksum.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "link/ftdi_port.h"

namespace drumlo::link {

class FtdiChannel {
  public:
    static constexpr std::int64_t kDefaultTimeoutMs = 5000;

    explicit FtdiChannel(FtdiPort& port) : port_(port) {}

    // Sends all of data, collecting the answers the chip gives meanwhile.
    UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written);
    // Fills buffer from the collected answers, then from the chip.
    UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got);
    // Answers collected and not yet read.
    UsbStatus queued(std::size_t& waiting);
    // Each write or read gives up when it has not finished after this long
    // on the port's clock.
    void setTimeout(std::int64_t ms) { timeoutMs_ = ms > 0 ? ms : kDefaultTimeoutMs; }
    std::int64_t timeout() const { return timeoutMs_; }
    // Forgets collected answers (a new handle starts empty).
    void clear() { answers_.clear(); }

    // Run right after entering MPSSE: empties both buffers, then sends a bad
    // command and reads up to its echo (0xFA and the command), so a stray
    // byte can never shift the one-for-one answers after it. On an FT2232H
    // it also sets the clock state the divisors assume (12 MHz base, no
    // adaptive or three-phase clocking).
    UsbStatus synchronise();

    // The product ID in EEPROM word 2. Changing it writes only that word and
    // the checksum word after checking that the stored image is one this
    // code understands (valid checksum for a 64- or 128-word EEPROM, FTDI
    // vendor ID, a known product ID, the chip's own device release), and
    // reads both back. Anything unexpected returns EepromNotRecognised with
    // nothing written.
    UsbStatus readProductId(std::uint16_t& productId);
    UsbStatus programProductId(std::uint16_t productId);

  private:
    UsbStatus drain(std::size_t& got);
    bool pastDeadline(std::int64_t deadline) { return port_.nowMs() > deadline; }

    FtdiPort& port_;
    std::deque<std::uint8_t> answers_;
    std::int64_t timeoutMs_ = kDefaultTimeoutMs;
};

// The checksum FTDI chips expect in the last word of their EEPROM.
std::uint16_t ftdiEepromChecksum(std::span<const std::uint16_t> wordsBeforeChecksum);

}  // namespace drumlo::link
