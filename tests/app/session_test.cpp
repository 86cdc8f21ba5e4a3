/*
 * Tests the application session against a simulated programmer. Each test builds a virtual
 * programmer from a target string, a virtual pacer, a scripted prompt and a recording host, and
 * passes them to a Session. It then drives the session through calls such as start, read,
 * newProgram or the service shortcuts, and checks the window model, the boxes shown and the
 * session flags. The scripted prompt answers boxes from its answers list in order and records
 * every box, so each test's answers must follow the order in which the session asks. SessionRig
 * and ReadyRig hold the shared setup, and the host's onOperation hook lets a test act while an
 * operation is running.
 */
#include "app/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "firmware/firmware_files.h"
#include "firmware/firmware_updater.h"
#include "link/identification.h"
#include "link/link_options.h"
#include "link/pacer.h"
#include "sim/virtual_programmer.h"
#include "support/sample_files.h"
#include "support/scripted_prompt.h"
#include "support/stored_programs.h"
#include "support/temp_dir.h"

namespace drumlo::app {
namespace {

using testing::StoredProgram;

// Counts the dialogs and documents the session asked for.
struct RecordingHost : QuietHost {
    // Fills the type dialog with the preset indices and applies them, counting each call so a test
    // can tell whether the session had to ask for the programmer type.
    void chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) override {
        ++typeDialogs;
        dialog.typeIndex = typeIndex;
        dialog.versionIndex = versionIndex;
        dialog.apply();
    }
    // Counts close requests; the tests expect one only when a start was aborted or the settings
    // file was deleted.
    void closeMainWindow() override { ++closes; }
    // Hands each started operation's runner to the test hook, if one is set, so a test can attach
    // status or progress callbacks to that run.
    void operationStarted(storage::OperationRunner& runner) override {
        if (onOperation) onOperation(runner);
    }

    // Empty by default; a test clears it again by assigning nullptr once the interference it
    // wanted is over.
    std::function<void(storage::OperationRunner&)> onOperation;
    // Counts of dialogs and close requests, read back by the tests after start or read.
    int typeDialogs = 0;
    int closes = 0;
    int typeIndex = 0;     // "Single Programmer"
    int versionIndex = 1;  // "Version 2"
};

// A settings folder with the shipped catalogue and, for the given type, the
// firmware file of the version the catalogue requires.
std::string settingsWithFirmware(const ::drumlo::testing::TempDir& dir, ProgrammerType type) {
    // The trailing slash matches the other folders the session gets, which are joined to file
    // names by plain concatenation, as in data + "setting.ini".
    const std::string folder = dir.file("settings") + "/";
    ::drumlo::testing::writeSettings(folder);
    // Only the type is set here; chooseFirmware fills in the firmware file name and the required
    // version that the next lines use.
    link::ProgrammerIdentity id;
    id.type = type;
    ::drumlo::testing::ScriptedPrompt quiet;
    // The prompt has no answers, so the choice is expected to succeed without asking anything.
    EXPECT_TRUE(link::chooseFirmware(id, link::LinkEnvironment{folder, dir.file("")}, quiet));
    // Writes an image of the required version, so an update offer for a target with an older "fw="
    // value finds its file.
    std::ofstream(firmware::firmwareFilePath(folder, id.firmwareFile), std::ios::binary)
        << ::drumlo::testing::firmwareFile(
               ::drumlo::testing::firmwareText(id.requiredFirmwareVersion, 0x1800));
    return folder;
}

// Members are built in declaration order: the temp folder comes first so the session's folders can
// be made from it, and the session comes last because it takes references to the programmer,
// pacer, prompt and host.
struct SessionRig {
    // Without firmwareFor the session reads the shipped data folder; with it, the session reads a
    // temp settings folder that also holds that type's firmware file.
    explicit SessionRig(const std::string& target,
                        std::optional<ProgrammerType> firmwareFor = std::nullopt)
        : vp(sim::parseVirtualTarget(target)),
          session(
              vp, pacer, prompt, host,
              SessionFolders{dir.file(""), firmwareFor ? settingsWithFirmware(dir, *firmwareFor)
                                                       : std::string(DRUMLO_SHIPPED_DATA) + "/"}) {}

    ::drumlo::testing::TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    ::drumlo::testing::ScriptedPrompt prompt;
    RecordingHost host;
    Session session;

