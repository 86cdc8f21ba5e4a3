/*
 * Drives a SetupWindow through its setup panel the way clicks would, and checks both the panel's
 * controls and the data and settings records the panel writes. The panel is built from a
 * programmer kind, which decides the family list, which controls show and the voltage range.
 * Choosing a family fills the device list, and choosing a device loads its sizes, default fuses
 * and fuse labels. The free functions that turn a list position into a speed or baud code, and the
 * quick-search form with its levels, are checked on their own. Each test builds its own window, so
 * no state carries from one test to the next.
 */
#include "program/program_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devices/device_list.h"
#include "program/setup_window.h"
#include "temp_dir.h"

namespace drumlo::program {
namespace {

// Returns the choice's item captions by value, so a test can compare them with a plain vector.
std::vector<std::string> captions(const TChoice& c) {
    return c.items;
}

// Each row pairs a programmer kind (a type number and two booleans) with the family captions its
// panel lists. Whatever the list, a fresh window starts on ISP with ka_eisp hardware and a device
// already chosen.
TEST(ProgramSetupFamilies, ListFollowsTheProgrammerType) {
    struct Case {
        ProgrammerKind kind;
        std::vector<std::string> families;
    };
    // Type 5 shows how one boolean widens the list: with its third value false it offers only ISP
    // and JTAG, and with it true all five families, as type 1 does and as type 3 does with its
    // second value true.
    const Case cases[] = {
        {{0, false, false}, {"ISP", "JTAG", "TPI"}},
        {{1, false, false}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{2, false, false}, {"ISP", "JTAG", "TPI"}},
        {{3, true, false}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{4, false, false}, {"ISP"}},
        {{5, false, false}, {"ISP", "JTAG"}},
        {{5, false, true}, {"ISP", "JTAG", "TPI", "UPDI", "PDI"}},
        {{6, false, false}, {"ISP", "UPDI"}},
    };
    for (const auto& c : cases) {
        SetupWindow w(c.kind);
        // Streams the type number so that a failing row names its programmer.
        EXPECT_EQ(captions(w.setup.family), c.families) << int(c.kind.ProgrammerType);
        EXPECT_EQ(w.setup.family.itemIndex, 0);
        EXPECT_EQ(w.data.family, fam_isp);
        EXPECT_EQ(w.settings.theHardware, devices::ka_eisp);
        ASSERT_NE(w.setup.device(), nullptr);
    }
}

// The selection follows the UPDI entry by caption, not by position: UPDI sits at index 3 in the
// five-family list and at index 1 in type 6's ISP/UPDI list, so switching kinds finds it again. A
// family the new list lacks, here PDI on type 4's ISP-only list, falls back to index 0.
TEST(ProgramSetupFamilies, SelectionMovesWithTheUpdiEntry) {
    SetupWindow w(3);
    w.setup.selectFamily(3);  // UPDI
    w.setup.adaptToProgrammer({6, false, false});
    EXPECT_EQ(w.setup.family.itemIndex, 1);
    EXPECT_EQ(w.data.family, fam_updi);
    w.setup.adaptToProgrammer({1, false, false});
    EXPECT_EQ(w.setup.family.itemIndex, 3);
    EXPECT_EQ(w.data.family, fam_updi);
    w.setup.selectFamily(4);  // PDI, beyond the keyfob's list
    w.setup.adaptToProgrammer({4, false, false});
    EXPECT_EQ(w.setup.family.itemIndex, 0);
}

// A type 2 programmer's JTAG device list must be a strict leading slice of the full JTAG list that
// stops before any xmega name, while type 3 gets the full list unchanged.
TEST(ProgramSetupFamilies, JtagListStopsBeforeXmegaOnFirstVersions) {
    auto hasXmega = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& n) {
            return n.find("xmega") != std::string::npos;
        });
    };
    SetupWindow old(2);
    old.setup.selectFamily(1);
    // The reference list comes straight from DeviceList for the JTAG interface, independent of any
    // window.
    const auto full =
        devices::DeviceList().GetDeviceList(devices::TProgrammerSupport{devices::ka_jtag});
    ASSERT_TRUE(hasXmega(full));
    EXPECT_FALSE(hasXmega(old.setup.deviceList1.items));
    EXPECT_LT(old.setup.deviceList1.items.size(), full.size());
    // Compares against the first N entries of the full list, N being the shorter list's size, so
    // the order must match as well.
    EXPECT_EQ(old.setup.deviceList1.items,
              std::vector<std::string>(
                  full.begin(),
                  full.begin() + static_cast<std::ptrdiff_t>(old.setup.deviceList1.items.size())));

    SetupWindow v2(3);
    v2.setup.selectFamily(1);
    EXPECT_EQ(v2.setup.deviceList1.items, full);
}

