/*
 * Tests pin down HexEditField, a text field that holds one integer and shows it in hex, decimal,
 * octal or binary. They cover how values are formatted and clamped. They check that typed,
 * deleted, cut and pasted characters are taken only when the resulting text is still a digit
 * string of the radix inside the field's range. They also check how entering and leaving the field
 * change the selection and the text. Each test builds its own field, most through byteField, so
 * nothing carries from one test to the next.
 */
#include "fuses/hex_edit_field.h"

#include <gtest/gtest.h>

namespace drumlo::fuses {
namespace {

// Builds a checking field limited to 0..255 in the given radix, the byte range the later range
// checks count on; the name argument is never read by these tests.
HexEditField byteField(NumberBase base) {
    HexEditField e("field", base, true, 0, 255);
    return e;
}

TEST(HexEditField, NewFieldShowsZeroInHexWithoutValidation) {
    const HexEditField e;
    EXPECT_EQ(e.text(), "0");
    EXPECT_EQ(e.base(), NumberBase::Hex);
    EXPECT_FALSE(e.validates());
}

TEST(HexEditField, ValueIsShownInEachRadixWithoutLeadingZeros) {
    struct Case {
        NumberBase base;
        std::int32_t value;
        const char* text;
    };
    // Octal 8 reads as 10 and binary 5 as 101, while 0 still shows a single digit rather than
    // empty text.
    for (const Case& c : {Case{NumberBase::Hex, 0xE2, "E2"}, Case{NumberBase::Dec, 226, "226"},
                          Case{NumberBase::Oct, 8, "10"}, Case{NumberBase::Bin, 5, "101"},
                          Case{NumberBase::Bin, 0, "0"}}) {
        HexEditField e;
        e.setBase(c.base);
        e.setValue(c.value);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.value(), c.value);
    }
}

TEST(HexEditField, WritingValueClamps) {
    HexEditField e;
    // Even with range checking off, a negative value is shown as 0.
    e.setValue(-5);
    EXPECT_EQ(e.text(), "0");
    e.setValidates(true);
    e.setMinValue(16);
    EXPECT_EQ(e.value(), 16) << "raising the minimum re-shows the value through the clamp";
    // A maximum below zero is stored as 0, so -3 reads back as 0.
    e.setMaxValue(-3);
    EXPECT_EQ(e.maxValue(), 0);
    e.setMaxValue(0x20);
    // 0x1000 lies above the new maximum 0x20, so the text becomes 20, the hex of the maximum.
    e.setValue(0x1000);
    EXPECT_EQ(e.text(), "20");
}

TEST(HexEditField, ChangingBaseKeepsTheNumber) {
    // Switching radix reformats the held number, so binary 11111111 becomes FF instead of the
    // digits being reread as hex.
    HexEditField e = byteField(NumberBase::Bin);
    e.setValue(255);
    EXPECT_EQ(e.text(), "11111111");
    e.setBase(NumberBase::Hex);
    EXPECT_EQ(e.text(), "FF");
}

TEST(HexEditField, LongTextDoesNotWrapNegative) {
    HexEditField e;
    // Ten hex digits exceed 32 bits; the parsed value has to stay positive instead of wrapping
    // into a negative int32.
    e.setText("FFFFFFFFFF");
    EXPECT_GT(e.value(), 0);
}

TEST(HexEditField, TypedCharactersAreFilteredByRadixAndRange) {
    HexEditField bin = byteField(NumberBase::Bin);
    bin.setText("");
    // 2 is no binary digit and x no digit at all, so both are refused on the empty text.
    EXPECT_FALSE(bin.keyPress('2'));
    EXPECT_FALSE(bin.keyPress('x'));
    for (char c : std::string("11111111")) ASSERT_TRUE(bin.keyPress(c));
    EXPECT_FALSE(bin.keyPress('0')) << "a ninth digit would exceed 255";
    EXPECT_EQ(bin.text(), "11111111");

    HexEditField hex = byteField(NumberBase::Hex);
    hex.setText("");
    EXPECT_TRUE(hex.keyPress('f')) << "lower case is taken as upper case";
    EXPECT_TRUE(hex.keyPress('e'));
    EXPECT_EQ(hex.text(), "FE");
    // FE1 would be 4065, above 255, so the third digit is refused and FE stays.
    EXPECT_FALSE(hex.keyPress('1'));
}

TEST(HexEditField, TypingReplacesTheSelection) {
    HexEditField e = byteField(NumberBase::Hex);
    e.setValue(0xFF);
    e.enter(false);
    EXPECT_EQ(e.selectionLength(), 2) << "entering by keyboard selects all";
    // With both digits selected, the 7 replaces them, giving 7 rather than FF7.
    EXPECT_TRUE(e.keyPress('7'));
    EXPECT_EQ(e.text(), "7");
    e.setSelection(0, 0);
    e.enter(true);
    EXPECT_EQ(e.selectionLength(), 0) << "a mouse click does not select";
}

TEST(HexEditField, DeletionKeysAreCheckedAgainstTheRange) {
    HexEditField e("f", NumberBase::Dec, true, 100, 200);
    e.setValue(150);
    // setSelection takes a start and a length, here a caret after the third digit with nothing
    // selected.
    e.setSelection(3, 0);
    EXPECT_FALSE(e.keyBackspace()) << "15 is below the minimum";
    e.setSelection(0, 0);
    EXPECT_FALSE(e.keyDelete()) << "50 is below the minimum";
    EXPECT_FALSE(e.keyBackspace()) << "nothing before the caret";
    // Cutting the middle 5 would leave 10, below 100, so cut fails and the clipboard string is
    // left as it was.
    e.setSelection(1, 1);
    std::string clip = "unchanged";
    EXPECT_FALSE(e.cut(&clip));
    EXPECT_EQ(clip, "unchanged");
    EXPECT_EQ(e.text(), "150");

    // With checking off, the 0..0 range plays no part and any hex edit is taken.
    HexEditField free("g", NumberBase::Hex, false, 0, 0);
    free.setText("1234");
    free.setSelection(1, 2);
    EXPECT_TRUE(free.cut(&clip));
    EXPECT_EQ(clip, "23");
    EXPECT_EQ(free.text(), "14");
    // The caret sits after the 4, so backspace removes it and leaves 1.
    free.setSelection(2, 0);
    EXPECT_TRUE(free.keyBackspace());
    EXPECT_EQ(free.text(), "1");
}

TEST(HexEditField, PasteNeedsTextThatKeepsTheFieldValid) {
    HexEditField e = byteField(NumberBase::Hex);
    e.setValue(0x1);
    e.setSelection(0, 0);
    EXPECT_FALSE(e.paste(std::nullopt)) << "no text on the clipboard";
    EXPECT_FALSE(e.paste(std::string("FF"))) << "FF1 exceeds 255";
    EXPECT_FALSE(e.paste(std::string("G")));
    // A at the caret before 1 makes A1, which is 161 and inside 0..255.
    EXPECT_TRUE(e.paste(std::string("A")));
    EXPECT_EQ(e.text(), "A1");
    e.setSelection(0, 2);
    EXPECT_EQ(e.copy(), "A1");
    EXPECT_TRUE(e.paste(std::string("FE"))) << "the selection is replaced";
    EXPECT_EQ(e.text(), "FE");
}

TEST(HexEditField, LeavingNormalisesAndBinaryFieldsKeepEightDigits) {
    HexEditField e = byteField(NumberBase::Bin);
    // maxLength caps the digit count apart from the range, so even 00000101, only 5, takes no
    // ninth digit.
    e.maxLength = 8;
    e.setText("00000101");
    e.setSelection(8, 0);
    EXPECT_FALSE(e.keyPress('0')) << "no ninth digit";
    // exit() rewrites the text without leading zeros.
    e.exit();
    EXPECT_EQ(e.text(), "101");
    EXPECT_TRUE(e.isValidText("")) << "empty is 0, inside 0..255";
    HexEditField low("h", NumberBase::Hex, true, 1, 255);
    // With a minimum of 1, empty text, read as 0, falls out of range.
    EXPECT_FALSE(low.isValidText(""));
}

}  // namespace
}  // namespace drumlo::fuses
