#pragma once
// The USB library the programs' real backend (usb, usb:ADDRESS) runs on:
// Debian's libftdi on the system's libusb, or, when the environment variable
// DRUMLO_USB_MODEL describes a bus, the same libftdi on the USB model with
// those devices plugged in. The programs' own tests run the real path that
// way, without hardware:
//
//   DRUMLO_USB_MODEL="1-4=8way-v2,chip=H:STATEFILE;1-5=single-v2,no-serial;2-1=ft232r"
//
// Each unit is ADDRESS=TARGET, TARGET as for virtual:KIND (its USB options
// included), or ft232r for a one-channel chip with nothing behind it.

#include "link/ftdi_library.h"
#include "link/libftdi_driver.h"

namespace drumlo::sim {

struct UsbBackend {
    link::FtdiLibraryRef library;
    link::ClockMs clock;  // empty: the system's steady clock
    bool modelled = false;
};

// The system's libraries are bound when the driver first needs them (their
// errors are the driver's); the model, and its description's errors
// (std::invalid_argument), come at once.
UsbBackend usbBackend();

}  // namespace drumlo::sim