// Steps through ISP, TPI, PDI and UPDI in that order, checking at each step that the family's own
// controls appear and the previous family's controls disappear.
TEST(ProgramSetupFamilies, FamilyShowsItsControls) {
    SetupWindow w(3, true);
    auto& s = w.setup;
    s.selectFamily(0);
    EXPECT_TRUE(s.RadioGroup1.visible);
    EXPECT_TRUE(s.skipFF1.visible);
    EXPECT_FALSE(s.verifyFlash1.visible);
    EXPECT_TRUE(s.serialNumButton.visible);
    // SpinEdit1's hint lists the numbered error flashes; the ISP text includes the flash checksum
    // code.
    EXPECT_NE(s.SpinEdit1.hint.find("10 - Flash Checksum Error"), std::string::npos);

    // Choosing TPI also switches the hardware setting to ka_tdi and forces VerifyFlash on, while
    // hiding the radio group and the skip-FF box.
    s.selectFamily(2);  // TPI
    EXPECT_EQ(w.data.family, fam_tpi);
    EXPECT_EQ(w.settings.theHardware, devices::ka_tdi);
    EXPECT_FALSE(s.RadioGroup1.visible);
    EXPECT_FALSE(s.skipFF1.visible);
    EXPECT_TRUE(s.baudrate.visible);
    EXPECT_TRUE(s.tpiHvp.visible);
    EXPECT_TRUE(w.data.VerifyFlash);
    EXPECT_FALSE(s.serialNumButton.visible);
    EXPECT_NE(s.SpinEdit1.hint.find("2- JTAG Entry"), std::string::npos);

    // On PDI the verifyFlash1 box is reused: its caption and hint change to the separate EEPROM
    // erase option.
    s.selectFamily(4);  // PDI
    EXPECT_TRUE(s.verifyFlash1.visible);
    EXPECT_EQ(s.verifyFlash1.caption, "Separate EEPROM Erase");
    EXPECT_EQ(s.verifyFlash1.hint, "To erase EEPROM if EESAVE fuse is set");
    EXPECT_TRUE(s.userIdButton.visible);

    // UPDI shows its own baud choice, whose first entry is the 1 MHz default, and keeps skip-FF
    // hidden.
    s.selectFamily(3);  // UPDI
    EXPECT_TRUE(s.updiBaudRate.visible);
    EXPECT_EQ(s.updiBaudRate.items.front(), "Default          1MHz");
    EXPECT_EQ(s.matchDeviceID.hint, "Locked Device prevents Device ID read");
    EXPECT_FALSE(s.skipFF1.visible);
}

// For each programmer type: whether the voltage slider, lock, reset pulse, erase-whole-slot and
// count-limit controls show, and the count label's text. Types 3 and 5 count per slot, and type 4
// shows no count label at all.
TEST(ProgramSetupFamilies, TypeControls) {
    struct Case {
        std::uint8_t type;
        bool voltage, lock, reset, eraseSlot, limit;
        const char* countLabel;
    };
    const Case cases[] = {
        {0, true, true, true, false, true, "Number of Programs"},
        {3, true, true, false, true, true, "Number of Programs/slot"},
        {4, false, false, true, false, false, ""},
        {5, true, true, false, true, true, "Number of Programs/slot"},
        {6, false, false, true, false, false, "Number of Programs"},
    };
    for (const auto& c : cases) {
        SetupWindow w(c.type);
        const auto& s = w.setup;
        EXPECT_EQ(s.TrackBar1.visible, c.voltage) << int(c.type);
        EXPECT_EQ(s.lockprogrammer1.visible, c.lock) << int(c.type);
        EXPECT_EQ(s.Rst_Pulse.visible, c.reset) << int(c.type);
        EXPECT_EQ(s.erasewholeslot11.visible, c.eraseSlot) << int(c.type);
        EXPECT_EQ(s.limitPrograms.visible, c.limit) << int(c.type);
        EXPECT_EQ(s.ProgCountLabel.caption, c.countLabel) << int(c.type);
    }
    // The keyfob offers no checksum codes among its red flashes.
    SetupWindow keyfob(4);
    EXPECT_EQ(keyfob.setup.SpinEdit1.hint.find("Checksum"), std::string::npos);
}

