#pragma once
// One target device: name, signatures, memory and page sizes, the interfaces
// it is listed under and its option records.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_options.h"

namespace drumlo::devices {

// Which fuse page edits the device. The core keeps the page class only; the
// GUI maps it to the widget it creates.
enum class TGetFuseForm : std::uint8_t {
    TBaseFuseForm,
    Tatmega128f,
    Tfmega83163,
    Tftiny1011,
    Tftiny2,
    Tf8535tiny22,
    Tfmega103,
};
std::string_view fuseFormName(TGetFuseForm form);

class TDevice {
  public:
    TDevice(std::string ADeviceName, std::uint8_t AProgrammerID,
            TProgrammerSupport AProgrammerSupport, std::int32_t ACalbytelen,
            std::int32_t AFlashSize, std::int32_t ABootSize, std::int32_t AEEPROMSize,
            std::vector<TDeviceOptions> AOptions);

    void AddOptions(TDeviceOptions Options);
    void AddSignatures(std::initializer_list<std::string_view> Asignatures);
    void AddSignatures(const std::vector<std::string>& Asignatures);

    // All signatures joined with "-", in list order.
    std::string GetSignatures() const;
    // True when some signature equals the text exactly.
    bool ValidSignature(std::string_view ASignature) const;

    // The last record whose interfaces share a member with the given set;
    // nullptr when none does.
    const TDeviceOptions* Options(TProgrammerSupport AProgrammerSupport) const;
    bool IsFlag(TProgrammerSupport AProgrammerSupport, TDeviceFlags flags) const;

    std::int32_t Wordsize() const { return FFlashSize / 2; }
    std::uint8_t WordPageSize() const { return static_cast<std::uint8_t>(FPageSize / 2); }

    const std::string& DeviceName() const { return FDeviceName; }
    std::int32_t FlashSize() const { return FFlashSize; }
    std::int32_t EEPROMSize() const { return FEEPROMSize; }
    std::int32_t BootSize() const { return FBootSize; }
    std::int32_t PageSize() const { return FPageSize; }
    std::int32_t EEPageSize() const { return FEEPageSize; }
    TProgrammerSupport ProgrammerSupport() const { return FProgrammerSupport; }
    std::uint8_t ProgrammerId() const { return FProgrammerId; }
    std::int32_t Calbytelen() const { return FCalbytelen; }
    bool Jtag2561() const { return FJtag2561; }
    // Kept equal to the number of signatures whenever the list changes, so
    // the shared table never needs writing after registration.
    std::int32_t signatureCount() const { return FSignatureCount; }
    std::int32_t EEPROMTime() const { return FEEPROMTime; }
    std::int32_t FlashTime() const { return FFlashTime; }
    std::int32_t EraseTime() const { return FEraseTime; }
    const std::string& BootSizeLines() const { return FBootSizeLines; }
    const std::string& ClockSourceLines() const { return FClockSourceLines; }
    const std::string& BODlevellines() const { return FBODlevelLines; }
    const std::string& ULPfrequencylines() const { return FULPfrequencyLines; }
    const std::string& WatchdogPeriodLines() const { return FWatchdogPeriod; }
    TGetFuseForm FusesForm() const { return FFusesForm; }
    const std::vector<std::string>& Signatures() const { return FSignatures; }
    const std::vector<TDeviceOptions>& OptionRecords() const { return FOptions; }
    TDeviceOptions& OptionRecord(std::size_t index) { return FOptions.at(index); }

    void setDeviceName(std::string v) { FDeviceName = std::move(v); }
    void setFlashSize(std::int32_t v) { FFlashSize = v; }
    void setEEPROMSize(std::int32_t v) { FEEPROMSize = v; }
    void setBootSize(std::int32_t v) { FBootSize = v; }
    void setPageSize(std::int32_t v) { FPageSize = v; }
    void setEEPageSize(std::int32_t v) { FEEPageSize = v; }
    void setProgrammerSupport(TProgrammerSupport v) { FProgrammerSupport = v; }
    void setProgrammerId(std::uint8_t v) { FProgrammerId = v; }
    void setCalbytelen(std::int32_t v) { FCalbytelen = v; }
    void setJtag2561(bool v) { FJtag2561 = v; }
    void setEEPROMTime(std::int32_t v) { FEEPROMTime = v; }
    void setFlashTime(std::int32_t v) { FFlashTime = v; }
    void setEraseTime(std::int32_t v) { FEraseTime = v; }
    void setBootSizeLines(std::string v) { FBootSizeLines = std::move(v); }
    void setClockSourceLines(std::string v) { FClockSourceLines = std::move(v); }
    void setBODlevellines(std::string v) { FBODlevelLines = std::move(v); }
    void setULPfrequencylines(std::string v) { FULPfrequencyLines = std::move(v); }
    void setWatchdogPeriodLines(std::string v) { FWatchdogPeriod = std::move(v); }
    void SetFusesForm(TGetFuseForm AFusesForm) { FFusesForm = AFusesForm; }

  private:
    std::uint8_t FProgrammerId = 0;
    std::int32_t FFlashSize = 0;
    std::int32_t FEEPROMSize = 0;
    std::int32_t FBootSize = 0;
    std::string FDeviceName;
    TProgrammerSupport FProgrammerSupport;
    std::int32_t FPageSize = 0;
    std::int32_t FEEPageSize = 0;
    std::string FBootSizeLines;
    std::string FClockSourceLines;
    std::string FBODlevelLines;
    std::string FULPfrequencyLines;
    std::string FWatchdogPeriod;
    std::int32_t FEEPROMTime = 0;
    std::int32_t FFlashTime = 0;
    std::int32_t FEraseTime = 0;
    std::int32_t FCalbytelen = 0;
    bool FJtag2561 = false;
    std::int32_t FSignatureCount = 0;
    TGetFuseForm FFusesForm = TGetFuseForm::TBaseFuseForm;
    std::vector<std::string> FSignatures;
    std::vector<TDeviceOptions> FOptions;
};

}  // namespace drumlo::devices
