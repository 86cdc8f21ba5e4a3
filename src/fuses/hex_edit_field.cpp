/*
 * Implements the model behind a numeric edit field: it keeps the text, the caret and the
 * selection, and checks each edit. Every key, cut or paste builds the candidate text through
 * tryReplace, which keeps it only when every character is a digit of the current radix and, if
 * validation is on, the value lies between the bounds. Programmatic changes such as setValue, base
 * or range changes and exit go through show, which clamps the number and prints it without leading
 * zeros. setText alone stores text without any check.
 */
#include "fuses/hex_edit_field.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace drumlo::fuses {

namespace {

// Only '0' to '9' and upper-case 'A' to 'F' count as digits. Lower-case letters in pasted text are
// therefore refused, although keyPress upper-cases a typed key before checking it.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int radixOf(NumberBase base) {
    switch (base) {
        case NumberBase::Hex:
            return 16;
        case NumberBase::Dec:
            return 10;
        case NumberBase::Oct:
            return 8;
        case NumberBase::Bin:
            return 2;
    }
    // Fallback for a value that is none of the four enumerators.
    return 16;
}

// Each digit is put in front of the ones already built, from least significant upward. E.g. 26 in
// radix 16: 26 % 16 = 10 gives 'A', then 26 / 16 = 1 gives '1', giving "1A".
std::string numberToText(std::uint32_t value, int radix) {
    if (value == 0) return "0";
    std::string out;
    while (value > 0) {
        const auto d = static_cast<int>(value % static_cast<std::uint32_t>(radix));
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        value /= static_cast<std::uint32_t>(radix);
    }
    return out;
}

HexEditField::HexEditField(std::string aName, NumberBase base, bool validate, std::int32_t minValue,
                           std::int32_t maxValue)
    : name(std::move(aName)),
      base_(base),
      minValue_(std::max(minValue, 0)),
      maxValue_(std::max(maxValue, 0)),
      validates_(validate) {
    // The initial 0 is clamped, so a validating field with a minimum of 5 starts showing "5".
    show(0);
}