// The slider tops out at 255, shown as 5.00. PDI lowers the maximum to 183 and pulls the position
// down with it, shown as 3.59, and reveals skipe2verify1. Back on ISP the maximum returns to 255,
// but the position stays at 183, so the voltage is not raised again by itself.
TEST(ProgramSetupDevices, XmegaCapsTheVoltage) {
    SetupWindow w(3);
    auto& s = w.setup;
    s.TrackBar1Change(255);
    EXPECT_EQ(s.Vcc.text, "5.00");
    s.selectFamily(4);  // PDI: Xmega devices only
    EXPECT_EQ(s.TrackBar1.maxValue, 183);
    EXPECT_EQ(s.TrackBar1.position, 183);
    EXPECT_EQ(s.Vcc.text, "3.59");
    EXPECT_TRUE(s.skipe2verify1.visible);
    s.selectFamily(0);
    EXPECT_EQ(s.TrackBar1.maxValue, 255);
    EXPECT_EQ(s.TrackBar1.position, 183);
    EXPECT_FALSE(s.skipe2verify1.visible);
}

// The checked pairs (255 with 5.00, 183 with 3.59, and 3.30 giving 168) all fit a linear scale of
// 5 V over 255 steps: 3.30 × 255 / 5 = 168.3, kept as 168. Text above that range clamps to 255,
// and "0" gives 0.
TEST(ProgramSetupDevices, VoltageText) {
    SetupWindow w(1);
    auto& s = w.setup;
    s.VccChange("3.30");
    EXPECT_EQ(s.TrackBar1.position, 168);
    s.VccChange("9");
    EXPECT_EQ(s.TrackBar1.position, 255);
    s.VccChange("0");
    EXPECT_EQ(s.TrackBar1.position, 0);
    // Position 100 is set first so the test can show that the failed parse leaves it alone: "3,3V"
    // throws std::invalid_argument before the slider moves.
    s.TrackBar1Change(100);
    EXPECT_THROW(s.VccChange("3,3V"), std::invalid_argument);
    EXPECT_EQ(s.TrackBar1.position, 100);
    EXPECT_EQ(voltageText(0), "0.00");
}

// deviceList1Change stores the index under the current family's own slot, lastIsp here. Leaving
// for JTAG picks a different device; coming back to ISP restores index 5 and the same device name,
// and lastFamily follows the current family.
TEST(ProgramSetupDevices, RemembersThePositionPerFamily) {
    SetupWindow w(3);
    auto& s = w.setup;
    s.deviceList1.itemIndex = 5;
    s.deviceList1Change();
    const std::string chosen = w.data.device;
    EXPECT_EQ(w.settings.lastIsp, 5);
    s.selectFamily(1);
    EXPECT_NE(w.data.device, chosen);
    s.selectFamily(0);
    EXPECT_EQ(s.deviceList1.itemIndex, 5);
    EXPECT_EQ(w.data.device, chosen);
    EXPECT_EQ(w.settings.lastFamily, 0);
}

