/*
 * Tests the program-setup form model through SetupWindow. Each SetupWindow builds the form for one
 * programmer kind and exposes the form as setup, the edited values as data, the stored choices as
 * settings, and the messages shown as prompt. Each test calls the form's handlers, such as
 * selectFamily, selectDevice, onVccEdited or runQuickSearch, and then checks which controls are
 * visible, their captions, and what reached data and settings. The tests cover family lists,
 * device lists, control visibility, voltage scaling, fuse captions, option coupling, speed-code
 * tables, file paths, user-row loading and device search.
 */
#include "forms/program_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devices/device_list.h"
#include "support/setup_window.h"
#include "support/temp_dir.h"

namespace drumlo::program {
namespace {

// Returns the choice's items by value, so a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> captions(const forms::Choice& c) {
    return c.items;
}

// The family list depends on both members of ProgrammerKind. For Portable, the flag false gives
// only ISP and JTAG, while true gives all five families. Whatever the list, a new window starts on
// index 0, which is ISP, with interface Eisp and a device already chosen.
TEST(ProgramSetupFamilies, ListFollowsTheProgrammerType) {
    struct Case {
        ProgrammerKind kind;
        std::vector<std::string> families;
    };
    // Where a family is present, the order is always ISP, JTAG, TPI, UPDI, PDI with gaps closed
    // up. So UPDI is index 3 on full lists but index 1 on KeyfobV3.
    const Case cases[] = {
        {{ProgrammerType::SingleV1, false}, {"ISP", "JTAG", "TPI"}},
        {{ProgrammerType::SingleV2, false}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{ProgrammerType::EightWayV1, false}, {"ISP", "JTAG", "TPI"}},
        {{ProgrammerType::EightWayV2, true}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{ProgrammerType::Keyfob, false}, {"ISP"}},
        {{ProgrammerType::Portable, false}, {"ISP", "JTAG"}},
        {{ProgrammerType::Portable, true}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{ProgrammerType::KeyfobV3, false}, {"ISP", "UPDI"}},
    };
    for (const auto& c : cases) {
        SetupWindow w(c.kind);
        // Streaming the programmer code names the failing case, since the loop itself gives no
        // case label.
        EXPECT_EQ(captions(w.setup.deviceBox.familyChoice), c.families)
            << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 0);
        EXPECT_EQ(w.data.family, Family::Isp);
        EXPECT_EQ(w.settings.interfaceKind, devices::Interface::Eisp);
        ASSERT_NE(w.setup.device(), nullptr);
    }
}

// The selection follows the family, not the raw index. UPDI at index 3 moves to index 1 on
// KeyfobV3, then back to 3 on SingleV2, and data.family stays Updi throughout.
TEST(ProgramSetupFamilies, SelectionMovesWithTheUpdiEntry) {
    SetupWindow w(kEightWayV2);
    w.setup.selectFamily(3);  // UPDI
    w.setup.adaptToProgrammer({ProgrammerType::KeyfobV3, false});
    EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 1);
    EXPECT_EQ(w.data.family, Family::Updi);
    w.setup.adaptToProgrammer({ProgrammerType::SingleV2, false});
    EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 3);
    EXPECT_EQ(w.data.family, Family::Updi);
    w.setup.selectFamily(4);  // PDI, beyond the keyfob's list
    w.setup.adaptToProgrammer({ProgrammerType::Keyfob, false});
    // PDI is not in the Keyfob list, so the selection falls back to the first entry.
    EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 0);
}

// On EightWayV1 the JTAG device list is cut short rather than filtered. It equals a leading slice
// of the full JTAG list, and that slice holds no name containing "xmega". EightWayV2 gets the full
// list.
TEST(ProgramSetupFamilies, JtagListStopsBeforeXmegaOnFirstVersions) {
    auto hasXmega = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& n) {
            return n.find("xmega") != std::string::npos;
        });
    };
    SetupWindow old(kEightWayV1);
    old.setup.selectFamily(1);
    // This is the reference list: every device name the device list gives for the JTAG interface
    // alone.
    const auto full =
        devices::deviceList().namesFor(devices::InterfaceSet{devices::Interface::Jtag});
    ASSERT_TRUE(hasXmega(full));
    EXPECT_FALSE(hasXmega(old.setup.deviceBox.deviceChoice.items));
    EXPECT_LT(old.setup.deviceBox.deviceChoice.items.size(), full.size());
    // Matching against the first N entries of the full list proves the list is truncated at a
    // point, not filtered entry by entry.
    EXPECT_EQ(old.setup.deviceBox.deviceChoice.items,
              std::vector<std::string>(
                  full.begin(), full.begin() + static_cast<std::ptrdiff_t>(
                                                   old.setup.deviceBox.deviceChoice.items.size())));

    SetupWindow v2(kEightWayV2);
    v2.setup.selectFamily(1);
    EXPECT_EQ(v2.setup.deviceBox.deviceChoice.items, full);
}