// Characters that are not digits add 0, and digits are not compared with the radix, so any text
// yields a number. E.g. "1F" in hex gives 1 * 16 + 15 = 31.
std::int32_t HexEditField::textValue(std::string_view text) const {
    const int radix = radixOf(base_);
    std::int64_t v = 0;
    for (char c : text) {
        const int d = digitValue(c);
        v = v * radix + (d < 0 ? 0 : d);
        // A long text must not wrap into a negative number.
        if (v > std::numeric_limits<std::int32_t>::max()) {
            // E.g. "FFFFFFFF" exceeds the limit at its eighth digit and gives 2147483647.
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(v);
}

// A negative value is raised to 0. With validation on, the upper bound used is max(min, max), so
// if the maximum is below the minimum every value becomes the minimum.
std::int32_t HexEditField::clamp(std::int64_t v) const {
    if (v < 0) v = 0;
    if (validates_) v = std::clamp<std::int64_t>(v, minValue_, std::max(minValue_, maxValue_));
    return static_cast<std::int32_t>(v);
}

void HexEditField::show(std::int32_t v) {
    text_ = numberToText(static_cast<std::uint32_t>(clamp(v)), radixOf(base_));
    // The caret is put at the end and the selection is cleared.
    selectionStart_ = static_cast<int>(text_.size());
    selectionLength_ = 0;
}

void HexEditField::setValue(std::int32_t v) {
    show(v);
}

void HexEditField::setBase(NumberBase base) {
    // The value is read in the old radix before the switch, so a hex "FF" shows as "255" once the
    // base is decimal.
    const std::int32_t v = value();
    base_ = base;
    show(v);
}

void HexEditField::setMinValue(std::int32_t v) {
    const std::int32_t current = value();
    // Showing the current value again clamps the text into the new range; a negative bound is
    // stored as 0.
    minValue_ = std::max(v, 0);
    show(current);
}

void HexEditField::setMaxValue(std::int32_t v) {
    const std::int32_t current = value();
    maxValue_ = std::max(v, 0);
    show(current);
}

void HexEditField::setValidates(bool v) {
    const std::int32_t current = value();
    // Turning validation on clamps the text immediately.
    validates_ = v;
    show(current);
}

// Stored without a check or clamp; exit() later reprints it as a clamped number.
void HexEditField::setText(std::string text) {
    text_ = std::move(text);
    selectionStart_ = static_cast<int>(text_.size());
    selectionLength_ = 0;
}

void HexEditField::setSelection(int start, int length) {
    const int size = static_cast<int>(text_.size());
    // The start is limited to [0, size] and the length to the characters left after the start, so
    // the selection stays inside the text.
    selectionStart_ = std::clamp(start, 0, size);
    selectionLength_ = std::clamp(length, 0, size - selectionStart_);
}

bool HexEditField::isValidText(std::string_view text) const {
    const int radix = radixOf(base_);
    for (char c : text) {
        const int d = digitValue(c);
        if (d < 0 || d >= radix) return false;
    }
    // Empty text passes the digit loop and, when validating, counts as the value 0.
    if (!validates_) return true;
    const std::int32_t v = textValue(text);
    return v >= minValue_ && v <= maxValue_;
}

bool HexEditField::tryReplace(int start, int length, std::string_view with) {
    std::string result = text_.substr(0, static_cast<std::size_t>(start));
    result += with;
    result += text_.substr(static_cast<std::size_t>(start + length));
    // Deleting from a text that is already over the limit stays possible: only a result longer
    // than both maxLength and the current text is refused. E.g. maxLength 2 with "12" refuses any
    // typed digit.
    if (maxLength > 0 && static_cast<int>(result.size()) > maxLength &&
        result.size() > text_.size()) {
        return false;
    }
    if (!isValidText(result)) return false;
    text_ = std::move(result);
    // The caret follows the inserted text, or stays at start after a pure deletion.
    selectionStart_ = start + static_cast<int>(with.size());
    selectionLength_ = 0;
    return true;
}

bool HexEditField::keyPress(char c) {
    // Upper-casing lets 'a' to 'f' count as hex digits. A digit too large for the radix, such as
    // '2' in binary, is refused by isValidText.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (digitValue(c) < 0) return false;
    return tryReplace(selectionStart_, selectionLength_, std::string_view(&c, 1));
}

bool HexEditField::keyBackspace() {
    // A selection is removed as a whole. Otherwise Backspace removes the character before the
    // caret and is refused at the start.
    if (selectionLength_ > 0) return tryReplace(selectionStart_, selectionLength_, {});
    if (selectionStart_ == 0) return false;
    return tryReplace(selectionStart_ - 1, 1, {});
}

bool HexEditField::keyDelete() {
    // Without a selection, Delete removes the character under the caret and is refused at the end
    // of the text.
    if (selectionLength_ > 0) return tryReplace(selectionStart_, selectionLength_, {});
    if (selectionStart_ >= static_cast<int>(text_.size())) return false;
    return tryReplace(selectionStart_, 1, {});
}

bool HexEditField::cut(std::string* clipboard) {
    const std::string selected = copy();
    // The clipboard is written only once the removal is accepted. E.g. with a minimum of 1,
    // cutting all of "1" would leave 0, so the cut is refused and the clipboard is untouched.
    if (!tryReplace(selectionStart_, selectionLength_, {})) return false;
    if (clipboard != nullptr) *clipboard = selected;
    return true;
}

bool HexEditField::paste(const std::optional<std::string>& clipboard) {
    if (!clipboard) return false;
    // The check is made on the text the paste would leave, selection replaced.
    return tryReplace(selectionStart_, selectionLength_, *clipboard);
}

std::string HexEditField::copy() const {
    return text_.substr(static_cast<std::size_t>(selectionStart_),
                        static_cast<std::size_t>(selectionLength_));
}

void HexEditField::enter(bool byMouse) {
    // Entering by keyboard selects everything so that the next key replaces the value.
    if (autoSelect && !byMouse) {
        selectionStart_ = 0;
        selectionLength_ = static_cast<int>(text_.size());
    }
}

void HexEditField::exit() {
    // Reprints the value on leaving: "007" becomes "7", an empty text becomes "0", and
    // out-of-range text from setText is clamped.
    show(value());
}

}  // namespace drumlo::fuses