// Selecting ATmega328PB loads its flash and EEPROM sizes and its fuse values. The labels show each
// fuse as hex after a 0x prefix, and the lockbits label shows 0xFF.
TEST(ProgramSetupDevices, NewDeviceTakesItsSizesAndDefaults) {
    SetupWindow w(3);
    ASSERT_TRUE(w.setup.selectDevice("ATmega328PB"));
    EXPECT_EQ(w.data.device, "ATmega328PB");
    EXPECT_EQ(w.data.flashSize, 32768);
    EXPECT_EQ(w.data.eepromSize, 1024);
    EXPECT_EQ(w.data.lowfuse, "62");
    EXPECT_EQ(w.data.highfuse, "D9");
    EXPECT_EQ(w.setup.fuseLabel[0].caption, "Low Fuse :  0x62");
    EXPECT_EQ(w.setup.fuseLabel[1].caption, "High Fuse:  0xD9");
    EXPECT_EQ(w.setup.lockLabel.caption, "Lockbits :  0xFF");
    // The same device again keeps values the user changed.
    w.data.lowfuse = "E2";
    w.setup.deviceList1Change();
    EXPECT_EQ(w.data.lowfuse, "E2");

    // No EEPROM: the field is emptied and disabled.
    w.setup.setEepromFile("/data/x.eep");
    w.setup.selectFamily(2);
    ASSERT_TRUE(w.setup.selectDevice("ATtiny10"));
    EXPECT_EQ(w.data.eepromSize, 0);
    EXPECT_FALSE(w.setup.Edit2.enabled);
    EXPECT_EQ(w.setup.Edit2.text, "");
    EXPECT_EQ(w.data.eepromfilename, "");
}

// Mode 0 is a plain device change, and it clears the ELF file name, its loaded flag, the user-row
// flag and the user-row file name. With firstload (mode 1) or readslot (mode 2) set, all four
// survive the change.
TEST(ProgramSetupDevices, DeviceChangeForgetsElfAndUserRowUnlessApplyingStoredSettings) {
    for (const int mode : {0, 1, 2}) {  // plain, firstload, readslot
        SetupWindow w(3);
        w.data.elfFilename = "/x/a.elf";
        w.data.elfFileLoaded = true;
        w.data.progUserID = true;
        w.data.userIdFilename = "/x/u.hex";
        w.data.firstload = mode == 1;
        w.settings.readslot = mode == 2;
        ASSERT_TRUE(w.setup.selectDevice("ATmega328PB"));
        EXPECT_EQ(w.data.elfFilename.empty(), mode == 0) << mode;
        EXPECT_EQ(w.data.elfFileLoaded, mode != 0) << mode;
        EXPECT_EQ(w.data.progUserID, mode != 0) << mode;
        EXPECT_EQ(w.data.userIdFilename.empty(), mode == 0) << mode;
    }
}

// Fuse labels follow the device kind. Xmega shows FUSEBYTEn names and a "LOCKBITS : 0x" label.
// UPDI devices put their own names into the fuseLabel slots (RESERVED at 3, CODESIZE or APPEND at
// 6) and move lockbits to updiLockLabel.
TEST(ProgramSetupDevices, FuseDisplayByDeviceKind) {
    SetupWindow w(3, true);
    auto& s = w.setup;
    s.selectFamily(4);
    ASSERT_TRUE(s.selectDevice("ATxmega128A1"));
    EXPECT_EQ(s.fuseLabel[1].caption.substr(0, 13), "FUSEBYTE1: 0x");
    EXPECT_EQ(s.fuseLabel[2].caption, "FUSEBYTE2: 0x" + w.data.lowfuse);
    EXPECT_EQ(s.lockLabel.caption, "LOCKBITS : 0x" + w.data.lockbits);
    EXPECT_FALSE(s.updiLockLabel.visible);

    s.selectFamily(3);
    ASSERT_TRUE(s.selectDevice("AVR128DA28"));
    EXPECT_EQ(s.fuseLabel[3].caption, "RESERVED");
    EXPECT_EQ(s.fuseLabel[6].caption.substr(0, 10), "CODESIZE: ");
    EXPECT_FALSE(s.lockLabel.visible);
    EXPECT_TRUE(s.updiLockLabel.visible);
    // For AVR128DA28 the UPDI lock label widens the one-byte setting to 32 bits: "5C" shows as
    // 0x5CC5C55C, while "C5" shows as 0xFFFFFFFF.
    w.data.lockbits = "5C";
    s.showFuseLabels();
    EXPECT_EQ(s.updiLockLabel.caption, "LOCKBITS: 0x5CC5C55C");
    w.data.lockbits = "C5";
    s.showFuseLabels();
    EXPECT_EQ(s.updiLockLabel.caption, "LOCKBITS: 0xFFFFFFFF");
    // A device other programmers reach only through the AVR list: no 12 V.
    EXPECT_FALSE(s.verifyFlash1.visible);
    EXPECT_FALSE(w.data.pulse12v);

    ASSERT_TRUE(s.selectDevice("ATtiny3216"));
    EXPECT_EQ(s.fuseLabel[0].caption, "WDTCFG  : 0x" + w.data.fuse0);
    EXPECT_EQ(s.fuseLabel[6].caption.substr(0, 10), "APPEND  : ");
    // For ATtiny3216 the lock label shows the stored lockbits text as it is, unlike the AVR128DA28
    // above.
    EXPECT_EQ(s.updiLockLabel.caption, "LOCKBITS: 0x" + w.data.lockbits);
    // This device does get the 12 V pulse option in verifyFlash1, and clicking the option sets
    // pulse12v.
    EXPECT_TRUE(s.verifyFlash1.visible);
    EXPECT_EQ(s.verifyFlash1.caption, "Apply 12V Pulse");
    s.verifyFlash1Click(true);
    EXPECT_TRUE(w.data.pulse12v);
}

