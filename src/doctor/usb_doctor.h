#pragma once
// The checks for a user whose programmer does not answer, in the order the
// USB path meets them. On Linux: FTDI devices on the bus and which is the
// programmer's interface; the udev rule and this user's access; a kernel
// driver or another program holding it. On Windows: the vendor's D2XX
// driver and its version; the interfaces it lists; another program holding
// the interface. Then on both: its EEPROM; entering MPSSE; a loopback soak
// at the fastest and the slowest clock; the programmer's identification. A
// step that fails says what to do; the steps that need it are then not run.

#include <functional>
#include <string>
#include <vector>

#include "doctor/doctor_report.h"
#include "link/link_options.h"
#include "link/pacer.h"
#include "link/usb_driver.h"

#ifdef _WIN32
#include "link/d2xx_driver.h"
#else
#include "link/ftdi_library.h"
#include "link/libftdi_driver.h"
#endif

namespace drumlo::doctor {

// The USB library the checks go through, bound when they first need it: a
// library that cannot be loaded is the first check's failure.
#ifdef _WIN32
using UsbLibraryRef = link::D2xxLoader;
#else
using UsbLibraryRef = link::FtdiLibraryRef;
#endif

struct DoctorSetup {
    UsbLibraryRef usb;
    // The clock the soak is timed on (the USB backend's).
    link::ClockMs clock;
    // The identification's pauses.
    link::Pacer& pacer;
    // Look only at the interface plugged in here ("1-4.2"); empty: the
    // programmer's interface wherever it is.
    std::string onlyAt;
    // Where drumlo's udev rule may be installed (Linux).
    std::vector<std::string> udevRules;
    // The firmware catalogue for the identification.
    link::LinkEnvironment environment;
    // Bytes looped back at each clock.
    std::size_t soakBytes = 64 * 1024;
    // What is being checked now, for a progress line.
    std::function<void(const std::string&)> onProgress;
};

// The places a udev rule named 60-drumlo.rules takes effect from (none on
// Windows, where the driver needs no rule).
std::vector<std::string> standardUdevRules();

Report examine(const DoctorSetup& setup);

}  // namespace drumlo::doctor
