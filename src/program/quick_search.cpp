/*
 * Builds a device-name picker whose candidates depend on a support level, then narrows them by
 * case-insensitive substring as text is typed. The constructor fills and sorts names_ once.
 * Edit1Change rebuilds ListBox1 from it and selects the first match, and ListBox1Click moves the
 * selection; both go through choose, which sets device_ and decides whether the JTAG box shows.
 * OkButtonClick answers device_, or nothing when no match is left.
 */
#include "program/quick_search.h"

#include <algorithm>
#include <cctype>

#include "devices/device_list.h"

namespace drumlo::program {

namespace {

using devices::DeviceList;
using devices::TProgrammerSupport;

// Upper-cases a copy; the unsigned char cast keeps std::toupper defined for bytes above 127.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::vector<std::string> listedFor(devices::TProgrammerSupportMember m) {
    return DeviceList().GetDeviceList(TProgrammerSupport{m});
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

TQuickSearchForm::TQuickSearchForm(int level) : level_(level) {
    editLabel = fuses::makeLabel("Label1", "Enter All or Part of Device Name");
    listLabel = fuses::makeLabel("Label2", "Select From Possible Devices");
    countLabel = fuses::makeLabel("Label3");
    ListBox1.name = "ListBox1";
    jtagMode.name = "jtagMode";
    jtagMode.caption = "JTAG Mode";
    jtagMode.hint = "This device also has JTAG";
    jtagMode.visible = false;

    // Lists by level: 0 and 1 give only eisp names; 2 adds tdi; 3 adds updi and pdi; 4 also adds
    // updi_avr names not already under updi; 5 gives eisp, updi and those updi_avr extras.
    append(names_, listedFor(devices::ka_eisp));
    if (level > 1 && level != 5) append(names_, listedFor(devices::ka_tdi));
    if (level > 2) {
        append(names_, listedFor(devices::ka_updi));
        if (level != 5) append(names_, listedFor(devices::ka_pdi));
    }
    if (level > 3) {
        const auto updi = listedFor(devices::ka_updi);
        for (const auto& name : listedFor(devices::ka_updi_avr)) {
            if (std::find(updi.begin(), updi.end(), name) == updi.end()) names_.push_back(name);
        }
    }
    // Case-insensitive order; stable_sort keeps names that differ only by case in the order they
    // were appended.
    std::stable_sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
        return upper(a) < upper(b);
    });
}

void TQuickSearchForm::Edit1Change(std::string_view text) {
    Edit1 = std::string(text);
    const std::string part = upper(text);
    ListBox1.items.clear();
    for (const auto& name : names_) {
        // An empty part matches every name, because find of an empty string returns 0.
        if (upper(name).find(part) != std::string::npos) ListBox1.items.push_back(name);
    }
    countLabel.caption = "Possible Devices: " + std::to_string(ListBox1.items.size());
    if (ListBox1.items.empty()) {
        ListBox1.itemIndex = -1;
        device_.clear();
        jtagMode.visible = false;
        jtagMode.checked = false;
        return;
    }
    choose(0);
}

void TQuickSearchForm::ListBox1Click(int index) {
    if (index < 0 || index >= static_cast<int>(ListBox1.items.size())) return;
    choose(index);
}

void TQuickSearchForm::choose(int index) {
    ListBox1.itemIndex = index;
    device_ = ListBox1.items[static_cast<std::size_t>(index)];
    const auto* d = DeviceList().GetDeviceFromName(device_);
    jtagMode.visible =
        d != nullptr && d->ProgrammerSupport().has(devices::ka_jtag) && level_ != 0 && level_ != 5;
    // A hidden box must not send a device without JTAG to the JTAG family.
    if (!jtagMode.visible) jtagMode.checked = false;
}

std::optional<std::string> TQuickSearchForm::OkButtonClick() const {
    if (device_.empty()) return std::nullopt;
    return device_;
}

}  // namespace drumlo::program
