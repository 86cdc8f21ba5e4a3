/*
 * Checks readFob, which fills a setup window's data from an ini text with a [Details] and a
 * [Setup] section. Each test builds a fresh eight-way window and feeds it a fob text through
 * importFob. It then compares what the import leaves behind: the device name, the fuse and lock
 * bytes as fuseText prints them, the file paths and the option values. The last test checks that a
 * failed import leaves the window's device name as it was.
 */
#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "files/ini_file.h"
#include "support/setup_window.h"

namespace drumlo::app {
namespace {

using files::IniFile;
using program::SetupWindow;

// Loads a fob file (its [Details] lines given) into a fresh 8-way window.
struct FobCase {
    // Newline-separated key=value lines that go under the [Details] header.
    std::string details;
    // Lines for the [Setup] section; empty in most cases here.
    std::string setup;
};

SetupWindow& importFob(SetupWindow& w, const FobCase& c) {
    // Wraps both parts in their section headers so readFob sees one ini text; the window is
    // returned so the call can sit inside an expression.
    readFob(IniFile::parse("[Details]\n" + c.details + "\n[Setup]\n" + c.setup + "\n"), w.setup);
    return w;
}

TEST(FobFile, LockByte) {
    struct Case {
        int lock, app, boot;
        const char* expected;
    };
    // Each case gives the LockBits, ApplicationLockBits and BootLoaderLockBits values and the hex
    // text expected for the lock byte; all three at zero gives FF.
    const Case cases[] = {{2, 3, 0, "F4"}, {0, 0, 0, "FF"}, {1, 1, 1, "EA"}, {5, 5, 5, "C0"}};
    for (const auto& c : cases) {
        // A new window for each case, so no lock bits carry over from the previous case.
        SetupWindow w(kEightWayV2);
        importFob(w, {"DeviceName=ATmega328PB\nLockBits=" + std::to_string(c.lock) +
                          "\nApplicationLockBits=" + std::to_string(c.app) +
                          "\nBootLoaderLockBits=" + std::to_string(c.boot),
                      ""});
        // The three streamed numbers name the failing case in the test output.
        EXPECT_EQ(fuseText(w.data.lockBits), c.expected) << c.lock << c.app << c.boot;
    }
}

TEST(FobFile, FuseOptions) {
    // ATmega328PB: low "efSRFCBA", high "DkK+QPON", ext "1111^1hg"; options
    // in order e f D k + Q N read from E0..E6.
    struct Case {
        const char* name;
        std::string details;
        const char* low;
        const char* high;
        const char* ext;
    };
    const Case cases[] = {
        // Every option off ("0"): their bits set; SPIEN (K) cleared.
        {"all off", "CKSEL=2", "C2", "DF", "00"},
        // CKDIV8 on.
        {"E0=1", "CKSEL=2\nE0=1", "42", "DF", "00"},
        // Start-up bits R and S, boot size 1 (P set, O cleared).
        {"startup", "CKSEL=15\nStartupTime=3\nBootBlockSize=1", "FF", "DD", "00"},
        {"boot 3", "CKSEL=0\nBootBlockSize=3", "C0", "D9", "00"},
    };
    for (const auto& c : cases) {
        SetupWindow w(kEightWayV2);
        // All three fuses start at zero, so every set bit in the expected values comes from the
        // import and not from the window's defaults.
        w.data.lowFuse = w.data.highFuse = w.data.extFuse = 0x00;
        importFob(w, {"DeviceName=ATmega328PB\n" + c.details, ""});
        EXPECT_EQ(w.data.deviceName, "ATmega328PB") << c.name;
        EXPECT_EQ(fuseText(w.data.lowFuse), c.low) << c.name;
        EXPECT_EQ(fuseText(w.data.highFuse), c.high) << c.name;
        EXPECT_EQ(fuseText(w.data.extFuse), c.ext) << c.name;
    }
}

TEST(FobFile, BrownOutLevelDefaultsToAllOnes) {
    // ATmega128RFA1's extended pattern "11111ihg" has "i" sixth.
    SetupWindow w(kEightWayV2);
    // Cleared first, so the FF in the first check shows that the import set every bit when no
    // BODtriglev is given.
    w.data.extFuse = 0x00;
    importFob(w, {"DeviceName=ATmega128RFA1", ""});
    EXPECT_EQ(fuseText(w.data.extFuse), "FF");
    SetupWindow v(kEightWayV2);
    v.data.extFuse = 0x00;
    // With BODtriglev=2 given, the expected extended byte is 05 instead of FF.
    importFob(v, {"DeviceName=ATmega128RFA1\nBODtriglev=2", ""});
    EXPECT_EQ(fuseText(v.data.extFuse), "05");
}

TEST(FobFile, OptionsAndInterface) {
    SetupWindow w(kEightWayV2);
    // Both ticks are set before the import, so the later EXPECT_FALSE checks show that the import
    // clears them.
    w.setup.setMatchDeviceId(true);
    w.setup.setLockProgrammer(true);
    importFob(w, {"DeviceName=ATmega165\nJTAG=1\nFlashFile=/fw/a.hex\nEEPROMFile=/fw/a.eep\n"
                  "skipff=1\nverifyenable=0\nProgrammingTime=4\nprogfusefirst=1\nVoltage=100",
                  "limitPrograms=1\nUsageCount=77\nLedCount=3"});
    EXPECT_EQ(w.data.family, Family::Jtag);
    EXPECT_EQ(w.data.deviceName, "ATmega165");
    // The remembered JTAG device index must follow the device that the import selected in the
    // device box.
    EXPECT_EQ(w.settings.lastJtagDevice, w.setup.deviceBox.deviceChoice.selectedIndex);
    EXPECT_EQ(w.data.flashFile, "/fw/a.hex");
    EXPECT_EQ(w.data.eepromFile, "/fw/a.eep");
    // The flash folder is taken from FlashFile's directory, with its trailing slash kept.
    EXPECT_EQ(w.settings.flashFolder, "/fw/");
    EXPECT_TRUE(w.data.skipFF);
    EXPECT_EQ(w.data.programmerSpeed, 4);
    EXPECT_TRUE(w.data.programFusesFirst);
    EXPECT_TRUE(w.data.programFuses);
    EXPECT_EQ(w.setup.deviceBox.vccSlider.position, 100);
    EXPECT_EQ(w.setup.countLimit(), 77);
    EXPECT_EQ(w.setup.repeatCount(), 3);
    EXPECT_FALSE(w.data.matchDeviceId);
    EXPECT_FALSE(w.setup.optionsBox.lockProgrammerBox.checked);
    EXPECT_FALSE(w.settings.eraseWholeSlot);
    EXPECT_FALSE(w.data.firstLoad);
}

TEST(FobFile, AnUnsetFuseStopsTheImport) {
    SetupWindow w(kEightWayV2);
    // An unset low fuse makes readFob throw std::invalid_argument for this device.
    w.data.lowFuse.reset();
    const std::string before = w.data.deviceName;
    EXPECT_THROW(importFob(w, {"DeviceName=ATmega165", ""}), std::invalid_argument);
    // The device name is unchanged after the throw.
    EXPECT_EQ(w.data.deviceName, before);
}

}  // namespace
}  // namespace drumlo::app
