#pragma once
// A virtual programmer's FT2232 on the USB model, at an address of its own,
// with the real backend reaching it: LibFtdiDriver on Debian's libftdi, on
// the modelled libusb. Through it the virtual programmer runs the real USB
// path (the option `usb`, or DRUMLO_VIRTUAL_USB=libftdi). The modelled bus
// and libftdi are Linux's: on Windows the interface cannot be made (the
// constructor throws std::invalid_argument).

#include <memory>
#include <string>

#include "link/usb_driver.h"
#include "sim/ftdi_usb_device.h"
#include "sim/model_clock.h"

namespace drumlo::sim {

class ModelledInterface {
  public:
    // Plugs the chip in; options without ports get a free address.
    ModelledInterface(VirtualFt2232& chip, FtdiUsbOptions options);
    ~ModelledInterface();
    ModelledInterface(const ModelledInterface&) = delete;
    ModelledInterface& operator=(const ModelledInterface&) = delete;

    // The real backend (LibFtdiDriver) on the modelled bus.
    link::UsbDriver& driver() { return *driver_; }
    FtdiUsbDevice& device() { return device_; }
    ModelClock& clock() { return clock_; }
    // "BUS-PORT.PORT", as `programmers` shows it.
    const std::string& address() const { return address_; }

  private:
    ModelClock clock_;
    FtdiUsbDevice device_;
    std::string address_;
    std::unique_ptr<link::UsbDriver> driver_;
};

// The address text of a device on the bus.
std::string usbAddress(const FtdiUsbOptions& options);

}  // namespace drumlo::sim
