/*
 * Holds the text, caret and selection of a numeric edit field and checks every edit before it
 * lands. Each key, cut or paste builds the text it would leave, and tryReplace keeps it only if
 * every character is a digit of the current radix and, with validation on, the value lies in
 * range. Changes made by the program (setValue, base or range changes, exit) go through show,
 * which clamps the value and reprints it without leading zeros. setText stores text unchecked, and
 * an accepted edit leaves the caret after the inserted text with no selection.
 */
#include "fuses/hex_edit.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace drumlo::fuses {

namespace {

// Only upper-case letters count as digits. keyPress upper-cases first, but pasted lower-case
// letters such as "ff" reach isValidText as they are and are refused.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int radixOf(TEditBase base) {
    switch (base) {
        case TEditBase::ebHex:
            return 16;
        case TEditBase::ebDec:
            return 10;
        case TEditBase::ebOct:
            return 8;
        case TEditBase::ebBin:
            return 2;
    }
    // Fallback for a value outside the four enumerators.
    return 16;
}

// Digits come out least significant first and each is put in front of the others. E.g. 26 in radix
// 16: 26 % 16 = 10 gives 'A', then 26 / 16 = 1 gives '1', so the result is "1A".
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

THexEdit::THexEdit(std::string aName, TEditBase base, bool validate, std::int32_t minValue,
                   std::int32_t maxValue)
    : name(std::move(aName)),
      FNumBase(base),
      FMinValue(std::max(minValue, 0)),
      FMaxValue(std::max(maxValue, 0)),
      FValidate(validate) {
    // The starting 0 is clamped, so with validation on and a minimum of 5 the field starts as "5".
    show(0);
}

