/*
 * Drives the serial number dialog model the way its window would. A ScriptedPrompt records each
 * message, and a SerialTarget supplies the EEPROM, page and user row sizes. ProgramSettings bring
 * in the stored length, location and start value. Construction already fits the stored location to
 * its area, open fills the labels and limits, and edits of length, value and location keep them in
 * step. apply writes back settings and a status label for Ok, Clear or Cancel. The last cases
 * cover the setup window wrappers runSerialNumberDialog and setSerialNumber, and the command-line
 * parser parseSerialOption.
 */
#include "forms/serial_number_dialog_model.h"

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "cli/program_options.h"

#include "program/header_compose.h"
#include "storage/slot_header.h"
#include "support/scripted_prompt.h"
#include "support/setup_window.h"

namespace drumlo::program {
namespace {

using testing::ScriptedPrompt;

// The argument order differs from SerialTarget's field order, which is name, UPDI flag, EEPROM
// size, page size and user row size. The defaults describe a classic device with page size 0 and
// user row size 0.
forms::SerialTarget eepromTarget(std::int32_t eeprom, std::int32_t page = 0, bool updi = false,
                                 std::int32_t userRow = 0) {
    return forms::SerialTarget{"TestDevice", updi, eeprom, page, userRow};
}

// Only the serial length, location and start value are set; every other field keeps what
// ProgramSettings default-constructs.
ProgramSettings serial(std::int32_t length, std::uint16_t location = 0, std::uint32_t value = 0) {
    ProgramSettings s;
    s.serialLength = length;
    s.serialLocation = location;
    s.serialStart = value;
    return s;
}

TEST(SerialNumberDialog, AreaLabelsAndTitleFollowLengthAndTarget) {
    struct Case {
        forms::SerialTarget target;
        std::int32_t length;
        bool userRow;
        std::string maxText, sizeText, title;
    };
    // Max location is area size minus length: 256 - 4 = 0xFC, 8 - 1 = 0x07, user row 64 - 2 = 0x3E
    // and 512 - 3 = 0x1FD. The expected titles differ in spacing between the EEPROM and user row
    // forms.
    const Case cases[] = {
        {eepromTarget(256), 4, false, "Max Location: 0xFC\r(EEPROM Size - 4 bytes)",
         "EEPROM Size: 0x100", "Add Serial Number to EEPROM- 4 Bytes "},
        {eepromTarget(8), 1, false, "Max Location: 0x07\r(EEPROM Size - 1 bytes)",
         "EEPROM Size: 0x8", "Add Serial Number to EEPROM- 1 Bytes "},
        {eepromTarget(256, 32, true, 64), 2, true, "Max Location: 0x3E\r(User Row Size - 2 bytes)",
         "User Row Size: 0x40", "Add Serial Number to User Row-2 Bytes "},
        // The user-row choice counts only where the box is shown.
        {eepromTarget(512), 3, true, "Max Location: 0x1FD\r(EEPROM Size - 3 bytes)",
         "EEPROM Size: 0x200", "Add Serial Number to EEPROM- 3 Bytes "},
    };
    for (const auto& c : cases) {
        ScriptedPrompt prompt;
        ProgramSettings s = serial(c.length);
        s.serialInUserRow = c.userRow;
        forms::SerialNumberDialogModel f(prompt, c.target, s);
        f.open();
        EXPECT_EQ(f.maxLabel.caption, c.maxText);
        EXPECT_EQ(f.sizeLabel.caption, c.sizeText);
        EXPECT_EQ(f.caption, c.title);
        EXPECT_EQ(f.locationField.maxValue(), f.maxLocation());
        EXPECT_EQ(f.lengthChoice.selectedIndex, c.length - 1);
        // The user-row box appears only for UPDI targets, which is why the fourth case ignores its
        // stored user-row flag.
        EXPECT_EQ(f.useUserRowBox.visible, c.target.updi);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

TEST(SerialNumberDialog, LengthChangeMovesTheMaximumAndLimitsTheValue) {
    ScriptedPrompt prompt;
    // Starts at 4 bytes, with the location already at the 4-byte maximum and a value that needs
    // all 32 bits.
    forms::SerialNumberDialogModel f(prompt, eepromTarget(256), serial(4, 0xFC, 0x12345678));
    f.open();
    f.onLengthChosen(1);  // 2 bytes
    EXPECT_EQ(f.length(), 2);
    EXPECT_EQ(f.maxLocation(), 0xFE);
    // Shrinking the length caps the value at the largest one that fits, 0xFFFF, instead of keeping
    // its low bytes 0x5678, and the max location moves up to 256 - 2.
    EXPECT_EQ(f.value(), 0xFFFFu);
    EXPECT_EQ(f.hexLabel.caption, "Hex Value: 0xFFFF");
    f.onLengthChosen(0);
    EXPECT_EQ(f.value(), 0xFFu);
    EXPECT_EQ(f.decimalLabel.caption, "Decimal Value: 255");
    EXPECT_EQ(f.hexLabel.caption, "Hex Value: 0xFF");
    // A typed value above the limit is lowered too.
    ASSERT_TRUE(f.onValueEdited("1234"));
    // The field reads hex, so 1234 is 0x1234, which is above the 1-byte limit; both the value and
    // the field text fall to FF.
    EXPECT_EQ(f.value(), 0xFFu);
    EXPECT_EQ(f.valueField.text, "FF");
    f.onLengthChosen(2);
    ASSERT_TRUE(f.onValueEdited("FFFFFFF"));
    EXPECT_EQ(f.value(), 0xFFFFFFu);
    f.onLengthChosen(3);
    ASSERT_TRUE(f.onValueEdited("FFFFFFFF"));
    EXPECT_EQ(f.value(), 0xFFFFFFFFu);
    EXPECT_EQ(f.hexLabel.caption, "Hex Value: 0xFFFFFFFF");
    // Rejected text returns false and the value stays at its last accepted 0xFFFFFFFF, whether the
    // input overflows 32 bits or is not hex.
    EXPECT_FALSE(f.onValueEdited("100000000"));  // beyond 32 bits
    EXPECT_FALSE(f.onValueEdited("12G"));
    EXPECT_EQ(f.value(), 0xFFFFFFFFu);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(SerialNumberDialog, ValueBaseFollowsEnterAsHex) {
    ScriptedPrompt prompt;
    forms::SerialNumberDialogModel f(prompt, eepromTarget(256), serial(2, 0, 0x1A));
    f.open();
    EXPECT_EQ(f.valueLabel.caption, "Initial Value (Hex)");
    EXPECT_EQ(f.valueField.text, "1A");
    // The hex caption pads to two digits per byte, so a 2-byte 0x1A shows as 0x001A while the
    // field keeps 1A.
    EXPECT_EQ(f.hexLabel.caption, "Hex Value: 0x001A");
    f.setEnterAsHex(false);
    EXPECT_EQ(f.valueLabel.caption, "Initial Value (Dec)");
    // Changing base rewrites the field for the same value, so 0x1A becomes 26. Later input is
    // parsed as decimal, so 1A is refused.
    EXPECT_EQ(f.valueField.text, "26");
    EXPECT_FALSE(f.onValueEdited("1A"));
    ASSERT_TRUE(f.onValueEdited("300"));
    EXPECT_EQ(f.value(), 300u);
    EXPECT_EQ(f.decimalLabel.caption, "Decimal Value: 300");
}

TEST(SerialNumberDialog, LocationBeyondTheAreaIsCorrectedWithItsMessage) {
    struct Case {
        forms::SerialTarget target;
        bool userRow;
        std::string typed;
        std::string message;
        std::uint16_t corrected;
    };
    // Typed 100 is 256, past the EEPROM maximum 256 - 4 = 0xFC; in a 64-byte user row, 3D is past
    // 64 - 4 = 0x3C. Each is pulled down to its maximum.
    const Case cases[] = {
        {eepromTarget(256), false, "100",
         "EEPROM Location selected is larger than EEPROM - 4 bytes", 0xFC},
        {eepromTarget(256, 32, true, 64), true, "3D",
         "User Row Location selected is larger than USER ROW - 4 bytes", 0x3C},
    };
    for (const auto& c : cases) {
        ScriptedPrompt prompt;
        ProgramSettings s = serial(4);
        s.serialInUserRow = c.userRow;
        forms::SerialNumberDialogModel f(prompt, c.target, s);
        f.open();
        // Editing only accepts the text; the range check, the message and the correction happen
        // when the field is left.
        ASSERT_TRUE(f.onLocationEdited(c.typed));
        f.onLocationLeft();
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(f.locationValue(), c.corrected);
    }
}

TEST(SerialNumberDialog, UpdiEepromLocationDoesNotCrossAPage) {
    ScriptedPrompt prompt;
    // Four bytes at 0x1E would span 0x1E to 0x21 and cross the 32-byte page edge at 0x20. The
    // start therefore moves up to 0x20, and the message names page size 0x20.
    forms::SerialNumberDialogModel f(prompt, eepromTarget(256, 32, true, 64), serial(4, 0x1E));
    // Opening checks the stored location already.
    EXPECT_EQ(
        prompt.texts(),
        std::vector<std::string>{
            "EEPROM location can not cross EE Page Boundary\rAdjusting for Page Size : 0x20"});
    EXPECT_EQ(f.locationValue(), 0x20);
    // Fits within the page: no message.
    ASSERT_TRUE(f.onLocationEdited("3C"));
    f.onLocationLeft();
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(f.locationValue(), 0x3C);
    // In the user row the page rule does not apply.
    f.setUseUserRow(true);
    ASSERT_TRUE(f.onLocationEdited("1E"));
    f.onLocationLeft();
    EXPECT_EQ(prompt.shown.size(), 1u);
    // Classic devices do not have the rule either.
    ScriptedPrompt classic;
    // This is a non-UPDI target with page size 4, and the same 0x1E start is kept with no message.
    forms::SerialNumberDialogModel g(classic, eepromTarget(256, 4), serial(4, 0x1E));
    EXPECT_TRUE(classic.shown.empty());
    EXPECT_EQ(g.locationValue(), 0x1E);
}

TEST(SerialNumberDialog, PageMoveStopsAtTheMaximumLocation) {
    ScriptedPrompt prompt;
    // 34-byte EEPROM, 8-byte pages, 4 bytes: 0x1D would move to the next
    // page at 0x20, beyond the maximum 0x1E.
    forms::SerialNumberDialogModel f(prompt, eepromTarget(0x22, 8, true, 64), serial(4, 0x1D));
    EXPECT_EQ(f.locationValue(), 0x1E);
    EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST(SerialNumberDialog, OkClearAndCancel) {
    ScriptedPrompt prompt;
    ProgramSettings s = serial(2, 0x10, 0x99);
    s.serialNumberUsed = true;
    s.serialLsbFirst = true;
    forms::SerialNumberDialogModel f(prompt, eepromTarget(256, 32, true, 64), s);
    f.open();
    // Index 2 picks 3 bytes, so 0xABCDE fits, and location 8 in the user row needs no page check.
    f.onLengthChosen(2);
    f.setUseUserRow(true);
    ASSERT_TRUE(f.onLocationEdited("8"));
    f.onLocationLeft();
    ASSERT_TRUE(f.onValueEdited("ABCDE"));
    f.setLsbFirst(false);

    forms::Label label;
    label.caption = "Off";
    ProgramSettings out = s;
    // Cancel leaves both the settings copy and the label untouched, even though the dialog holds
    // edits.
    f.apply(forms::SerialDialogResult::Cancel, out, label);
    EXPECT_EQ(out.serialLength, 2);
    EXPECT_EQ(label.caption, "Off");

    f.apply(forms::SerialDialogResult::Ok, out, label);
    EXPECT_TRUE(out.serialNumberUsed);
    EXPECT_EQ(out.serialLocation, 8);
    EXPECT_EQ(out.serialStart, 0xABCDEu);
    EXPECT_EQ(out.serialLength, 3);
    EXPECT_FALSE(out.serialLsbFirst);
    EXPECT_TRUE(out.serialInUserRow);
    EXPECT_EQ(label.caption, "On");

    // Clear turns the serial number off and zeroes its location and start value, whatever the
    // dialog holds.
    f.apply(forms::SerialDialogResult::Clear, out, label);
    EXPECT_FALSE(out.serialNumberUsed);
    EXPECT_EQ(out.serialLocation, 0);
    EXPECT_EQ(out.serialStart, 0u);
    EXPECT_EQ(label.caption, "Off");
}

TEST(SerialNumberDialog, DamagedStoredLengthFallsBackToFour) {
    ScriptedPrompt prompt;
    // A stored length of 9 is outside 1 to 4, so construction falls back to 4 bytes and selects
    // index 3.
    forms::SerialNumberDialogModel f(prompt, eepromTarget(256), serial(9));
    EXPECT_EQ(f.length(), 4);
    EXPECT_EQ(f.lengthChoice.selectedIndex, 3);
}

TEST(SerialNumberButton, DeviceWithoutEepromRefuses) {
    SetupWindow w(kSingleV2);
    ASSERT_TRUE(w.setup.selectDevice("ATmega328PB"));
    w.data.eepromSize = 0;
    bool opened = false;
    // The callback stands in for showing the dialog and returns the button pressed. With
    // eepromSize 0 it is never called, Cancel comes back and the single message is shown.
    EXPECT_EQ(forms::runSerialNumberDialog(w.setup,
                                           [&](forms::SerialNumberDialogModel&) {
                                               opened = true;
                                               return forms::SerialDialogResult::Ok;
                                           }),
              forms::SerialDialogResult::Cancel);
    EXPECT_FALSE(opened);
    EXPECT_EQ(w.prompt.texts(),
              std::vector<std::string>{"Device has no EEPROM to store serial number"});
}

TEST(SerialNumberButton, ResultReachesTheHeader) {
    SetupWindow w(kSingleV2);
    w.setup.selectFamily(3);  // UPDI
    ASSERT_TRUE(w.setup.selectDevice("ATtiny3216"));
    ASSERT_GT(w.data.eepromSize, 0);
    const std::int32_t page = w.setup.device()->eepromPageSize();
    ASSERT_GT(page, 0);
    EXPECT_EQ(forms::runSerialNumberDialog(w.setup,
                                           [&](forms::SerialNumberDialogModel& f) {
                                               EXPECT_EQ(f.deviceLabel.caption, "ATtiny3216");
                                               f.onLengthChosen(1);
                                               // Location and value are hex text, so 42 is 0x42 and
                                               // 1234 is 0x1234.
                                               f.onLocationEdited("42");
                                               f.onLocationLeft();
                                               f.onValueEdited("1234");
                                               return forms::SerialDialogResult::Ok;
                                           }),
              forms::SerialDialogResult::Ok);
    EXPECT_EQ(w.data.userRowSize, w.setup.userRowSize());
    EXPECT_EQ(w.setup.filesBox.serialNumberStatus.caption, "On");
    storage::SlotHeader h;
    composeSerialNumber(w.setup, h);
    EXPECT_TRUE(h.usesSerialNumber());
    EXPECT_EQ(h.serialLength(), 2);
    // The header holds the location as a page number and an offset within the page; with a 32-byte
    // page, 0x42 = 66 would be stored as 2 and 2.
    EXPECT_EQ(h.serialLocation(),
              (std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(0x42 / page),
                                           static_cast<std::uint8_t>(0x42 % page)}));
    EXPECT_EQ(h.serialStart(), 0x1234u);

    forms::runSerialNumberDialog(
        w.setup, [](forms::SerialNumberDialogModel&) { return forms::SerialDialogResult::Clear; });
    EXPECT_EQ(w.setup.filesBox.serialNumberStatus.caption, "Off");
    storage::SlotHeader cleared;
    composeSerialNumber(w.setup, cleared);
    EXPECT_EQ(cleared.serialFlags(), 0xFF);
}

TEST(SetSerialNumber, TakesOnlyValuesTheDialogWouldKeep) {
    SetupWindow w(kSingleV2);
    w.setup.selectFamily(3);  // UPDI
    ASSERT_TRUE(w.setup.selectDevice("ATtiny3216"));
    const std::int32_t page = w.setup.device()->eepromPageSize();
    ASSERT_GE(page, 8);
    struct Case {
        std::uint16_t location;
        std::uint32_t value;
        std::int32_t length;
        bool userRow;
        std::string error;  // empty: accepted
    };
    // Only the last row is accepted. A location equal to the EEPROM size is past its maximum, and
    // page - 2 with 4 bytes crosses a page edge. Where the dialog would move the location, the
    // same message comes back here as the error and nothing is stored.
    const Case cases[] = {
        {0, 0x100, 1, false, "Serial number value 256 does not fit 1 bytes"},
        {0, 1, 5, false, "Serial number length must be 1 to 4 bytes"},
        {static_cast<std::uint16_t>(w.data.eepromSize), 1, 4, false,
         "EEPROM Location selected is larger than EEPROM - 4 bytes"},
        {static_cast<std::uint16_t>(page - 2), 1, 4, false,
         "EEPROM location can not cross EE Page Boundary\rAdjusting for Page Size : 0x" +
             std::string(page < 16 ? "0" : "") +
             fuses::numberToText(static_cast<std::uint32_t>(page), 16)},
        {static_cast<std::uint16_t>(page - 2), 7, 2, true, ""},
    };
    for (const auto& c : cases) {
        ProgramSettings before = w.settings;
        EXPECT_EQ(forms::setSerialNumber(w.setup, c.location, c.value, c.length, true, c.userRow),
                  c.error)
            << c.location;
        // The failing rows come first, so serialNumberUsed is still false from the fresh window;
        // this shows a rejected call stores nothing.
        if (!c.error.empty()) {
            EXPECT_FALSE(w.settings.serialNumberUsed);
            continue;
        }
        EXPECT_TRUE(w.settings.serialNumberUsed);
        EXPECT_EQ(w.settings.serialLocation, c.location);
        EXPECT_EQ(w.settings.serialStart, c.value);
        EXPECT_EQ(w.settings.serialLength, c.length);
        EXPECT_TRUE(w.settings.serialInUserRow);
    }
    SetupWindow classic(kSingleV2);
    ASSERT_TRUE(classic.setup.selectDevice("ATmega328PB"));
    // Classic devices refuse the user row outright, but an EEPROM location is stored and the
    // status label turns On.
    EXPECT_EQ(forms::setSerialNumber(classic.setup, 0, 1, 4, false, true),
              "A serial number goes into the user row only in the UPDI family");
    EXPECT_EQ(forms::setSerialNumber(classic.setup, 0x10, 1, 4, false, false), "");
    EXPECT_EQ(classic.setup.filesBox.serialNumberStatus.caption, "On");
}

TEST(SerialOption, ParsesTheCommandLineList) {
    // Location is read as hex with or without 0x, so 01E is 0x1E; value is decimal unless it
    // starts with 0x.
    const auto a = cli::parseSerialOption("location=01E,value=0x1234,length=2,lsb-first,user-row");
    EXPECT_EQ(a.location, 0x1E);
    EXPECT_EQ(a.value, 0x1234u);
    EXPECT_EQ(a.length, 2);
    EXPECT_TRUE(a.lsbFirst);
    EXPECT_TRUE(a.userRow);
    // Keys may come in any order, length defaults to 4 and both flags default to off. 4294967295
    // is the largest 32-bit value and 0xFFFF the largest location.
    const auto b = cli::parseSerialOption("value=4294967295,location=0xFFFF");
    EXPECT_EQ(b.location, 0xFFFF);
    EXPECT_EQ(b.value, 0xFFFFFFFFu);
    EXPECT_EQ(b.length, 4);
    EXPECT_FALSE(b.lsbFirst);
    EXPECT_FALSE(b.userRow);
    // Each bad list lacks location or value, overflows 16 or 32 bits, has a length outside 1 to 4,
    // holds a non-digit, names an unknown flag, gives a flag a value or leaves a value empty.
    for (const char* bad :
         {"value=1", "location=10", "location=10000,value=1", "location=1,value=4294967296",
          "location=1,value=1,length=5", "location=1,value=1,length=0", "location=G,value=1",
          "location=1,value=12a", "location=1,value=1,msb-first", "location=1,value=1,lsb-first=1",
          "location=,value=1"}) {
        EXPECT_THROW(cli::parseSerialOption(bad), cli::CommandFailed) << bad;
    }
}

}  // namespace
}  // namespace drumlo::program
