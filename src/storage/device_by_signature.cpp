/*
 * Finds a device name for a signature by scanning the device list in order for the first device
 * whose upper-cased joined signatures contain sig, with one UPDI exception; returns an empty
 * string when none matches.
 */
#include "storage/device_by_signature.h"

#include <cctype>

#include "devices/device_list.h"

namespace drumlo::storage {

std::string deviceNameBySignature(std::string_view sig, Family family) {
    if (sig == "1E9651" && family == Family::Updi) return "ATmega4809";
    const auto& list = devices::deviceList();
    for (int i = 0; i < list.count(); ++i) {
        const auto& device = list.at(i);
        std::string joined = device.joinedSignatures();
        for (auto& c : joined) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (joined.find(sig) != std::string::npos) return device.name();
    }
    return {};
}

}  // namespace drumlo::storage
