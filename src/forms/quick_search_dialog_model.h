#pragma once
// QuickSearchDialogModel: the "Quick Search" dialog. It lists the devices the
// programmer can handle, narrows them to those whose name contains the typed
// text, and tells whether the chosen one can also be programmed by JTAG.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/controls.h"

namespace drumlo::forms {

class QuickSearchDialogModel {
  public:
    // Builds the name list for a support level (0 to 5).
    explicit QuickSearchDialogModel(int level);

    // The text field changed.
    void onSearchTextEdited(std::string_view text);
    // A line of the match list was chosen.
    void onMatchChosen(int index);
    void setJtagMode(bool checked) { jtagModeBox.checked = checked; }

    // "OK" answers the chosen name; "Cancel" nothing.
    std::optional<std::string> accept() const;

    int level() const { return level_; }
    const std::vector<std::string>& names() const { return names_; }
    // The device the dialog has chosen; empty when none.
    const std::string& device() const { return device_; }

    std::string caption = "Quick Search";
    Label editLabel;  // "Enter All or Part of Device Name"
    std::string searchText;
    Label listLabel;  // "Select From Possible Devices"
    Choice matchList;
    Label countLabel;      // "Possible Devices: N"
    CheckBox jtagModeBox;  // "JTAG Mode"

  private:
    void choose(int index);

    int level_;
    std::vector<std::string> names_;
    std::string device_;
};

}  // namespace drumlo::forms
