#pragma once
// The operations drumlo needs from the USB interface chip's driver. Three
// backends implement it: LibFtdiDriver (libftdi, Linux) and D2xxDriver (the
// vendor's D2XX driver, Windows) for real hardware, and the virtual
// programmer. Status values follow the vendor library's numbering so that
// callers can tell "device not found" (2) apart.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace drumlo::link {

struct EepromImage;

// One programmer interface (a dual-channel FTDI chip) attached to the PC, as
// `programmers` lists them.
struct AttachedInterface {
    // Where it is plugged in: on Linux the USB bus and port path ("1-4.2"),
    // on Windows the D2XX driver's location id ("211"). Stable while the
    // cable stays in the same socket.
    std::string address;
    std::string description;  // channel A's, e.g. "Dual RS232 A"
    std::string serial;       // channel A's, e.g. "ZOQAA"
    bool accessDenied = false;
    // Another program has it open (D2XX: its strings cannot be read then).
    bool inUse = false;
};

// Milliseconds of the clock transfer deadlines are measured on; empty: the
// system's steady clock.
using ClockMs = std::function<std::int64_t()>;

// The interface chip. The FT2232D has a 384-byte command buffer and a
// 128-byte answer buffer; the FT2232H has 4 KB each and a 60 MHz clock that
// reaches the 12 MHz of the D only with its divide-by-5 on.
enum class FtdiChip { Ft2232d, Ft2232h };

enum class UsbStatus : int {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InvalidParameter = 6,
    EepromReadFailed = 11,
    EepromWriteFailed = 12,
    NotSupported = 17,
    OtherError = 18,
    // The interface is attached but the operating system refuses access to it
    // (on Linux: no udev rule for the device).
    NoPermission = 100,
    // Another program (or a kernel driver that could not be detached) holds
    // the interface.
    InterfaceBusy = 101,
    // The interface's EEPROM does not hold an image drumlo knows how to
    // change; nothing was written.
    EepromNotRecognised = 102,
};

class UsbDriver {
  public:
    virtual ~UsbDriver() = default;

    // Enumeration. Indexes run from 0 to count - 1 in the driver's order.
    virtual UsbStatus deviceCount(int& count) = 0;
    virtual UsbStatus description(int index, std::string& text) = 0;
    virtual UsbStatus serialNumber(int index, std::string& text) = 0;

    // One handle at a time: opening replaces nothing, callers close first.
    virtual UsbStatus openBySerial(const std::string& serial) = 0;
    // Opens the interface at an enumeration index, whatever its strings say
    // (one whose EEPROM no longer gives it a serial number).
    virtual UsbStatus openByIndex(int /*index*/) { return UsbStatus::NotSupported; }
    virtual UsbStatus close() = 0;

    virtual UsbStatus setLatencyTimer(std::uint8_t ms) = 0;
    // Entering MPSSE (mode 2) also leaves the chip empty and in step with
    // the host: the next answer read is the first answer of the next command.
    virtual UsbStatus setBitMode(std::uint8_t mask, std::uint8_t mode) = 0;
    // Queues all of data; written is the number of bytes taken.
    virtual UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written) = 0;
    // Blocks until buffer is full or the driver gives up; got is the count.
    virtual UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got) = 0;
    virtual UsbStatus queueStatus(std::size_t& waiting) = 0;
    virtual UsbStatus cyclePort() = 0;
    // How long one write or read may take before the driver gives up; the
    // link sets it from the clock divisor and the length of what it moves.
    virtual void setTimeout(std::int64_t /*ms*/) {}

    // The USB product ID kept in the interface's EEPROM; programming it
    // rewrites that one field and keeps every other one.
    virtual UsbStatus readProductId(std::uint16_t& productId) = 0;
    virtual UsbStatus programProductId(std::uint16_t productId) = 0;
    // The whole EEPROM image, judged; and the completion of a product-ID
    // change that an unplug cut short (the checksum written for the product
    // ID word 2 already holds).
    virtual UsbStatus readEepromImage(EepromImage& /*image*/) { return UsbStatus::NotSupported; }
    virtual UsbStatus finishProductIdChange() { return UsbStatus::NotSupported; }

    // The chip behind the open handle: its buffers bound how much the link
    // may have in flight.
    virtual FtdiChip interfaceChip() const { return FtdiChip::Ft2232d; }
};

}  // namespace drumlo::link