// Switching family swaps whole groups of controls. Some controls are reused: verifyFlashBox is
// hidden for ISP, relabelled for PDI and, as later tests show, holds other settings too. The
// red-flash error hint text also changes with the family.
TEST(ProgramSetupFamilies, FamilyShowsItsControls) {
    SetupWindow w(kEightWayV3);
    auto& s = w.setup;
    s.selectFamily(0);
    EXPECT_TRUE(s.deviceBox.ispClockChoice.visible);
    EXPECT_TRUE(s.optionsBox.skipFfBox.visible);
    EXPECT_FALSE(s.optionsBox.verifyFlashBox.visible);
    EXPECT_TRUE(s.filesBox.serialNumberButton.visible);
    // The ISP hint includes the flash checksum code 10.
    EXPECT_NE(s.optionsBox.errorRepeatCount.hint.find("10 - Flash Checksum Error"),
              std::string::npos);

    s.selectFamily(2);  // TPI
    EXPECT_EQ(w.data.family, Family::Tpi);
    EXPECT_EQ(w.settings.interfaceKind, devices::Interface::Tpi);
    EXPECT_FALSE(s.deviceBox.ispClockChoice.visible);
    EXPECT_FALSE(s.optionsBox.skipFfBox.visible);
    EXPECT_TRUE(s.deviceBox.pdiTpiBaudChoice.visible);
    EXPECT_TRUE(s.optionsBox.tpiHvpBox.visible);
    // After switching to TPI, data.verifyFlash reads true.
    EXPECT_TRUE(w.data.verifyFlash);
    EXPECT_FALSE(s.filesBox.serialNumberButton.visible);
    EXPECT_NE(s.optionsBox.errorRepeatCount.hint.find("2- JTAG Entry"), std::string::npos);

    s.selectFamily(4);  // PDI
    EXPECT_TRUE(s.optionsBox.verifyFlashBox.visible);
    // The same box now carries PDI's separate EEPROM erase caption and hint.
    EXPECT_EQ(s.optionsBox.verifyFlashBox.caption, "Separate EEPROM Erase");
    EXPECT_EQ(s.optionsBox.verifyFlashBox.hint, "To erase EEPROM if EESAVE fuse is set");
    EXPECT_TRUE(s.filesBox.userRowButton.visible);

    s.selectFamily(3);  // UPDI
    EXPECT_TRUE(s.deviceBox.updiBaudChoice.visible);
    EXPECT_EQ(s.deviceBox.updiBaudChoice.items.front(), "Default          1MHz");
    EXPECT_EQ(s.optionsBox.matchDeviceIdBox.hint, "Locked Device prevents Device ID read");
    EXPECT_FALSE(s.optionsBox.skipFfBox.visible);
}

