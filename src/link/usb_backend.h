#pragma once
// The USB backend of the platform: libftdi on Linux, the vendor's D2XX
// driver on Windows. The command line and the desktop program reach real
// hardware only through these.

#include <memory>
#include <string>
#include <vector>

#include "link/usb_driver.h"

namespace drumlo::link {

// One FTDI interface chip attached to the PC, as `programmers` lists them.
struct AttachedInterface {
    // Where it is plugged in: on Linux the USB bus and port path ("1-4.2"),
    // on Windows the driver's location id ("211"). Stable while the cable
    // stays in the same socket.
    std::string address;
    std::string description;  // channel A's, e.g. "Dual RS232 A"
    std::string serial;       // channel A's, e.g. "ZOQAA"
    bool accessDenied = false;
    // Another program has it open (Windows: its strings cannot be read).
    bool inUse = false;
};

// The driver for the interfaces attached, or only for the one at `address`.
std::unique_ptr<UsbDriver> makeUsbDriver(const std::string& address = {});
// Every attached interface, one entry per chip. Throws ProgrammerError when
// the USB library cannot be loaded.
std::vector<AttachedInterface> attachedInterfaces();
// The USB library's name and version ("libftdi", "1.5"), or, for the
// version, why it cannot be loaded.
std::string usbLibraryName();
std::string usbLibraryVersion();

}  // namespace drumlo::link
