#include "sim/usb_backend.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/modelled_interface.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"

namespace drumlo::sim {

namespace {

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
    if (dash == std::string::npos || dash == 0) {
        throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + address + "\" is not BUS-PORT");
    }
    auto number = [&](const std::string& text) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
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
        std::uint8_t next = 2;
        for (const std::string& unit : split(description, ';')) {
            const auto eq = unit.find('=');
            if (eq == std::string::npos) {
                throw std::invalid_argument("DRUMLO_USB_MODEL: \"" + unit +
                                            "\" is not ADDRESS=TARGET");
            }
            const std::string target = unit.substr(eq + 1);
            FtdiUsbOptions where;
            if (target == "ft232r") {
                place(where, unit.substr(0, eq), next++);
                devices_.push_back(std::make_unique<FtdiUsbDevice>(clock_, where));
            } else {
                VirtualOptions options = parseVirtualTarget(target);
                where = options.usb;
                place(where, unit.substr(0, eq), next++);
                where.unplugAtBulk = options.unplugAtTransfer;
                // The unit is the hardware; the program's own LibFtdiDriver
                // reaches it through the model.
                options.throughUsb = false;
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
        for (auto& d : devices_) UsbModel::instance().unplug(*d);
    }
    ModelClock& clock() { return clock_; }

  private:
    ModelClock clock_;
    std::vector<std::unique_ptr<VirtualProgrammer>> programmers_;
    std::vector<std::unique_ptr<FtdiUsbDevice>> devices_;
};

}  // namespace

UsbBackend usbBackend() {
    const char* description = std::getenv("DRUMLO_USB_MODEL");
    if (description == nullptr) {
        return UsbBackend{
            []() -> const link::FtdiLibrary& { return link::ftdiLibrary(); }, {}, false};
    }
    static ModelledBus bus(description);
    return UsbBackend{link::boundLibrary(UsbModel::instance().library()),
                      [] { return bus.clock().nowMs(); }, true};
}

}  // namespace drumlo::sim
