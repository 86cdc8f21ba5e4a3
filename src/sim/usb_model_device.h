#pragma once
// A USB device as the modelled USB library serves it to libftdi: its
// descriptors, its place on the bus, and its answers to control and bulk
// transfers. The library (libdrumlo_usb_model.so) knows only this interface;
// the devices behind it live in the program that plugged them in, so a test
// reaches the same chip and programmer board the library talks to.
//
// Header only, and nothing in it but plain types and virtual functions: it
// is compiled into both sides.

#include <cstdint>
#include <string>

namespace drumlo::sim {

// How a transfer or request ended, in the USB library's terms.
enum class UsbOutcome {
    Ok,
    Timeout,   // the transfer ran out of time; `transferred` says how far it got
    Stall,     // the device refused the request
    NoDevice,  // the device is gone (unplugged)
    Failed,    // the transfer failed or was cancelled part way
    Access,    // the operating system refuses access (no udev rule)
    Busy,      // another driver or program holds the interface
    NotFound,  // no such interface, or no kernel driver to detach
    Overflow,  // the device sent more than the transfer asked for
};

// What the device descriptor and the bus say about a device.
struct UsbDeviceFacts {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t release = 0;  // bcdDevice: tells the FTDI chips apart
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialIndex = 0;
    std::uint8_t control0Packet = 8;
    std::uint8_t interfaces = 1;
    std::uint16_t bulkPacket = 64;  // wMaxPacketSize of the bulk endpoints
    std::uint8_t bus = 1;
    std::uint8_t address = 1;
    std::uint8_t portCount = 1;
    std::uint8_t ports[7] = {1};
};

class UsbModelDevice {
  public:
    virtual ~UsbModelDevice() = default;

    virtual bool present() const = 0;
    virtual UsbDeviceFacts facts() const = 0;
    // The string descriptor with that index; false when the device has none.
    virtual bool stringDescriptor(std::uint8_t index, std::string& text) const = 0;

    virtual UsbOutcome open() = 0;
    virtual bool kernelDriverActive(int interfaceNumber) const = 0;
    virtual UsbOutcome detachKernelDriver(int interfaceNumber) = 0;
    virtual UsbOutcome claim(int interfaceNumber) = 0;
    virtual void release(int interfaceNumber) = 0;

    // Vendor requests (the chip's own); `transferred` is the data moved.
    virtual UsbOutcome control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, unsigned char* data, int length,
                               int& transferred, unsigned timeoutMs) = 0;
    virtual UsbOutcome bulk(std::uint8_t endpoint, unsigned char* data, int length,
                            int& transferred, unsigned timeoutMs) = 0;
};

}  // namespace drumlo::sim
