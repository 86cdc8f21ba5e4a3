/*
 * Edits where a running serial number goes (EEPROM, or a UPDI device's user row), its length,
 * start value and byte order. It then writes the result into the program settings. The constructor
 * fills the controls from the settings and ends with applyArea, which sizes the target area,
 * updates the labels and runs checkLocation; that check may move the location and tell the prompt
 * why. The value is always clamped to what the chosen length holds. runSerialNumberDialog plays
 * the dialog over a ProgramSetup, and setSerialNumber replays the same checks silently.
 */
#include "forms/serial_number_dialog_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "forms/program_setup.h"

namespace drumlo::forms {
namespace {

// Uppercase hex, zero-padded to at least `digits` places and never cut: hexText(5, 2) gives "05",
// and hexText(0x1F0, 2) gives "1F0".
std::string hexText(std::uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

// Largest value that fits `length` bytes; any other length, zero or negative included, gets the
// full 32-bit range.
std::uint32_t valueLimit(std::int32_t length) {
    switch (length) {
        case 1:
            return 0xFFu;
        case 2:
            return 0xFFFFu;
        case 3:
            return 0xFFFFFFu;
        default:
            return 0xFFFFFFFFu;
    }
}

}  // namespace

SerialNumberDialogModel::SerialNumberDialogModel(UserPrompt& prompt, SerialTarget target,
                                                 const program::ProgramSettings& settings)
    : prompt_(prompt), target_(std::move(target)) {
    deviceLabel = makeLabel("deviceLabel", target_.deviceName);
    lengthChoice.name = "lengthList";
    lengthChoice.items = {"1", "2", "3", "4"};
    useUserRowBox.name = "useUserRow";
    useUserRowBox.caption = "Use User Row";
    enterAsHexBox.name = "enterAsHex";
    enterAsHexBox.caption = "Enter as Hex";
    enterAsHexBox.checked = true;
    lsbFirstBox.name = "lsbFirst";
    lsbFirstBox.caption = "Store LSB First";
    locationLabel = makeLabel("locationLabel", "Location (Hex) ");
    // Not validated while typing: an oversized location is corrected, with
    // a message, when the field is left.
    locationField = fuses::HexEditField("location", fuses::NumberBase::Hex, false, 0, 0xFFFF);
    locationField.maxLength = 4;
    maxLabel = makeLabel("maxLabel");
    sizeLabel = makeLabel("sizeLabel");
    valueLabel = makeLabel("valueLabel", "Initial Value (Hex)");
    valueField.name = "valueEdit";
    decimalLabel = makeLabel("decimalLabel");
    hexLabel = makeLabel("hexLabel");

    // A length outside 1..4 (a damaged settings file) falls back to 4.
    const std::int32_t len =
        settings.serialLength >= 1 && settings.serialLength <= 4 ? settings.serialLength : 4;
    lengthChoice.select(len - 1);
    length_ = len;
    useUserRowBox.visible = target_.updi;
    useUserRowBox.checked = target_.updi && settings.serialInUserRow;
    maxValue_ = std::max(target_.eepromSize - length_, 0);
    locationField.setValue(settings.serialLocation);
    // The limit is set before setValue, so a stored start too large for the length is clamped:
    // 0x12345 at length 2 becomes 0xFFFF.
    valueField.maxValue = valueLimit(length_);
    setValue(settings.serialStart);
    lsbFirstBox.checked = settings.serialLsbFirst;
    // Runs last, after length, location and user-row choice are set, so its location check sees
    // the final values; a warning can appear before the dialog opens.
    applyArea();
}

void SerialNumberDialogModel::open() {
    locationField.setMaxValue(maxValue_);
    showValue();
    setEnterAsHex(enterAsHexBox.checked);
}

void SerialNumberDialogModel::onLengthChosen(int index) {
    if (index < 0 || index > 3) return;
    lengthChoice.select(index);
    length_ = index + 1;
    valueField.maxValue = valueLimit(length_);
    // Re-clamps the current value to the new limit: going from 4 bytes to 1 turns 0x1234 into
    // 0xFF.
    setValue(valueField.value);
    applyArea();
}

void SerialNumberDialogModel::setUseUserRow(bool checked) {
    useUserRowBox.checked = checked;
    applyArea();
}

void SerialNumberDialogModel::applyArea() {
    // userRowInUse also needs the box visible, so a non-UPDI target uses EEPROM even if the box
    // was checked.
    const bool userRow = userRowInUse();
    const std::int32_t area = userRow ? target_.userIdSize : target_.eepromSize;
    // A device smaller than the serial number leaves only location 0.
    maxValue_ = std::max(area - length_, 0);
    const std::string len = std::to_string(length_);
    // With a 256-byte EEPROM and length 4, maxValue_ is 252, shown as 0xFC, and the size label
    // shows 0x100.
    maxLabel.caption = "Max Location: 0x" + hexText(static_cast<std::uint32_t>(maxValue_), 2) +
                       "\r" + (userRow ? "(User Row Size - " : "(EEPROM Size - ") + len + " bytes)";
    locationField.setMaxValue(maxValue_);
    sizeLabel.caption = std::string(userRow ? "User Row Size: 0x" : "EEPROM Size: 0x") +
                        hexText(static_cast<std::uint32_t>(maxValue_ + length_), 1);
    // Checked after the new limit is in place, so a smaller area or longer number pulls a too-high
    // location down with a warning.
    checkLocation();
    caption = userRow ? "Add Serial Number to User Row-" + len + " Bytes "
                      : "Add Serial Number to EEPROM- " + len + " Bytes ";
}

bool SerialNumberDialogModel::onLocationEdited(std::string_view text) {
    // Rejects text that is not hex or is longer than four digits, leaving the field unchanged; the
    // range is checked only when the field is left.
    if (!locationField.isValidText(text) || text.size() > 4) return false;
    locationField.setText(std::string(text));
    return true;
}

void SerialNumberDialogModel::onLocationLeft() {
    locationField.exit();
    checkLocation();
}

void SerialNumberDialogModel::checkLocation() {
    std::int32_t loc = locationField.value();
    const std::string len = std::to_string(length_);
    if (loc > maxValue_) {
        prompt_.tell(PromptKind::Warning,
                     useUserRowBox.checked
                         ? "User Row Location selected is larger than USER ROW - " + len + " bytes"
                         : "EEPROM Location selected is larger than EEPROM - " + len + " bytes");
        loc = maxValue_;
        locationField.setValue(loc);
    }
    const std::int32_t p = target_.eepromPageSize;
    if (target_.updi && !useUserRowBox.checked && p > 0) {
        // o is the offset within the page. Example: page 32, length 4, location 0x1E gives o 30.
        // Since 32 - 4 = 28 is below 30, the location moves to 0x20, the next page start, unless
        // maxValue_ is lower.
        const std::int32_t o = loc % p;
        // The programmer writes the serial number within one EEPROM page.
        if (p - length_ < o) {
            prompt_.tell(PromptKind::Warning,
                         "EEPROM location can not cross EE Page Boundary\rAdjusting for Page "
                         "Size : 0x" +
                             hexText(static_cast<std::uint32_t>(p), 2));
            locationField.setValue(std::min(loc + p - o, maxValue_));
        }
    }
}

void SerialNumberDialogModel::setEnterAsHex(bool checked) {
    enterAsHexBox.checked = checked;
    valueField.hex = checked;
    valueLabel.caption = checked ? "Initial Value (Hex)" : "Initial Value (Dec)";
    // The stored value does not change; only its text is re-rendered in the new base.
    setValue(valueField.value);
}

bool SerialNumberDialogModel::onValueEdited(std::string_view text) {
    std::uint32_t v = 0;
    if (text.empty()) {
        v = 0;
    } else {
        const auto [end, ec] =
            std::from_chars(text.data(), text.data() + text.size(), v, valueField.hex ? 16 : 10);
        // from_chars takes no sign and no 0x prefix, and reports an error past 32 bits; any of
        // these, or trailing characters, rejects the text.
        if (ec != std::errc() || end != text.data() + text.size()) return false;
    }
    valueField.text = std::string(text.empty() ? "0" : text);
    // A value too large for the length is clamped and the text rewritten from it: "1FF" at length
    // 1 keeps 0xFF. Otherwise the typed text, leading zeros included, stays as entered.
    if (v > valueField.maxValue) {
        setValue(v);
    } else {
        valueField.value = v;
        showValue();
    }
    return true;
}

void SerialNumberDialogModel::setValue(std::uint32_t v) {
    valueField.value = std::min(v, valueField.maxValue);
    valueField.text = fuses::numberToText(valueField.value, valueField.hex ? 16 : 10);
    showValue();
}

void SerialNumberDialogModel::showValue() {
    decimalLabel.caption = "Decimal Value: " + std::to_string(valueField.value);
    // Two hex digits per byte: length 3 and value 0x1A show 00001A.
    hexLabel.caption = "Hex Value: 0x" + hexText(valueField.value, 2 * length_);
}

void SerialNumberDialogModel::apply(SerialDialogResult result, program::ProgramSettings& settings,
                                    Label& onOffLabel) const {
    // Clear resets only the used flag, location and start; length, byte order and user-row choice
    // stay as they were.
    switch (result) {
        case SerialDialogResult::Ok:
            settings.serialNumberUsed = true;
            settings.serialLocation = locationValue();
            settings.serialStart = valueField.value;
            settings.serialLength = length_;
            settings.serialLsbFirst = lsbFirstBox.checked;
            settings.serialInUserRow = userRowInUse();
            onOffLabel.caption = "On";
            break;
        case SerialDialogResult::Clear:
            onOffLabel.caption = "Off";
            settings.serialNumberUsed = false;
            settings.serialLocation = 0;
            settings.serialStart = 0;
            break;
        case SerialDialogResult::Cancel:
            break;
    }
}

SerialTarget serialTarget(ProgramSetup& setup) {
    SerialTarget t;
    const devices::Device* d = setup.device();
    ProgramConfig& data = setup.data();
    // Without a device, the name is empty and the page size 0, which turns off the page-boundary
    // check.
    t.deviceName = d != nullptr ? d->name() : std::string();
    t.updi = data.family == Family::Updi;
    t.eepromSize = data.eepromSize;
    t.eepromPageSize = d != nullptr ? d->eepromPageSize() : 0;
    // For UPDI, the user-row size is fetched and stored into the config first, so userIdSize reads
    // that value.
    if (t.updi) data.userRowSize = setup.userRowSize();
    t.userIdSize = data.userRowSize;
    return t;
}

SerialDialogResult runSerialNumberDialog(
    ProgramSetup& setup,
    const std::function<SerialDialogResult(SerialNumberDialogModel&)>& runModal) {
    if (setup.data().eepromSize <= 0) {
        setup.prompt().tell(PromptKind::Error, "Device has no EEPROM to store serial number");
        return SerialDialogResult::Cancel;
    }
    SerialNumberDialogModel form(setup.prompt(), serialTarget(setup), setup.settings());
    form.open();
    const SerialDialogResult result = runModal(form);
    form.apply(result, setup.settings(), setup.filesBox.serialNumberStatus);
    return result;
}

std::string setSerialNumber(ProgramSetup& setup, std::uint16_t location, std::uint32_t value,
                            std::int32_t length, bool lsbFirst, bool userRow) {
    if (setup.data().eepromSize <= 0) return "Device has no EEPROM to store serial number";
    if (length < 1 || length > 4) return "Serial number length must be 1 to 4 bytes";
    if (userRow && setup.data().family != Family::Updi) {
        return "A serial number goes into the user row only in the UPDI family";
    }
    // Checked here because the dialog would clamp such a value without a message to report.
    if (value > valueLimit(length)) {
        return "Serial number value " + std::to_string(value) + " does not fit " +
               std::to_string(length) + " bytes";
    }
    // Works on a copy, so the settings stay untouched unless every check passes.
    program::ProgramSettings wanted = setup.settings();
    wanted.serialLocation = location;
    wanted.serialStart = value;
    wanted.serialLength = length;
    wanted.serialLsbFirst = lsbFirst;
    wanted.serialInUserRow = userRow;
    SilentPrompt checks;
    SerialNumberDialogModel form(checks, serialTarget(setup), wanted);
    form.open();
    // A collected message comes from the location check the constructor ran; the first one is
    // returned as the reason.
    if (!checks.messages.empty()) return checks.messages.front();
    form.apply(SerialDialogResult::Ok, setup.settings(), setup.filesBox.serialNumberStatus);
    return {};
}

}  // namespace drumlo::forms
