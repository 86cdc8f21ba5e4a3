#include "storage/device_by_signature.h"

#include <cctype>

#include "devices/device_list.h"

namespace drumlo::storage {

std::string GetdeviceNameBySig(std::string_view sig, std::int32_t family) {
    if (sig == "1E9651" && family == kFamilyUpdi) return "ATmega4809";
    const auto& list = devices::DeviceList();
    for (int i = 0; i < list.NumDevices(); ++i) {
        const auto& device = list.GetDevice(i);
        std::string joined = device.GetSignatures();
        for (auto& c : joined) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (joined.find(sig) != std::string::npos) return device.DeviceName();
    }
    return {};
}

}  // namespace drumlo::storage
