#pragma once
// The one reading of a --programmer text, for the desktop program and the
// command line alike:
//   usb                                    the programmer interface attached
//   usb:ADDRESS                            the one plugged in at ADDRESS
//   virtual:KIND[,OPTION...][:STATEFILE]   the virtual programmer
// The USB backend under the first two is the one usbBackend() picks.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/usb_driver.h"

namespace drumlo::sim {

struct BackendTarget {
    enum class Kind { Usb, Virtual };
    Kind kind = Kind::Usb;
    std::string usbAddress;     // of usb:ADDRESS; empty for plain usb
    std::string virtualTarget;  // what follows "virtual:"
};

// Which backend the text names; its virtual options are read only when it is
// opened. Throws std::invalid_argument when the text names none.
BackendTarget parseBackendTarget(std::string_view text);

struct BackendChoices {
    // For plain usb: the address of the interface to use, empty for the
    // first found. Without it, the first found.
    std::function<std::string()> chooseUsbAddress;
    // A program that keeps its programmer for hours holds a virtual
    // programmer's state file only while its link is open.
    bool holdStateOnlyWhileOpen = false;
};

struct Backend {
    BackendTarget target;
    std::unique_ptr<link::UsbDriver> driver;
    // The pauses keep virtual time: a virtual programmer, or the USB path on
    // the modelled bus, which keeps time without waiting.
    bool virtualTime = false;
};

// Opens the driver the text names. Throws std::invalid_argument for a text
// or virtual option that cannot be read, and what the USB backend throws.
Backend openBackend(std::string_view text, const BackendChoices& choices = {});

}  // namespace drumlo::sim
