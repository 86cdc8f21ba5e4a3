#pragma once
// The registered devices and every lookup the program makes in them. One list
// exists, deviceList(), filled once on first use and never changed after.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device.h"

namespace drumlo::devices {

class DeviceList {
  public:
    DeviceList() = default;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    DeviceList(DeviceList&&) = default;
    DeviceList& operator=(DeviceList&&) = default;

    // Appends the device; answers its index.
    int addDevice(std::unique_ptr<Device> device);
    int count() const { return static_cast<int>(devices_.size()); }
    const Device& at(int index) const { return *devices_.at(static_cast<std::size_t>(index)); }
    // The most recently added device, for finishing its registration.
    Device& last();

    // Names of the devices whose interfaces include all of the given ones,
    // sorted alphabetically without regard to case.
    std::vector<std::string> namesFor(InterfaceSet interfaces) const;
    // The last device of that name (any case) whose interfaces include all of
    // interfaces; nullptr when none.
    const Device* byNameFor(std::string_view name, InterfaceSet interfaces) const;
    // The last device of that name (any case), whatever its interfaces.
    const Device* byName(std::string_view name) const;
    // A device of that name exists and, unless the set is empty, shares an
    // interface with it.
    bool isValid(std::string_view deviceName, InterfaceSet interfaces) const;
    // The first registered device sharing an interface with the set.
    const Device* defaultDevice(InterfaceSet interfaces) const;

  private:
    std::vector<std::unique_ptr<Device>> devices_;
};

// Case-insensitive (ASCII) comparison of device names.
bool sameDeviceName(std::string_view a, std::string_view b);

// The program's device table, registered on first use.
const DeviceList& deviceList();

}  // namespace drumlo::devices