// On PDI, checking separate EEPROM erase unchecks skip-FF in both the box and the data. Later
// skip-FF clicks leave data.skipFF false while the erase option stays on.
TEST(ProgramSetupOptions, SeparateEepromEraseUnchecksSkipFF) {
    SetupWindow w(3);
    auto& s = w.setup;
    s.selectFamily(4);
    s.skipFF1Click(true);
    EXPECT_TRUE(w.data.skipFF);
    s.verifyFlash1Click(true);
    EXPECT_TRUE(w.data.xmegaEraseE2);
    EXPECT_FALSE(s.skipFF1.checked);
    EXPECT_FALSE(w.data.skipFF);
    s.skipFF1Click(true);
    EXPECT_FALSE(w.data.skipFF);
}

// Unchecking program-fuses disables the fuses-first box, and checking it again enables the box.
// countLimit reports 0xFFFF while the limit box is off and the ProgCount value once it is on.
TEST(ProgramSetupOptions, BoxesDriveTheirSettings) {
    SetupWindow w(3);
    auto& s = w.setup;
    s.programFuses1Click(false);
    EXPECT_FALSE(w.data.programFuses);
    EXPECT_FALSE(s.ProgramFusesFirst1.enabled);
    s.programFuses1Click(true);
    EXPECT_TRUE(s.ProgramFusesFirst1.enabled);
    s.erasewholeslot11Click(true);
    EXPECT_TRUE(w.settings.EraseWholeSlot);
    EXPECT_EQ(s.countLimit(), 0xFFFF);
    s.limitProgramsClick(true);
    EXPECT_TRUE(s.ProgCount.enabled);
    s.ProgCount.setValue(1000);
    EXPECT_EQ(s.countLimit(), 1000);
    s.verifyFlash1Click(false);  // ISP: the box holds verify-flash
    EXPECT_FALSE(w.data.VerifyFlash);
}

