/*
 * Tests fix how THexEdit behaves: it keeps one integer as text in one of four radixes and accepts
 * an edit only when the new text stays a valid number for the radix and, when Validate() is on,
 * inside MinValue..MaxValue. The cases cover formatting per radix, clamping on setValue and on
 * range changes, key filtering, selection handling on enter, deletion, cut, copy and paste, and
 * the cleanup that exit() does. Every test owns its own field, most built by byteField.
 */
#include "fuses/hex_edit.h"

#include <gtest/gtest.h>

namespace drumlo::fuses {
namespace {

// Makes a range-checked field for 0..255 in the given radix; the name string is not read by any
// test here.
THexEdit byteField(TEditBase base) {
    THexEdit e("field", base, true, 0, 255);
    return e;
}

TEST(HexEdit, NewFieldShowsZeroInHexWithoutValidation) {
    const THexEdit e;
    EXPECT_EQ(e.Text(), "0");
    EXPECT_EQ(e.NumBase(), TEditBase::ebHex);
    EXPECT_FALSE(e.Validate());
}

TEST(HexEdit, ValueIsShownInEachRadixWithoutLeadingZeros) {
    struct Case {
        TEditBase base;
        std::int32_t value;
        const char* text;
    };
    // 8 in octal is 10 and 5 in binary is 101; a zero value still shows one digit.
    for (const Case& c : {Case{TEditBase::ebHex, 0xE2, "E2"}, Case{TEditBase::ebDec, 226, "226"},
                          Case{TEditBase::ebOct, 8, "10"}, Case{TEditBase::ebBin, 5, "101"},
                          Case{TEditBase::ebBin, 0, "0"}}) {
        THexEdit e;
        e.setNumBase(c.base);
        e.setValue(c.value);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.Value(), c.value);
    }
}

TEST(HexEdit, WritingValueClamps) {
    THexEdit e;
    // A negative value becomes 0 even while Validate() is off.
    e.setValue(-5);
    EXPECT_EQ(e.Text(), "0");
    e.setValidate(true);
    e.setMinValue(16);
    EXPECT_EQ(e.Value(), 16) << "raising the minimum re-shows the value through the clamp";
    // A negative maximum is held as 0, as the next check shows for -3.
    e.setMaxValue(-3);
    EXPECT_EQ(e.MaxValue(), 0);
    e.setMaxValue(0x20);
    // 0x1000 is above the maximum 0x20, so Text() shows 20.
    e.setValue(0x1000);
    EXPECT_EQ(e.Text(), "20");
}

TEST(HexEdit, ChangingBaseKeepsTheNumber) {
    // 255 in binary takes eight digits; after the radix change the same number shows as FF.
    THexEdit e = byteField(TEditBase::ebBin);
    e.setValue(255);
    EXPECT_EQ(e.Text(), "11111111");
    e.setNumBase(TEditBase::ebHex);
    EXPECT_EQ(e.Text(), "FF");
}

TEST(HexEdit, LongTextDoesNotWrapNegative) {
    THexEdit e;
    // Ten hex digits overflow 32 bits, yet Value() must not come out negative.
    e.setText("FFFFFFFFFF");
    EXPECT_GT(e.Value(), 0);
}

TEST(HexEdit, TypedCharactersAreFilteredByRadixAndRange) {
    THexEdit bin = byteField(TEditBase::ebBin);
    bin.setText("");
    // Starting from empty text, 2 is not binary and x not a digit, so both are refused.
    EXPECT_FALSE(bin.keyPress('2'));
    EXPECT_FALSE(bin.keyPress('x'));
    for (char c : std::string("11111111")) ASSERT_TRUE(bin.keyPress(c));
    EXPECT_FALSE(bin.keyPress('0')) << "a ninth digit would exceed 255";
    EXPECT_EQ(bin.Text(), "11111111");

    THexEdit hex = byteField(TEditBase::ebHex);
    hex.setText("");
    EXPECT_TRUE(hex.keyPress('f')) << "lower case is taken as upper case";
    EXPECT_TRUE(hex.keyPress('e'));
    EXPECT_EQ(hex.Text(), "FE");
    // A third digit would make FE1, that is 4065, over 255, so the key is refused.
    EXPECT_FALSE(hex.keyPress('1'));
}

TEST(HexEdit, TypingReplacesTheSelection) {
    THexEdit e = byteField(TEditBase::ebHex);
    e.setValue(0xFF);
    e.enter(false);
    EXPECT_EQ(e.SelLength(), 2) << "entering by keyboard selects all";
    // The whole text was selected, so the 7 replaces FF rather than joining it.
    EXPECT_TRUE(e.keyPress('7'));
    EXPECT_EQ(e.Text(), "7");
    e.setSelection(0, 0);
    e.enter(true);
    EXPECT_EQ(e.SelLength(), 0) << "a mouse click does not select";
}

TEST(HexEdit, DeletionKeysAreCheckedAgainstTheRange) {
    THexEdit e("f", TEditBase::ebDec, true, 100, 200);
    e.setValue(150);
    // The arguments are a start and a length: the caret stands after the third digit with no
    // selection.
    e.setSelection(3, 0);
    EXPECT_FALSE(e.keyBackspace()) << "15 is below the minimum";
    e.setSelection(0, 0);
    EXPECT_FALSE(e.keyDelete()) << "50 is below the minimum";
    EXPECT_FALSE(e.keyBackspace()) << "nothing before the caret";
    // Removing the middle 5 would give 10, under the minimum 100, so cut fails without touching
    // the clipboard string.
    e.setSelection(1, 1);
    std::string clip = "unchanged";
    EXPECT_FALSE(e.cut(&clip));
    EXPECT_EQ(clip, "unchanged");
    EXPECT_EQ(e.Text(), "150");

    // Range checking is off, so the 0..0 bounds do not block any edit of hex digits.
    THexEdit free("g", TEditBase::ebHex, false, 0, 0);
    free.setText("1234");
    free.setSelection(1, 2);
    EXPECT_TRUE(free.cut(&clip));
    EXPECT_EQ(clip, "23");
    EXPECT_EQ(free.Text(), "14");
    // Backspace with the caret after the 4 of 14 leaves 1.
    free.setSelection(2, 0);
    EXPECT_TRUE(free.keyBackspace());
    EXPECT_EQ(free.Text(), "1");
}

TEST(HexEdit, PasteNeedsTextThatKeepsTheFieldValid) {
    THexEdit e = byteField(TEditBase::ebHex);
    e.setValue(0x1);
    e.setSelection(0, 0);
    EXPECT_FALSE(e.paste(std::nullopt)) << "no text on the clipboard";
    EXPECT_FALSE(e.paste(std::string("FF"))) << "FF1 exceeds 255";
    EXPECT_FALSE(e.paste(std::string("G")));
    // A pasted at the caret before 1 gives A1, which is 161 and within 0..255.
    EXPECT_TRUE(e.paste(std::string("A")));
    EXPECT_EQ(e.Text(), "A1");
    e.setSelection(0, 2);
    EXPECT_EQ(e.copy(), "A1");
    EXPECT_TRUE(e.paste(std::string("FE"))) << "the selection is replaced";
    EXPECT_EQ(e.Text(), "FE");
}

TEST(HexEdit, LeavingNormalisesAndBinaryFieldsKeepEightDigits) {
    THexEdit e = byteField(TEditBase::ebBin);
    // MaxLength limits the digit count apart from the range, so 00000101, worth 5, still takes no
    // ninth digit.
    e.MaxLength = 8;
    e.setText("00000101");
    e.setSelection(8, 0);
    EXPECT_FALSE(e.keyPress('0')) << "no ninth digit";
    // Leaving the field drops the leading zeros.
    e.exit();
    EXPECT_EQ(e.Text(), "101");
    EXPECT_TRUE(e.isValidText("")) << "empty is 0, inside 0..255";
    THexEdit low("h", TEditBase::ebHex, true, 1, 255);
    // Empty text counts as 0, which is below this field's minimum of 1.
    EXPECT_FALSE(low.isValidText(""));
}

}  // namespace
}  // namespace drumlo::fuses
