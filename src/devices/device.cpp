/*
 * Holds one target device's sizes, signatures and option records. The constructor requires at
 * least one record and copies the device-level times from the first. Interface lookups pick the
 * last matching record. Signatures are appended in order, and a cached count is updated with every
 * append.
 */
#include "devices/device.h"

#include <stdexcept>

namespace drumlo::devices {

std::string_view fusePageName(FusePageKind form) {
    switch (form) {
        case FusePageKind::LockBitsOnly:
            return "lockBitsOnly";
        case FusePageKind::Mega128:
            return "mega128";
        case FusePageKind::Mega163:
            return "mega163";
        case FusePageKind::Tiny12:
            return "tiny12";
        case FusePageKind::At90s4433:
            return "at90s4433";
        case FusePageKind::Tiny22:
            return "tiny22";
        case FusePageKind::Mega103:
            return "mega103";
    }
    // Reached only for a value outside the listed kinds, which yields an empty name.
    return {};
}

Device::Device(std::string deviceName, std::uint8_t programmerId, InterfaceSet interfaces,
               std::int32_t calibrationBytes, std::int32_t flashSize, std::int32_t bootSize,
               std::int32_t eepromSize, std::vector<DeviceOptions> options)
    : programmerId_(programmerId),
      flashSize_(flashSize),
      eepromSize_(eepromSize),
      bootSize_(bootSize),
      name_(std::move(deviceName)),
      interfaces_(interfaces),
      calibrationBytes_(calibrationBytes),
      options_(std::move(options)) {
    // The device-level times are those of the first record, even when that
    // record applies to no interface.
    if (options_.empty()) throw std::invalid_argument("a device needs an option record");
    // The times are copied out at once, so a later addOptions that grows options_ leaves them
    // unchanged.
    const Timings& t = options_.front().timings;
    flashTime_ = t.flash;
    eepromTime_ = t.eeprom;
    eraseTime_ = t.erase;
}

void Device::addOptions(DeviceOptions options) {
    options_.push_back(std::move(options));
}

void Device::addSignatures(std::initializer_list<std::string_view> signatures) {
    for (auto s : signatures) signatures_.emplace_back(s);
    // The count is reset to the whole list's size, so adding two signatures and then one gives 3.
    signatureCount_ = static_cast<std::int32_t>(signatures_.size());
}

void Device::addSignatures(const std::vector<std::string>& signatures) {
    for (const auto& s : signatures) signatures_.push_back(s);
    signatureCount_ = static_cast<std::int32_t>(signatures_.size());
}

std::string Device::joinedSignatures() const {
    std::string out;
    for (std::size_t i = 0; i < signatures_.size(); ++i) {
        // The dash goes before every entry but the first: {"A", "B"} gives "A-B"; an empty list
        // gives "".
        if (i > 0) out += '-';
        out += signatures_[i];
    }
    return out;
}

bool Device::hasSignature(std::string_view signature) const {
    for (const auto& s : signatures_) {
        if (s == signature) return true;
    }
    return false;
}

const DeviceOptions* Device::options(InterfaceSet interfaces) const {
    const DeviceOptions* found = nullptr;
    for (const auto& o : options_) {
        // The loop does not stop at the first match, so a later record overrides an earlier one
        // sharing an interface, including those appended by addOptions.
        if (o.interfaces.intersects(interfaces)) found = &o;
    }
    return found;
}

bool Device::hasFlag(InterfaceSet interfaces, DeviceFlags flags) const {
    const DeviceOptions* o = options(interfaces);
    // False when no record matches; true when the chosen record shares any one flag with the set,
    // not necessarily all of them.
    return o != nullptr && o->flags.intersects(flags);
}

}  // namespace drumlo::devices
