#pragma once
// The real USB backend on libftdi1. It lists FTDI interfaces the way the
// vendor's driver does (one entry per channel of a dual chip, description and
// serial number with the channel letter appended; a one-channel chip as it
// is) and opens channel A. libftdi has no background reader as the vendor's
// driver has, so writes go through an FtdiChannel that collects answers when
// the chip stops taking commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/ftdi_channel.h"
#include "link/ftdi_library.h"
#include "link/ftdi_port.h"
#include "link/usb_driver.h"

namespace drumlo::link {

// The version of the libftdi library the program runs with ("1.5"), or why
// it cannot be loaded.
std::string ftdiLibraryVersion();

// The libftdi and libusb functions, asked for when the driver first needs
// them: a program that never talks to the USB hardware never loads them.
using FtdiLibraryRef = std::function<const FtdiLibrary&()>;
// A table already bound.
inline FtdiLibraryRef boundLibrary(const FtdiLibrary& library) {
    return [&library]() -> const FtdiLibrary& { return library; };
}

class LibFtdiDriver : public UsbDriver, private FtdiPort {
  public:
    // `library`: libftdi and libusb as bound (ftdiLibrary(), or a model of
    // the USB hardware in tests); errors binding them are the driver's
    // ProgrammerError. `onlyAt`: a USB address ("1-4.2"); the driver then
    // sees no interface plugged in anywhere else. Empty: every interface.
    explicit LibFtdiDriver(FtdiLibraryRef library, std::string onlyAt = {}, ClockMs clock = {});
    // Every attached programmer interface, one entry per chip, in bus order.
    // One-channel chips (an FT232R) are not programmer interfaces.
    static std::vector<AttachedInterface> attached(FtdiLibraryRef library);
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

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
    FtdiChip interfaceChip() const override { return chip(); }

    // Where the open interface is plugged in; empty when none is open.
    const std::string& openAddress() const { return openAddress_; }

  private:
    struct Entry {
        std::string description;
        std::string serial;
        bool accessDenied = false;
        std::string location;  // bus and port path
        int channel = 0;       // 1 = A, 2 = B
        int channels = 1;      // of the chip
    };
    struct ContextDeleter {
        const FtdiLibrary* library;
        void operator()(ftdi_context* c) const;
    };
    using Context = std::unique_ptr<ftdi_context, ContextDeleter>;
    void enumerate();
    UsbStatus openEntry(const Entry& entry);

    // FtdiPort: the chip's endpoints and EEPROM requests.
    FtdiChip chip() const override;
    UsbStatus writeSome(std::span<const std::uint8_t> data, std::size_t& taken) override;
    UsbStatus readSome(std::span<std::uint8_t> buffer, std::size_t& got) override;
    UsbStatus purge() override;
    UsbStatus readEepromWord(std::uint8_t address, std::uint16_t& value) override;
    UsbStatus writeEepromWord(std::uint8_t address, std::uint16_t value) override;
    std::int64_t nowMs() override;

    const FtdiLibrary& lib() const { return library_(); }

    FtdiLibraryRef library_;
    std::string onlyAt_;
    ClockMs clock_;
    std::vector<Entry> entries_;
    Context handle_;
    std::string openAddress_;
    FtdiChannel channel_{*this};
    // Data of the last packet that the caller did not ask for.
    std::vector<std::uint8_t> packets_;
    std::vector<std::uint8_t> spill_;
    std::size_t spillAt_ = 0;
};

}  // namespace drumlo::link