// ispSpeedCode maps list positions 0 to 7 onto the table above and returns 1 for any position
// outside it, such as 8 or -1.
TEST(ProgramSetupOptions, SpeedCodes) {
    const std::uint8_t isp[] = {0, 2, 3, 4, 6, 10, 100, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ispSpeedCode(i), isp[i]) << i;
    EXPECT_EQ(ispSpeedCode(8), 1);
    EXPECT_EQ(ispSpeedCode(-1), 1);
    EXPECT_EQ(jtagSpeedCode(3), 25);
    EXPECT_EQ(pdiTpiBaudCode(3), 29);
    // updiBaudCode's first argument changes the code for the same position: index 6 gives 10 with
    // 0 and 39 with 2.
    EXPECT_EQ(updiBaudCode(0, 3), 4);
    EXPECT_EQ(updiBaudCode(0, 6), 10);
    EXPECT_EQ(updiBaudCode(2, 6), 39);
    EXPECT_EQ(loaderSpeedDivisor(1), 23);
    EXPECT_EQ(loaderSpeedDivisor(6), 250);

    SetupWindow w(3);
    auto& s = w.setup;
    // The JTAG and baud picks are made while ISP is showing. Once JTAG or TPI is selected, the
    // same picks yield their codes, 10 and 4.
    s.jtagspeedChange(2);
    s.baudrateChange(1);
    // Hidden controls give their fixed codes.
    EXPECT_EQ(s.jtagSpeedCode(), 0);
    EXPECT_EQ(s.pdiTpiBaudCode(), 2);
    s.selectFamily(1);
    EXPECT_EQ(s.jtagSpeedCode(), 10);
    s.selectFamily(2);
    EXPECT_EQ(s.pdiTpiBaudCode(), 4);
}

// Edit1Change joins the remembered flash folder to the typed name. With no folder yet, the name
// stands alone. setFlashFile splits a path into a folder, kept with its trailing separator, and a
// name, after which "other.hex" becomes /work/fw/other.hex. An empty name stays empty rather than
// becoming the folder.
TEST(ProgramSetupFiles, FieldsJoinFolderAndName) {
    SetupWindow w(1);
    auto& s = w.setup;
    s.Edit1Change("blink.hex");
    EXPECT_EQ(w.data.filename, "blink.hex");
    s.setFlashFile("/work/fw/blink.hex");
    EXPECT_EQ(w.settings.dirStrFlash, "/work/fw/");
    EXPECT_EQ(s.Edit1.text, "blink.hex");
    s.Edit1Change("other.hex");
    EXPECT_EQ(w.data.filename, "/work/fw/other.hex");
    s.Edit1Change("");
    EXPECT_EQ(w.data.filename, "");
    // A backslash path splits the same way for the EEPROM field's folder.
    s.setEepromFile("C:\\avr\\data.eep");
    EXPECT_EQ(w.settings.dirStrE2, "C:\\avr\\");
    EXPECT_EQ(s.Edit2.text, "data.eep");
}

// The good file is a single Intel HEX data record that puts 01 02 03 04 at address 0. Loading it
// sets userId[2] to 0x03, switches the row on and sets userIdSize to the device's row size.
TEST(ProgramSetupFiles, UserRowLoadFailureSwitchesTheRowOff) {
    testing::TempDir dir;
    const std::string good = dir.write("row.hex", ":0400000001020304F2\n:00000001FF\n");
    // Data at offset 600, beyond the 512-byte row.
    const std::string far = dir.write("far.hex", ":040258000102030498\n:00000001FF\n");
    SetupWindow w(3);
    w.setup.selectFamily(3);
    ASSERT_TRUE(w.setup.selectDevice("ATtiny3216"));
    ASSERT_TRUE(w.setup.LoadUserID(good));
    EXPECT_TRUE(w.data.progUserID);
    EXPECT_EQ(w.data.userId[2], 0x03);
    EXPECT_EQ(w.setup.Label27.caption, "User Row On");
    EXPECT_EQ(w.data.userIdSize, w.setup.userRowSize());

    // The file name is set first so the failure path can be seen clearing it, along with
    // progUserID, and prompting with the row size and the path.
    w.data.userIdFilename = far;
    EXPECT_FALSE(w.setup.LoadUserID(far));
    EXPECT_FALSE(w.data.progUserID);
    EXPECT_EQ(w.data.userIdFilename, "");
    ASSERT_FALSE(w.prompt.texts().empty());
    EXPECT_EQ(w.prompt.texts().back(),
              "Error opening User ID File\rFile too large for device User ID size (" +
                  std::to_string(w.setup.userRowSize()) + " bytes) or corrupted\r" + far);
}

