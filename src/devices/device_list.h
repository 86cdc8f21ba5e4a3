#pragma once
// The registered devices and every lookup the program makes in them. One list
// exists, DeviceList(), filled once on first use and never changed after.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device.h"

namespace drumlo::devices {

class TDeviceList {
  public:
    TDeviceList() = default;
    TDeviceList(const TDeviceList&) = delete;
    TDeviceList& operator=(const TDeviceList&) = delete;
    TDeviceList(TDeviceList&&) = default;
    TDeviceList& operator=(TDeviceList&&) = default;

    // Appends the device; answers its index.
    int AddDevice(std::unique_ptr<TDevice> Device);
    int NumDevices() const { return static_cast<int>(FDevices.size()); }
    const TDevice& GetDevice(int index) const {
        return *FDevices.at(static_cast<std::size_t>(index));
    }
    // The most recently added device, for finishing its registration.
    TDevice& Last();

    // Names of the devices whose interfaces include all of the given ones,
    // sorted alphabetically without regard to case.
    std::vector<std::string> GetDeviceList(TProgrammerSupport ProgrammerSupport) const;
    // The last device of that name (any case) whose interfaces include all of
    // CurrentSupport; nullptr when none.
    const TDevice* GetNewDeviceInstance(std::string_view DeviceString,
                                        TProgrammerSupport CurrentSupport) const;
    // The last device of that name (any case), whatever its interfaces.
    const TDevice* GetDeviceFromName(std::string_view DeviceString) const;
    // A device of that name exists and, unless the set is empty, shares an
    // interface with it.
    bool DeviceValid(std::string_view DeviceName, TProgrammerSupport ProgrammerSupport) const;
    // The first registered device sharing an interface with the set.
    const TDevice* GetDefaultDevice(TProgrammerSupport ProgrammerSupport) const;

  private:
    std::vector<std::unique_ptr<TDevice>> FDevices;
};

// Case-insensitive (ASCII) comparison of device names.
bool sameDeviceName(std::string_view a, std::string_view b);

// The program's device table, registered on first use.
const TDeviceList& DeviceList();

}  // namespace drumlo::devices
