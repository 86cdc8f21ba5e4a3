/*
 * Collects the device names a support level can program and narrows them to those containing the
 * typed text, ignoring letter case. It also keeps the chosen name and whether the JTAG mode box
 * applies. The constructor builds and sorts names_ once. Each text edit refilters matchList and
 * chooses its first line, onMatchChosen picks another line, and accept answers device_.
 */
#include "forms/quick_search_dialog_model.h"

#include <algorithm>
#include <cctype>

#include "devices/device_list.h"

namespace drumlo::forms {

namespace {

using devices::deviceList;
using devices::InterfaceSet;

// Casts each char to unsigned char before toupper, since a negative char value is not a valid
// argument to it.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::vector<std::string> listedFor(devices::Interface m) {
    return deviceList().namesFor(InterfaceSet{m});
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

QuickSearchDialogModel::QuickSearchDialogModel(int level) : level_(level) {
    editLabel = makeLabel("editLabel", "Enter All or Part of Device Name");
    listLabel = makeLabel("listLabel", "Select From Possible Devices");
    countLabel = makeLabel("countLabel");
    jtagModeBox.name = "jtagMode";
    jtagModeBox.caption = "JTAG Mode";
    jtagModeBox.hint = "This device also has JTAG";
    jtagModeBox.visible = false;

    // EISP names are always listed, and TPI from level 2 except level 5. UPDI comes from level 3,
    // and PDI from level 3 except level 5. From level 4, UPDI-AVR names not already in the UPDI
    // list are added.
    append(names_, listedFor(devices::Interface::Eisp));
    if (level > 1 && level != 5) append(names_, listedFor(devices::Interface::Tpi));
    if (level > 2) {
        append(names_, listedFor(devices::Interface::Updi));
        if (level != 5) append(names_, listedFor(devices::Interface::Pdi));
    }
    if (level > 3) {
        const auto updi = listedFor(devices::Interface::Updi);
        for (const auto& name : listedFor(devices::Interface::UpdiAvr)) {
            if (std::find(updi.begin(), updi.end(), name) == updi.end()) names_.push_back(name);
        }
    }
    // Case-insensitive order; names equal apart from case keep the order they were appended in.
    std::stable_sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
        return upper(a) < upper(b);
    });
}

void QuickSearchDialogModel::onSearchTextEdited(std::string_view text) {
    searchText = std::string(text);
    // An empty text is found at position 0 of every name, so it lists all names.
    const std::string part = upper(text);
    matchList.items.clear();
    for (const auto& name : names_) {
        if (upper(name).find(part) != std::string::npos) matchList.items.push_back(name);
    }
    countLabel.caption = "Possible Devices: " + std::to_string(matchList.items.size());
    // With no match, the selection, device and JTAG box are cleared, so accept answers nothing.
    if (matchList.items.empty()) {
        matchList.selectedIndex = -1;
        device_.clear();
        jtagModeBox.visible = false;
        jtagModeBox.checked = false;
        return;
    }
    choose(0);
}

void QuickSearchDialogModel::onMatchChosen(int index) {
    if (index < 0 || index >= static_cast<int>(matchList.items.size())) return;
    choose(index);
}

void QuickSearchDialogModel::choose(int index) {
    matchList.selectedIndex = index;
    device_ = matchList.items[static_cast<std::size_t>(index)];
    const auto* d = deviceList().byName(device_);
    // The box shows only for a device listing JTAG, and never at levels 0 and 5.
    jtagModeBox.visible =
        d != nullptr && d->interfaces().has(devices::Interface::Jtag) && level_ != 0 && level_ != 5;
    // A hidden box must not send a device without JTAG to the JTAG family.
    if (!jtagModeBox.visible) jtagModeBox.checked = false;
}

std::optional<std::string> QuickSearchDialogModel::accept() const {
    // Nothing is chosen before the first text edit, since the constructor does not call choose.
    if (device_.empty()) return std::nullopt;
    return device_;
}

}  // namespace drumlo::forms
