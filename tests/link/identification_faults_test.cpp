// Identification when the programmer, its firmware or the settings are not
// as they should be: the class and the exact message of each outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link_rig.h"

namespace drumlo::testing {
namespace {

using link::FirmwareUpdateNeeded;
using link::ProgrammerError;

enum class Outcome { Ok, Update, Error };

struct FaultCase {
    const char* target;
    Outcome outcome;
    const char* message;
    std::uint8_t type;
    bool v3Handheld;
};

// Prints each case under its target string, so gtest messages name the virtual programmer instead
// of dumping the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.target;
}

// Messages are compared exactly, including their carriage-return separators and their spelling.
// Several failing cases expect type code 255, but the V3 keyfob and portable without firmware
// still expect their own codes. The flash-id-ff row is the one case expected to return normally
// with an empty message.
const FaultCase kFaults[] = {
    {"single-v1,fw=0x10", Outcome::Update,
     "Programmer Needs Firmware update\rClick Read Button to Update Firmware", 0, false},
    {"8way-v3,fw=255", Outcome::Error, "Programmer Not Responding. ", 3, true},
    {"portable,fw=255", Outcome::Error, "Programmer Not Responding. ", 5, false},
    {"keyfob,old-firmware", Outcome::Update, "Programmer Needs Firmware update", 4, false},
    {"single-v2,old-firmware", Outcome::Update, "Programmer Needs Firmware update", 0, false},
    {"single-v3,no-firmware", Outcome::Update,
     "Programmer Firmware is set for older programmer, doing update", 1, true},
    {"single-v1,no-firmware", Outcome::Error, "Programmer not Communicating\rCheck Battery", 255,
     false},
    {"keyfob-v3,no-firmware", Outcome::Error, "Keyfob Programmer not Communicating", 6, false},
    {"portable,no-firmware", Outcome::Error,
     "Programmer not Communicating\rCheck Battery and Connections", 5, false},
    {"8way-v2,no-isp", Outcome::Error,
     "Programmer not Detected\r\rNo reponse to enter ISP mode\rCheck Battery on "
     "Handheld\rCheck Programmer is Connected",
     255, false},
    {"single-v2,flash-id=1F99", Outcome::Error,
     "Programmer Not Recognised. Please unplug USB dongle, check battery and try again \r "
     "Dataflash ID wrong 0x1F99",
     255, false},
    {"single-v1,flash-id-ff", Outcome::Ok, "", 0, false},
    {"unplugged", Outcome::Error, "No USB devices found!", 255, false},
};

class IdentifyFault : public ::testing::TestWithParam<FaultCase> {};

// The FirmwareUpdateNeeded handler comes first, so that exception counts as Update even if it is
// also a ProgrammerError. Any other ProgrammerError counts as Error, and when nothing is thrown
// the outcome stays Ok with an empty message.
TEST_P(IdentifyFault, EndsWithItsMessage) {
    const FaultCase& c = GetParam();
    std::string target = c.target;
    // "unplugged" is only the printed label; the rig still needs a kind, so single-v1 is added to
    // it.
    if (target == "unplugged") target = "single-v1,unplugged";
    LinkRig rig(target);
    Outcome got = Outcome::Ok;
    std::string message;
    try {
        rig.prog.identify();
    } catch (const FirmwareUpdateNeeded& e) {
        got = Outcome::Update;
        message = e.what();
    } catch (const ProgrammerError& e) {
        got = Outcome::Error;
        message = e.what();
    }
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(programmerTypeCode(rig.id.type), c.type);
    EXPECT_EQ(rig.id.isV3Handheld(), c.v3Handheld);
    // The streamed front() is evaluated only when the expectation fails, which means only when the
    // list holds at least one error.
    EXPECT_TRUE(rig.vp.protocolErrors().empty()) << rig.vp.protocolErrors().front();
}

INSTANTIATE_TEST_SUITE_P(Faults, IdentifyFault, ::testing::ValuesIn(kFaults));

// A virtual programmer whose state file another one holds answers as a USB
// interface another program holds: the same message, and nothing read.
TEST(IdentifyDetails, AStateFileInUseIsABusyInterface) {
    // Deleting the file first means the first rig starts from a new state file rather than one
    // left by an earlier run.
    const auto file = (std::filesystem::path(testDataFolder()) / "busy.state").string();
    std::filesystem::remove(file);
    LinkRig first("8way-v2:" + file);
    first.prog.identify();
    // The first rig is still in scope here, so it keeps holding the state file while the second
    // one tries to open it.
    LinkRig second("8way-v2:" + file);
    try {
        second.prog.identify();
        ADD_FAILURE() << "identified";
    } catch (const ProgrammerError& e) {
        EXPECT_STREQ(e.what(),
                     "the USB interface is held by another program; close that program and try "
                     "again");
    }
    // The type stays Unknown, showing that the second rig read nothing from the shared file.
    EXPECT_EQ(second.id.type, ProgrammerType::Unknown);
}

// identify() throws, yet the identity already carries the keyfob's firmware file and required
// version.
TEST(IdentifyDetails, OldFirmwareKeepsItsVersionClassAndLoadsCatalogue) {
    LinkRig rig("keyfob,old-firmware");
    EXPECT_THROW(rig.prog.identify(), FirmwareUpdateNeeded);
    EXPECT_EQ(rig.id.firmwareFile, "FirmWare\\kfusb.upd");
    EXPECT_EQ(rig.id.requiredFirmwareVersion, 0x13);
}

// A dataflash that gives no ID is taken as an AT45DB021B, with 264-byte pages and the program
// count shown.
TEST(IdentifyDetails, DataflashWithoutIdIsA021bSingle) {
    LinkRig rig("single-v1,flash-id-ff");
    rig.prog.identify();
    EXPECT_TRUE(rig.prog.identity().isAt45db021b);
    EXPECT_EQ(rig.id.pageSize, 264);
    EXPECT_EQ(rig.id.programCountVisible, std::optional<bool>(true));
}

// With any variant other than 12 or 13, the portable sets both the 641 and the 642 flags and is
// not treated as a portable V3.
TEST(IdentifyDetails, PortableVariantOtherThan12Or13Is642) {
    LinkRig rig("portable,variant=7");
    rig.prog.identify();
    EXPECT_TRUE(rig.prog.identity().isAt45db642);
    EXPECT_TRUE(rig.prog.identity().isAt45db641);
    EXPECT_FALSE(rig.prog.identity().isPortableV3());
}

TEST(IdentifyDetails, EightWayLeavesNonBinaryPagesAfterAPowerCycle) {
    LinkRig rig("8way-v1,not-binary");
    rig.prog.identify();
    EXPECT_EQ(rig.prompt.texts(),
              std::vector<std::string>{"Cycle Programmer power to Set Binary Mode"});
    rig.prog.identify();  // reopening the interface cycles the programmer's power
    // Still one prompt: the power cycle caused by reopening put the programmer into binary mode,
    // so the second identify() does not ask again.
    EXPECT_EQ(rig.prompt.shown.size(), 1u);
}

// The onForceUpdateOff callback is what clears forceUpdate. The test checks that identify() fires
// it exactly once alongside the update request, and that the next identify() then succeeds.
TEST(IdentifyDetails, ForceUpdateActsOnceThroughTheToggle) {
    LinkRig rig("8way-v2");
    rig.prog.options.forceUpdate = true;
    int toggles = 0;
    rig.prog.options.onForceUpdateOff = [&] {
        ++toggles;
        rig.prog.options.forceUpdate = false;
    };
    try {
        rig.prog.identify();
        FAIL() << "no update requested";
    } catch (const FirmwareUpdateNeeded& e) {
        EXPECT_STREQ(e.what(), "Programmer Firmware update Requested");
    }
    EXPECT_EQ(toggles, 1);
    EXPECT_NO_THROW(rig.prog.identify());
}

// identify() clears firmwareNeeded itself after raising the request and leaves the type at 255, so
// the second call goes through normally.
TEST(IdentifyDetails, ClearProgTypeAsksForFirmwareOnce) {
    LinkRig rig("single-v2");
    rig.prog.options.firmwareNeeded = true;
    try {
        rig.prog.identify();
        FAIL();
    } catch (const FirmwareUpdateNeeded& e) {
        EXPECT_STREQ(e.what(), "Programmer Firmware Needed");
    }
    EXPECT_EQ(programmerTypeCode(rig.id.type), 255);
    EXPECT_FALSE(rig.prog.options.firmwareNeeded);
    EXPECT_NO_THROW(rig.prog.identify());
}

TEST(IdentifyDetails, ForceEraseFollowsFirmwareAge) {
    struct Case {
        const char* target;
        bool forceErase;
    };
    // The catalogue's version decides what counts as current; the programmer
    // reports that version, so only the age threshold matters here.
    for (const Case& c : {Case{"single-v1", false}, Case{"portable", false}, Case{"keyfob", false},
                          Case{"single-v3", false}}) {
        LinkRig rig(c.target);
        rig.prog.identify();
        EXPECT_EQ(rig.prog.identity().forceErase, c.forceErase) << c.target;
    }
    // Required versions for single-v1 and portable are 193 and 130. Firmware at 150 and at 24 is
    // older than these, so identify() throws, and forceErase is still recorded before the throw.
    LinkRig old("single-v1,fw=150");
    EXPECT_THROW(old.prog.identify(), FirmwareUpdateNeeded);
    EXPECT_TRUE(old.prog.identity().forceErase);
    LinkRig oldPortable("portable,fw=24");
    EXPECT_THROW(oldPortable.prog.identify(), FirmwareUpdateNeeded);
    EXPECT_TRUE(oldPortable.prog.identity().forceErase);
}

// Each test gets its own folder, named after the test and emptied in SetUp, so an ini file written
// by one test never reaches another.
class SettingsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(testDataFolder()) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // The temporary ofstream is destroyed at the end of the statement, which closes and flushes
    // the file before a rig reads it.
    void writeIni(const std::string& text) { std::ofstream(dir / "progsetting.ini") << text; }
    std::filesystem::path dir;
};

