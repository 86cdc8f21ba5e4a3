#pragma once
// The device table: one constant row per device, registered in order.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devices/device.h"
#include "devices/device_sets.h"

namespace drumlo::devices {

class DeviceList;

// The five texts of one fuse or lock byte; `present` false when the record
// has no such byte.
struct FuseRow {
    bool present = false;
    std::string_view setupWrite{}, setupRead{}, commandWrite{}, commandRead{}, defaultWrite{};
};

enum class NoPollSet : std::uint8_t { None, Classic, Mega103 };

struct OptionRow {
    InterfaceSet support{};
    DeviceFlags flags{};
    std::uint8_t erase = 0, flash = 0, eeprom = 0, pageWrite = 0;
    NoPollSet noPoll = NoPollSet::None;
    FuseRow fuses{}, lockBits{}, extFuses{}, highFuses{}, extFuses2{}, extFuses3{};
};

struct DeviceRow {
    std::string_view name{};
    std::uint8_t programmerId = 0;
    InterfaceSet support{};
    std::int32_t calBytes = 0;
    std::int32_t flashSize = 0, bootSize = 0, eepromSize = 0;
    std::int32_t pageSize = 0, eePageSize = 0;
    bool jtag2561 = false;
    std::string_view signature1{}, signature2{};
    FusePageKind page = FusePageKind::LockBitsOnly;
    HeaderQuirk quirk = HeaderQuirk::None;
    std::string_view bootSizeLines{}, clockSourceLines{}, bodLevelLines{}, ulpFrequencyLines{},
        watchdogPeriodLines{};
    int recordCount = 1;
    std::array<OptionRow, 2> records{};
};

// Every device row, in registration order.
std::span<const DeviceRow> deviceRows();

// Fills the list with every device, in the fixed registration order.
void registerDevices(DeviceList& list);

}  // namespace drumlo::devices
