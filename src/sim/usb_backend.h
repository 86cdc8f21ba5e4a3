#pragma once
// The one place that picks the USB backend the programs' real path (usb,
// usb:ADDRESS) runs on:
// - Linux: Debian's libftdi on the system's libusb, or, when the environment
//   variable DRUMLO_USB_MODEL describes a bus, the same libftdi on the USB
//   model with those devices plugged in. The programs' own tests run the
//   real path that way, without hardware:
//
//     DRUMLO_USB_MODEL="1-4=8way-v2,chip=H:STATEFILE;1-5=single-v2,no-serial;2-1=ft232r"
//
//   Each unit is ADDRESS=TARGET, TARGET as for virtual:KIND (its USB options
//   included), or ft232r for a one-channel chip with nothing behind it.
// - Windows: the vendor's D2XX driver (ftd2xx.dll), as users have it
//   installed with the interface; the tests put a model of it beside the
//   program. The modelled bus is built on Linux only.

#include <memory>
#include <string>
#include <vector>

#include "link/usb_driver.h"

#ifdef _WIN32
#include "link/d2xx_driver.h"
#else
#include "link/ftdi_library.h"
#include "link/libftdi_driver.h"
#endif

namespace drumlo::sim {

struct UsbBackend {
    // The driver library's functions, bound when first asked for (a library
    // that cannot be loaded is then the driver's ProgrammerError).
#ifdef _WIN32
    link::D2xxLoader library;
#else
    link::FtdiLibraryRef library;
#endif
    // The clock transfer deadlines and the USB checks' timings are measured
    // on: the system's steady clock, or the modelled bus's.
    link::ClockMs clock;
    bool modelled = false;
};

// The system's libraries are bound when the driver first needs them; the
// model, and its description's errors (std::invalid_argument), come at once.
UsbBackend usbBackend();

// A driver on the backend for every interface attached, or only for the one
// at `onlyAt` (an address as `programmers` shows it).
std::unique_ptr<link::UsbDriver> makeUsbDriver(const UsbBackend& usb, const std::string& onlyAt);
// Every attached programmer interface, one entry per chip. Throws
// ProgrammerError when the driver library cannot be loaded.
std::vector<link::AttachedInterface> attachedInterfaces(const UsbBackend& usb);

// The driver library's name ("libftdi", "D2XX") and version ("1.5"), or,
// for the version, why it cannot be loaded.
std::string usbLibraryName();
std::string usbLibraryVersion();

}  // namespace drumlo::sim