// No ini file is written here, so the prompt appears once and the built-in defaults apply: version
// 193 and zoqusb6.upd.
TEST_F(SettingsFolder, MissingFileIsReportedOnceAndDefaultsApply) {
    LinkRig rig("single-v1", dir.string());
    ASSERT_NO_THROW(rig.prog.identify());
    ASSERT_EQ(rig.prompt.shown.size(), 1u);
    EXPECT_EQ(rig.prompt.shown[0].text,
              "Cannot find settings files in\r" + dir.string() +
                  "\rInstaller gives location of setting files folder on first page\rMove "
                  "files to location above or contact help@example.org");
    EXPECT_EQ(rig.id.requiredFirmwareVersion, 193);
    EXPECT_EQ(rig.id.firmwareFile, "FirmWare\\zoqusb6.upd");
}

TEST_F(SettingsFolder, KeysIgnoreCaseAndVersionsMayBeDecimal) {
    // Lowercase and uppercase keys are both accepted. The device reports 16, which matches
    // sverzoq, so no update is needed, and pczoq's decimal 9.9 ends up in the caption.
    writeIni("[appsetting]\nsverzoq=16\nFIRMWAREZOQ=FirmWare\\other.upd\npczoq=9.9\n");
    LinkRig rig("single-v1,fw=16", dir.string());
    ASSERT_NO_THROW(rig.prog.identify());
    EXPECT_EQ(rig.id.requiredFirmwareVersion, 16);
    EXPECT_EQ(rig.id.firmwareFile, "FirmWare\\other.upd");
    EXPECT_EQ(rig.id.caption, "Velto USB Handheld Programmer V1 - AVR Only  Software: v9.9");
}

