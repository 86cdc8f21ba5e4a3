#pragma once
// The USB backend on the chip vendor's D2XX driver, as Windows users have it
// installed with the interface. The driver lists each channel of a dual chip
// as a device of its own, with its location id, description and serial
// number, and keeps a receive queue of its own, so writes and reads go
// straight to it; the MPSSE resynchronisation and the EEPROM product ID go
// through the same FtdiChannel steps as on libftdi.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/d2xx_api.h"
#include "link/ftdi_channel.h"
#include "link/ftdi_port.h"
#include "link/usb_driver.h"

namespace drumlo::link {

// Hands out the driver's functions when they are first needed (loading the
// library then); throws ProgrammerError when it cannot.
using D2xxLoader = std::function<const D2xxFunctions&()>;

// The driver's version ("2.12.36") as FT_GetLibraryVersion gives it.
std::string d2xxVersionText(const D2xxFunctions& functions);

// A location id as `programmers` shows it (hexadecimal, "211"), and back;
// nothing for text that is not one.
std::string d2xxLocationText(std::uint32_t location);
std::optional<std::uint32_t> d2xxLocationFrom(std::string_view text);

class D2xxDriver : public UsbDriver, private FtdiPort {
  public:
    // `onlyAt`: a location id as d2xxLocationText writes it; the driver then
    // sees no interface plugged in anywhere else. Empty: every interface.
    explicit D2xxDriver(D2xxLoader functions, std::string onlyAt = {});
    ~D2xxDriver() override;
    D2xxDriver(const D2xxDriver&) = delete;
    D2xxDriver& operator=(const D2xxDriver&) = delete;

    // Every attached dual-channel interface, one entry per chip (channel A),
    // in the driver's order.
    static std::vector<AttachedInterface> attached(const D2xxFunctions& functions);

    UsbStatus deviceCount(int& count) override;
    UsbStatus description(int index, std::string& text) override;
    UsbStatus serialNumber(int index, std::string& text) override;
    UsbStatus openBySerial(const std::string& serial) override;
    UsbStatus openByIndex(int index) override;
    UsbStatus close() override;
    UsbStatus setLatencyTimer(std::uint8_t ms) override;
    UsbStatus setBitMode(std::uint8_t mask, std::uint8_t mode) override;
    UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written) override;
    UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got) override;
    UsbStatus queueStatus(std::size_t& waiting) override;
    UsbStatus cyclePort() override;
    void setTimeout(std::int64_t ms) override;
    UsbStatus readProductId(std::uint16_t& productId) override;
    UsbStatus programProductId(std::uint16_t productId) override;
    UsbStatus readEepromImage(EepromImage& image) override;
    UsbStatus finishProductIdChange() override;
    FtdiChip interfaceChip() const override { return chip_; }

  private:
    struct Entry {
        std::string description;
        std::string serial;
        std::uint32_t location = 0;
        std::uint32_t type = 0;
        bool inUse = false;
    };
    static std::vector<Entry> listed(const D2xxFunctions& ft);
    void enumerate();
    const D2xxFunctions& ft();
    UsbStatus openEntry(const Entry& entry, bool byLocation);
    D2xxStatus applyTimeouts();

    // FtdiPort: the driver's queues and EEPROM words.
    FtdiChip chip() const override { return chip_; }
    UsbStatus writeSome(std::span<const std::uint8_t> data, std::size_t& taken) override;
    UsbStatus readSome(std::span<std::uint8_t> buffer, std::size_t& got) override;
    UsbStatus purge() override;
    UsbStatus readEepromWord(std::uint8_t address, std::uint16_t& value) override;
    UsbStatus writeEepromWord(std::uint8_t address, std::uint16_t value) override;
    std::int64_t nowMs() override;

    D2xxLoader load_;
    std::string onlyAt_;
    std::vector<Entry> entries_;
    D2xxHandle handle_ = nullptr;
    FtdiChip chip_ = FtdiChip::Ft2232d;
    std::int64_t timeoutMs_ = FtdiChannel::kDefaultTimeoutMs;
    FtdiChannel channel_{*this};
};

}  // namespace drumlo::link
