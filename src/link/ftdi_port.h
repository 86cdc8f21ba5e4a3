#pragma once
// The raw side of one FT2232 channel, below any host-side buffering: what
// goes over its bulk endpoints and its vendor control requests. The chip
// takes command bytes only while its command buffer has room and executes
// them only while its answer buffer has room, so a host that writes without
// reading stalls it. FtdiChannel keeps the host side; LibFtdiDriver and the
// virtual programmer provide ports.

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/usb_driver.h"

namespace drumlo::link {

class FtdiPort {
  public:
    virtual ~FtdiPort() = default;

    virtual FtdiChip chip() const = 0;
    // Offers data to the chip; taken is what it accepted before it stopped
    // taking bytes (possibly none when its buffers are full).
    virtual UsbStatus writeSome(std::span<const std::uint8_t> data, std::size_t& taken) = 0;
    // Collects the answers the chip has ready, possibly none.
    virtual UsbStatus readSome(std::span<std::uint8_t> buffer, std::size_t& got) = 0;
    // Empties the chip's command and answer buffers.
    virtual UsbStatus purge() = 0;
    // One 16-bit word of the configuration EEPROM (vendor requests 0x90 and
    // 0x91). A 93C46 holds 64 words and answers higher addresses from the
    // low ones.
    virtual UsbStatus readEepromWord(std::uint8_t address, std::uint16_t& value) = 0;
    virtual UsbStatus writeEepromWord(std::uint8_t address, std::uint16_t value) = 0;
    // Milliseconds on the port's clock, for transfer deadlines.
    virtual std::int64_t nowMs() = 0;
};

}  // namespace drumlo::link
