/*
 * Holds the registered devices in insertion order and answers name and interface lookups over
 * them, comparing names case-insensitively in ASCII only through lower. Registration is a pair of
 * calls: addDevice appends a device, then last() is used to finish setting up that newest entry,
 * so nothing else may be added in between. deviceList() builds the single shared list by handing a
 * fresh list to registerDevices and keeping the result as a function-local static.
 */
#include "devices/device_list.h"

#include <algorithm>
#include <stdexcept>

#include "devices/device_table.h"

namespace drumlo::devices {

namespace {

// Only A–Z are folded, so bytes outside that range, including non-ASCII ones, are compared
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace

// The length check runs first, so std::equal never reads past the end of b.
bool sameDeviceName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

int DeviceList::addDevice(std::unique_ptr<Device> device) {
    if (!device) throw std::invalid_argument("no device to add");
    devices_.push_back(std::move(device));
    // Answers the index of the new element, so the first device added gets 0.
    return static_cast<int>(devices_.size()) - 1;
}

Device& DeviceList::last() {
    if (devices_.empty()) throw std::out_of_range("the device list is empty");
    return *devices_.back();
}

std::vector<std::string> DeviceList::namesFor(InterfaceSet interfaces) const {
    std::vector<std::string> names;
    for (const auto& d : devices_) {
        if (d->interfaces().contains(interfaces)) names.push_back(d->name());
    }
    // stable_sort keeps names that are equal apart from case, such as "Mega" and "mega", in
    // registration order.
    std::stable_sort(names.begin(), names.end(), lessNoCase);
    return names;
}

const Device* DeviceList::byNameFor(std::string_view name, InterfaceSet interfaces) const {
    const Device* found = nullptr;
    // There is no early return, so the scan runs to the end and a later device with the same name
    // wins over an earlier one.
    for (const auto& d : devices_) {
        if (sameDeviceName(d->name(), name) && d->interfaces().contains(interfaces)) {
            found = d.get();
        }
    }
    return found;
}

const Device* DeviceList::byName(std::string_view name) const {
    const Device* found = nullptr;
    for (const auto& d : devices_) {
        if (sameDeviceName(d->name(), name)) found = d.get();
    }
    return found;
}

bool DeviceList::isValid(std::string_view deviceName, InterfaceSet interfaces) const {
    for (const auto& d : devices_) {
        // An empty set matches any device of that name; otherwise one shared interface is enough,
        // which is looser than contains in byNameFor.
        if (sameDeviceName(d->name(), deviceName) &&
            (interfaces.empty() || d->interfaces().intersects(interfaces))) {
            return true;
        }
    }
    return false;
}

const Device* DeviceList::defaultDevice(InterfaceSet interfaces) const {
    for (const auto& d : devices_) {
        // Returns the first match in registration order; an empty set never intersects, so it
        // gives nullptr.
        if (d->interfaces().intersects(interfaces)) return d.get();
    }
    return nullptr;
}

const DeviceList& deviceList() {
    // Built once, thread-safely, on first use; read-only afterwards.
    static const DeviceList kList = [] {
        DeviceList l;
        // The lambda returns l by move, which is required because DeviceList cannot be copied.
        registerDevices(l);
        return l;
    }();
    return kList;
}

}  // namespace drumlo::devices
