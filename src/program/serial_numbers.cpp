/*
 * Sets where, how wide and in which byte order a serial number is stored, then writes the choice
 * into ProgramSettings. The form gets a SerialTarget from serialTarget and keeps length_,
 * maxValue_ and the value field consistent: a new length or storage area recomputes the largest
 * location and re-clamps the value, and checkLocation corrects the location with warnings through
 * the prompt. serialNumButtonClick runs the form as a dialog, setSerialNumber runs it unseen and
 * treats any warning as a refusal; both finish with apply.
 */
#include "program/serial_numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "program/program_setup.h"

namespace drumlo::program {
namespace {

// Zero-pads to at least digits upper-case hex digits, e.g. (0x3F, 2) gives "3F" and (5, 4) gives
// "0005".
std::string hexText(std::uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

// Largest value that fits in length bytes: 1 gives 255, 2 gives 65535, 3 gives 16777215; 4 and any
// other length allow all 32 bits.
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

TserialNumbersForm::TserialNumbersForm(link::UserPrompt& prompt, SerialTarget target,
                                       const ProgramSettings& settings)
    : prompt_(prompt), target_(std::move(target)) {
    deviceLabel = fuses::makeLabel("deviceLabel", target_.deviceName);
    lengthList.name = "lengthList";
    lengthList.items = {"1", "2", "3", "4"};
    useUserRow.name = "useUserRow";
    useUserRow.caption = "Use User Row";
    enterAsHex.name = "enterAsHex";
    enterAsHex.caption = "Enter as Hex";
    enterAsHex.checked = true;
    lsbFirst.name = "lsbFirst";
    lsbFirst.caption = "Store LSB First";
    locationLabel = fuses::makeLabel("locationLabel", "Location (Hex) ");
    // Not validated while typing: an oversized location is corrected, with
    // a message, when the field is left.
    location = fuses::THexEdit("location", fuses::TEditBase::ebHex, false, 0, 0xFFFF);
    location.MaxLength = 4;
    maxLabel = fuses::makeLabel("maxLabel");
    sizeLabel = fuses::makeLabel("sizeLabel");
    valueLabel = fuses::makeLabel("valueLabel", "Initial Value (Hex)");
    valueEdit.name = "valueEdit";
    decimalLabel = fuses::makeLabel("decimalLabel");
    hexLabel = fuses::makeLabel("hexLabel");

    // A length outside 1..4 (a damaged settings file) falls back to 4.
    const std::int32_t len =
        settings.snLength >= 1 && settings.snLength <= 4 ? settings.snLength : 4;
    lengthList.select(len - 1);
    length_ = len;
    useUserRow.visible = target_.updi;
    // The user row can be on only for a UPDI target; a stored snUserRow is dropped elsewhere.
    useUserRow.checked = target_.updi && settings.snUserRow;
    maxValue_ = std::max(target_.eepromSize - length_, 0);
    // Set before applyArea, so its checkLocation tests the stored location and may already warn
    // during construction.
    location.setValue(settings.snlocation);
    valueEdit.maxValue = valueLimit(length_);
    // A stored value too wide for the length is clamped, e.g. 0x1234 with length 1 becomes 0xFF.
    setValue(settings.sninitValue);
    lsbFirst.checked = settings.snLSB1st;
    applyArea();
}

void TserialNumbersForm::FormShow() {
    location.setMaxValue(maxValue_);
    showValue();
    // The constructor sets only the check box; this copies it into valueEdit.hex and re-renders
    // the value text in that base.
    enterAsHexClick(enterAsHex.checked);
}

void TserialNumbersForm::lengthChange(int index) {
    if (index < 0 || index > 3) return;
    lengthList.select(index);
    // Index 0..3 means 1..4 bytes; shrinking the length can lower the value, and growing it can
    // pull the location back.
    length_ = index + 1;
    valueEdit.maxValue = valueLimit(length_);
    setValue(valueEdit.value);
    applyArea();
}

void TserialNumbersForm::useUserRowClick(bool checked) {
    useUserRow.checked = checked;
    applyArea();
}

void TserialNumbersForm::applyArea() {
    const bool userRow = userRowInUse();
    // With 256 bytes of EEPROM and length 4, maxValue_ is 252, shown as 0xFC, and the size label
    // shows 0x100.
    const std::int32_t area = userRow ? target_.userIdSize : target_.eepromSize;
    // A device smaller than the serial number leaves only location 0.
    maxValue_ = std::max(area - length_, 0);
    const std::string len = std::to_string(length_);
    maxLabel.caption = "Max Location: 0x" + hexText(static_cast<std::uint32_t>(maxValue_), 2) +
                       "\r" + (userRow ? "(User Row Size - " : "(EEPROM Size - ") + len + " bytes)";
    location.setMaxValue(maxValue_);
    sizeLabel.caption = std::string(userRow ? "User Row Size: 0x" : "EEPROM Size: 0x") +
                        hexText(static_cast<std::uint32_t>(maxValue_ + length_), 1);
    // Runs after the new bound is set, so a location valid only for the old area or length is
    // corrected at once.
    checkLocation();
    caption = userRow ? "Add Serial Number to User Row-" + len + " Bytes "
                      : "Add Serial Number to EEPROM- " + len + " Bytes ";
}

bool TserialNumbersForm::locationChange(std::string_view text) {
    // Bad text leaves location unchanged; the upper bound is checked only on exit.
    if (!location.isValidText(text) || text.size() > 4) return false;
    location.setText(std::string(text));
    return true;
}

void TserialNumbersForm::locationExit() {
    location.exit();
    checkLocation();
}

void TserialNumbersForm::checkLocation() {
    std::int32_t loc = location.Value();
    const std::string len = std::to_string(length_);
    // Clamping comes first, so the page test below sees the corrected location.
    if (loc > maxValue_) {
        prompt_.tell(link::PromptKind::Warning,
                     useUserRow.checked
                         ? "User Row Location selected is larger than USER ROW - " + len + " bytes"
                         : "EEPROM Location selected is larger than EEPROM - " + len + " bytes");
        loc = maxValue_;
        location.setValue(loc);
    }
    const std::int32_t p = target_.eepromPageSize;
    // Only UPDI EEPROM placement is page-checked; the user row, other families and a zero page
    // size skip it.
    if (target_.updi && !useUserRow.checked && p > 0) {
        // With 32-byte pages and length 4, location 30 gives offset 30, above 28, so it moves to
        // 32 (capped at maxValue_); location 28 holds bytes 28 to 31 and stays.
        const std::int32_t o = loc % p;
        // The programmer writes the serial number within one EEPROM page.
        if (p - length_ < o) {
            prompt_.tell(link::PromptKind::Warning,
                         "EEPROM location can not cross EE Page Boundary\rAdjusting for Page "
                         "Size : 0x" +
                             hexText(static_cast<std::uint32_t>(p), 2));
            location.setValue(std::min(loc + p - o, maxValue_));
        }
    }
}

void TserialNumbersForm::enterAsHexClick(bool checked) {
    enterAsHex.checked = checked;
    valueEdit.hex = checked;
    valueLabel.caption = checked ? "Initial Value (Hex)" : "Initial Value (Dec)";
    setValue(valueEdit.value);
}

bool TserialNumbersForm::valueChange(std::string_view text) {
    std::uint32_t v = 0;
    // Empty counts as 0; otherwise the whole text must parse in the current base, so a 0x prefix,
    // sign, space or value beyond 32 bits returns false with nothing changed.
    if (text.empty()) {
        v = 0;
    } else {
        const auto [end, ec] =
            std::from_chars(text.data(), text.data() + text.size(), v, valueEdit.hex ? 16 : 10);
        if (ec != std::errc() || end != text.data() + text.size()) return false;
    }
    valueEdit.text = std::string(text.empty() ? "0" : text);
    // Over the limit, the value is clamped and its text rewritten; within it, the typed text
    // stays.
    if (v > valueEdit.maxValue) {
        setValue(v);
    } else {
        valueEdit.value = v;
        showValue();
    }
    return true;
}

void TserialNumbersForm::setValue(std::uint32_t v) {
    valueEdit.value = std::min(v, valueEdit.maxValue);
    valueEdit.text = fuses::numberToText(valueEdit.value, valueEdit.hex ? 16 : 10);
    showValue();
}

void TserialNumbersForm::showValue() {
    decimalLabel.caption = "Decimal Value: " + std::to_string(valueEdit.value);
    // Two hex digits per byte: length 3 and value 0x1234 show 0x001234.
    hexLabel.caption = "Hex Value: 0x" + hexText(valueEdit.value, 2 * length_);
}

void TserialNumbersForm::apply(TSerialResult result, ProgramSettings& settings,
                               fuses::TLabel& onOffLabel) const {
    // mrClear zeroes location and value but keeps length, byte order and user-row choice; mrCancel
    // changes nothing.
    switch (result) {
        case TSerialResult::mrOk:
            settings.SerNumUsed = true;
            settings.snlocation = locationValue();
            settings.sninitValue = valueEdit.value;
            settings.snLength = length_;
            settings.snLSB1st = lsbFirst.checked;
            settings.snUserRow = userRowInUse();
            onOffLabel.caption = "On";
            break;
        case TSerialResult::mrClear:
            onOffLabel.caption = "Off";
            settings.SerNumUsed = false;
            settings.snlocation = 0;
            settings.sninitValue = 0;
            break;
        case TSerialResult::mrCancel:
            break;
    }
}

SerialTarget serialTarget(ProgramSetup& setup) {
    SerialTarget t;
    const devices::TDevice* d = setup.device();
    TData& data = setup.data();
    t.deviceName = d != nullptr ? d->DeviceName() : std::string();
    t.updi = data.family == fam_updi;
    t.eepromSize = data.eepromSize;
    t.eepromPageSize = d != nullptr ? d->EEPageSize() : 0;
    // For UPDI the user-row size is refreshed in data before being copied.
    if (t.updi) data.userIdSize = setup.userRowSize();
    t.userIdSize = data.userIdSize;
    return t;
}

TSerialResult serialNumButtonClick(
    ProgramSetup& setup, const std::function<TSerialResult(TserialNumbersForm&)>& runModal) {
    if (setup.data().eepromSize <= 0) {
        setup.prompt().tell(link::PromptKind::Error, "Device has no EEPROM to store serial number");
        return TSerialResult::mrCancel;
    }
    TserialNumbersForm form(setup.prompt(), serialTarget(setup), setup.settings());
    form.FormShow();
    // apply stores or clears the settings according to how runModal says the form was closed.
    const TSerialResult result = runModal(form);
    form.apply(result, setup.settings(), setup.serNumUsedLabel);
    return result;
}

std::string setSerialNumber(ProgramSetup& setup, std::uint16_t location, std::uint32_t value,
                            std::int32_t length, bool lsbFirst, bool userRow) {
    if (setup.data().eepromSize <= 0) return "Device has no EEPROM to store serial number";
    if (length < 1 || length > 4) return "Serial number length must be 1 to 4 bytes";
    // Checked here because the form would silently uncheck the user row for other families.
    if (userRow && setup.data().family != fam_updi) {
        return "A serial number goes into the user row only in the UPDI family";
    }
    // Refused rather than clamped as the form would, e.g. 256 with length 1.
    if (value > valueLimit(length)) {
        return "Serial number value " + std::to_string(value) + " does not fit " +
               std::to_string(length) + " bytes";
    }
    ProgramSettings wanted = setup.settings();
    wanted.snlocation = location;
    wanted.sninitValue = value;
    wanted.snLength = length;
    wanted.snLSB1st = lsbFirst;
    wanted.snUserRow = userRow;
    // Messages are collected, not shown: a clamped or page-shifted location warns while the form
    // is built, and the first warning is returned as the refusal.
    link::ScriptedPrompt messages;
    TserialNumbersForm form(messages, serialTarget(setup), wanted);
    form.FormShow();
    if (!messages.shown.empty()) return messages.shown.front().text;
    // Reached only without warnings; settings change only here, and an empty return means success.
    form.apply(TSerialResult::mrOk, setup.settings(), setup.serNumUsedLabel);
    return {};
}

}  // namespace drumlo::program
