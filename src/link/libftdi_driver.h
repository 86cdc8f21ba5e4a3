#pragma once
// The real USB backend on libftdi1. It lists FTDI dual-channel interfaces the
// way the vendor's driver does (one entry per channel, description and
// serial number with the channel letter appended) and opens channel A.
// libftdi has no background reader as the vendor's driver has, so writes go
// through an FtdiChannel that collects answers while it writes.

#include <memory>
#include <string>
#include <vector>

#include "link/ftdi_channel.h"
#include "link/ftdi_port.h"
#include "link/usb_backend.h"
#include "link/usb_driver.h"

struct ftdi_context;

namespace drumlo::link {

// The version of the libftdi library the program runs with ("1.5"), or why
// it cannot be loaded.
std::string ftdiLibraryVersion();

class LibFtdiDriver : public UsbDriver, private FtdiPort {
  public:
    // `onlyAt`: a USB address ("1-4.2"); the driver then sees no interface
    // plugged in anywhere else. Empty: every interface.
    explicit LibFtdiDriver(std::string onlyAt = {});
    // Every attached interface, one entry per chip, in bus order.
    static std::vector<AttachedInterface> attached();
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    UsbStatus deviceCount(int& count) override;
    UsbStatus description(int index, std::string& text) override;
    UsbStatus serialNumber(int index, std::string& text) override;
    UsbStatus openBySerial(const std::string& serial) override;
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

  private:
    struct Entry {
        std::string description;
        std::string serial;
        bool accessDenied = false;
        int busNumber = 0;
        int deviceAddress = 0;
        std::string location;  // bus and port path
        int channel = 0;       // 1 = A, 2 = B
    };
    struct ContextDeleter {
        void operator()(ftdi_context* c) const;
    };
    void enumerate();

    // FtdiPort: the chip's endpoints and EEPROM requests.
    FtdiChip chip() const override;
    UsbStatus writeSome(std::span<const std::uint8_t> data, std::size_t& taken) override;
    UsbStatus readSome(std::span<std::uint8_t> buffer, std::size_t& got) override;
    UsbStatus purge() override;
    UsbStatus readEepromWord(std::uint8_t address, std::uint16_t& value) override;
    UsbStatus writeEepromWord(std::uint8_t address, std::uint16_t value) override;
    std::int64_t nowMs() override;

    std::string onlyAt_;
    std::vector<Entry> entries_;
    std::unique_ptr<ftdi_context, ContextDeleter> handle_;
    FtdiChannel channel_{*this};
};

}  // namespace drumlo::link
