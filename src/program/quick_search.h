#pragma once
// TQuickSearchForm: the "Quick Search" dialog. It lists the devices the
// programmer can handle, narrows them to those whose name contains the typed
// text, and tells whether the chosen one can also be programmed by JTAG.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/controls.h"

namespace drumlo::program {

class TQuickSearchForm {
  public:
    // Builds the name list for a support level (0 to 5).
    explicit TQuickSearchForm(int level);

    // The text field changed.
    void Edit1Change(std::string_view text);
    // A line of the match list was chosen.
    void ListBox1Click(int index);
    void jtagModeClick(bool checked) { jtagMode.checked = checked; }

    // "OK" answers the chosen name; "Cancel" nothing.
    std::optional<std::string> OkButtonClick() const;

    int level() const { return level_; }
    const std::vector<std::string>& names() const { return names_; }
    // The device the dialog has chosen; empty when none.
    const std::string& device() const { return device_; }

    std::string Caption = "Quick Search";
    fuses::TLabel editLabel;  // "Enter All or Part of Device Name"
    std::string Edit1;
    fuses::TLabel listLabel;  // "Select From Possible Devices"
    fuses::TChoice ListBox1;
    fuses::TLabel countLabel;   // "Possible Devices: N"
    fuses::TCheckBox jtagMode;  // "JTAG Mode"

  private:
    void choose(int index);

    int level_;
    std::vector<std::string> names_;
    std::string device_;
};

}  // namespace drumlo::program
