/*
 * Picks the USB backend at compile time: Windows builds forward each call to the D2XX driver
 * classes, other builds to the libftdi ones, so callers see one set of functions on both
 * platforms.
 */
#include "link/usb_backend.h"

#ifdef _WIN32
#include "link/d2xx_driver.h"
#include "link/d2xx_library.h"
#else
#include "link/libftdi_driver.h"
#endif

namespace drumlo::link {

#ifdef _WIN32

std::unique_ptr<UsbDriver> makeUsbDriver(const std::string& address) {
    // The driver receives the library accessor itself, while attachedInterfaces calls it at once.
    return std::make_unique<D2xxDriver>(&d2xxLibrary, address);
}

std::vector<AttachedInterface> attachedInterfaces() {
    return D2xxDriver::attached(d2xxLibrary());
}

std::string usbLibraryName() {
    return "D2XX";
}

std::string usbLibraryVersion() {
    return d2xxLibraryVersion();
}

#else

std::unique_ptr<UsbDriver> makeUsbDriver(const std::string& address) {
    return std::make_unique<LibFtdiDriver>(address);
}

std::vector<AttachedInterface> attachedInterfaces() {
    return LibFtdiDriver::attached();
}

std::string usbLibraryName() {
    return "libftdi";
}

std::string usbLibraryVersion() {
    return ftdiLibraryVersion();
}

#endif

}  // namespace drumlo::link