TEST_F(SettingsFolder, UnreadableVersionIsAnError) {
    // "$XY" cannot be read as a version, so identify() fails, and the error names the full ini
    // path.
    writeIni("[AppSetting]\nSVERKF=$XY\n");
    LinkRig rig("keyfob", dir.string());
    try {
        rig.prog.identify();
        FAIL();
    } catch (const ProgrammerError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error Opening Settings File\r" + (dir / "progsetting.ini").string());
    }
}

// A No answer turns off asking for good: the second identify() shows no new prompt, and the
// product ID stays 0x6001.
TEST(UsbProductId, UpgradeQuestionUntilTheFirstNo) {
    LinkRig rig("single-v2,pid=6001");
    rig.prompt.answers = {PromptButton::No};
    rig.prog.identify();
    rig.prog.identify();
    ASSERT_EQ(rig.prompt.shown.size(), 1u);
    EXPECT_EQ(rig.prompt.shown[0].text,
              "Dongle2 detected.\r\rClick Yes to update dongle to work with latest FTDI driver "
              "(2.12.36+)");
    EXPECT_FALSE(rig.prog.productId().mayAsk());
    EXPECT_EQ(rig.vp.productId(), 0x6001);
}

TEST(UsbProductId, UpgradeAndRestore) {
    LinkRig rig("single-v2,pid=6001");
    rig.prompt.answers = {PromptButton::Yes};
    rig.prog.open();
    EXPECT_EQ(rig.vp.productId(), 0x6010);
    // Restoring writes 0x6001 back and leaves the link closed, so the next test step has to open
    // it again.
    rig.prog.restoreProductId();  // answers its question with the default, Yes
    EXPECT_EQ(rig.vp.productId(), 0x6001);
    EXPECT_FALSE(rig.prog.isOpen());
    EXPECT_EQ(rig.prompt.shown.back().text,
              "Dongle3 detected.\rClick Yes to downgrade dongle to work with older software "
              "versions.\r\rUpdated Dongle will no longer work with latest FTDI driver");
    // With asking turned off, the open leaves the ID at 0x6001, so restoring has nothing to change
    // and only reports it.
    rig.prog.productId().setMayAsk(false);
    rig.prog.open();
    rig.prog.restoreProductId();
    EXPECT_EQ(rig.prompt.shown.back().text, "Dongle PID is already set to 0x6001");
}

TEST(UsbProductId, CurrentInterfaceOpensWithoutQuestion) {
    LinkRig rig("single-v2");
    rig.prog.open();
    // An interface that already has the current ID needs no question, and update() gives that ID,
    // 0x6010.
    EXPECT_EQ(rig.prog.productId().update(), 0x6010);
    EXPECT_TRUE(rig.prompt.shown.empty());
}

}  // namespace
}  // namespace drumlo::testing
