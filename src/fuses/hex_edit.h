#pragma once
// THexEdit: the logic of a numeric edit field in base 16, 10, 8 or 2 with
// optional range validation. The widget feeds it keys and shows its text;
// every key that would leave an invalid text is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drumlo::fuses {

enum class TEditBase : std::uint8_t { ebHex, ebDec, ebOct, ebBin };
int radixOf(TEditBase base);

class THexEdit {
  public:
    THexEdit() = default;
    THexEdit(std::string name, TEditBase base, bool validate, std::int32_t minValue,
             std::int32_t maxValue);

    TEditBase NumBase() const { return FNumBase; }
    void setNumBase(TEditBase base);
    std::int32_t MinValue() const { return FMinValue; }
    void setMinValue(std::int32_t v);
    std::int32_t MaxValue() const { return FMaxValue; }
    void setMaxValue(std::int32_t v);
    bool Validate() const { return FValidate; }
    void setValidate(bool v);

    // The number the text stands for.
    std::int32_t Value() const { return textValue(FText); }
    // Shows the number, clamped, in the current radix.
    void setValue(std::int32_t v);

    const std::string& Text() const { return FText; }
    // Sets the text as it is, the way a program writes an edit's text.
    void setText(std::string text);
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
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
    bool AutoSelect = true;
    int MaxLength = 0;  // 0: no limit

  private:
    std::int32_t textValue(std::string_view text) const;
    std::int32_t clamp(std::int64_t v) const;
    void show(std::int32_t v);
    bool tryReplace(int start, int length, std::string_view with);

    TEditBase FNumBase = TEditBase::ebHex;
    std::int32_t FMinValue = 0;
    std::int32_t FMaxValue = 0;
    bool FValidate = false;
    std::string FText = "0";
    int FSelStart = 0;
    int FSelLength = 0;
};

// The number as text in the radix: digits 0-9 then upper-case letters, no
// leading zeros, "0" for zero.
std::string numberToText(std::uint32_t value, int radix);

}  // namespace drumlo::fuses