    // Shorthand for the window model the session keeps up to date.
    const forms::MainWindowModel& w() const { return session.window(); }
};

// Expected error text when the programmer does not enter ISP mode; lines are split by a bare
// carriage return, as in every prompt text here, and the comparison is exact.
constexpr const char* kNotDetected =
    "Programmer not Detected\r\rNo reponse to enter ISP mode\rCheck Battery on "
    "Handheld\rCheck Programmer is Connected";

// A detected single programmer with one stored program loads without any box and leaves the link
// closed.
TEST(SessionRead, ASingleProgrammerWithAProgram) {
    SessionRig r("single-v2");
    testing::storePrograms(r.vp, {StoredProgram{}});
    r.session.start();
    EXPECT_TRUE(r.prompt.texts().empty()) << ::testing::PrintToString(r.prompt.texts());
    EXPECT_FALSE(r.session.isAbort());
    EXPECT_FALSE(r.session.isDemo());
    EXPECT_FALSE(r.session.beforeShow());
    EXPECT_EQ(r.w().statusLine.caption, "Loaded");
    EXPECT_EQ(r.w().newButton.caption, "Load");
    EXPECT_FALSE(r.w().replaceButton.visible);
    EXPECT_FALSE(r.w().deleteButton.visible);
    // Row 0 is the header, so one stored program gives two rows.
    ASSERT_EQ(r.w().grid.rows.size(), 2u);
    EXPECT_TRUE(r.w().grid.rows[1][0].starts_with("001 Blink  ")) << r.w().grid.rows[1][0];
    EXPECT_TRUE(r.w().grid.rows[1][1].starts_with("blink.hex "));
    EXPECT_EQ(r.w().grid.selectedRow, 1);
    EXPECT_EQ(r.session.setup().selectedSlotNumber.caption, "001");
    // The 5 characters of "Blink" plus 23 spaces give the 28-character field.
    EXPECT_EQ(r.session.setup().filesBox.descriptionField.text, "Blink" + std::string(23, ' '))
        << "characters 5 to 32 of the stored text";
    EXPECT_FALSE(r.session.programmer().isOpen()) << "the link is closed after the read";
    EXPECT_TRUE(r.session.lockChip());
}

// Each case scripts the answers to the "not detected" box: Retry makes the session try again and
// show the box once more, Ignore falls back to demo mode, and Abort closes the window.
TEST(SessionRead, NoProgrammerAnswersOfTheErrorBox) {
    struct Case {
        const char* name;
        std::vector<PromptButton> answers;
        bool demo;
        bool abort;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"ignore", {PromptButton::Ignore}, true, false, 1},
        {"abort", {PromptButton::Abort}, false, true, 1},
        {"retry then ignore", {PromptButton::Retry, PromptButton::Ignore}, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig r("single-v2,no-isp");
        r.prompt.answers.assign(c.answers.begin(), c.answers.end());
        r.session.start();
        // One box per answer, since each answer except Retry ends the detection.
        ASSERT_EQ(r.prompt.shown.size(), c.boxes);
        for (const auto& box : r.prompt.shown) {
            EXPECT_EQ(box.text, kNotDetected);
            EXPECT_EQ(box.kind, PromptKind::Error);
            EXPECT_EQ(box.buttons,
                      (std::vector<PromptButton>{PromptButton::Abort, PromptButton::Retry,
                                                 PromptButton::Ignore}));
            EXPECT_EQ(box.defaultButton, PromptButton::Retry);
        }
        EXPECT_EQ(r.session.isDemo(), c.demo);
        EXPECT_EQ(r.session.isAbort(), c.abort);
        EXPECT_EQ(r.session.closeRequested(), c.abort);
        EXPECT_EQ(r.host.closes, c.abort ? 1 : 0);
        // With no programmer, the type comes from the dialog; the host defaults give a single
        // programmer, whose signature, firmware file and empty grid (header only) are checked.
        if (c.demo) {
            EXPECT_EQ(r.host.typeDialogs, 1) << "the type is still unknown";
            EXPECT_EQ(r.w().statusLine.caption, "Demo Mode - No Programmer");
            EXPECT_EQ(r.session.identity().type, ProgrammerType::SingleV2);
            EXPECT_EQ(r.session.identity().deviceSignature, "1E9306");
            EXPECT_EQ(r.w().grid.rows.size(), 1u);
            EXPECT_FALSE(r.session.identity().firmwareFile.empty());
        }
    }
}

// The dialog indices chosen through RecordingHost decide the demo device signature; the last case
// repeats the host defaults and so the signature the previous test expects.
TEST(SessionRead, DemoSignatureFollowsTheChosenKind) {
    struct Case {
        int typeIndex;
        int versionIndex;
        const char* signature;
    };
    const Case cases[] = {{0, 2, "1E9404"},  // V3 handheld
                          {3, 2, "1E9702"},  // V3 portable
                          {2, 2, "1E9516"},  // V3 keyfob
                          {1, 1, "1E9306"}};
    for (const auto& c : cases) {
        SessionRig r("single-v2,no-isp");
        r.host.typeIndex = c.typeIndex;
        r.host.versionIndex = c.versionIndex;
        r.prompt.answers = {PromptButton::Ignore};
        r.session.start();
        EXPECT_EQ(r.session.identity().deviceSignature, c.signature) << c.typeIndex;
    }
}

// Firmware older than the forced-erase change brings up the V7 warning first; answering No,
// against the default Yes, aborts the run.
TEST(SessionRead, OldFirmwareWithForcedEraseWarnsFirst) {
    SessionRig r("single-v2,fw=100");
    r.prompt.answers = {PromptButton::No};
    r.session.start();
    ASSERT_EQ(r.prompt.shown.size(), 1u);
    EXPECT_TRUE(r.prompt.shown[0].text.starts_with("New software version V7.x.x changes"));
    EXPECT_EQ(r.prompt.shown[0].defaultButton, PromptButton::Yes);
    EXPECT_TRUE(r.session.isAbort());
}

// Only the update offer appears, because this firmware is new enough to skip the V7 warning;
// Cancel on the offer aborts.
TEST(SessionRead, CancelledUpdateOfferEndsTheRun) {
    SessionRig r("portable,fw=0x30");  // firmware new enough to keep the slots
    r.prompt.answers = {PromptButton::Cancel};
    r.session.start();
    ASSERT_EQ(r.prompt.shown.size(), 1u) << ::testing::PrintToString(r.prompt.texts());
    const std::string& offer = r.prompt.shown[0].text;
    // 17 is the length of "Programmer Type: ".
    EXPECT_EQ(offer.substr(0, 17), "Programmer Type: ");
    EXPECT_NE(offer.find("\r\rNew Firmware Version:"), std::string::npos);
    // The loaded version from "fw=0x30" is shown in hex with a dollar prefix.
    EXPECT_NE(offer.find("\rFirmware Loaded: $30\r"), std::string::npos) << offer;
    EXPECT_NE(offer.find("\rNew Firmware File: " + std::string(DRUMLO_SHIPPED_DATA) + "/"),
              std::string::npos);
    EXPECT_TRUE(offer.ends_with("\r\rClick Cancel to Exit or OK to do Update"));
    EXPECT_EQ(r.prompt.shown[0].buttons,
              (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));
    EXPECT_TRUE(r.session.isAbort());
}

// The answers follow the order of the boxes: Yes to the V7 warning, then OK to the update offer.
// After the update the loaded version equals the required one and the list is read.
TEST(SessionRead, AcceptedUpdateRunsAndTheListIsReadAfterIt) {
    SessionRig r("8way-v2,fw=1", ProgrammerType::EightWayV2);
    testing::storePrograms(r.vp, {StoredProgram{}, StoredProgram{.description = "Second"}});
    r.prompt.answers = {PromptButton::Yes, PromptButton::Ok};  // the V7 warning, the offer
    r.session.start();
    ASSERT_EQ(r.prompt.shown.size(), 2u) << ::testing::PrintToString(r.prompt.texts());
    EXPECT_FALSE(r.session.isAbort());
    EXPECT_FALSE(r.session.isDemo());
    EXPECT_EQ(r.session.identity().loadedFirmwareVersion,
              r.session.identity().requiredFirmwareVersion);
    // Header plus the two stored programs; the last of them, row 2, ends up selected.
    EXPECT_EQ(r.w().grid.rows.size(), 3u);
    EXPECT_EQ(r.w().statusLine.caption, "Set up Files, Device etc then");
    EXPECT_EQ(r.w().grid.selectedRow, 2) << "the last program is selected";
}

// Runs the update twice, once with the cable pulled on the "Closing Hardware" status, to show that
// "Completed!" is reported only when the programmer answers after the update.
TEST(SessionRead, UpdateIsCompletedOnlyWhenTheProgrammerAnswersAgain) {
    for (const bool cablePulled : {false, true}) {
        SCOPED_TRACE(cablePulled ? "cable pulled after the verification" : "programmer answers");
        SessionRig r("8way-v2,fw=1", ProgrammerType::EightWayV2);
        // Every status text the update reports, in order, taken from the runner's callback.
        std::vector<std::string> statuses;
        r.host.onOperation = [&](storage::OperationRunner& runner) {
            runner.onStatus = [&](const std::string& s) {
                statuses.push_back(s);
                if (cablePulled && s == "Updating programmer... Closing Hardware") r.vp.unplug();
            };
        };
        // The V7 warning, the offer, and whether to keep the window open; a
        // cable pulled during the update is its own failure, not a question
        // about the dongle.
        r.prompt.answers = {PromptButton::Yes, PromptButton::Ok, PromptButton::Yes};
        r.session.start();
        const bool completed = std::find(statuses.begin(), statuses.end(),
                                         "Firmware Programming... Completed!") != statuses.end();
        // Completed must appear exactly when the cable stayed in.
        EXPECT_EQ(completed, !cablePulled) << ::testing::PrintToString(statuses);
        if (cablePulled) {
            // The third box is the "did not come back" failure, answered Yes, which keeps the
            // window open in demo mode.
            ASSERT_EQ(r.prompt.shown.size(), 3u) << ::testing::PrintToString(r.prompt.texts());
            EXPECT_NE(r.prompt.shown[2].text.find("did not come back after the update"),
                      std::string::npos)
                << r.prompt.shown[2].text;
            EXPECT_TRUE(r.session.isDemo());
        } else {
            EXPECT_EQ(r.prompt.shown.size(), 2u) << ::testing::PrintToString(r.prompt.texts());
            EXPECT_EQ(statuses.back(), "Firmware Programming... Completed!");
        }
    }
}

// A weak flash byte makes the update fail. The third box asks whether to keep the program open:
// Yes leaves demo mode, No aborts.
TEST(SessionRead, FailedUpdateKeepsTheWindowInDemoModeOnYes) {
    for (const PromptButton answer : {PromptButton::Yes, PromptButton::No}) {
        SessionRig r("8way-v2,fw=1,weak-flash-byte=0x10", ProgrammerType::EightWayV2);
        r.prompt.answers = {PromptButton::Yes, PromptButton::Ok, answer};
        r.session.start();
        ASSERT_EQ(r.prompt.shown.size(), 3u) << ::testing::PrintToString(r.prompt.texts());
        const std::string& question = r.prompt.shown[2].text;
        EXPECT_NE(question.find("\r\rClick Read Button to Reset Programmer\r\rKeep Program Open "
                                "to Try Firmware Again?"),
                  std::string::npos)
            << question;
        EXPECT_EQ(r.session.isDemo(), answer == PromptButton::Yes);
        EXPECT_EQ(r.session.isAbort(), answer == PromptButton::No);
    }
}

// The cases show that only a "show" in the last parameter, in either letter case, keeps the window
// open; {"SHOW", "x"} still closes. isCmdLoad follows the closing.
TEST(SessionRead, CommandLineLoadClosesUnlessShow) {
    struct Case {
        std::vector<std::string> parameters;
        bool closes;
    };
    const Case cases[] = {{{}, true},
                          {{"show"}, false},
                          {{"", "SHOW"}, false},
                          {{"x", "show"}, false},
                          {{"SHOW", "x"}, true}};
    for (const auto& c : cases) {
        SessionRig r("single-v2");
        testing::storePrograms(r.vp, {StoredProgram{}});
        std::vector<std::string> loaded;
        // Records each unit file the session asks to load instead of loading it.
        r.session.loadUnitCommand = [&](const std::string& f) { loaded.push_back(f); };
        r.session.setCommandLineLoad("unit.prg", c.parameters);
        r.session.start();
        // The load runs exactly once in every case; only the closing differs.
        EXPECT_EQ(loaded, std::vector<std::string>{"unit.prg"});
        EXPECT_EQ(r.session.closeRequested(), c.closes) << ::testing::PrintToString(c.parameters);
        EXPECT_EQ(r.session.isCmdLoad(), c.closes);
    }
}

// Answering No to the product-id upgrade question is remembered, so a second read asks nothing
// new.
TEST(SessionRead, DecliningTheProductIdUpgradeStopsTheQuestion) {
    SessionRig r("single-v2,pid=6001");
    r.prompt.answers = {PromptButton::No};
    r.session.start();
    const auto asked = r.prompt.shown.size();
    ASSERT_GE(asked, 1u);
    // A second read within the same session; the box count must not grow.
    r.session.read();
    EXPECT_EQ(r.prompt.shown.size(), asked) << ::testing::PrintToString(r.prompt.texts());
}

// An 8-way programmer's list state follows the number of programs: empty, partly filled, full at
// eight, and locked when the last program carries the lock flag. The lock adds " and Locked" and
// one warning box.
TEST(SessionList, EightWayStates) {
    struct Case {
        const char* name;
        int programs;
        bool lastLocked;
        const char* status;
        bool newEnabled;
        bool warned;
    };
    const Case cases[] = {
        {"empty", 0, false, "Empty, Use New Button", true, false},
        {"three", 3, false, "Set up Files, Device etc then", true, false},
        {"full", 8, false, "Programmer is full", false, false},
        {"locked", 2, true, "Set up Files, Device etc then and Locked", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig r("8way-v2");
        // Default programs; for the empty case the vector stays empty and back() is never reached,
        // because lastLocked is false there.
        std::vector<StoredProgram> programs(static_cast<std::size_t>(c.programs));
        if (c.lastLocked) {
            programs.back().optionFlags |= storage::option_flags::kLockProgrammer;
        }
        testing::storePrograms(r.vp, programs);
        r.session.start();
        EXPECT_EQ(r.w().statusLine.caption, c.status);
        EXPECT_EQ(r.w().newButton.enabled, c.newEnabled);
        EXPECT_EQ(r.w().replaceButton.enabled, c.programs > 0);
        EXPECT_EQ(r.session.locked(), c.lastLocked);
        EXPECT_EQ(r.prompt.texts().size(), c.warned ? 1u : 0u);
        EXPECT_EQ(r.w().grid.rows.size(), static_cast<std::size_t>(c.programs) + 1);
        if (c.programs == 0) {
            EXPECT_EQ(r.session.setup().selectedSlotNumber.caption, "001");
        }
    }
}

// An empty slot between two programs still gets its row, numbered by slot ("002") and marked
// Empty.
TEST(SessionList, EmptySlotsShowTheirNumber) {
    SessionRig r("8way-v2");
    testing::storePrograms(r.vp, {StoredProgram{}, StoredProgram{.emptySlot = true},
                                  StoredProgram{.description = "Third"}});
    r.session.start();
    ASSERT_EQ(r.w().grid.rows.size(), 4u);
    EXPECT_EQ(r.w().grid.rows[2][0].substr(0, 4), "002 ");
    EXPECT_NE(r.w().grid.rows[2][0].find("Empty"), std::string::npos);
}

// The locked warning box is left out during a command-line load, but the status and the locked
// flag stay the same.
TEST(SessionList, LockedSingleProgrammerDuringCommandLineLoadIsNotWarned) {
    for (const bool cmdLoad : {false, true}) {
        SessionRig r("single-v2");
        StoredProgram p;
        p.optionFlags |= storage::option_flags::kLockProgrammer;
        testing::storePrograms(r.vp, {p});
        r.session.loadUnitCommand = [](const std::string&) {};
        // "SHOW" keeps the window open, so the test sees the state after the load.
        if (cmdLoad) r.session.setCommandLineLoad("unit.prg", {"SHOW"});
        r.session.start();
        EXPECT_EQ(r.w().statusLine.caption, "Loaded and Locked");
        EXPECT_TRUE(r.session.locked());
        EXPECT_EQ(r.prompt.texts(),
                  cmdLoad ? std::vector<std::string>{}
                          : std::vector<std::string>{"Programmer is Locked\rUse Erase Button to "
                                                     "Clear Lock"});
    }
}

// "motor" matches the first row by description and the second by file name. A third search finds
// nothing, shows "Not Found" and sets the next start back to 0.
TEST(SessionList, FindWalksDownAndStartsOver) {
    SessionRig r("8way-v2");
    testing::storePrograms(r.vp, {StoredProgram{.description = "Motor", .file = "a.hex"},
                                  StoredProgram{.description = "Pump", .file = "motor.hex"},
                                  StoredProgram{.description = "Fan", .file = "c.hex"}});
    r.session.start();
    r.session.startFind();
    EXPECT_TRUE(r.session.findNext("motor", false, false));
    const std::int32_t first = r.w().grid.selectedRow;
    // After a hit the next search position is the found row.
    EXPECT_EQ(r.session.nextFind(), first);
    EXPECT_TRUE(r.session.findNext("motor", false, false));
    EXPECT_GT(r.w().grid.selectedRow, first);
    EXPECT_FALSE(r.session.findNext("motor", false, false));
    EXPECT_EQ(r.prompt.texts().back(), "motor Not Found");
    EXPECT_EQ(r.session.nextFind(), 0);
    // Only requires that the two searches with other flag combinations do not both succeed.
    EXPECT_FALSE(r.session.findNext("Motor", false, true) &&
                 r.session.findNext("xyz", true, false));
}

// With an empty list only the header is copied. Rows are joined by "\r\n" with no trailing
// newline, so header plus two programs give two newlines.
TEST(SessionList, ClipboardTexts) {
    SessionRig r("8way-v2");
    r.session.start();
    r.session.copyAll();
    EXPECT_EQ(r.host.clipboard, "Description\tFilename\tDevice");

    testing::storePrograms(r.vp, {StoredProgram{}, StoredProgram{.description = "Two"}});
    r.session.read();
    r.session.copyAll();
    const std::string& all = r.host.clipboard;
    // 29 is the length of the header line with its "\r\n".
    EXPECT_EQ(all.substr(0, 29), "Description\tFilename\tDevice\r\n");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
    EXPECT_NE(all.back(), '\n');
    // Column 1 is the file name column, so copyCell copies the file name.
    r.session.selectRow(r.w().grid.selectedRow, 1);
    r.session.copyCell();
    EXPECT_TRUE(r.host.clipboard.starts_with("blink.hex "));
    // The device list is copied one name per line, in the order of the device choice.
    r.session.copyDeviceList();
    const auto& devices = r.session.setup().deviceBox.deviceChoice.items;
    ASSERT_FALSE(devices.empty());
    EXPECT_TRUE(r.host.clipboard.starts_with(devices[0] + "\r\n" + devices[1] + "\r\n"));
}

// Keys that are not service keys leave the hidden buttons hidden; each service key shows its own
// controls.
TEST(SessionShortcuts, ServiceKeysShowTheirControls) {
    SessionRig r("8way-v2");
    r.session.start();
    const forms::MainWindowModel before = r.w();
    r.session.serviceShortcut(ServiceKey::Other);
    r.session.serviceShortcut(serviceKeyOfFunctionKey(8));
    EXPECT_FALSE(r.w().forceUpdateButton.visible);
    EXPECT_FALSE(r.w().loadLotsButton.visible);

    r.session.serviceShortcut(ServiceKey::ArmForceUpdate);
    EXPECT_TRUE(r.w().forceUpdateButton.visible);
    // Arming by shortcut turns force update on and shows its button captioned with the armed
    // state.
    EXPECT_TRUE(r.session.forceUpdate());
    EXPECT_EQ(r.w().forceUpdateButton.caption, "Force Update On") << "it names the armed state";
    r.session.serviceShortcut(ServiceKey::ShowLoadLots);
    EXPECT_TRUE(r.w().loadLotsButton.visible);
    // Showing Load Lots sets the count to 10.
    EXPECT_EQ(r.w().loadLotsCount, 10);
    r.session.serviceShortcut(ServiceKey::ShowServiceTimings);
    EXPECT_TRUE(r.session.setup().serviceBox.pageDelayField.visible);
    EXPECT_TRUE(r.session.setup().serviceBox.loaderSpeedChoice.visible);
    r.session.serviceShortcut(ServiceKey::ShowPdiTpiBaud);
    EXPECT_TRUE(r.session.setup().deviceBox.pdiTpiBaudChoice.visible);
}

// The toggle lasts for one read only: that read makes the update offer, here cancelled, and
// switches force update off again.
TEST(SessionShortcuts, ForceUpdateToggleIsUsedOnce) {
    SessionRig r("single-v2");
    r.session.start();
    auto& button = r.session.window().forceUpdateButton;
    EXPECT_EQ(button.caption, "Force Update Off");
    r.session.toggleForceUpdate();
    EXPECT_EQ(button.caption, "Force Update On");
    EXPECT_TRUE(r.session.forceUpdate());
    // The next read acts on it and turns it off; the offer is cancelled.
    r.prompt.answers = {PromptButton::Cancel};
    r.session.read();
    EXPECT_EQ(button.caption, "Force Update Off");
    EXPECT_FALSE(r.session.forceUpdate());
    EXPECT_TRUE(r.session.isAbort());
}

// Deleting the settings file asks first: Yes removes it, stops settings from being saved and
// closes the window, while No changes nothing.
TEST(SessionShortcuts, DeletingTheSettingsFileClosesWithoutSaving) {
    for (const PromptButton answer : {PromptButton::No, PromptButton::Yes}) {
        SessionRig r("single-v2");
        r.session.start();
        const std::string file = r.session.folders().data + "setting.ini";
        { std::ofstream(file) << "[ProgSettings]\n"; }
        r.prompt.answers = {answer};
        r.session.serviceShortcut(ServiceKey::DeleteSettings);
        const bool yes = answer == PromptButton::Yes;
        EXPECT_EQ(std::filesystem::exists(file), !yes);
        EXPECT_EQ(r.session.skipSaveSettings(), yes);
        EXPECT_EQ(r.session.closeRequested(), yes);
    }
}

// Each open failure prefixes the guide path with its own text and ends with two carriage returns;
// a successful open shows no box.
TEST(SessionRead, RollBackGuideFailuresNameThePath) {
    struct Host : RecordingHost {
        OpenResult result = OpenResult::Opened;
        OpenResult openDocument(const std::string& path) override {
            opened.push_back(path);
            return result;
        }
    };
    struct Case {
        OpenResult result;
        const char* text;
    };
    const Case cases[] = {
        {OpenResult::Opened, nullptr},
        {OpenResult::NotFound, "Can not find guide\r"},
        {OpenResult::NoViewer, "The filename association for PDF files is not set\r"},
        {OpenResult::Failed, "System Error on opening file\r"}};
    for (const auto& c : cases) {
        ::drumlo::testing::TempDir dir;
        sim::VirtualProgrammer vp(sim::parseVirtualTarget("single-v2"));
        link::VirtualPacer pacer;
        ::drumlo::testing::ScriptedPrompt prompt;
        Host host;
        host.result = c.result;
        // A fixed shipped-data folder makes the expected guide path exact.
        Session s(vp, pacer, prompt, host, SessionFolders{dir.file(""), "/opt/drumlo/"});
        s.openRollBackGuide();
        const std::string path = "/opt/drumlo/docs/RollBackDriverGuide.pdf";
        EXPECT_EQ(host.opened, std::vector<std::string>{path});
        EXPECT_EQ(prompt.texts(), c.text == nullptr ? std::vector<std::string>{}
                                                    : std::vector<std::string>{std::string(c.text) +
                                                                               path + "\r\r"});
    }
}

// Showing the window with no settings file gives the fresh-start values. Closing then writes
// setting.ini and asks for the programmer to be unplugged.
TEST(SessionSettings, ShownWithoutSettingsThenClosedRemembersThem) {
    SessionRig r("single-v2");
    r.session.start();
    r.session.onWindowShown();
    EXPECT_EQ(r.session.versionNumber(), "") << "the shipped catalogue names none";
    EXPECT_EQ(r.session.setup().deviceBox.familyChoice.selectedIndex, 0);
    EXPECT_TRUE(r.session.config().matchDeviceId) << "the fresh start";
    // An edit so that closing has a setting to save.
    r.session.editText(forms::SetupText::Description, "Kept");
    r.session.onWindowClosing();
    const std::string file = r.session.folders().data + "setting.ini";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(r.prompt.texts(), std::vector<std::string>{"Unplug Programmer to exit Loader Mode"});
}

// The version text is read from progsetting.ini in the second folder, whose lines end in "\r\n".
TEST(SessionSettings, VersionTextOfTheCatalogue) {
    ::drumlo::testing::TempDir dir;
    std::ofstream(dir.file("progsetting.ini")) << "[AppSetting]\r\nPCZOQ=7.2.1\r\n";
    sim::VirtualProgrammer vp(sim::parseVirtualTarget("single-v2"));
    link::VirtualPacer pacer;
    ::drumlo::testing::ScriptedPrompt prompt;
    QuietHost host;
    Session s(vp, pacer, prompt, host, SessionFolders{dir.file("data") + "/", dir.file("")});
    s.onWindowShown();
    EXPECT_EQ(s.versionNumber(), "7.2.1");
}

// Neither an aborted start nor a deleted settings file leads to a save on closing, and neither
// brings up the unplug message.
TEST(SessionSettings, NothingIsSavedAfterAnAbortedStartOrWhenSkipped) {
    for (const bool abortStart : {true, false}) {
        SessionRig r("single-v2,no-isp");
        r.prompt.answers = {abortStart ? PromptButton::Abort : PromptButton::Ignore};
        r.session.start();
        if (!abortStart) {
            r.prompt.answers = {PromptButton::Yes};
            r.session.serviceShortcut(ServiceKey::DeleteSettings);
        }
        // Boxes shown so far, so any box from closing would show as growth.
        const auto shown = r.prompt.shown.size();
        r.session.onWindowClosing();
        EXPECT_FALSE(std::filesystem::exists(r.session.folders().data + "setting.ini"));
        EXPECT_EQ(r.prompt.shown.size(), shown) << "no unplug message";
    }
}

// A profile with a bad fuse value, or a missing profile or fob file, gives exactly one error box
// naming the file. The chosen device and the flash folder stay as they were.
TEST(SessionSettings, ProfilesThatCannotBeReadChangeNothing) {
    SessionRig r("single-v2");
    r.session.start();
    r.session.onWindowShown();
    ASSERT_TRUE(r.session.selectDevice("ATtiny85"));
    const std::string bad = r.dir.file("bad.prj");
    std::ofstream(bad) << "[ProgSettings]\r\nDevice=ATmega8\r\nLowFuse=XY\r\n";
    const std::string missing = r.dir.file("missing.prj");
    struct Case {
        std::string file;
        // The command to run, called through the member pointer below.
        void (Session::*command)();
        std::string message;
    };
    const Case cases[] = {
        {bad, &Session::loadSettings, bad + "\r\rLowFuse: 'XY' is not a valid fuse value"},
        {missing, &Session::loadSettings, ""},
        {missing, &Session::loadFobFile, ""},
    };
    for (const auto& c : cases) {
        // Cleared so that only this case's boxes are counted.
        r.prompt.shown.clear();
        // The file name the file dialog will return.
        r.prompt.files = {c.file};
        (r.session.*c.command)();
        std::vector<std::string> errors;
        for (const auto& e : r.prompt.shown) {
            if (e.kind == PromptKind::Error) errors.push_back(e.text);
        }
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(r.prompt.texts());
        if (!c.message.empty()) {
            EXPECT_EQ(errors[0], c.message);
        }
        EXPECT_NE(errors[0].find(c.file), std::string::npos);
        EXPECT_EQ(r.session.config().deviceName, "ATtiny85");
        EXPECT_EQ(r.session.settings().flashFolder, r.dir.file(""));
    }
}

// A profile saved with ATtiny85 and loaded again after choosing ATmega8 brings ATtiny85 back
// without any error box.
TEST(SessionSettings, SavedProfileLoadsBack) {
    SessionRig r("single-v2");
    r.session.start();
    r.session.onWindowShown();
    ASSERT_TRUE(r.session.selectDevice("ATtiny85"));
    const std::string file = r.dir.file("tiny.prj");
    r.prompt.files = {file};
    r.session.saveSettings();
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(r.session.selectDevice("ATmega8"));
    r.prompt.files = {file};
    r.session.loadSettings();
    for (const auto& e : r.prompt.shown) EXPECT_NE(e.kind, PromptKind::Error) << e.text;
    EXPECT_EQ(r.session.config().deviceName, "ATtiny85");
}

// Starts the session, shows the window and sets a device, a flash file and a description, so the
// next New has something to write.
struct ReadyRig : SessionRig {
    explicit ReadyRig(const std::string& target) : SessionRig(target) {
        session.start();
        session.onWindowShown();
        EXPECT_TRUE(session.selectDevice("ATmega328/A/P/PA"));
        session.setFlashFile(::drumlo::testing::blinkHexFile(dir));
        session.editText(forms::SetupText::Description, "Blink");
    }
};

// Read pressed from inside the operation hook must not touch the busy programmer: no new box and
// no status change.
TEST(SessionRead, NothingHappensWhileAnOperationRuns) {
    ReadyRig r("8way-v2");
    bool tried = false;
    r.host.onOperation = [&](storage::OperationRunner&) {
        // "Read" pressed while "New" holds the programmer.
        const auto questions = r.prompt.shown.size();
        const std::string status = r.w().statusLine.caption;
        r.session.read();
        EXPECT_EQ(r.prompt.shown.size(), questions);
        EXPECT_EQ(r.w().statusLine.caption, status);
        tried = true;
    };
    EXPECT_EQ(r.session.newProgram(), program::UploadResult::Written);
    EXPECT_TRUE(tried);
}

// A successful New adds the program, and the grid and status follow without a separate read.
TEST(SessionCommands, NewWritesAndTheListFollows) {
    ReadyRig r("8way-v2");
    ASSERT_EQ(r.session.newProgram(), program::UploadResult::Written)
        << ::testing::PrintToString(r.prompt.texts());
    EXPECT_EQ(r.session.programs().count(), 1);
    ASSERT_EQ(r.w().grid.rows.size(), 2u);
    EXPECT_TRUE(r.w().grid.rows[1][0].starts_with("001 Blink"));
    EXPECT_EQ(r.w().statusLine.caption, "Set up Files, Device etc then");
}

// A write cut by a pulled cable leaves a list nobody can read: the window
// says so and writes nothing more until Read finds the programmer again,
// where a New would have gone to the first slot of an empty list.
TEST(SessionCommands, AListNobodyCanReadHoldsTheWritesBack) {
    // The first New succeeds, so the list is known before the cut write.
    ReadyRig r("8way-v2");
    ASSERT_EQ(r.session.newProgram(), program::UploadResult::Written);
    int steps = 0;
    r.host.onOperation = [&](storage::OperationRunner& runner) {
        // Unplugs on the third progress report, partway through the second write.
        runner.onProgress = [&](std::int32_t, std::int32_t) {
            if (++steps == 3) r.vp.unplug();
        };
    };
    r.session.editText(forms::SetupText::Description, "Two");
    EXPECT_EQ(r.session.newProgram(), program::UploadResult::WriteFailed);
    EXPECT_TRUE(r.session.listUnknown());
    EXPECT_EQ(r.w().grid.rows.size(), 1u);
    EXPECT_EQ(r.w().statusLine.caption, "Programmer not read");
    EXPECT_FALSE(r.w().newButton.enabled);
    EXPECT_FALSE(r.w().copyUnitButton.enabled);

    // Removes the hook so the later calls run undisturbed.
    r.host.onOperation = nullptr;
    r.vp.plugIn();
    // Baseline page-write count, proving the next New writes nothing.
    const int writes = r.vp.board().pageWrites;
    // With the list unknown, New refuses to run and shows kNoProgrammerData.
    EXPECT_EQ(r.session.newProgram(), program::UploadResult::NotRun);
    EXPECT_EQ(r.prompt.texts().back(), program::kNoProgrammerData);
    EXPECT_EQ(r.vp.board().pageWrites, writes) << "nothing was written";

    // A read finds the programmer again, and only the first program is listed.
    r.session.read();
    EXPECT_FALSE(r.session.listUnknown());
    EXPECT_TRUE(r.w().newButton.enabled);
    ASSERT_EQ(r.w().grid.rows.size(), 2u);
    EXPECT_TRUE(r.w().grid.rows[1][0].starts_with("001 Blink"));
}

// Starting from an empty programmer, a count of two ends with three programs, so the run writes
// one more than the count. It asks nothing and clears the multiple-load flag afterwards.
TEST(SessionCommands, LoadLotsFillsTheNextSlotsQuietly) {
    ReadyRig r("8way-v2");
    r.session.serviceShortcut(ServiceKey::ShowLoadLots);
    r.session.setLoadLotsCount(2);
    const auto before = r.prompt.shown.size();
    r.session.loadLots();
    EXPECT_EQ(r.session.programs().count(), 3);
    EXPECT_FALSE(r.session.flags().isMultipleLoad);
    EXPECT_EQ(r.prompt.shown.size(), before) << ::testing::PrintToString(r.prompt.texts());
}

// The default count of ten would give eleven programs, but writing stops when the eight slots are
// full.
TEST(SessionCommands, LoadLotsStopsAtTheLastSlot) {
    ReadyRig r("8way-v2");
    r.session.serviceShortcut(ServiceKey::ShowLoadLots);  // ten more
    r.session.loadLots();
    EXPECT_EQ(r.session.programs().count(), 8);
    EXPECT_EQ(r.w().statusLine.caption, "Programmer is full");
    EXPECT_FALSE(r.w().newButton.enabled);
}

// Erasing, confirmed with Yes, clears both the programs and the lock, and the status returns to
// the empty state.
TEST(SessionCommands, EraseUnitEmptiesTheListAndTheLock) {
    SessionRig r("8way-v2");
    StoredProgram locked;
    locked.optionFlags |= storage::option_flags::kLockProgrammer;
    testing::storePrograms(r.vp, {StoredProgram{}, locked});
    r.session.start();
    ASSERT_TRUE(r.session.locked());
    r.prompt.answers = {PromptButton::Yes};
    const auto result = r.session.eraseUnit();
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(r.session.locked());
    EXPECT_EQ(r.session.programs().count(), 0);
    EXPECT_EQ(r.w().statusLine.caption, "Empty, Use New Button");
}

// After RequireFirmware the next read asks for the type again and makes the update offer;
// cancelling it aborts.
TEST(SessionShortcuts, ForgettingTheTypeAsksForItAtTheNextRead) {
    SessionRig r("single-v2");
    r.session.start();
    r.session.serviceShortcut(ServiceKey::RequireFirmware);
    r.prompt.answers = {PromptButton::Cancel};
    r.session.read();
    EXPECT_EQ(r.host.typeDialogs, 1);
    ASSERT_EQ(r.prompt.shown.size(), 1u);
    EXPECT_TRUE(r.prompt.shown[0].text.starts_with("Programmer Type: "));
    EXPECT_TRUE(r.session.isAbort());
}

// The link takes 40 and 15 ms before the window is shown and 40 and 20 after a fresh start. The
// page delay is capped at 255, so 300 gives 255.
TEST(SessionSettings, TheLinkFollowsTheDelayFields) {
    SessionRig r("single-v2");
    EXPECT_EQ(r.session.programmer().options.pageDelayMs, 40);
    EXPECT_EQ(r.session.programmer().options.halfPageDelayMs, 15);
    r.session.onWindowShown();  // the fresh start: 40 and 20
    EXPECT_EQ(r.session.programmer().options.halfPageDelayMs, 20);
    r.session.setPageDelay(300);
    EXPECT_EQ(r.session.programmer().options.pageDelayMs, 255) << "limited as the field is";
    r.session.setHalfPageDelay(7);
    EXPECT_EQ(r.session.programmer().options.halfPageDelayMs, 7);
}

}  // namespace
}  // namespace drumlo::app
