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
enum class FusePageKind : std::uint8_t {
    LockBitsOnly,
    Mega128,
    Mega163,
    Tiny12,
    At90s4433,
    Tiny22,
    Mega103,
};
std::string_view fusePageName(FusePageKind form);

// How a device's program header departs from the general rule: some of the
// oldest devices keep fewer low-fuse bits or need a mark of their own.
enum class HeaderQuirk : std::uint8_t {
    None,
    // The stored low fuse has bit 6 set and bit 5 clear (ATtiny22,
    // AT90S2323/2343/8535).
    LowFuseBit6,
    // Four low-fuse bits, verified through a mask, and the ATmega103 option.
    Mega103,
    // Five low-fuse bits, verified through a mask (AT90S2333/4433).
    LowFuseFiveBits,
    // The AT90S1200 program flag.
    At90s1200,
};

class Device {
  public:
    Device(std::string deviceName, std::uint8_t programmerId, InterfaceSet interfaces,
           std::int32_t calibrationBytes, std::int32_t flashSize, std::int32_t bootSize,
           std::int32_t eepromSize, std::vector<DeviceOptions> options);

    void addOptions(DeviceOptions options);
    void addSignatures(std::initializer_list<std::string_view> signatures);
    void addSignatures(const std::vector<std::string>& signatures);

    // All signatures joined with "-", in list order.
    std::string joinedSignatures() const;
    // True when some signature equals the text exactly.
    bool hasSignature(std::string_view signature) const;

    // The last record whose interfaces share a member with the given set;
    // nullptr when none does.
    const DeviceOptions* options(InterfaceSet interfaces) const;
    bool hasFlag(InterfaceSet interfaces, DeviceFlags flags) const;

    std::int32_t flashWords() const { return flashSize_ / 2; }
    std::uint8_t pageWords() const { return static_cast<std::uint8_t>(pageSize_ / 2); }

    const std::string& name() const { return name_; }
    std::int32_t flashSize() const { return flashSize_; }
    std::int32_t eepromSize() const { return eepromSize_; }
    std::int32_t bootSize() const { return bootSize_; }
    std::int32_t pageSize() const { return pageSize_; }
    std::int32_t eepromPageSize() const { return eepromPageSize_; }
    InterfaceSet interfaces() const { return interfaces_; }
    std::uint8_t programmerId() const { return programmerId_; }
    std::int32_t calibrationBytes() const { return calibrationBytes_; }
    bool jtag2561() const { return jtag2561_; }
    // Kept equal to the number of signatures whenever the list changes, so
    // the shared table never needs writing after registration.
    std::int32_t signatureCount() const { return signatureCount_; }
    std::int32_t eepromTime() const { return eepromTime_; }
    std::int32_t flashTime() const { return flashTime_; }
    std::int32_t eraseTime() const { return eraseTime_; }
    const std::string& bootSizeLines() const { return bootSizeLines_; }
    const std::string& clockSourceLines() const { return clockSourceLines_; }
    const std::string& bodLevelLines() const { return bodLevelLines_; }
    const std::string& ulpFrequencyLines() const { return ulpFrequencyLines_; }
    const std::string& watchdogPeriodLines() const { return watchdogPeriodLines_; }
    FusePageKind fusePage() const { return fusePage_; }
    HeaderQuirk headerQuirk() const { return headerQuirk_; }
    const std::vector<std::string>& signatures() const { return signatures_; }
    const std::vector<DeviceOptions>& optionRecords() const { return options_; }
    DeviceOptions& optionRecord(std::size_t index) { return options_.at(index); }

    void setName(std::string v) { name_ = std::move(v); }
    void setFlashSize(std::int32_t v) { flashSize_ = v; }
    void setEepromSize(std::int32_t v) { eepromSize_ = v; }
    void setBootSize(std::int32_t v) { bootSize_ = v; }
    void setPageSize(std::int32_t v) { pageSize_ = v; }
    void setEepromPageSize(std::int32_t v) { eepromPageSize_ = v; }
    void setInterfaces(InterfaceSet v) { interfaces_ = v; }
    void setProgrammerId(std::uint8_t v) { programmerId_ = v; }
    void setCalibrationBytes(std::int32_t v) { calibrationBytes_ = v; }
    void setJtag2561(bool v) { jtag2561_ = v; }
    void setEepromTime(std::int32_t v) { eepromTime_ = v; }
    void setFlashTime(std::int32_t v) { flashTime_ = v; }
    void setEraseTime(std::int32_t v) { eraseTime_ = v; }
    void setBootSizeLines(std::string v) { bootSizeLines_ = std::move(v); }
    void setClockSourceLines(std::string v) { clockSourceLines_ = std::move(v); }
    void setBodLevelLines(std::string v) { bodLevelLines_ = std::move(v); }
    void setUlpFrequencyLines(std::string v) { ulpFrequencyLines_ = std::move(v); }
    void setWatchdogPeriodLines(std::string v) { watchdogPeriodLines_ = std::move(v); }
    void setFusePage(FusePageKind page) { fusePage_ = page; }
    void setHeaderQuirk(HeaderQuirk quirk) { headerQuirk_ = quirk; }

  private:
    std::uint8_t programmerId_ = 0;
    std::int32_t flashSize_ = 0;
    std::int32_t eepromSize_ = 0;
    std::int32_t bootSize_ = 0;
    std::string name_;
    InterfaceSet interfaces_;
    std::int32_t pageSize_ = 0;
    std::int32_t eepromPageSize_ = 0;
    std::string bootSizeLines_;
    std::string clockSourceLines_;
    std::string bodLevelLines_;
    std::string ulpFrequencyLines_;
    std::string watchdogPeriodLines_;
    std::int32_t eepromTime_ = 0;
    std::int32_t flashTime_ = 0;
    std::int32_t eraseTime_ = 0;
    std::int32_t calibrationBytes_ = 0;
    bool jtag2561_ = false;
    std::int32_t signatureCount_ = 0;
    FusePageKind fusePage_ = FusePageKind::LockBitsOnly;
    HeaderQuirk headerQuirk_ = HeaderQuirk::None;
    std::vector<std::string> signatures_;
    std::vector<DeviceOptions> options_;
};

}  // namespace drumlo::devices
