/*
 * Builds a virtual programmer's interface on the modelled USB bus. The device gets a bus address
 * first, and that address is turned into the text the driver opens it by. The driver is
 * libftdi-based, bound to the model's library, and reads the interface's own clock. The device is
 * then plugged into the process-wide USB model. On Windows the constructor builds the device and
 * then throws. On Linux the destructor closes the driver before it unplugs the device, so
 * libftdi's closing calls still find it.
 */
#include "sim/modelled_interface.h"

#include <atomic>
#include <stdexcept>

#ifndef _WIN32
#include "link/libftdi_driver.h"
#include "sim/usb_model.h"
#endif

namespace drumlo::sim {

namespace {

// Interfaces of virtual programmers share the modelled bus 9, each behind
// a hub port of its own, so that any number of them can be plugged at once.
FtdiUsbOptions placed(FtdiUsbOptions options) {
    // Options that already name ports are kept exactly as given.
    if (!options.ports.empty()) return options;
    // Shared by every interface in the process; being atomic, interfaces built at the same time
    // still get distinct numbers.
    static std::atomic<unsigned> next{0};
    const unsigned n = next++;
    options.bus = 9;
    // For n = 1234 the ports are {13, 35} and the address is 1 + 1234 % 127 = 92; port pairs
    // repeat only after 10000 interfaces.
    options.ports = {static_cast<std::uint8_t>(1 + (n / 100) % 100),
                     static_cast<std::uint8_t>(1 + n % 100)};
    options.address = static_cast<std::uint8_t>(1 + n % 127);
    return options;
}

}  // namespace

// Bus 9 with ports {13, 35} gives "9-13.35"; with no ports the text is just the bus, "9".
std::string usbAddress(const FtdiUsbOptions& options) {
    std::string text = std::to_string(options.bus);
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        text += i == 0 ? '-' : '.';
        text += std::to_string(options.ports[i]);
    }
    return text;
}

#ifdef _WIN32

ModelledInterface::ModelledInterface(VirtualFt2232& chip, FtdiUsbOptions options)
    : device_(chip, clock_, placed(std::move(options))), address_(usbAddress(device_.options())) {
    throw std::invalid_argument(
        "the virtual programmer's USB options (usb, no-serial, sio, busy, ...) run libftdi on a "
        "modelled USB bus, which is built on Linux only");
}

ModelledInterface::~ModelledInterface() = default;

#else

ModelledInterface::ModelledInterface(VirtualFt2232& chip, FtdiUsbOptions options)
    : device_(chip, clock_, placed(std::move(options))),
      address_(usbAddress(device_.options())),
      driver_(
          std::make_unique<link::LibFtdiDriver>(link::boundLibrary(UsbModel::instance().library()),
                                                address_, [this] { return clock_.nowMs(); })) {
    // Plugged only after the driver is built, so the model never lists a device whose interface
    // failed to construct.
    UsbModel::instance().plug(device_);
}

ModelledInterface::~ModelledInterface() {
    driver_->close();
    UsbModel::instance().unplug(device_);
}

#endif

}  // namespace drumlo::sim
