/*
 * Chooses the USB layer the program talks through. On Windows this is the D2XX library with the
 * steady clock. Elsewhere it is libftdi, unless DRUMLO_USB_MODEL describes a modelled bus: its
 * units are then plugged into the process-wide UsbModel once, and drivers reach them through the
 * model's library and clock. makeUsbDriver and attachedInterfaces take the UsbBackend that
 * usbBackend returns.
 */
#include "sim/usb_backend.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "link/d2xx_library.h"
#else
#include "sim/modelled_interface.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"
#endif

namespace drumlo::sim {

namespace {

// Milliseconds on the monotonic clock, unaffected by changes to the wall clock.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

#ifdef _WIN32

UsbBackend usbBackend() {
    // Asking for the model on Windows is an error rather than falling back to the driver.
    if (std::getenv("DRUMLO_USB_MODEL") != nullptr) {
        throw std::invalid_argument(
            "DRUMLO_USB_MODEL: the modelled USB bus is built on Linux only; on Windows a model "
            "ftd2xx.dll beside the program stands in for the driver");
    }
    return UsbBackend{[]() -> const link::D2xxFunctions& { return link::d2xxLibrary(); }, &steadyMs,
                      false};
}

std::unique_ptr<link::UsbDriver> makeUsbDriver(const UsbBackend& usb, const std::string& onlyAt) {
    return std::make_unique<link::D2xxDriver>(usb.library, onlyAt);
}

std::vector<link::AttachedInterface> attachedInterfaces(const UsbBackend& usb) {
    return link::D2xxDriver::attached(usb.library());
}

std::string usbLibraryName() {
    return "D2XX";
}

std::string usbLibraryVersion() {
    return link::d2xxLibraryVersion();
}

#else

namespace {

// Empty pieces are dropped, so "a;;b;" gives a and b, and an empty text gives nothing.
std::vector<std::string> split(std::string_view text, char at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find(at, from);
        if (end == std::string_view::npos) end = text.size();
        if (end > from) parts.emplace_back(text.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

// "BUS-PORT.PORT..." into the device's place on the bus.
void place(FtdiUsbOptions& o, const std::string& address, std::uint8_t deviceAddress) {
    const auto dash = address.find('-');
    // Example: "3-1.4" is bus 3, ports 1 then 4. The bus and each port must be 1 to 255, with 1 to
    // 7 ports.
    if (dash == std::string::npos || dash == 0) {
        throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + address + "\" is not BUS-PORT");
    }
    auto number = [&](const std::string& text) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        // strtol must consume the whole piece, so "1x" is refused.
        if (text.empty() || *end != 0 || v < 1 || v > 255) {
            throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + address + "\" is not BUS-PORT");
        }
        return static_cast<std::uint8_t>(v);
    };
    o.bus = number(address.substr(0, dash));
    o.ports.clear();
    for (const auto& p : split(address.substr(dash + 1), '.')) o.ports.push_back(number(p));
    if (o.ports.empty() || o.ports.size() > 7) {
        throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + address + "\" is not BUS-PORT");
    }
    o.address = deviceAddress;
}

// The units of the description, plugged in for the life of the program.
class ModelledBus {
  public:
    explicit ModelledBus(const std::string& description) {
        UsbModel& model = UsbModel::instance();
        // Device addresses are handed out from 2 in the order the units are listed.
        std::uint8_t next = 2;
        for (const std::string& unit : split(description, ';')) {
            const auto eq = unit.find('=');
            if (eq == std::string::npos) {
                throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + unit +
                                            "\" is not ADDRESS=TARGET");
            }
            const std::string target = unit.substr(eq + 1);
            FtdiUsbOptions where;
            // An ft232r unit is an interface built without a VirtualProgrammer chip.
            if (target == "ft232r") {
                place(where, unit.substr(0, eq), next++);
                devices_.push_back(std::make_unique<FtdiUsbDevice>(clock_, where));
            } else {
                VirtualOptions options = parseVirtualTarget(target);
                where = options.usb;
                // The listed address overrides the place from the virtual options.
                place(where, unit.substr(0, eq), next++);
                where.unplugAtBulk = options.unplugAtTransfer;
                // The unit is the hardware; the program's own LibFtdiDriver
                // reaches it through the model.
                options.throughUsb = false;
                // The unplug settings move from the programmer to its USB device.
                options.unplugAtTransfer = 0;
                const bool unplugged = options.unpluggedBefore;
                options.unpluggedBefore = false;
                auto& vp = programmers_.emplace_back(std::make_unique<VirtualProgrammer>(options));
                devices_.push_back(std::make_unique<FtdiUsbDevice>(vp->chip(), clock_, where));
                if (unplugged) devices_.back()->unplug();
            }
            model.plug(*devices_.back());
        }
    }
    ~ModelledBus() {
        // Each unit leaves the model when the bus is destroyed.
        for (auto& d : devices_) UsbModel::instance().unplug(*d);
    }
    ModelClock& clock() { return clock_; }

  private:
    ModelClock clock_;
    std::vector<std::unique_ptr<VirtualProgrammer> > programmers_;
    std::vector<std::unique_ptr<FtdiUsbDevice> > devices_;
};

}  // namespace

UsbBackend usbBackend() {
    const char* description = std::getenv("DRUMLO_USB_MODEL");
    if (description == nullptr) {
        return UsbBackend{[]() -> const link::FtdiLibrary& { return link::ftdiLibrary(); },
                          &steadyMs, false};
    }
    // Static, so the description is read on the first call only; later calls reuse this bus.
    static ModelledBus bus(description);
    return UsbBackend{link::boundLibrary(UsbModel::instance().library()),
                      [] { return bus.clock().nowMs(); }, true};
}

std::unique_ptr<link::UsbDriver> makeUsbDriver(const UsbBackend& usb, const std::string& onlyAt) {
    // The driver uses the backend's library and clock, so on a modelled bus it sees only the
    // modelled units.
    return std::make_unique<link::LibFtdiDriver>(usb.library, onlyAt, usb.clock);
}

std::vector<link::AttachedInterface> attachedInterfaces(const UsbBackend& usb) {
    return link::LibFtdiDriver::attached(usb.library);
}

std::string usbLibraryName() {
    return "libftdi";
}

std::string usbLibraryVersion() {
    return link::ftdiLibraryVersion();
}

#endif

}  // namespace drumlo::sim
