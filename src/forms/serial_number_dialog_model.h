#pragma once
// SerialNumberDialogModel: the "Serial Numbers" dialog without its widgets. It
// edits where the programmer writes a running serial number into every chip
// (EEPROM, or the user row of a UPDI device), how many bytes it has, its
// start value and byte order; runSerialNumberDialog opens it over the main
// window's settings and applies its result.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "forms/controls.h"
#include "fuses/hex_edit_field.h"
#include "program/program_settings.h"
#include "prompt/user_prompt.h"

namespace drumlo::forms {

class ProgramSetup;

// How the dialog was closed.
enum class SerialDialogResult : std::uint8_t { Ok, Clear, Cancel };

// What the dialog needs to know about the target device.
struct SerialTarget {
    std::string deviceName;
    bool updi = false;
    std::int32_t eepromSize = 0;
    std::int32_t eepromPageSize = 0;
    std::int32_t userIdSize = 0;  // user-row size (UPDI only)
};

// The start value field: hexadecimal or decimal, limited by the length.
struct SerialValueField : Control {
    bool hex = true;
    std::uint32_t value = 0;
    std::uint32_t maxValue = 0xFFFFFFFFu;
    std::string text = "0";
};

class SerialNumberDialogModel {
  public:
    // Steps of opening the dialog: the settings fill the fields, the length
    // and target area are applied and the location checked (which may show
    // a message through `prompt`).
    SerialNumberDialogModel(UserPrompt& prompt, SerialTarget target,
                            const program::ProgramSettings& settings);
    SerialNumberDialogModel(const SerialNumberDialogModel&) = delete;
    SerialNumberDialogModel& operator=(const SerialNumberDialogModel&) = delete;

    // Handlers of the controls.
    void open();
    void onLengthChosen(int index);  // list position 0..3
    void setUseUserRow(bool checked);
    void setEnterAsHex(bool checked);
    void setLsbFirst(bool checked) { lsbFirstBox.checked = checked; }
    // The location text typed, then leaving the field (the check).
    bool onLocationEdited(std::string_view text);
    void onLocationLeft();
    // The value text typed in the current base; false (nothing changed) when
    // it is not a number of that base or does not fit 32 bits.
    bool onValueEdited(std::string_view text);
    void setValue(std::uint32_t v);

    // "OK" and "Clear" write into the settings and the on/off label; "Cancel"
    // changes nothing.
    void apply(SerialDialogResult result, program::ProgramSettings& settings,
               Label& onOffLabel) const;

    std::int32_t length() const { return length_; }
    std::int32_t maxLocation() const { return maxValue_; }
    std::uint16_t locationValue() const {
        return static_cast<std::uint16_t>(locationField.value());
    }
    std::uint32_t value() const { return valueField.value; }

    // --- Controls ---
    std::string caption = "Serial Numbers";  // the dialog's title
    Label deviceLabel;
    Choice lengthChoice;     // "1".."4"
    CheckBox useUserRowBox;  // "Use User Row"
    CheckBox enterAsHexBox;  // "Enter as Hex"
    CheckBox lsbFirstBox;    // "Store LSB First"
    Label locationLabel;     // "Location (Hex) "
    fuses::HexEditField locationField;
    Label maxLabel;    // "Max Location: 0x.."
    Label sizeLabel;   // "EEPROM Size: 0x.." / "User Row Size: 0x.."
    Label valueLabel;  // "Initial Value (Hex)" / "Initial Value (Dec)"
    SerialValueField valueField;
    Label decimalLabel;  // "Decimal Value: .."
    Label hexLabel;      // "Hex Value: 0x.."

  private:
    bool userRowInUse() const { return useUserRowBox.checked && useUserRowBox.visible; }
    void applyArea();
    void checkLocation();
    void showValue();

    UserPrompt& prompt_;
    SerialTarget target_;
    std::int32_t length_ = 4;
    std::int32_t maxValue_ = 0;
};

// The dialog's target as the main window sees it. In the UPDI family this
// also sets ProgramConfig.userIdSize to the device's user-row size.
SerialTarget serialTarget(ProgramSetup& setup);

// "Serial Number": refuses a device without EEPROM, otherwise builds the
// dialog, lets `runModal` play it and applies its result to the settings and
// the label beside the button. Answers how the dialog was closed (Cancel
// also when it did not open).
SerialDialogResult runSerialNumberDialog(
    ProgramSetup& setup,
    const std::function<SerialDialogResult(SerialNumberDialogModel&)>& runModal);

// The dialog's "OK" without a dialog (command line, stored setups): sets
// the serial number when the dialog would take the values unchanged.
// Answers an empty text on success, otherwise the reason and nothing is
// changed: no EEPROM, a length outside 1..4, the user row outside the UPDI
// family, a value too large for the length, or the dialog's own message for
// a location it would correct.
std::string setSerialNumber(ProgramSetup& setup, std::uint16_t location, std::uint32_t value,
                            std::int32_t length, bool lsbFirst, bool userRow);

}  // namespace drumlo::forms
