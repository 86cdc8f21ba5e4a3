/*
 * Checks the INI layer and the settings-file save and load built on it. IniFile parses text into
 * sections whose names and keys match without case, keeps unknown lines in their order and writes
 * its own text back. saveSettingsFile and loadSettingsFile move a SetupWindow's setup and data
 * through such a file. Each round trip saves from one window and loads into a second window of the
 * same programmer kind, so only what the file carries can show up on the load side. A missing file
 * or a bad fuse value on load gives the fresh-start values, and a failed save is reported through
 * the window's prompt.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/data_folder.h"
#include "files/ini_file.h"
#include "support/setup_window.h"
#include "support/temp_dir.h"

namespace drumlo::app {
namespace {

using files::IniFile;
using program::SetupWindow;

// Reads match section and key without case. A write to an existing key keeps that key's stored
// spelling and only swaps the value, and it drops the spaces around the equals sign, so "device =
// ATtiny85" becomes "device=ATmega8". A new key goes after the section's last key and before the
// blank line that ends the section, so ProgCount=7 lands after Future=keep me. The comment line
// and the unknown Future key stay in place.
TEST(IniFile, KeysWithoutCaseUnknownKeysKept) {
    auto ini = IniFile::parse(
        "; comment\r\n[progsettings]\r\ndevice = ATtiny85\r\nFuture=keep "
        "me\r\n\r\n[Other]\r\nx=1\r\n");
    EXPECT_EQ(ini.readString("ProgSettings", "DEVICE", ""), "ATtiny85");
    ini.writeString("ProgSettings", "Device", "ATmega8");
    ini.writeInteger("ProgSettings", "ProgCount", 7);
    ini.writeBool("Other", "y", true);
    EXPECT_EQ(
        ini.text(),
        "; comment\r\n[progsettings]\r\ndevice=ATmega8\r\nFuture=keep me\r\nProgCount=7\r\n\r\n"
        "[Other]\r\nx=1\r\ny=1\r\n");
    EXPECT_EQ(ini.readInteger("progSETTINGS", "progcount", 0), 7);
    EXPECT_EQ(ini.readInteger("Other", "missing", -1), -1);
    // readInteger takes a leading $ as hex, so $10 reads as 16.
    EXPECT_TRUE(IniFile::parse("[A]\nb=$10\nc=abc\n").readInteger("a", "B", 0) == 16);
    // Text that is not a number, such as abc, gives back the default, here 3.
    EXPECT_EQ(IniFile::parse("[A]\nc=abc\n").readInteger("A", "c", 3), 3);
    // readBool gives false for 0 and true for any other number, so 2 reads as true.
    EXPECT_FALSE(IniFile::parse("[A]\nc=0\n").readBool("A", "c", true));
    EXPECT_TRUE(IniFile::parse("[A]\nc=2\n").readBool("A", "c", false));
}

// Each case uses a different line ending: CR LF, LF, lone CR, or a mix with empty lines. The value
// of v must survive a write and a re-read. A second write must equal the first, so the written
// form is stable after one pass.
TEST(IniFile, EveryLineEndEndsALineAndAWrittenDocumentReadsBackTheSame) {
    struct Case {
        const char* text;
        const char* value;  // of [A] v
    };
    // In the fourth case CR CR ends one line and leaves an empty one, so w=2 is a key of its own.
    // In the last case a lone CR ends v=x before y=2.
    const Case cases[] = {
        {"[A]\r\nv=1\r\n", "1"},  {"[A]\nv=1\n", "1"},     {"[A]\rv=1\r", "1"},
        {"[A]\rv=1\r\rw=2", "1"}, {"[A]\nv=1\r\r\n", "1"}, {"[A]\n\r\nv=x\ry=2\n", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ini = IniFile::parse(c.text);
        EXPECT_EQ(ini.value("A", "v"), c.value);
        EXPECT_EQ(IniFile::parse(ini.text()).value("A", "v"), c.value);
        EXPECT_EQ(IniFile::parse(ini.text()).text(), ini.text());
    }
    // A line with NUL bytes and lone CRs, as a damaged file may hold.
    constexpr char kDamaged[] = "[A]\r\x01\0-x\r\0\nv=2\xf7\r\r\r";
    // The length is given explicitly so that the string keeps the bytes after the first NUL.
    // sizeof counts the literal's closing NUL, hence the minus one.
    const std::string damaged(kDamaged, sizeof kDamaged - 1);
    const auto ini = IniFile::parse(damaged);
    // The damaged lines before v do not stop the parse, and the byte 0xF7 stays part of the value.
    EXPECT_EQ(ini.value("A", "v"), "2\xf7");
    EXPECT_EQ(IniFile::parse(ini.text()).value("A", "v"), "2\xf7");
}

// Fixture with a TempDir member. gtest builds a new fixture object for each test, so each test
// writes its .prj and .ini files into its own folder.
class SettingsFile : public ::testing::Test {
  protected:
    testing::TempDir dir;
};

// For each programmer kind and device family, the test sets nearly every option through the
// setup's own setters, saves, loads into a new window and checks each field. It then saves the
// loaded setup again and compares the two files byte for byte.
TEST_F(SettingsFile, ProfileRoundTrip) {
    struct Case {
        const char* name;
        ProgrammerKind kind;
        int family;
        const char* device;
    };
    // The family number indexes the family choice. selectDevice reports whether the device exists
    // in that family, and the ASSERT stops the test if it does not.
    const Case cases[] = {{"isp", kEightWayV2, 0, "ATmega328PB"},
                          {"pdi", kEightWayV2, 4, "ATxmega128A1"},
                          {"updi", kSingleV2, 3, "ATtiny3216"},
                          {"jtag", kEightWayV1, 1, "ATmega165"}};
    for (const auto& c : cases) {
        SetupWindow a(c.kind);
        auto& s = a.setup;
        s.selectFamily(c.family);
        ASSERT_TRUE(s.selectDevice(c.device)) << c.name;
        s.setFlashFile("/work/fw/main.hex");
        // An EEPROM file is set only when the device has EEPROM, so the load check compares with
        // a's eepromFile rather than with a fixed path.
        if (a.data.eepromSize > 0) s.setEepromFile("/work/ee/data.eep");
        a.data.lowFuse = 0xE2;
        a.data.lockBits = 0xFC;
        a.data.updiFuses[5] = 0xC9;
        s.setMatchDeviceId(true);
        s.setProgramFusesFirst(true);
        s.setLimitPrograms(true);
        s.optionsBox.programCountField.setValue(1234);
        s.optionsBox.errorRepeatCount.setValue(9);
        s.setLockProgrammer(true);
        s.setEraseWholeSlot(true);
        // The slider position comes back on the Vcc slider, and the clock choice index comes back
        // as programmerSpeed.
        s.onVccSliderMoved(150);
        s.onIspClockChosen(3);
        s.setVerifyFlash(true);
        a.settings.description = "Blink v2";
        const std::string file = dir.file(std::string(c.name) + ".prj");
        ASSERT_TRUE(saveSettingsFile(file, s));

        SetupWindow b(c.kind);
        loadSettingsFile(file, b.setup);
        EXPECT_EQ(b.setup.deviceBox.familyChoice.selectedIndex, c.family) << c.name;
        EXPECT_EQ(b.data.deviceName, c.device) << c.name;
        EXPECT_EQ(b.data.flashFile, "/work/fw/main.hex") << c.name;
        EXPECT_EQ(b.data.eepromFile, a.data.eepromFile) << c.name;
        EXPECT_EQ(fuseText(b.data.lowFuse), "E2") << c.name;
        EXPECT_EQ(fuseText(b.data.lockBits), "FC") << c.name;
        EXPECT_EQ(fuseText(b.data.updiFuses[5]), "C9") << c.name;
        // extFuse, verifyFlash, pulse12v and xmegaEraseEeprom are compared with a rather than with
        // fixed values, because their values after the setters depend on the device and family.
        EXPECT_EQ(b.data.extFuse, a.data.extFuse) << c.name;
        EXPECT_TRUE(b.data.matchDeviceId) << c.name;
        EXPECT_TRUE(b.setup.optionsBox.matchDeviceIdBox.checked) << c.name;
        EXPECT_TRUE(b.data.programFusesFirst) << c.name;
        EXPECT_TRUE(b.setup.optionsBox.limitProgramsBox.checked) << c.name;
        EXPECT_EQ(b.setup.countLimit(), 1234) << c.name;
        EXPECT_EQ(b.setup.repeatCount(), 9) << c.name;
        EXPECT_TRUE(b.setup.optionsBox.lockProgrammerBox.checked) << c.name;
        EXPECT_TRUE(b.settings.eraseWholeSlot) << c.name;
        EXPECT_EQ(b.setup.deviceBox.vccSlider.position, 150) << c.name;
        EXPECT_EQ(b.data.programmerSpeed, 3) << c.name;
        EXPECT_EQ(b.settings.description, "Blink v2") << c.name;
        EXPECT_EQ(b.data.verifyFlash, a.data.verifyFlash) << c.name;
        EXPECT_EQ(b.data.pulse12v, a.data.pulse12v) << c.name;
        EXPECT_EQ(b.data.xmegaEraseEeprom, a.data.xmegaEraseEeprom) << c.name;
        // After a load from an existing file, firstLoad ends up false.
        EXPECT_FALSE(b.data.firstLoad) << c.name;
        // Saving the loaded setup again gives the same file.
        const std::string again = dir.file(std::string(c.name) + "2.prj");
        ASSERT_TRUE(saveSettingsFile(again, b.setup));
        EXPECT_EQ(testing::TempDir::read(again), testing::TempDir::read(file)) << c.name;
    }
}

// The value saved is data.matchDeviceId, not the check box. The load then sets both the data field
// and the box from the file, so both end up false.
TEST_F(SettingsFile, MatchDeviceIdComesBackAsTheProgramValue) {
    SetupWindow a(kEightWayV2);
    a.setup.optionsBox.matchDeviceIdBox.checked = true;  // box and program differ
    a.data.matchDeviceId = false;
    const std::string file = dir.file("m.prj");
    ASSERT_TRUE(saveSettingsFile(file, a.setup));
    SetupWindow b(kEightWayV2);
    loadSettingsFile(file, b.setup);
    EXPECT_FALSE(b.data.matchDeviceId);
    EXPECT_FALSE(b.setup.optionsBox.matchDeviceIdBox.checked);
}

// Under UPDI, setVerifyFlash(true) sets pulse12v. verifyFlash is then forced false, yet the saved
// VerifyFlash key is 1, so it was written from the 12 V option. Rewriting ProgramMode to 0 makes
// the load choose the ISP family, where that same key sets verifyFlash.
TEST_F(SettingsFile, UpdiTwelveVoltOptionLoadsAsVerifyUnderIsp) {
    SetupWindow a(kSingleV2);
    a.setup.selectFamily(3);
    ASSERT_TRUE(a.setup.selectDevice("ATtiny3216"));
    a.setup.setVerifyFlash(true);
    ASSERT_TRUE(a.data.pulse12v);
    a.data.verifyFlash = false;
    const std::string file = dir.file("u.prj");
    ASSERT_TRUE(saveSettingsFile(file, a.setup));
    auto ini = IniFile::load(file);
    EXPECT_EQ(ini.readString("ProgSettings", "VerifyFlash", ""), "1");
    ini.writeInteger("ProgSettings", "ProgramMode", 0);
    ini.save(file);

    SetupWindow b(kSingleV2);
    // verifyFlash is cleared first, so a true value after the load can only come from the file.
    b.data.verifyFlash = false;
    loadSettingsFile(file, b.setup);
    EXPECT_EQ(b.data.family, Family::Isp);
    EXPECT_TRUE(b.data.verifyFlash);
}

// Flash and EEPROM paths named kf_flash.hex and kf_eeprom.hex in the data folder are not stored.
// Both keys are written empty, and ElfFileLoaded is still 0.
TEST_F(SettingsFile, ElfSectionFilesAreNotSaved) {
    SetupWindow a(kEightWayV2);
    a.setup.setFlashFile(dataFolder() + "kf_flash.hex");
    a.setup.setEepromFile(dataFolder() + "kf_eeprom.hex");
    const std::string file = dir.file("e.prj");
    ASSERT_TRUE(saveSettingsFile(file, a.setup));
    const auto ini = IniFile::load(file);
    EXPECT_EQ(ini.value("ProgSettings", "FlashFile"), "");
    EXPECT_EQ(ini.value("ProgSettings", "EepromFile"), "");
    EXPECT_EQ(ini.value("ProgSettings", "ElfFileLoaded"), "0");
}

// Saving over an existing file keeps the keys and sections the writer does not set, here
// FutureOption and [Extra], next to its own keys such as ProgType.
TEST_F(SettingsFile, UnknownKeysSurviveASave) {
    const std::string file =
        dir.write("k.prj", "[ProgSettings]\r\nFutureOption=42\r\n[Extra]\r\nkeep=yes\r\n");
    SetupWindow a(kEightWayV2);
    ASSERT_TRUE(saveSettingsFile(file, a.setup));
    const auto ini = IniFile::load(file);
    EXPECT_EQ(ini.value("ProgSettings", "FutureOption"), "42");
    EXPECT_EQ(ini.value("Extra", "keep"), "yes");
    EXPECT_EQ(ini.value("ProgSettings", "ProgType"), "3");
}

// The window is first moved off its defaults (family 2, an old flash path), so each check proves
// that the load reset it. The third argument becomes flashFolder with a trailing slash added, so
// /opt/drumlo gives /opt/drumlo/.
TEST_F(SettingsFile, MissingFileGivesTheFreshStart) {
    SetupWindow w(kEightWayV2);
    w.setup.selectFamily(2);
    w.data.flashFile = "/old.hex";
    loadSettingsFile(dir.file("setting.ini"), w.setup, "/opt/drumlo");
    EXPECT_EQ(w.setup.deviceBox.familyChoice.selectedIndex, 0);
    EXPECT_EQ(w.data.family, Family::Isp);
    EXPECT_EQ(w.setup.deviceBox.deviceChoice.selectedIndex, 0);
    // The device is the first item of the reset device list.
    EXPECT_EQ(w.data.deviceName, w.setup.deviceBox.deviceChoice.items.front());
    EXPECT_EQ(w.data.flashFile, "");
    EXPECT_EQ(w.settings.flashFolder, "/opt/drumlo/");
    EXPECT_TRUE(w.data.matchDeviceId);
    EXPECT_TRUE(w.data.programFuses);
    EXPECT_TRUE(w.data.verifyFlash);
    EXPECT_EQ(w.data.programmerSpeed, 1);
    EXPECT_EQ(w.setup.optionsBox.programCountField.value, 5);
    EXPECT_EQ(w.setup.serviceBox.halfPageDelayField.value, 20);
    EXPECT_EQ(w.setup.deviceBox.vccSlider.position, 255);
    EXPECT_EQ(w.settings.serialLength, 4);
    EXPECT_TRUE(w.settings.eraseWholeSlot);
    EXPECT_TRUE(w.setup.optionsBox.eraseWholeSlotBox.checked);
    EXPECT_TRUE(w.data.lowFuse.has_value());  // the device's defaults
}

// The folder in the path does not exist, so the save returns false. It shows one prompt: the
// message, two CRs, then the path.
TEST_F(SettingsFile, UnwritableFileIsReported) {
    SetupWindow w(kEightWayV2);
    const std::string file = dir.file("missing-folder/setting.ini");
    EXPECT_FALSE(saveSettingsFile(file, w.setup));
    EXPECT_EQ(w.prompt.texts(),
              std::vector<std::string>{"Error creating Settings File\r\r" + file});
}

// The test writes a valid file from the window's settings, then damages HighFuse and adds a flash
// path. The load shows one prompt with the file, the key and the bad value, and keeps nothing from
// the file: flashFile is empty and flashFolder is the given start folder.
TEST_F(SettingsFile, AFuseValueThatIsNotHexGivesTheFreshStart) {
    SetupWindow w(kEightWayV2);
    const std::string file = dir.file("setting.ini");
    {
        IniFile ini;
        writeSettings(ini, w.setup);
        ini.writeString("ProgSettings", "HighFuse", "ZZ");
        ini.writeString("ProgSettings", "FlashFile", "/work/fw/main.hex");
        ini.save(file);
    }
    loadSettingsFile(file, w.setup, "/opt/drumlo");
    EXPECT_EQ(w.prompt.texts(),
              std::vector<std::string>{file + "\r\rHighFuse: 'ZZ' is not a valid fuse value"});
    EXPECT_EQ(w.data.flashFile, "") << "nothing of the damaged file is kept";
    EXPECT_EQ(w.settings.flashFolder, "/opt/drumlo/");
}

// fuseText prints two upper-case hex digits, and prints an empty optional as empty text.
// fuseFromText accepts either case and one or two digits, and gives nullopt for empty text. It
// throws invalid_argument for a non-hex digit, three digits, a sign or a leading space.
TEST(FuseText, TwoUpperCaseDigitsBothWays) {
    EXPECT_EQ(fuseText(std::nullopt), "");
    EXPECT_EQ(fuseText(0x0A), "0A");
    EXPECT_EQ(fuseFromText(""), std::nullopt);
    EXPECT_EQ(fuseFromText("e2"), 0xE2);
    EXPECT_EQ(fuseFromText("7"), 0x07);
    for (const char* bad : {"ZZ", "1FF", "-1", " E"}) {
        EXPECT_THROW(fuseFromText(bad), std::invalid_argument) << bad;
    }
}

// The saved Device name and the AVRDevice index are made to disagree by setting the index to 0.
// The load still picks the device by its name.
TEST_F(SettingsFile, StoredNameWinsOverAStalePosition) {
    SetupWindow a(kEightWayV2);
    ASSERT_TRUE(a.setup.selectDevice("ATmega328PB"));
    const std::string file = dir.file("p.prj");
    ASSERT_TRUE(saveSettingsFile(file, a.setup));
    auto ini = IniFile::load(file);
    ini.writeInteger("ProgSettings", "AVRDevice", 0);
    ini.save(file);
    SetupWindow b(kEightWayV2);
    loadSettingsFile(file, b.setup);
    EXPECT_EQ(b.data.deviceName, "ATmega328PB");
}

// applySettings is given no file, only the start folder, and writeSettings then fills an empty
// IniFile. The text therefore shows the full key list in write order with its starting values.
// Fuses that are absent are written with nothing after the equals sign.
TEST_F(SettingsFile, EveryKeyIsWrittenInItsOrder) {
    SetupWindow w(kEightWayV2);
    applySettings(nullptr, w.setup, "/opt/drumlo");
    IniFile ini;
    writeSettings(ini, w.setup);
    // "MatchDeviceId" is the line "MatchDeviceID": keys are matched without case.
    EXPECT_EQ(ini.text(),
              "[ProgSettings]\r\n"
              "ProgramMode=0\r\n"
              "Device=AT90CAN128\r\n"
              "AVRDevice=0\r\n"
              "JTAGDevice=0\r\n"
              "PDIDevice=0\r\n"
              "UPDIDevice=0\r\n"
              "TDIDevice=0\r\n"
              "LowFuse=62\r\n"
              "HighFuse=99\r\n"
              "ExtFuse=FF\r\n"
              "ExtFuse2=\r\n"
              "ExtFuse3=\r\n"
              "LockBits=FF\r\n"
              "Fuse0=\r\n"
              "Fuse1=\r\n"
              "Fuse2=\r\n"
              "Fuse3=\r\n"
              "Fuse4=\r\n"
              "Fuse5=\r\n"
              "Fuse6=\r\n"
              "Fuse7=\r\n"
              "Fuse8=\r\n"
              "Fuse9=\r\n"
              "FlashFile=\r\n"
              "EepromFile=\r\n"
              "LimitPrograms=0\r\n"
              "LockProgrammer=0\r\n"
              "ProgCount=5\r\n"
              "MatchDeviceID=1\r\n"
              "SPE=1\r\n"
              "DEL=40\r\n"
              "DEL2=20\r\n"
              "REPEAT=5\r\n"
              "KonOld=0\r\n"
              "ResetPulse=0\r\n"
              "EraseDeviceSize=0\r\n"
              "EraseWholeSlot=1\r\n"
              "VDD1st=1\r\n"
              "PP_Led_on=0\r\n"
              "e2_skipFF=0\r\n"
              "VerifyFlash=1\r\n"
              "ProgramFusesFirst=0\r\n"
              "ProgramFuses=1\r\n"
              "SkipE2Verify=0\r\n"
              "ProgrammerSpeed=1\r\n"
              "Description=\r\n"
              "Voltage=255\r\n"
              "ProgUserId=0\r\n"
              "UserIdFilename=\r\n"
              "ProgBoootRow=0\r\n"
              "BootrowFilename=\r\n"
              "ElfFileLoaded=0\r\n"
              "ElfFilename=\r\n"
              "CalLocation=0\r\n"
              "CalLocated=0\r\n"
              "JtagSpeed=0\r\n"
              "PdiSpeed=0\r\n"
              "PowerHold=0\r\n"
              "updiBaudRate=0\r\n"
              "SnUsed=0\r\n"
              "snLocation=0\r\n"
              "snInitValue=0\r\n"
              "snLsb1st=1\r\n"
              "snUserRow=0\r\n"
              "snLength=4\r\n"
              "tpiHvp=0\r\n"
              "ProgType=3\r\n"
              "LockTarget=0\r\n");
}

// The Linux places; Windows has its own test with the platform layer.
#ifndef _WIN32
TEST(DataFolder, OverriddenByTheEnvironment) {
    // Each variable is saved first and put back at the end, so later tests in the process see the
    // environment as it was.
    const char* old = std::getenv("DRUMLO_DATA_DIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("DRUMLO_DATA_DIR", "/tmp/drumlo-data", 1);
    // DRUMLO_DATA_DIR takes precedence: dataFolder is that path with a trailing slash, and the
    // settings file is setting.ini inside it.
    EXPECT_EQ(dataFolder(), "/tmp/drumlo-data/");
    EXPECT_EQ(settingsFileName(), "/tmp/drumlo-data/setting.ini");
    ::unsetenv("DRUMLO_DATA_DIR");
    // Once the override is unset, XDG_DATA_HOME becomes the base folder, with fixed subfolders
    // below it.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(dataFolder(), "/tmp/xdg/Velto/DRUMLO/");
    // XDG_DATA_HOME is restored if it was set before and unset otherwise.
    if (xdg != nullptr) {
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    if (old != nullptr) ::setenv("DRUMLO_DATA_DIR", saved.c_str(), 1);
}

// Shipped files beside the program in a build tree, under share/drumlo when
// the program is installed, else the program's own folder.
TEST(SettingsFolder, BuildTreeOrInstalledPrefix) {
    testing::TempDir dir;
    const std::filesystem::path root = dir.file("tree");
    std::filesystem::create_directories(root / "build" / "bin");
    std::filesystem::create_directories(root / "usr" / "bin");
    std::filesystem::create_directories(root / "usr" / "share" / "drumlo");
    std::filesystem::create_directories(root / "bare");
    // Only build/bin and share/drumlo get a progsetting.ini. usr/bin and bare have none, so those
    // two programs must look elsewhere or fall back.
    dir.write("tree/build/bin/progsetting.ini", "");
    dir.write("tree/usr/share/drumlo/progsetting.ini", "");
    EXPECT_EQ(settingsFolderFor(root / "build" / "bin" / "drumlo"),
              (root / "build" / "bin").string() + "/");
    // A program in usr/bin has no file beside it, so the sibling share/drumlo folder is used.
    EXPECT_EQ(settingsFolderFor(root / "usr" / "bin" / "drumlo-cli"),
              (root / "usr" / "share" / "drumlo").string() + "/");
    EXPECT_EQ(settingsFolderFor(root / "bare" / "drumlo"), (root / "bare").string() + "/");
}
#endif

}  // namespace
}  // namespace drumlo::app