// Each row lists whether the voltage slider, lock, reset pulse, erase-whole-slot and limit boxes
// are visible, plus the count label. Types whose label ends in "/slot" show erase-whole-slot and
// hide reset pulse. Keyfob hides voltage, lock and limit and has an empty label.
TEST(ProgramSetupFamilies, TypeControls) {
    struct Case {
        ProgrammerKind kind;
        bool voltage, lock, reset, eraseSlot, limit;
        const char* countLabel;
    };
    const Case cases[] = {
        {kSingleV1, true, true, true, false, true, "Number of Programs"},
        {kEightWayV2, true, true, false, true, true, "Number of Programs/slot"},
        {kKeyfob, false, false, true, false, false, ""},
        {kPortable, true, true, false, true, true, "Number of Programs/slot"},
        {kKeyfobV3, false, false, true, false, false, "Number of Programs"},
    };
    for (const auto& c : cases) {
        SetupWindow w(c.kind);
        const auto& s = w.setup;
        EXPECT_EQ(s.deviceBox.vccSlider.visible, c.voltage) << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(s.optionsBox.lockProgrammerBox.visible, c.lock)
            << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(s.optionsBox.resetPulseBox.visible, c.reset)
            << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(s.optionsBox.eraseWholeSlotBox.visible, c.eraseSlot)
            << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(s.optionsBox.limitProgramsBox.visible, c.limit)
            << int(programmerTypeCode(c.kind.type));
        EXPECT_EQ(s.optionsBox.programCountLabel.caption, c.countLabel)
            << int(programmerTypeCode(c.kind.type));
    }
    // The keyfob offers no checksum codes among its red flashes.
    SetupWindow keyfob(kKeyfob);
    // find returning npos means the word "Checksum" appears nowhere in the keyfob's hint.
    EXPECT_EQ(keyfob.setup.optionsBox.errorRepeatCount.hint.find("Checksum"), std::string::npos);
}

// The slider runs 0..255 for 0.00..5.00 V, so position p shows p*5/255 volts. For example,
// 183*5/255 = 3.588, shown as "3.59". PDI lowers maxValue to 183 and clamps the position down to
// it. Returning to ISP restores the 255 limit but leaves the position at 183.
TEST(ProgramSetupDevices, XmegaCapsTheVoltage) {
    SetupWindow w(kEightWayV2);
    auto& s = w.setup;
    s.onVccSliderMoved(255);
    EXPECT_EQ(s.deviceBox.vccField.text, "5.00");
    s.selectFamily(4);  // PDI: Xmega devices only
    EXPECT_EQ(s.deviceBox.vccSlider.maxValue, 183);
    EXPECT_EQ(s.deviceBox.vccSlider.position, 183);
    EXPECT_EQ(s.deviceBox.vccField.text, "3.59");
    EXPECT_TRUE(s.optionsBox.skipEepromVerifyBox.visible);
    s.selectFamily(0);
    EXPECT_EQ(s.deviceBox.vccSlider.maxValue, 255);
    EXPECT_EQ(s.deviceBox.vccSlider.position, 183);
    EXPECT_FALSE(s.optionsBox.skipEepromVerifyBox.visible);
}

// Text converts back the other way. "3.30" gives 3.30*255/5 = 168.3, stored as 168. Values above 5
// V clamp to 255, and "0" gives 0.
TEST(ProgramSetupDevices, VoltageText) {
    SetupWindow w(kSingleV2);
    auto& s = w.setup;
    s.onVccEdited("3.30");
    EXPECT_EQ(s.deviceBox.vccSlider.position, 168);
    s.onVccEdited("9");
    EXPECT_EQ(s.deviceBox.vccSlider.position, 255);
    s.onVccEdited("0");
    EXPECT_EQ(s.deviceBox.vccSlider.position, 0);
    s.onVccSliderMoved(100);
    // Text that does not parse throws std::invalid_argument and leaves the previous position of
    // 100 untouched.
    EXPECT_THROW(s.onVccEdited("3,3V"), std::invalid_argument);
    EXPECT_EQ(s.deviceBox.vccSlider.position, 100);
    EXPECT_EQ(forms::voltageText(0), "0.00");
}

// The device index is remembered per family in settings. Leaving ISP changes the device, and
// coming back restores index 5 and its name. lastFamily records the family.
TEST(ProgramSetupDevices, RemembersThePositionPerFamily) {
    SetupWindow w(kEightWayV2);
    auto& s = w.setup;
    s.deviceBox.deviceChoice.selectedIndex = 5;
    // Setting selectedIndex directly does nothing until onDeviceChosen is called, so this call is
    // needed.
    s.onDeviceChosen();
    const std::string chosen = w.data.deviceName;
    EXPECT_EQ(w.settings.lastIspDevice, 5);
    s.selectFamily(1);
    EXPECT_NE(w.data.deviceName, chosen);
    s.selectFamily(0);
    EXPECT_EQ(s.deviceBox.deviceChoice.selectedIndex, 5);
    EXPECT_EQ(w.data.deviceName, chosen);
    EXPECT_EQ(w.settings.lastFamily, 0);
}

