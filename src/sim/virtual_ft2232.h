#pragma once
// The FT2232 of the virtual programmer as the host's USB stack sees it: the
// MPSSE engine behind a command buffer and an answer buffer of the chip's
// sizes (a write stalls once the unread answers fill the answer buffer and
// the command buffer has filled behind them), and the configuration EEPROM
// with its checksum, as a 93C46 (64 words, higher addresses mirror the low
// ones) or a 93C56 (128 words).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/ftdi_port.h"
#include "sim/mpsse_engine.h"

namespace drumlo::sim {

class ProgrammerBoard;

struct ChipFaults {
    bool productIdWriteFails = false;  // the EEPROM refuses writes
    bool strayByte = false;            // entering MPSSE leaves a byte that arrives late
};

class VirtualFt2232 : public link::FtdiPort {
  public:
    VirtualFt2232(link::FtdiChip chip, std::size_t eepromWords, std::uint16_t productId,
                  ProgrammerBoard& board);

    link::FtdiChip chip() const override { return chip_; }
    link::UsbStatus writeSome(std::span<const std::uint8_t> data, std::size_t& taken) override;
    link::UsbStatus readSome(std::span<std::uint8_t> buffer, std::size_t& got) override;
    link::UsbStatus purge() override;
    // The two halves of a purge, as the chip's reset request offers them:
    // the commands not yet executed, and the answers not yet sent.
    void purgeCommands();
    void purgeAnswers();
    link::UsbStatus readEepromWord(std::uint8_t address, std::uint16_t& value) override;
    link::UsbStatus writeEepromWord(std::uint8_t address, std::uint16_t value) override;
    std::int64_t nowMs() override;

    ChipFaults faults;

    MpsseEngine& engine() { return engine_; }
    std::size_t commandBufferBytes() const;
    std::size_t answerBufferBytes() const;
    // Answers waiting in the chip's answer buffer.
    std::size_t answersWaiting() const { return engine_.answerCount(); }
    // The interface was plugged in: bit mode reset, buffers empty.
    void reset();
    // FT_SetBitMode: 0 resets, 2 enters MPSSE.
    void setBitMode(std::uint8_t mode);
    // The latency timer: an empty poll costs this long.
    void setLatency(std::uint8_t ms) { latency_ = ms == 0 ? 1 : ms; }

    std::uint16_t productId() const { return eeprom_[kProductWord]; }
    // Sets the product ID with a matching checksum (a loaded state file).
    void setProductId(std::uint16_t productId);
    const std::vector<std::uint16_t>& eeprom() const { return eeprom_; }
    std::vector<std::uint16_t>& eeprom() { return eeprom_; }
    // Renews the checksum word after a test changed the image.
    void renewChecksum();
    // Rewrites the three USB strings of the image (an empty one is left
    // out, as the configuration tool does) and renews the checksum.
    void writeStrings(std::string_view manufacturer, std::string_view product,
                      std::string_view serial);
    // A string of the image by its slot (0x0E manufacturer, 0x10 product,
    // 0x12 serial); false when the image has none there.
    bool readString(std::size_t slotByte, std::string& text) const;
    static constexpr std::size_t kManufacturerSlot = 0x0E;
    static constexpr std::size_t kProductSlot = 0x10;
    static constexpr std::size_t kSerialSlot = 0x12;

    static constexpr std::uint8_t kProductWord = 2;

  private:
    void putString(std::size_t slotByte, std::size_t& at, std::string_view text);

    link::FtdiChip chip_;
    MpsseEngine engine_;
    std::vector<std::uint16_t> eeprom_;
    std::uint8_t latency_ = 16;
    double idleMs_ = 0;
    bool strayPending_ = false;
};

}  // namespace drumlo::sim