// Non-digit characters count as 0, and digits are not checked against the radix, so any text can
// be read. E.g. "1F" in hex is 1 * 16 + 15 = 31.
std::int32_t THexEdit::textValue(std::string_view text) const {
    const int radix = radixOf(FNumBase);
    std::int64_t v = 0;
    for (char c : text) {
        const int d = digitValue(c);
        v = v * radix + (d < 0 ? 0 : d);
        // A long text must not wrap into a negative number.
        if (v > std::numeric_limits<std::int32_t>::max()) {
            // E.g. "FFFFFFFF" passes the limit at its eighth digit and yields 2147483647.
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(v);
}

// A negative value becomes 0. With validation on, the upper bound is max(min, max), so a maximum
// below the minimum pins every value to the minimum.
std::int32_t THexEdit::clamp(std::int64_t v) const {
    if (v < 0) v = 0;
    if (FValidate) v = std::clamp<std::int64_t>(v, FMinValue, std::max(FMinValue, FMaxValue));
    return static_cast<std::int32_t>(v);
}

void THexEdit::show(std::int32_t v) {
    FText = numberToText(static_cast<std::uint32_t>(clamp(v)), radixOf(FNumBase));
    // The caret goes to the end with nothing selected.
    FSelStart = static_cast<int>(FText.size());
    FSelLength = 0;
}

void THexEdit::setValue(std::int32_t v) {
    show(v);
}

void THexEdit::setNumBase(TEditBase base) {
    // The value is read in the old radix before switching, so "FF" in hex becomes "255" in
    // decimal.
    const std::int32_t v = Value();
    FNumBase = base;
    show(v);
}

void THexEdit::setMinValue(std::int32_t v) {
    const std::int32_t current = Value();
    // The current value is shown again so that the text is clamped into the new range; a negative
    // bound is raised to 0.
    FMinValue = std::max(v, 0);
    show(current);
}

void THexEdit::setMaxValue(std::int32_t v) {
    const std::int32_t current = Value();
    FMaxValue = std::max(v, 0);
    show(current);
}

void THexEdit::setValidate(bool v) {
    const std::int32_t current = Value();
    // Switching validation on clamps the text at once.
    FValidate = v;
    show(current);
}

// Neither checked nor clamped: the text may hold any characters until exit() reprints it.
void THexEdit::setText(std::string text) {
    FText = std::move(text);
    FSelStart = static_cast<int>(FText.size());
    FSelLength = 0;
}

void THexEdit::setSelection(int start, int length) {
    const int size = static_cast<int>(FText.size());
    // The start is clamped to [0, size] and the length to what remains after the start, so the
    // selection lies within the text.
    FSelStart = std::clamp(start, 0, size);
    FSelLength = std::clamp(length, 0, size - FSelStart);
}

bool THexEdit::isValidText(std::string_view text) const {
    const int radix = radixOf(FNumBase);
    for (char c : text) {
        const int d = digitValue(c);
        if (d < 0 || d >= radix) return false;
    }
    // An empty text passes the digit loop and, when validating, is judged as the value 0.
    if (!FValidate) return true;
    const std::int32_t v = textValue(text);
    return v >= FMinValue && v <= FMaxValue;
}

bool THexEdit::tryReplace(int start, int length, std::string_view with) {
    std::string result = FText.substr(0, static_cast<std::size_t>(start));
    result += with;
    result += FText.substr(static_cast<std::size_t>(start + length));
    // A text already over the limit may still shrink: only a result that is both over MaxLength
    // and longer than the current text is refused. E.g. with MaxLength 2, typing into "12" gives
    // three characters and is refused.
    if (MaxLength > 0 && static_cast<int>(result.size()) > MaxLength &&
        result.size() > FText.size()) {
        return false;
    }
    if (!isValidText(result)) return false;
    FText = std::move(result);
    // The caret lands just after the inserted text, or at start when the edit only deleted.
    FSelStart = start + static_cast<int>(with.size());
    FSelLength = 0;
    return true;
}

bool THexEdit::keyPress(char c) {
    // Letters are upper-cased so that 'a' is taken as 'A'. Digits beyond the radix, such as '9' in
    // octal, are refused later by isValidText.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (digitValue(c) < 0) return false;
    return tryReplace(FSelStart, FSelLength, std::string_view(&c, 1));
}

bool THexEdit::keyBackspace() {
    // With a selection, Backspace removes the selection; otherwise it removes the character before
    // the caret and is refused at position 0.
    if (FSelLength > 0) return tryReplace(FSelStart, FSelLength, {});
    if (FSelStart == 0) return false;
    return tryReplace(FSelStart - 1, 1, {});
}

bool THexEdit::keyDelete() {
    // Without a selection, Delete removes the character at the caret and is refused at the end of
    // the text.
    if (FSelLength > 0) return tryReplace(FSelStart, FSelLength, {});
    if (FSelStart >= static_cast<int>(FText.size())) return false;
    return tryReplace(FSelStart, 1, {});
}

bool THexEdit::cut(std::string* clipboard) {
    const std::string selected = copy();
    // The clipboard is written only after the removal is accepted. With validation on and a
    // minimum of 1, cutting all of "1" would leave value 0, so the cut is refused and the
    // clipboard is left as it was.
    if (!tryReplace(FSelStart, FSelLength, {})) return false;
    if (clipboard != nullptr) *clipboard = selected;
    return true;
}

bool THexEdit::paste(const std::optional<std::string>& clipboard) {
    if (!clipboard) return false;
    // The check is made on the text the paste would leave, selection replaced.
    return tryReplace(FSelStart, FSelLength, *clipboard);
}

std::string THexEdit::copy() const {
    return FText.substr(static_cast<std::size_t>(FSelStart), static_cast<std::size_t>(FSelLength));
}

void THexEdit::enter(bool byMouse) {
    // A keyboard entry selects the whole text so that typing replaces it.
    if (AutoSelect && !byMouse) {
        FSelStart = 0;
        FSelLength = static_cast<int>(FText.size());
    }
}

void THexEdit::exit() {
    // Normalises the text: "007" becomes "7", an empty text becomes "0", and text written by
    // setText outside the range is clamped.
    show(Value());
}

}  // namespace drumlo::fuses
