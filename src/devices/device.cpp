#include "devices/device.h"

#include <stdexcept>

namespace drumlo::devices {

std::string_view fusePageName(FusePageKind form) {
    switch (form) {
        case FusePageKind::LockBitsOnly:
            return "TBaseFuseForm";
        case FusePageKind::Mega128:
            return "Tatmega128f";
        case FusePageKind::Mega163:
            return "Tfmega83163";
        case FusePageKind::Tiny12:
            return "Tftiny1011";
        case FusePageKind::At90s4433:
            return "Tftiny2";
        case FusePageKind::Tiny22:
            return "Tf8535tiny22";
        case FusePageKind::Mega103:
            return "Tfmega103";
    }
    return {};
}

Device::Device(std::string ADeviceName, std::uint8_t AProgrammerID,
                 InterfaceSet AProgrammerSupport, std::int32_t ACalbytelen,
                 std::int32_t AFlashSize, std::int32_t ABootSize, std::int32_t AEEPROMSize,
                 std::vector<DeviceOptions> AOptions)
    : programmerId_(AProgrammerID),
      flashSize_(AFlashSize),
      eepromSize_(AEEPROMSize),
      bootSize_(ABootSize),
      name_(std::move(ADeviceName)),
      interfaces_(AProgrammerSupport),
      calibrationBytes_(ACalbytelen),
      options_(std::move(AOptions)) {
    // The device-level times are those of the first record, even when that
    // record applies to no interface.
    if (options_.empty()) throw std::invalid_argument("a device needs an option record");
    const Timings& t = options_.front().timings;
    flashTime_ = t.flash;
    eepromTime_ = t.eeprom;
    eraseTime_ = t.erase;
}

void Device::addOptions(DeviceOptions Options) {
    options_.push_back(std::move(Options));
}

void Device::addSignatures(std::initializer_list<std::string_view> Asignatures) {
    for (auto s : Asignatures) signatures_.emplace_back(s);
    signatureCount_ = static_cast<std::int32_t>(signatures_.size());
}

void Device::addSignatures(const std::vector<std::string>& Asignatures) {
    for (const auto& s : Asignatures) signatures_.push_back(s);
    signatureCount_ = static_cast<std::int32_t>(signatures_.size());
}

std::string Device::joinedSignatures() const {
    std::string out;
    for (std::size_t i = 0; i < signatures_.size(); ++i) {
        if (i > 0) out += '-';
        out += signatures_[i];
    }
    return out;
}

bool Device::hasSignature(std::string_view ASignature) const {
    for (const auto& s : signatures_) {
        if (s == ASignature) return true;
    }
    return false;
}

const DeviceOptions* Device::options(InterfaceSet AProgrammerSupport) const {
    const DeviceOptions* found = nullptr;
    for (const auto& o : options_) {
        if (o.interfaces.intersects(AProgrammerSupport)) found = &o;
    }
    return found;
}

bool Device::hasFlag(InterfaceSet AProgrammerSupport, DeviceFlags flags) const {
    const DeviceOptions* o = options(AProgrammerSupport);
    return o != nullptr && o->flags.intersects(flags);
}

}  // namespace drumlo::devices