// selectDevice looks a name up and returns false if that fails. A new device loads its flash and
// EEPROM sizes and its default fuses. Fuse captions show "0x" followed by fuseText's two
// upper-case hex digits.
TEST(ProgramSetupDevices, NewDeviceTakesItsSizesAndDefaults) {
    SetupWindow w(kEightWayV2);
    ASSERT_TRUE(w.setup.selectDevice("ATmega328PB"));
    EXPECT_EQ(w.data.deviceName, "ATmega328PB");
    EXPECT_EQ(w.data.flashSize, 32768);
    EXPECT_EQ(w.data.eepromSize, 1024);
    EXPECT_EQ(fuseText(w.data.lowFuse), "62");
    EXPECT_EQ(fuseText(w.data.highFuse), "D9");
    EXPECT_EQ(w.setup.fusesBox.fuseLines[0].caption, "Low Fuse :  0x62");
    EXPECT_EQ(w.setup.fusesBox.fuseLines[1].caption, "High Fuse:  0xD9");
    EXPECT_EQ(w.setup.fusesBox.lockLine.caption, "Lockbits :  0xFF");
    // The same device again keeps values the user changed.
    w.data.lowFuse = 0xE2;
    // Choosing the same device again keeps the lowFuse value of 0xE2 set by the user instead of
    // reloading the defaults.
    w.setup.onDeviceChosen();
    EXPECT_EQ(fuseText(w.data.lowFuse), "E2");

    // No EEPROM: the field is emptied and disabled.
    w.setup.setEepromFile("/data/x.eep");
    // ATtiny10 is chosen after switching to TPI. Its EEPROM size of 0 clears the file from both
    // the field and data, and disables the field.
    w.setup.selectFamily(2);
    ASSERT_TRUE(w.setup.selectDevice("ATtiny10"));
    EXPECT_EQ(w.data.eepromSize, 0);
    EXPECT_FALSE(w.setup.filesBox.eepromFileField.enabled);
    EXPECT_EQ(w.setup.filesBox.eepromFileField.text, "");
    EXPECT_EQ(w.data.eepromFile, "");
}

// Changing device clears the ELF file and the user-row setting only in plain mode. If
// data.firstLoad or settings.applyingStoredSettings is set, all four values survive.
TEST(ProgramSetupDevices, DeviceChangeForgetsElfAndUserRowUnlessApplyingStoredSettings) {
    for (const int mode : {0, 1, 2}) {  // plain, firstload, readslot
        SetupWindow w(kEightWayV2);
        w.data.elfFile = "/x/a.elf";
        w.data.elfFileLoaded = true;
        w.data.programUserRow = true;
        w.data.userRowFile = "/x/u.hex";
        w.data.firstLoad = mode == 1;
        w.settings.applyingStoredSettings = mode == 2;
        ASSERT_TRUE(w.setup.selectDevice("ATmega328PB"));
        EXPECT_EQ(w.data.elfFile.empty(), mode == 0) << mode;
        EXPECT_EQ(w.data.elfFileLoaded, mode != 0) << mode;
        EXPECT_EQ(w.data.programUserRow, mode != 0) << mode;
        EXPECT_EQ(w.data.userRowFile.empty(), mode == 0) << mode;
    }
}