// GetdeviceNameBySig returns the name whose signature list holds the hex text, and an empty string
// when none does. The first listed device is found while the starting ISP family shows; ATmega4809
// is looked up after switching to UPDI.
TEST(ProgramSetupSearch, SignatureNames) {
    SetupWindow w(3);
    const auto& first = devices::DeviceList().GetDevice(0);
    EXPECT_EQ(w.setup.GetdeviceNameBySig(first.Signatures().front()), first.DeviceName());
    EXPECT_EQ(w.setup.GetdeviceNameBySig("FFFFFF"), "");
    w.setup.selectFamily(3);
    EXPECT_EQ(w.setup.GetdeviceNameBySig("1E9651"), "ATmega4809");
}

// The callback stands in for the modal form: it types into the form as a user would and returns
// true to accept. A type 1 window opens the form at level 3, and its single match, ATmega4809,
// moves the window to UPDI (index 3) and to that device.
TEST(ProgramSetupSearch, QuickSearchChoosesTheFamily) {
    SetupWindow w(1);
    std::vector<std::string> listed;
    w.setup.quickSearchButtonClick([&](TQuickSearchForm& f) {
        EXPECT_EQ(f.level(), 3);
        f.Edit1Change("4809");
        listed = f.ListBox1.items;
        EXPECT_EQ(f.countLabel.caption, "Possible Devices: " + std::to_string(listed.size()));
        return true;
    });
    EXPECT_EQ(listed, std::vector<std::string>{"ATmega4809"});
    EXPECT_EQ(w.setup.family.itemIndex, 3);
    EXPECT_EQ(w.data.family, fam_updi);
    EXPECT_EQ(w.data.device, "ATmega4809");

    // JTAG mode for a device that has both.
    SetupWindow j(3);
    j.setup.quickSearchButtonClick([](TQuickSearchForm& f) {
        f.Edit1Change("ATmega165");
        // jtagMode shows for this device, and clicking it makes the window land on the JTAG family
        // with the same device.
        EXPECT_TRUE(f.jtagMode.visible);
        f.jtagModeClick(true);
        return true;
    });
    EXPECT_EQ(j.data.family, fam_jtag);
    EXPECT_EQ(j.data.device, "ATmega165");

    // Nothing matched.
    SetupWindow n(3);
    const std::string before = n.data.device;
    // With no match, accepting gives a single "No Device Selected" prompt and leaves the window's
    // device as it was.
    n.setup.quickSearchButtonClick([](TQuickSearchForm& f) {
        f.Edit1Change("no such part");
        return true;
    });
    EXPECT_EQ(n.prompt.texts(), std::vector<std::string>{"No Device Selected"});
    EXPECT_EQ(n.data.device, before);
}

// quickSearchLevel picks the form's level from the programmer kind. The name lists differ by
// level: level 0 is smaller and lacks ATtiny10, level 4 includes ATtiny10 and AVR128DA28, level 3
// lacks AVR128DA28, and at level 5 jtagMode stays hidden.
TEST(ProgramSetupSearch, LevelsAndNameLists) {
    EXPECT_EQ(quickSearchLevel({4, false, false}), 0);
    EXPECT_EQ(quickSearchLevel({5, false, false}), 1);
    EXPECT_EQ(quickSearchLevel({5, false, true}), 4);
    EXPECT_EQ(quickSearchLevel({2, false, false}), 2);
    EXPECT_EQ(quickSearchLevel({3, true, false}), 4);
    EXPECT_EQ(quickSearchLevel({6, false, false}), 5);
    const TQuickSearchForm keyfob(0);
    const TQuickSearchForm v3(4);
    EXPECT_LT(keyfob.names().size(), v3.names().size());
    auto has = [](const TQuickSearchForm& f, const char* n) {
        return std::find(f.names().begin(), f.names().end(), n) != f.names().end();
    };
    EXPECT_FALSE(has(keyfob, "ATtiny10"));
    EXPECT_TRUE(has(v3, "ATtiny10"));
    EXPECT_TRUE(has(v3, "AVR128DA28"));
    EXPECT_FALSE(has(TQuickSearchForm(3), "AVR128DA28"));
    TQuickSearchForm fob(5);
    fob.Edit1Change("ATmega165");
    EXPECT_FALSE(fob.jtagMode.visible);
}

}  // namespace
}  // namespace drumlo::program
