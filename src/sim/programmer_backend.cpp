/*
 * Turns a --programmer text into a driver. parseBackendTarget splits the text into a USB address
 * or a virtual target. openBackend then builds a VirtualProgrammer, or the USB driver from
 * usbBackend(), and notes whether pauses keep virtual time.
 */
#include "sim/programmer_backend.h"

#include <stdexcept>

#include "sim/usb_backend.h"
#include "sim/virtual_programmer.h"

namespace drumlo::sim {

BackendTarget parseBackendTarget(std::string_view text) {
    BackendTarget target;
    if (text == "usb") return target;
    // Example: "usb:1-2.3" gives usbAddress "1-2.3"; substr(4) drops the four-character prefix.
    if (text.starts_with("usb:")) {
        target.usbAddress = std::string(text.substr(4));
        return target;
    }
    if (text.starts_with("virtual:")) {
        target.kind = BackendTarget::Kind::Virtual;
        target.virtualTarget = std::string(text.substr(8));
        return target;
    }
    throw std::invalid_argument("expected usb, usb:ADDRESS or virtual:KIND[:STATEFILE], got \"" +
                                std::string(text) + "\"");
}

Backend openBackend(std::string_view text, const BackendChoices& choices) {
    // The driver starts null and virtualTime true, which the virtual path keeps; the USB path sets
    // both.
    Backend backend{parseBackendTarget(text), nullptr, true};
    if (backend.target.kind == BackendTarget::Kind::Virtual) {
        VirtualOptions options = parseVirtualTarget(backend.target.virtualTarget);
        options.holdStateOnlyWhileOpen = choices.holdStateOnlyWhileOpen;
        backend.driver = std::make_unique<VirtualProgrammer>(std::move(options));
        return backend;
    }
    std::string address = backend.target.usbAddress;
    // Only plain usb consults the chooser; usb:ADDRESS is used as written.
    if (text == "usb" && choices.chooseUsbAddress) address = choices.chooseUsbAddress();
    const UsbBackend usb = usbBackend();
    backend.driver = makeUsbDriver(usb, address);
    backend.virtualTime = usb.modelled;
    return backend;
}

}  // namespace drumlo::sim