TEST(ProgramSetupDevices, FuseDisplayByDeviceKind) {
    SetupWindow w(kEightWayV3);
    auto& s = w.setup;
    s.selectFamily(4);
    ASSERT_TRUE(s.selectDevice("ATxmega128A1"));
    EXPECT_EQ(s.fusesBox.fuseLines[1].caption.substr(0, 13), "FUSEBYTE1: 0x");
    EXPECT_EQ(s.fusesBox.fuseLines[2].caption, "FUSEBYTE2: 0x" + fuseText(w.data.lowFuse));
    EXPECT_EQ(s.fusesBox.lockLine.caption, "LOCKBITS : 0x" + fuseText(w.data.lockBits));
    EXPECT_FALSE(s.fusesBox.updiLockLine.visible);

    s.selectFamily(3);
    ASSERT_TRUE(s.selectDevice("AVR128DA28"));
    EXPECT_EQ(s.fusesBox.fuseLines[3].caption, "RESERVED");
    EXPECT_EQ(s.fusesBox.fuseLines[6].caption.substr(0, 10), "CODESIZE: ");
    EXPECT_FALSE(s.fusesBox.lockLine.visible);
    EXPECT_TRUE(s.fusesBox.updiLockLine.visible);
    w.data.lockBits = 0x5C;
    s.showFuseLines();
    // For this device the lock caption is eight hex digits that depend on lockBits. 0x5C shows
    // 5CC5C55C, while 0xC5 shows all Fs.
    EXPECT_EQ(s.fusesBox.updiLockLine.caption, "LOCKBITS: 0x5CC5C55C");
    w.data.lockBits = 0xC5;
    s.showFuseLines();
    EXPECT_EQ(s.fusesBox.updiLockLine.caption, "LOCKBITS: 0xFFFFFFFF");
    // A device other programmers reach only through the AVR list: no 12 V.
    EXPECT_FALSE(s.optionsBox.verifyFlashBox.visible);
    EXPECT_FALSE(w.data.pulse12v);

    // ATtiny3216 uses WDTCFG and APPEND names and a two-digit lock caption. For this device
    // verifyFlashBox becomes the 12 V pulse switch, and setVerifyFlash writes data.pulse12v.
    ASSERT_TRUE(s.selectDevice("ATtiny3216"));
    EXPECT_EQ(s.fusesBox.fuseLines[0].caption, "WDTCFG  : 0x" + fuseText(w.data.updiFuses[0]));
    EXPECT_EQ(s.fusesBox.fuseLines[6].caption.substr(0, 10), "APPEND  : ");
    EXPECT_EQ(s.fusesBox.updiLockLine.caption, "LOCKBITS: 0x" + fuseText(w.data.lockBits));
    EXPECT_TRUE(s.optionsBox.verifyFlashBox.visible);
    EXPECT_EQ(s.optionsBox.verifyFlashBox.caption, "Apply 12V Pulse");
    s.setVerifyFlash(true);
    EXPECT_TRUE(w.data.pulse12v);
}

// With PDI, turning on the separate EEPROM erase sets xmegaEraseEeprom and unchecks skip-FF. While
// the erase is on, a later setSkipFf(true) leaves skipFF false.
TEST(ProgramSetupOptions, SeparateEepromEraseUnchecksSkipFF) {
    SetupWindow w(kEightWayV2);
    auto& s = w.setup;
    s.selectFamily(4);
    s.setSkipFf(true);
    EXPECT_TRUE(w.data.skipFF);
    s.setVerifyFlash(true);
    EXPECT_TRUE(w.data.xmegaEraseEeprom);
    EXPECT_FALSE(s.optionsBox.skipFfBox.checked);
    EXPECT_FALSE(w.data.skipFF);
    s.setSkipFf(true);
    EXPECT_FALSE(w.data.skipFF);
}

// Turning fuse programming off disables the "program fuses first" box. countLimit gives 0xFFFF
// until limiting is on and a count is entered. For ISP, setVerifyFlash writes data.verifyFlash.
TEST(ProgramSetupOptions, BoxesDriveTheirSettings) {
    SetupWindow w(kEightWayV2);
    auto& s = w.setup;
    s.setProgramFuses(false);
    EXPECT_FALSE(w.data.programFuses);
    EXPECT_FALSE(s.optionsBox.programFusesFirstBox.enabled);
    s.setProgramFuses(true);
    EXPECT_TRUE(s.optionsBox.programFusesFirstBox.enabled);
    s.setEraseWholeSlot(true);
    EXPECT_TRUE(w.settings.eraseWholeSlot);
    EXPECT_EQ(s.countLimit(), 0xFFFF);
    s.setLimitPrograms(true);
    EXPECT_TRUE(s.optionsBox.programCountField.enabled);
    s.optionsBox.programCountField.setValue(1000);
    EXPECT_EQ(s.countLimit(), 1000);
    s.setVerifyFlash(false);  // ISP: the box holds verify-flash
    EXPECT_FALSE(w.data.verifyFlash);
}

