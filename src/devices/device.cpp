#include "devices/device.h"

#include <stdexcept>

namespace drumlo::devices {

std::string_view fuseFormName(TGetFuseForm form) {
    switch (form) {
        case TGetFuseForm::TBaseFuseForm:
            return "TBaseFuseForm";
        case TGetFuseForm::Tatmega128f:
            return "Tatmega128f";
        case TGetFuseForm::Tfmega83163:
            return "Tfmega83163";
        case TGetFuseForm::Tftiny1011:
            return "Tftiny1011";
        case TGetFuseForm::Tftiny2:
            return "Tftiny2";
        case TGetFuseForm::Tf8535tiny22:
            return "Tf8535tiny22";
        case TGetFuseForm::Tfmega103:
            return "Tfmega103";
    }
    return {};
}

TDevice::TDevice(std::string ADeviceName, std::uint8_t AProgrammerID,
                 TProgrammerSupport AProgrammerSupport, std::int32_t ACalbytelen,
                 std::int32_t AFlashSize, std::int32_t ABootSize, std::int32_t AEEPROMSize,
                 std::vector<TDeviceOptions> AOptions)
    : FProgrammerId(AProgrammerID),
      FFlashSize(AFlashSize),
      FEEPROMSize(AEEPROMSize),
      FBootSize(ABootSize),
      FDeviceName(std::move(ADeviceName)),
      FProgrammerSupport(AProgrammerSupport),
      FCalbytelen(ACalbytelen),
      FOptions(std::move(AOptions)) {
    // The device-level times are those of the first record, even when that
    // record applies to no interface.
    if (FOptions.empty()) throw std::invalid_argument("a device needs an option record");
    const TTimings& t = FOptions.front().Timings;
    FFlashTime = t.Flash;
    FEEPROMTime = t.EEPROM;
    FEraseTime = t.Erase;
}

void TDevice::AddOptions(TDeviceOptions Options) {
    FOptions.push_back(std::move(Options));
}

void TDevice::AddSignatures(std::initializer_list<std::string_view> Asignatures) {
    for (auto s : Asignatures) FSignatures.emplace_back(s);
    FSignatureCount = static_cast<std::int32_t>(FSignatures.size());
}

void TDevice::AddSignatures(const std::vector<std::string>& Asignatures) {
    for (const auto& s : Asignatures) FSignatures.push_back(s);
    FSignatureCount = static_cast<std::int32_t>(FSignatures.size());
}

std::string TDevice::GetSignatures() const {
    std::string out;
    for (std::size_t i = 0; i < FSignatures.size(); ++i) {
        if (i > 0) out += '-';
        out += FSignatures[i];
    }
    return out;
}

bool TDevice::ValidSignature(std::string_view ASignature) const {
    for (const auto& s : FSignatures) {
        if (s == ASignature) return true;
    }
    return false;
}

const TDeviceOptions* TDevice::Options(TProgrammerSupport AProgrammerSupport) const {
    const TDeviceOptions* found = nullptr;
    for (const auto& o : FOptions) {
        if (o.ProgrammerSupport.intersects(AProgrammerSupport)) found = &o;
    }
    return found;
}

bool TDevice::IsFlag(TProgrammerSupport AProgrammerSupport, TDeviceFlags flags) const {
    const TDeviceOptions* o = Options(AProgrammerSupport);
    return o != nullptr && o->flags.intersects(flags);
}

}  // namespace drumlo::devices
