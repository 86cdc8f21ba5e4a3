#pragma once
// HexEditField: the logic of a numeric edit field in base 16, 10, 8 or 2 with
// optional range validation. The widget feeds it keys and shows its text;
// every key that would leave an invalid text is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drumlo::fuses {

enum class NumberBase : std::uint8_t { Hex, Dec, Oct, Bin };
int radixOf(NumberBase base);

class HexEditField {
  public:
    HexEditField() = default;
    HexEditField(std::string name, NumberBase base, bool validate, std::int32_t minValue,
                 std::int32_t maxValue);

    NumberBase base() const { return base_; }
    void setBase(NumberBase base);
    std::int32_t minValue() const { return minValue_; }
    void setMinValue(std::int32_t v);
    std::int32_t maxValue() const { return maxValue_; }
    void setMaxValue(std::int32_t v);
    bool validates() const { return validates_; }
    void setValidates(bool v);

    // The number the text stands for.
    std::int32_t value() const { return textValue(text_); }
    // Shows the number, clamped, in the current radix.
    void setValue(std::int32_t v);

    const std::string& text() const { return text_; }
    // Sets the text as it is, the way a program writes an edit's text.
    void setText(std::string text);
    int selectionStart() const { return selectionStart_; }
    int selectionLength() const { return selectionLength_; }
    void setSelection(int start, int length);

    bool isValidText(std::string_view text) const;

    // Keys. Each answers whether the key was accepted; a refused key changes nothing.
    bool keyPress(char c);
    bool keyBackspace();
    bool keyDelete();
    // Ctrl+X / Shift+Delete; the cut text goes to *clipboard when given.
    bool cut(std::string* clipboard = nullptr);
    // Ctrl+V / Shift+Insert; nullopt: the clipboard holds no text.
    bool paste(const std::optional<std::string>& clipboard);
    // Ctrl+C / Ctrl+Insert: always allowed.
    std::string copy() const;

    // Focus: entering selects all (unless by mouse, when auto-select is on),
    // leaving normalises the text.
    void enter(bool byMouse);
    void exit();

    std::string name;
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool autoSelect = true;
    int maxLength = 0;  // 0: no limit

  private:
    std::int32_t textValue(std::string_view text) const;
    std::int32_t clamp(std::int64_t v) const;
    void show(std::int32_t v);
    bool tryReplace(int start, int length, std::string_view with);

    NumberBase base_ = NumberBase::Hex;
    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
    bool validates_ = false;
    std::string text_ = "0";
    int selectionStart_ = 0;
    int selectionLength_ = 0;
};

// The number as text in the radix: digits 0-9 then upper-case letters, no
// leading zeros, "0" for zero.
std::string numberToText(std::uint32_t value, int radix);

}  // namespace drumlo::fuses