// Index i of the ISP speed choice maps through the table to a code. Indices outside 0..7, such as
// 8 or -1, give 1. UPDI baud codes depend on the programmer type as well as the index, as shown by
// index 0 giving 4 on EightWayV2 but 10 on KeyfobV3.
TEST(ProgramSetupOptions, SpeedCodes) {
    const std::uint8_t isp[] = {0, 2, 3, 4, 6, 10, 100, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(forms::ispSpeedCode(i), isp[i]) << i;
    EXPECT_EQ(forms::ispSpeedCode(8), 1);
    EXPECT_EQ(forms::ispSpeedCode(-1), 1);
    EXPECT_EQ(forms::jtagSpeedCode(3), 25);
    EXPECT_EQ(forms::pdiTpiBaudCode(3), 29);
    EXPECT_EQ(forms::updiBaudCode(0, ProgrammerType::EightWayV2), 4);
    EXPECT_EQ(forms::updiBaudCode(0, ProgrammerType::KeyfobV3), 10);
    EXPECT_EQ(forms::updiBaudCode(2, ProgrammerType::KeyfobV3), 39);
    EXPECT_EQ(forms::loaderSpeedDivisor(1), 23);
    EXPECT_EQ(forms::loaderSpeedDivisor(6), 250);

    SetupWindow w(kEightWayV2);
    auto& s = w.setup;
    s.onJtagSpeedChosen(2);
    s.onPdiTpiBaudChosen(1);
    // Hidden controls give their fixed codes.
    EXPECT_EQ(s.jtagSpeedCode(), 0);
    EXPECT_EQ(s.pdiTpiBaudCode(), 2);
    s.selectFamily(1);
    EXPECT_EQ(s.jtagSpeedCode(), 10);
    s.selectFamily(2);
    EXPECT_EQ(s.pdiTpiBaudCode(), 4);
}

// An edited name is joined with the folder from the last full path set. Before any folder is
// known, it stays as typed. setFlashFile splits a path after its last separator, keeping the
// separator on the folder. This works for both '/' and '\\', and empty text clears the file.
TEST(ProgramSetupFiles, FieldsJoinFolderAndName) {
    SetupWindow w(kSingleV2);
    auto& s = w.setup;
    s.onFlashFileEdited("blink.hex");
    EXPECT_EQ(w.data.flashFile, "blink.hex");
    s.setFlashFile("/work/fw/blink.hex");
    EXPECT_EQ(w.settings.flashFolder, "/work/fw/");
    EXPECT_EQ(s.filesBox.flashFileField.text, "blink.hex");
    s.onFlashFileEdited("other.hex");
    EXPECT_EQ(w.data.flashFile, "/work/fw/other.hex");
    s.onFlashFileEdited("");
    EXPECT_EQ(w.data.flashFile, "");
    s.setEepromFile("C:\\avr\\data.eep");
    EXPECT_EQ(w.settings.eepromFolder, "C:\\avr\\");
    EXPECT_EQ(s.filesBox.eepromFileField.text, "data.eep");
}

// Both files are Intel HEX. "good" holds four bytes at address 0, so userRow[2] is 0x03. The
// loaded size must equal the form's userRowSize.
TEST(ProgramSetupFiles, UserRowLoadFailureSwitchesTheRowOff) {
    testing::TempDir dir;
    const std::string good = dir.write("row.hex", ":0400000001020304F2\n:00000001FF\n");
    // Data at offset 600, beyond the 512-byte row.
    const std::string far = dir.write("far.hex", ":040258000102030498\n:00000001FF\n");
    SetupWindow w(kEightWayV2);
    w.setup.selectFamily(3);
    ASSERT_TRUE(w.setup.selectDevice("ATtiny3216"));
    ASSERT_TRUE(w.setup.loadUserRow(good));
    EXPECT_TRUE(w.data.programUserRow);
    EXPECT_EQ(w.data.userRow[2], 0x03);
    EXPECT_EQ(w.setup.filesBox.userRowStatus.caption, "User Row On");
    EXPECT_EQ(w.data.userRowSize, w.setup.userRowSize());

    w.data.userRowFile = far;
    // On failure, loadUserRow returns false, turns the row off, clears the file name and prompts.
    // The prompt joins a message, the row size and the path with '\r'.
    EXPECT_FALSE(w.setup.loadUserRow(far));
    EXPECT_FALSE(w.data.programUserRow);
    EXPECT_EQ(w.data.userRowFile, "");
    ASSERT_FALSE(w.prompt.texts().empty());
    EXPECT_EQ(w.prompt.texts().back(),
              "Error opening User ID File\rFile too large for device User ID size (" +
                  std::to_string(w.setup.userRowSize()) + " bytes) or corrupted\r" + far);
}

// Looking up the first device's first signature gives back its name. An unknown signature gives an
// empty string, and a UPDI part's signature resolves after switching to UPDI.
TEST(ProgramSetupSearch, SignatureNames) {
    SetupWindow w(kEightWayV2);
    const auto& first = devices::deviceList().at(0);
    EXPECT_EQ(w.setup.deviceNameBySignature(first.signatures().front()), first.name());
    EXPECT_EQ(w.setup.deviceNameBySignature("FFFFFF"), "");
    w.setup.selectFamily(3);
    EXPECT_EQ(w.setup.deviceNameBySignature("1E9651"), "ATmega4809");
}

// runQuickSearch hands the dialog model to the callback, and returning true accepts the match. For
// SingleV2 the dialog runs at level 3. The single match sets family index 3, data.family Updi and
// the device.
TEST(ProgramSetupSearch, QuickSearchChoosesTheFamily) {
    SetupWindow w(kSingleV2);
    std::vector<std::string> listed;
    w.setup.runQuickSearch([&](forms::QuickSearchDialogModel& f) {
        EXPECT_EQ(f.level(), 3);
        f.onSearchTextEdited("4809");
        listed = f.matchList.items;
        EXPECT_EQ(f.countLabel.caption, "Possible Devices: " + std::to_string(listed.size()));
        return true;
    });
    EXPECT_EQ(listed, std::vector<std::string>{"ATmega4809"});
    EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 3);
    EXPECT_EQ(w.data.family, Family::Updi);
    EXPECT_EQ(w.data.deviceName, "ATmega4809");

    // JTAG mode for a device that has both.
    SetupWindow j(kEightWayV2);
    // For a device reachable by both ISP and JTAG, the JTAG-mode box appears, and checking it
    // makes the family Jtag.
    j.setup.runQuickSearch([](forms::QuickSearchDialogModel& f) {
        f.onSearchTextEdited("ATmega165");
        EXPECT_TRUE(f.jtagModeBox.visible);
        f.setJtagMode(true);
        return true;
    });
    EXPECT_EQ(j.data.family, Family::Jtag);
    EXPECT_EQ(j.data.deviceName, "ATmega165");

    // Nothing matched.
    SetupWindow n(kEightWayV2);
    const std::string before = n.data.deviceName;
    // With no match, accepting prompts "No Device Selected" and leaves the device as it was.
    n.setup.runQuickSearch([](forms::QuickSearchDialogModel& f) {
        f.onSearchTextEdited("no such part");
        return true;
    });
    EXPECT_EQ(n.prompt.texts(), std::vector<std::string>{"No Device Selected"});
    EXPECT_EQ(n.data.deviceName, before);
}

