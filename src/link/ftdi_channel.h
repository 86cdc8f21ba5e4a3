#pragma once
// The host's side of one FT2232 channel, as the vendor's driver keeps it: a
// queue of answers collected while a write could not go on (the chip stops
// taking commands while its answers wait), the resynchronisation after
// entering MPSSE, and the configuration EEPROM's product-ID word, changed in
// place with its checksum.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "link/ftdi_eeprom.h"
#include "link/ftdi_port.h"

namespace drumlo::link {

class FtdiChannel {
  public:
    static constexpr std::int64_t kDefaultTimeoutMs = 5000;
    // How long a chip may take to echo the synchronising command: a working
    // one answers within a few USB frames.
    static constexpr std::int64_t kSyncTimeoutMs = 1000;

    explicit FtdiChannel(FtdiPort& port) : port_(port) {}

    // Sends all of data. Only when the chip stops taking bytes are the
    // answers it has ready collected, so that it can go on.
    UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written);
    // Fills buffer from the collected answers, then from the chip.
    UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got);
    // Answers collected and not yet read. Asks nothing of the chip: the
    // link reads exactly what its commands answer, so a poll would only
    // wait for the latency timer.
    UsbStatus queued(std::size_t& waiting);
    // Each write or read gives up when it has not finished after this long
    // on the port's clock.
    void setTimeout(std::int64_t ms) { timeoutMs_ = ms > 0 ? ms : kDefaultTimeoutMs; }
    std::int64_t timeout() const { return timeoutMs_; }
    // Forgets collected answers (a new handle starts empty).
    void clear() { answers_.clear(); }

    // Run right after entering MPSSE: empties both buffers, then sends a bad
    // command and reads up to its echo (0xFA and the command), so a stray
    // byte can never shift the one-for-one answers after it. A chip that
    // does not echo within kSyncTimeoutMs fails it. On an FT2232H it also
    // sets the clock state the divisors assume (12 MHz base, no adaptive or
    // three-phase clocking).
    UsbStatus synchronise();

    // The product ID in EEPROM word 2. Changing it writes only that word and
    // the checksum word after checking that the stored image is one this
    // code understands (EepromImage::changeable), and reads both back.
    // Anything unexpected returns EepromNotRecognised with nothing written.
    UsbStatus readProductId(std::uint16_t& productId);
    UsbStatus programProductId(std::uint16_t productId);
    // The first 128 words, judged.
    UsbStatus readEepromImage(EepromImage& image);
    // An image whose change of product ID stopped after its first write:
    // writes the checksum for the product ID now in word 2 and reads it
    // back. Any other image: EepromNotRecognised, nothing written.
    UsbStatus finishProductIdChange();

  private:
    UsbStatus drain();
    bool pastDeadline(std::int64_t deadline) { return port_.nowMs() > deadline; }

    FtdiPort& port_;
    std::deque<std::uint8_t> answers_;
    std::int64_t timeoutMs_ = kDefaultTimeoutMs;
};

}  // namespace drumlo::link
