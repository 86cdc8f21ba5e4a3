#pragma once
// The checks for a user whose programmer does not answer, in the order the
// USB path meets them: FTDI devices on the bus and which is the programmer's
// interface; the udev rule and this user's access; a kernel driver or another
// program holding it; its EEPROM; entering MPSSE; a loopback soak at the
// fastest and the slowest clock; the programmer's identification. A step
// that fails says what to do; the steps that need it are then not run.

#include <functional>
#include <string>
#include <vector>

#include "doctor/doctor_report.h"
#include "link/ftdi_library.h"
#include "link/libftdi_driver.h"
#include "link/link_options.h"
#include "link/pacer.h"

namespace drumlo::doctor {

struct DoctorSetup {
    const link::FtdiLibrary& usb;
    // The clock the soak is timed on (the USB backend's).
    link::ClockMs clock;
    // The identification's pauses.
    link::Pacer& pacer;
    // Look only at the interface plugged in here ("1-4.2"); empty: the
    // programmer's interface wherever it is.
    std::string onlyAt;
    // Where drumlo's udev rule may be installed.
    std::vector<std::string> udevRules;
    // The firmware catalogue for the identification.
    link::LinkEnvironment environment;
    // Bytes looped back at each clock.
    std::size_t soakBytes = 64 * 1024;
    // What is being checked now, for a progress line.
    std::function<void(const std::string&)> onProgress;
};

// The places a udev rule named 60-drumlo.rules takes effect from.
std::vector<std::string> standardUdevRules();

Report examine(const DoctorSetup& setup);

}  // namespace drumlo::doctor