// quickSearchLevel maps a programmer kind to a level, and Portable's flag raises its level from 1
// to 4. The level limits the names offered: ATtiny10 appears at level 4 but not at 0, and
// AVR128DA28 at 4 but not at 3. At level 5 the JTAG-mode box stays hidden.
TEST(ProgramSetupSearch, LevelsAndNameLists) {
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::Keyfob, false}), 0);
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::Portable, false}), 1);
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::Portable, true}), 4);
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::EightWayV1, false}), 2);
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::EightWayV2, true}), 4);
    EXPECT_EQ(forms::quickSearchLevel({ProgrammerType::KeyfobV3, false}), 5);
    const forms::QuickSearchDialogModel keyfob(0);
    const forms::QuickSearchDialogModel v3(4);
    EXPECT_LT(keyfob.names().size(), v3.names().size());
    auto has = [](const forms::QuickSearchDialogModel& f, const char* n) {
        return std::find(f.names().begin(), f.names().end(), n) != f.names().end();
    };
    EXPECT_FALSE(has(keyfob, "ATtiny10"));
    EXPECT_TRUE(has(v3, "ATtiny10"));
    EXPECT_TRUE(has(v3, "AVR128DA28"));
    EXPECT_FALSE(has(forms::QuickSearchDialogModel(3), "AVR128DA28"));
    forms::QuickSearchDialogModel fob(5);
    fob.onSearchTextEdited("ATmega165");
    EXPECT_FALSE(fob.jtagModeBox.visible);
}

}  // namespace
}  // namespace drumlo::program
