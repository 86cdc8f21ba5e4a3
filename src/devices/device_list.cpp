#include "devices/device_list.h"

#include <algorithm>
#include <stdexcept>

#include "devices/device_table.h"

namespace drumlo::devices {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace

bool sameDeviceName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

int TDeviceList::AddDevice(std::unique_ptr<TDevice> Device) {
    if (!Device) throw std::invalid_argument("no device to add");
    FDevices.push_back(std::move(Device));
    return static_cast<int>(FDevices.size()) - 1;
}

TDevice& TDeviceList::Last() {
    if (FDevices.empty()) throw std::out_of_range("the device list is empty");
    return *FDevices.back();
}

std::vector<std::string> TDeviceList::GetDeviceList(TProgrammerSupport ProgrammerSupport) const {
    std::vector<std::string> names;
    for (const auto& d : FDevices) {
        if (d->ProgrammerSupport().contains(ProgrammerSupport)) names.push_back(d->DeviceName());
    }
    std::stable_sort(names.begin(), names.end(), lessNoCase);
    return names;
}

const TDevice* TDeviceList::GetNewDeviceInstance(std::string_view DeviceString,
                                                 TProgrammerSupport CurrentSupport) const {
    const TDevice* found = nullptr;
    for (const auto& d : FDevices) {
        if (sameDeviceName(d->DeviceName(), DeviceString) &&
            d->ProgrammerSupport().contains(CurrentSupport)) {
            found = d.get();
        }
    }
    return found;
}

const TDevice* TDeviceList::GetDeviceFromName(std::string_view DeviceString) const {
    const TDevice* found = nullptr;
    for (const auto& d : FDevices) {
        if (sameDeviceName(d->DeviceName(), DeviceString)) found = d.get();
    }
    return found;
}

bool TDeviceList::DeviceValid(std::string_view DeviceName,
                              TProgrammerSupport ProgrammerSupport) const {
    for (const auto& d : FDevices) {
        if (sameDeviceName(d->DeviceName(), DeviceName) &&
            (ProgrammerSupport.empty() || d->ProgrammerSupport().intersects(ProgrammerSupport))) {
            return true;
        }
    }
    return false;
}

const TDevice* TDeviceList::GetDefaultDevice(TProgrammerSupport ProgrammerSupport) const {
    for (const auto& d : FDevices) {
        if (d->ProgrammerSupport().intersects(ProgrammerSupport)) return d.get();
    }
    return nullptr;
}

const TDeviceList& DeviceList() {
    // Built once, thread-safely, on first use; read-only afterwards.
    static const TDeviceList list = [] {
        TDeviceList l;
        RegisterDeviceList(l);
        return l;
    }();
    return list;
}

}  // namespace drumlo::devices
