#pragma once
// The modelled USB library (libdrumlo_usb_model.so, built beside the
// programs) and Debian's unmodified libftdi bound to it: loaded once per
// process, before libftdi is first used, so that every libusb call libftdi
// and LibFtdiDriver make reaches the devices plugged in here.

#include <cstdint>
#include <string>

#include "link/ftdi_library.h"
#include "sim/usb_model_device.h"

namespace drumlo::sim {

class UsbModel {
  public:
    static constexpr const char* kFileName = "libdrumlo_usb_model.so";

    // Loads the model and binds libftdi to it. Throws link::ProgrammerError
    // when the model is missing (an installed program has none) or libftdi
    // was bound to the system's libusb earlier in this process.
    static UsbModel& instance();

    // libftdi and libusb as LibFtdiDriver uses them, running on the model.
    const link::FtdiLibrary& library() const { return library_; }

    // Devices on the modelled bus; the caller keeps them and unplugs them
    // before they go.
    void plug(UsbModelDevice& device);
    void unplug(UsbModelDevice& device);
    // libusb calls the model has served.
    unsigned long calls() const { return calls_(); }

    UsbModel(const UsbModel&) = delete;
    UsbModel& operator=(const UsbModel&) = delete;

  private:
    UsbModel();

    link::FtdiLibrary library_;
    void (*plug_)(UsbModelDevice*) = nullptr;
    void (*unplug_)(UsbModelDevice*) = nullptr;
    unsigned long (*calls_)() = nullptr;
};

// Where the model library is: beside the running program.
std::string usbModelPath();

}  // namespace drumlo::sim
