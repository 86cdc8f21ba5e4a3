/*
 * Runs the main window's session: the start-up "Read", the program and whole-unit commands,
 * settings files and the list view. read() loops over identifyOnce, an optional firmware offer and
 * update, and readProgramList until the state leaves Retry; it falls into demo mode on Ignore and
 * closes the window on Abort. Commands work through parts_, the shared programmer, setup and
 * program list, and report runners, dialogs and closing to host_. listUnknown_ ties them together:
 * after a failed re-read it blocks list-based commands until the next successful read. Most public
 * methods end with changed(), so the window redraws from window_ and parts_.
 */
#include "app/session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/documents.h"
#include "app/settings_file.h"
#include "cipher/key_text.h"
#include "files/file_loader.h"
#include "files/hex_text.h"
#include "files/image_error.h"
#include "files/ini_file.h"
#include "firmware/firmware_hook.h"
#include "link/identification.h"
#include "link/link_errors.h"
#include "platform/utf8_path.h"
#include "program/path_text.h"
#include "program/slot_details.h"
#include "program/slot_management.h"
#include "storage/program_list.h"

namespace drumlo::app {

namespace {

// Shown by offerFirmwareUpdate only when the identity asks for a forced erase; any answer but Yes
// ends the read. The \r characters are the line breaks the prompt shows, as in the other texts
// here.
constexpr const char* kV7Warning =
    "New software version V7.x.x changes programmer header so programmer MUST be "
    "reloaded.\rTo preserve programmer contents, download V5.x.x from Velto site and use that "
    "instead. (no TPI support).\r\r\rUSE ERASE BUTTON TO CLEAR PROGRAMMER\r\rDo you want to "
    "continue with update?";
// Told when identify fails and the link then reports the dongle missing; openRollBackGuide
// follows, and the read ends in Abort, which closes the window.
constexpr const char* kRollBackMessage =
    "Your USB Dongle2 will not work with the latest FTDI USB driver Windows has "
    "installed\r\rYou need to roll back the driver so we can update the dongle to work with all "
    "FTDI USB drivers.\r\rPlease click OK to launch guide to rolling back USB driver and close "
    "loader software.";
// Used when the list read still asks for new firmware after identify got through; the read then
// aborts and the window closes.
constexpr const char* kStillNoCommunication =
    "Still No Communication - Closing. Check battery on Handheld";
// The status line caption in demo mode, which the read enters when the user answers Ignore.
constexpr const char* kDemoMode = "Demo Mode - No Programmer";
// The status lines while the list is not known.
constexpr const char* kListNotRead = "Programmer not read";
// Second status line under kListNotRead; showListUnknown sets both after a re-read fails.
constexpr const char* kCheckThenRead = "Check the connection, then click Read";
// Length of the description part of a slot's display text. Characters 5 to 32 make 28 characters.
constexpr std::size_t kDescriptionLength = 28;

// The programmer's own microcontroller in demo mode, by the chosen kind.
std::string demoSignature(const link::ProgrammerIdentity& id) {
    // Called only by enterDemoMode, after the user picks a kind by hand. The returned text is
    // stored as the device signature as it stands, and any kind not tested here gets the last
    // value.
    if (id.isV3Handheld()) return "1E9404";
    if (id.isPortableV3()) return "1E9702";
    if (id.type == ProgrammerType::KeyfobV3) return "1E9516";
    return "1E9306";
}

// Characters 1 to 3 of a display text (the slot number) and 5 to 32 (the
// description).
std::string slotNumberOf(const std::string& text) {
    // Takes up to the first three characters, so a short text gives what it has. For example "012
    // Gate" gives "012" and "7" gives "7".
    return text.substr(0, std::min<std::size_t>(3, text.size()));
}
std::string descriptionOf(const std::string& text) {
    // Starts after the slot number and its space. "012 Gate opener" gives "Gate opener". A text of
    // four characters or fewer gives an empty description, and anything past 28 characters is cut.
    return text.size() > 4 ? text.substr(4, kDescriptionLength) : std::string();
}

// Left-pads with zeros to three digits: 7 gives "007", 42 gives "042", and 1234 stays "1234"
// because no padding is added once the length is 3 or more.
std::string threeDigits(std::int32_t n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 3 ? 3 - s.size() : 0, '0') + s;
}

}  // namespace

void QuietHost::chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) {
    // The quiet host asks nobody: the dialog is applied with whatever kind open() preselected.
    dialog.apply();
}

// Records every requested path so the caller can see what was opened. Existence alone decides the
// result: a missing file and an error while checking both give NotFound, and Opened is returned
// without showing anything.
OpenResult QuietHost::openDocument(const std::string& path) {
    opened.push_back(path);
    std::error_code ec;
    return std::filesystem::exists(platform::pathFromUtf8(path), ec) ? OpenResult::Opened
                                                                     : OpenResult::NotFound;
}

// The state of one "Read": the answers of the message boxes, whether the
// list is read this round and whether an update was asked for.
struct Session::ReadLoop {
    // Retry keeps read() looping; identifyOnce, runFirmwareUpdate and readProgramList move it to
    // Done, Ignore or Abort.
    LoopState state = LoopState::Retry;
    // Reset at the start of each round. True means no list read this round: identify failed, a
    // firmware offer was made, or the update asked for it.
    bool skipReading = false;
    // Set by offerFirmwareUpdate when the user accepts. runFirmwareUpdate clears it again, so it
    // carries over only within one round.
    bool updateRequested = false;
};

// parts_ is built from folders_'s members after folders_ has taken the moved value. This relies on
// folders_ being declared before parts_, since members are initialised in declaration order.
Session::Session(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt, SessionHost& host,
                 SessionFolders folders)
    : prompt_(prompt),
      host_(host),
      pacer_(pacer),
      folders_(std::move(folders)),
      parts_(usb, pacer, prompt, link::LinkEnvironment{folders_.shipped, folders_.data}) {
    // The default command-line load runs loadUnit. runCommandLineLoad calls whatever this member
    // holds, so it can be replaced before start().
    loadUnitCommand = [this](const std::string& file) { loadUnit(file); };
    // Uploads and whole-unit commands that change the programmer's contents redraw the list
    // through refreshList.
    parts_.upload.onListChanged = [this] { refreshList(); };
    parts_.unit.onListChanged = [this] { refreshList(); };
    // Each whole-unit operation's runner is handed to the host, which is how the window learns an
    // operation is running.
    parts_.unit.onRunner = [this](storage::OperationRunner& runner) {
        host_.operationStarted(runner);
    };
    parts_.unit.passwordHost = [this](forms::PasswordDialogModel& window) {
        return host_.runPasswordWindow(window);
    };
    // The link's request to switch forced updates off goes through toggleForceUpdate. That flips
    // the flag, so it turns it off only while it is armed.
    parts_.programmer.options.onForceUpdateOff = [this] { toggleForceUpdate(); };
}

void Session::changed() {
    if (onChanged) onChanged();
}

// Must come before start(): the flag makes readProgramList skip the window adaptation and the
// chain warning, and makes read() run runCommandLineLoad once the list is read.
void Session::setCommandLineLoad(std::string prgFile, std::vector<std::string> extraParameters) {
    enter(__func__);
    parts_.flags.isCmdLoad = true;
    cmdLoadFile_ = std::move(prgFile);
    cmdLoadParameters_ = std::move(extraParameters);
}

// ---------------- Start-up and "Read" ----------------

void Session::start() {
    enter(__func__);
    // Keeps read() from setting firstLoad during this first read; finishRead clears the flag, so
    // later reads set it.
    beforeShow_ = true;
    parts_.programmer.productId().setMayAsk(true);
    read();
}

void Session::read() {
    enter(__func__);
    // A read while an operation holds the slot would share the programmer with it, so the call is
    // ignored.
    if (parts_.operationSlot.busy()) return;
    if (listUnknown_) {
        // The commands the unknown list held back; the list read sets the rest.
        listUnknown_ = false;
        // These two were disabled by showListUnknown; the list read decides the other buttons.
        window_.newButton.enabled = window_.copyUnitButton.enabled = true;
    }
    skipSaveSettings_ = false;
    // Only reads after the window is shown mark the configuration as a first load.
    if (!beforeShow_) parts_.config.firstLoad = true;
    parts_.settings.slotAction = program::SlotAction::Add;
    isAbort_ = false;
    parts_.flags.isDemo = false;

    ReadLoop loop;
    // A round that ends in Retry (the user chose Retry after a failed identify) loops again. Abort
    // breaks at once. Done, Ignore and Abort all end the loop.
    while (loop.state == LoopState::Retry) {
        loop.skipReading = false;
        host_.setBusy(true);
        identifyOnce(loop);
        if (loop.state == LoopState::Abort) break;
        // The update runs in the same round as the offer, and its outcome decides whether the list
        // is read or demo mode follows.
        if (loop.updateRequested) runFirmwareUpdate(loop);
        if (!loop.skipReading) {
            readProgramList(loop);
            if (loop.state == LoopState::Done && parts_.flags.isCmdLoad) runCommandLineLoad();
        } else if (loop.state == LoopState::Ignore) {
            enterDemoMode();
        }
    }
    // Runs on every exit from the loop, including Abort, so the busy state and beforeShow_ are
    // always reset.
    finishRead(loop.state);
}

void Session::identifyOnce(ReadLoop& loop) {
    // Opening the link here, and only here, asks about a missing dongle.
    struct AskForDongle {
        link::MpsseLink& link;
        // The dongle question is allowed only while this guard lives. It is destroyed when the try
        // block is left, even by an exception, so the flag is already off when the handlers run.
        explicit AskForDongle(link::MpsseLink& l) : link(l) { link.setAskForDongle(true); }
        ~AskForDongle() { link.setAskForDongle(false); }
        AskForDongle(const AskForDongle&) = delete;
        AskForDongle& operator=(const AskForDongle&) = delete;
    };
    try {
        const AskForDongle ask(parts_.programmer.link());
        parts_.programmer.identify();
    } catch (const link::FirmwareUpdateNeeded&) {
        if (!offerFirmwareUpdate(loop)) {
            host_.setBusy(false);
            loop.state = LoopState::Abort;
        }
    } catch (const std::exception& e) {
        host_.setBusy(false);
        loop.skipReading = true;
        // A missing dongle skips the question entirely: the link is closed, the roll-back message
        // and guide follow, and the read ends in Abort.
        if (parts_.programmer.link().dongleMissing()) {
            loop.state = LoopState::Abort;
            parts_.programmer.close(false);
            prompt_.tell(PromptKind::Information, kRollBackMessage);
            openRollBackGuide();
            return;
        }
        const PromptButton answer = prompt_.ask(
            PromptKind::Error, e.what(),
            {PromptButton::Abort, PromptButton::Retry, PromptButton::Ignore}, PromptButton::Retry);
        // Ignore leads to demo mode and Retry to another round. Abort, or any other button the
        // prompt returns, ends the read.
        loop.state = answer == PromptButton::Ignore  ? LoopState::Ignore
                     : answer == PromptButton::Retry ? LoopState::Retry
                                                     : LoopState::Abort;
    }
}

// The programmer needs new firmware: the V7 warning when its slots must be
// erased, then the offer. False when the user ends the run.
bool Session::offerFirmwareUpdate(ReadLoop& loop) {
    // The forced-erase warning comes first; declining it returns false before anything is closed
    // or chosen.
    if (parts_.identity.forceErase &&
        prompt_.ask(PromptKind::Information, kV7Warning, {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) != PromptButton::Yes) {
        return false;
    }
    loop.skipReading = true;
    // The link is closed before the offer; the update runner works with the programmer itself.
    parts_.programmer.close(false);
    // An unidentified kind is picked by hand first, because the firmware file and its version
    // depend on the kind.
    if (parts_.identity.type == ProgrammerType::Unknown) {
        chooseProgrammerType();
        link::chooseFirmware(parts_.identity, parts_.programmer.environment(), prompt_);
    }
    std::string typeText = link::programmerName(parts_.identity);
    // The version the programmer reports, shown as "$" plus hexByte's text. A reported version of
    // 0 replaces both this and the type text with the wrong-firmware wording.
    std::string loaded = "$" + files::hextext::hexByte(parts_.identity.loadedFirmwareVersion);
    if (parts_.identity.loadedFirmwareVersion == 0) {
        loaded = "Unknown Firmware";
        typeText = "Programmer Loaded with Wrong or No Firmware";
    }
    // Copied to the configuration before the question, so they are kept even when the user
    // cancels.
    parts_.config.firmwareFile = parts_.identity.firmwareFile;
    parts_.config.firmwareVersionText = parts_.identity.firmwareVersionText;
    const std::string offer =
        "Programmer Type: " + typeText + "\r\r" +
        "New Firmware Version:" + parts_.identity.firmwareVersionText + "\r" +
        "Firmware Loaded: " + loaded + "\r" + "New Firmware File: " + folders_.shipped +
        parts_.identity.firmwareFile + "\r\r" + "Click Cancel to Exit or OK to do Update";
    // Only OK arms the update; Cancel or a closed box ends the read through the caller.
    if (prompt_.ask(PromptKind::Information, offer, {PromptButton::Ok, PromptButton::Cancel},
                    PromptButton::Ok) != PromptButton::Ok) {
        return false;
    }
    loop.updateRequested = true;
    return true;
}

void Session::runFirmwareUpdate(ReadLoop& loop) {
    try {
        storage::OperationRunner runner(parts_.operationSlot, parts_.programmer);
        runner.settingsFolder = folders_.shipped;
        runner.firmwareFile = firmware::firmwareFilePath("", parts_.identity.firmwareFile);
        // lockChip_ was set by the last adaptRightHalf: false for a Keyfob, true for the other
        // kinds.
        runner.firmwareUpdate = firmware::firmwareUpdateHook({parts_.programmer, lockChip_});
        host_.operationStarted(runner);
        // A true result skips the list read and leads to demo mode through Ignore. A false result
        // leaves the state alone, so readProgramList then sets Done or Abort.
        loop.skipReading = runner.updateFirmware();
        if (loop.skipReading) loop.state = LoopState::Ignore;
        // The update identified the programmer with its new firmware and
        // left it open: the list is read next without identifying again.
        loop.updateRequested = false;
    } catch (const std::exception& e) {
        // After a failed update, Yes keeps the program open in demo mode and hides the
        // force-update button; No ends the read.
        loop.skipReading = true;
        const std::string question = std::string(e.what()) + "\r\r" +
                                     "Click Read Button to Reset Programmer" + "\r\r" +
                                     "Keep Program Open to Try Firmware Again?";
        if (prompt_.ask(PromptKind::Error, question, {PromptButton::Yes, PromptButton::No},
                        PromptButton::Yes) == PromptButton::Yes) {
            loop.state = LoopState::Ignore;
            window_.forceUpdateButton.visible = false;
        } else {
            loop.state = LoopState::Abort;
        }
    }
    // A pause through the pacer after either outcome, before read() goes on.
    pacer_.sleep(1000);
}

void Session::readProgramList(ReadLoop& loop) {
    // Cleared first, so a read that fails part way never mixes old and new entries.
    parts_.programs.clear();
    try {
        // The read may set the configuration's family from what the programmer holds;
        // rereadAfterFailure uses a copy to avoid that.
        storage::readProgramList(parts_.programmer, parts_.programs, parts_.config.family);
    } catch (const files::ImageError&) {
        prompt_.tell(PromptKind::Error, "Error reading program list - Closing");
        parts_.programmer.close(false);
        loop.state = LoopState::Abort;
        return;
    } catch (const link::FirmwareUpdateNeeded&) {
        prompt_.tell(PromptKind::Error, kStillNoCommunication);
        parts_.programmer.close(false);
        loop.state = LoopState::Abort;
        return;
    } catch (const link::ProgrammerError&) {
        // A transfer that failed part way: the list keeps the programs read
        // before it and the window shows them as the programmer holds them.
    }
    // Reached after a full read or a partial one; the two error cases above return earlier with
    // Abort.
    loop.state = LoopState::Done;
    host_.setBusy(false);
    refreshList();
    // The link is closed once the list is known; later commands open it again as they need it.
    parts_.programmer.close(false);
    // The damaged-chain warning is skipped in a command-line load, where nobody sees the window.
    if (!parts_.programs.chainFault.empty() && !parts_.flags.isCmdLoad) {
        prompt_.tell(PromptKind::Warning,
                     storage::damagedChainRefusal(parts_.programs, parts_.identity.type));
    }
    // The command-line load runs once the list is read; the window is
    // adapted only when it stays open.
    if (parts_.flags.isCmdLoad) return;
    try {
        // A devices.ini that cannot be read turns the finished read into an Abort, which closes
        // the window.
        adaptWindow();
    } catch (const files::ImageError&) {
        prompt_.tell(PromptKind::Error,
                     "Error opening Device File - " + folders_.shipped + "devices.ini - Closing");
        parts_.programmer.close(false);
        loop.state = LoopState::Abort;
    }
}

void Session::runCommandLineLoad() {
    // Runs the load first; the parameters only decide whether the window stays open afterwards.
    if (loadUnitCommand) loadUnitCommand(cmdLoadFile_);
    std::string show;
    // The second parameter wins when it is not empty, otherwise the first. For {"x", "show"} and
    // {"show", ""} both give "SHOW"; with no parameters the text is empty.
    if (cmdLoadParameters_.size() > 1 && !cmdLoadParameters_[1].empty()) {
        show = cmdLoadParameters_[1];
    } else if (!cmdLoadParameters_.empty()) {
        show = cmdLoadParameters_[0];
    }
    // The comparison ignores case: "Show" and "show" both match.
    std::transform(show.begin(), show.end(), show.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (show == "SHOW") {
        // Clearing the flag makes later reads adapt the window and show warnings as usual.
        parts_.flags.isCmdLoad = false;
    } else {
        // isAbort_ makes onWindowClosing skip saving the settings after a batch load.
        isAbort_ = true;
        requestClose();
    }
}

void Session::chooseProgrammerType() {
    forms::ProgrammerTypeDialogModel dialog;
    dialog.open();
    host_.chooseProgrammerType(dialog);
    // The host ran the dialog (QuietHost just applies it), and the dialog's kind becomes the
    // identity's kind.
    parts_.identity.setKind(dialog.kind);
}

void Session::enterDemoMode() {
    parts_.flags.isDemo = true;
    window_.statusLine.caption = kDemoMode;
    window_.descriptionLabel.caption.clear();
    parts_.setup.selectedDescriptionField.text.clear();
    // A demo signature is set only when the kind was just chosen by hand; otherwise the identified
    // signature stays.
    if (parts_.identity.type == ProgrammerType::Unknown) {
        chooseProgrammerType();
        parts_.identity.deviceSignature = demoSignature(parts_.identity);
    }
    // The firmware is chosen for every demo entry, so firmware file and version match the current
    // kind.
    link::chooseFirmware(parts_.identity, parts_.programmer.environment(), prompt_);
    adaptWindow();
    window_.grid.clear();
    // The setup reacts to the family last, after the window has been adapted for the kind.
    parts_.setup.onFamilyChosen();
}

void Session::setLoadLotsCount(std::int32_t count) {
    enter(__func__);
    window_.loadLotsCount = count;
}

void Session::setListFont(std::string font) {
    enter(__func__);
    window_.grid.font = std::move(font);
}

void Session::setWindowPlacement(std::string placement) {
    enter(__func__);
    window_.placement = std::move(placement);
}

void Session::setPageDelay(std::int64_t ms) {
    enter(__func__);
    parts_.setup.serviceBox.pageDelayField.setValue(ms);
    takeServiceTimings();
}

void Session::setHalfPageDelay(std::int64_t ms) {
    enter(__func__);
    parts_.setup.serviceBox.halfPageDelayField.setValue(ms);
    takeServiceTimings();
}

// The link follows the two delay fields whenever they change, also when
// settings set them.
void Session::takeServiceTimings() {
    // Narrows the 64-bit field values to the link's 32-bit options; called from both setters,
    // onWindowShown and loadSettings.
    parts_.programmer.options.pageDelayMs =
        static_cast<std::int32_t>(parts_.setup.serviceBox.pageDelayField.value);
    parts_.programmer.options.halfPageDelayMs =
        static_cast<std::int32_t>(parts_.setup.serviceBox.halfPageDelayField.value);
}

void Session::finishRead(LoopState state) {
    // The identity's firmware details replace the configuration's only when identify produced a
    // firmware file.
    if (!parts_.identity.firmwareFile.empty()) {
        parts_.config.firmwareFile = parts_.identity.firmwareFile;
        parts_.config.firmwareVersionText = parts_.identity.firmwareVersionText;
        parts_.config.hardwareVersionText = parts_.identity.hardwareVersionText;
    }
    if (!parts_.identity.caption.empty()) window_.caption = parts_.identity.caption;
    // Closing goes through requestClose with isAbort_ set, so the settings are not saved on the
    // way out.
    if (state == LoopState::Abort) {
        isAbort_ = true;
        requestClose();
    }
    host_.setBusy(false);
    beforeShow_ = false;
    // Refreshed after every read because the programmer kind may have changed.
    showSerialNumberButton();
    changed();
}

void Session::showSerialNumberButton() {
    auto& button = parts_.setup.filesBox.serialNumberButton;
    auto& status = parts_.setup.filesBox.serialNumberStatus;
    // Only V3 handhelds and Portable programmers offer serial numbers; the status follows the
    // settings' flag.
    if (parts_.identity.isV3Handheld() || parts_.identity.type == ProgrammerType::Portable) {
        button.visible = true;
        status.caption = parts_.settings.serialNumberUsed ? "ON" : "Off";
    } else {
        button.visible = false;
        status.caption.clear();
    }
}

void Session::editFuses() {
    enter(__func__);
    const devices::Device* device = parts_.setup.device();
    // Without a selected device there are no fuses to edit, so nothing opens.
    if (device == nullptr) return;
    // UPDI parts use their own editor shown for the device; the other families edit through
    // fuseEditor, which calls back into the host to run the window.
    if (parts_.config.family == Family::Updi) {
        parts_.updiFuseEditor.show(*device);
        host_.runUpdiFuseEditor(parts_.updiFuseEditor);
    } else {
        parts_.fuseEditor.editFromMainWindow(
            [this](fuses::FuseEditor& e) { host_.runFuseEditor(e); });
    }
    // The fuse lines are redrawn on both paths, since either editor may have changed them.
    parts_.setup.showFuseLines();
}

void Session::openRollBackGuide() {
    enter(__func__);
    // Also called from identifyOnce when the dongle is missing; the guide lives in the shipped
    // folder.
    openShippedDocument(kRollBackGuide, "Can not find guide\r");
}

void Session::openManual() {
    enter(__func__);
    // The manual depends on the identified kind, so an unknown kind gets whatever quickStartGuide
    // returns for it.
    openShippedDocument(quickStartGuide(parts_.identity.type), "Can not find manual\r");
}

void Session::openShippedDocument(std::string_view document, const std::string& missing) {
    const std::string path = folders_.shipped + std::string(document);
    std::string text;
    // Every result other than Opened ends in an error message naming the full path, for example
    // the missing text, then the path, then two line breaks.
    switch (host_.openDocument(path)) {
        case OpenResult::Opened:
            return;
        case OpenResult::NotFound:
            text = missing;
            break;
        case OpenResult::NoViewer:
            text = "The filename association for PDF files is not set\r";
            break;
        case OpenResult::Failed:
            text = "System Error on opening file\r";
            break;
    }
    prompt_.tell(PromptKind::Error, text + path + "\r\r");
}

// ---------------- Window adaptation ----------------

void Session::adaptWindow() {
    enter(__func__);
    // The setup adapts first, then the button layout for the kind; the description label is
    // cleared because the selection may no longer fit.
    parts_.setup.adaptToProgrammer(parts_.identity);
    adaptRightHalf(parts_.identity.type);
    window_.descriptionLabel.caption.clear();
    changed();
}

void Session::adaptRightHalf(ProgrammerType type) {
    auto& w = window_;
    // Every shared control is made visible first, and the checks below then hide or rename them
    // for the kind.
    w.slotDetailsButton.visible = w.slotDetailsMenuItem.visible = true;
    w.eraseUnitButton.visible = w.loadSettingsButton.visible = true;
    w.slotOptionsPanel.visible = w.slotOptionsLabel.visible = true;
    // Chip locking for firmware updates is on except for a Keyfob, which turns it off below.
    lockChip_ = true;
    // The find button is only ever hidden here; a Portable keeps whatever visibility it had.
    if (type != ProgrammerType::Portable) w.findButton.visible = false;
    w.copyUnitButton.visible = w.loadUnitButton.visible = true;
    w.unitPanel.visible = w.unitPanelLabel.visible = true;
    // Multi-slot kinds get Delete, Replace and the description field; single-slot kinds hide them
    // and always keep New enabled.
    const bool multi = isMultiSlot(type);
    w.slotOptionsLabel.caption = multi ? "Program Slot Options" : "Program Options";
    w.deleteButton.visible = w.replaceButton.visible = multi;
    parts_.setup.selectedDescriptionField.visible = w.selectedDescriptionLabel.visible = multi;
    if (type == ProgrammerType::Keyfob) {
        w.slotDetailsMenuItem.visible = false;
        w.eraseUnitButton.visible = false;
        lockChip_ = false;
    }
    if (!multi) w.newButton.enabled = true;
}

// ---------------- Program and unit commands ----------------

// The upload context as the window stands: the programmer the list was read
// from (or the demo choice), the selected row and its slot text.
void Session::prepareUpload() {
    // In demo mode nothing was identified, so the standard target for the chosen kind is used
    // instead.
    parts_.upload.target = parts_.flags.isDemo ? program::standardTarget(parts_.identity)
                                               : program::targetOf(parts_.identity);
    parts_.upload.dataFolder = folders_.data;
    parts_.upload.selectedRow = window_.grid.selectedRow;
    // A negative selected row wraps to a very large size_t and fails the range check, as row 0
    // does, so the slot field is then empty.
    const auto row = static_cast<std::size_t>(window_.grid.selectedRow);
    parts_.upload.slotField =
        row > 0 && row < window_.grid.rows.size() ? window_.grid.rows[row][0] : "";
}

void Session::selectRow(std::int32_t row, std::int32_t column) {
    enter(__func__);
    auto& grid = window_.grid;
    // Rows below 1 or past the grid are ignored without changing the selection.
    if (row < 1 || row >= static_cast<std::int32_t>(grid.rows.size())) return;
    grid.selectedRow = row;
    grid.selectedColumn = column;
    // The upload context is rebuilt before the row is passed on, so both see the same selected
    // row.
    prepareUpload();
    program::selectGridRow(parts_.upload, row, grid.rows[static_cast<std::size_t>(row)][0]);
    changed();
}

void Session::showSlotDetails() {
    enter(__func__);
    // Refused while an operation holds the slot, as read() is.
    if (parts_.operationSlot.busy()) return;
    prepareUpload();
    program::showSelectedSlotDetails(parts_.upload);
    changed();
}

void Session::chooseUserRow() {
    enter(__func__);
    // The user row image and size are reset before the dialog, so cancelling leaves an empty image
    // with user-row programming off.
    parts_.config.userRow = files::MemoryImage(ProgramConfig::kUserRowSize);
    parts_.config.userRowSize = parts_.setup.userRowSize();
    const auto file =
        prompt_.chooseOpenFile("User Row", "Hex|*.hex|All Files|*.*", parts_.settings.flashFolder);
    if (!file || file->empty()) {
        parts_.setup.filesBox.userRowStatus.caption = "User Row Off";
        parts_.config.programUserRow = false;
        // The fourth file-read label belongs to the user row and is hidden when it is turned off.
        parts_.setup.filesBox.fileReadLabels[3].visible = false;
        parts_.config.userRowFile.clear();
    } else {
        // The chosen file's folder becomes the next starting folder for the file dialogs that use
        // flashFolder.
        rememberFolderOf(*file);
        parts_.config.userRowFile = *file;
        parts_.setup.loadUserRow(*file);
    }
    changed();
}

void Session::chooseBootRow() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("Boot Row", "Hex|*.hex|All Files|*.*", parts_.settings.flashFolder);
    if (!file || file->empty()) {
        parts_.setup.filesBox.bootRowStatus.caption = "Off";
        parts_.config.programBootRow = false;
        parts_.config.bootRowFile.clear();
    } else {
        rememberFolderOf(*file);
        parts_.config.bootRowFile = *file;
        parts_.setup.loadBootRow(*file);
    }
    changed();
}

void Session::browseFlashFile() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("", "Hex|*.hex|All Files|*.*", parts_.settings.flashFolder);
    // A cancelled or empty choice leaves the setup unchanged and sends no change notice.
    if (!file || file->empty()) return;
    program::flashFileChosen(parts_.setup, importPlaces(), *file);
    changed();
}

void Session::browseEepromFile() {
    enter(__func__);
    const auto file = prompt_.chooseOpenFile("", "EEP|*.eep|Hex|*.hex|All Files|*.*",
                                             parts_.settings.eepromFolder);
    if (!file || file->empty()) return;
    parts_.setup.setEepromFile(*file);
    // An EEPROM file chosen on its own drops the ELF record, which would otherwise supply EEPROM
    // data too.
    parts_.config.elfFile.clear();
    parts_.config.elfFileLoaded = false;
    changed();
}

void Session::browseElfFile() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("", "ELF|*.elf|HEX|*.hex|All|*.*", parts_.settings.flashFolder);
    if (!file || file->empty()) return;
    program::elfFileChosen(parts_.setup, importPlaces(), *file);
    changed();
}

program::UploadResult Session::runUpload(
    program::UploadResult (*command)(program::UploadContext&)) {
    // NotRun covers both refusals: a running operation, or a list that is not known (which also
    // tells the user).
    if (parts_.operationSlot.busy() || refuseWithoutList()) return program::UploadResult::NotRun;
    prepareUpload();
    program::ProgrammerSlotWriter writer(parts_.operationSlot, parts_.programmer, prompt_,
                                         parts_.settings);
    // The writer lives only for this call; upload.writer points at it during the command and is
    // reset right after so it never points at a destroyed writer.
    writer.onRunner = [this](storage::OperationRunner& runner) { host_.operationStarted(runner); };
    writer.deviceName = parts_.config.deviceName;
    parts_.upload.writer = &writer;
    const auto result = command(parts_.upload);
    parts_.upload.writer = nullptr;
    // A failed write may have changed the programmer's contents, so the list is read again.
    if (result == program::UploadResult::WriteFailed) rereadAfterFailure();
    changed();
    return result;
}

program::UploadResult Session::newProgram() {
    enter(__func__);
    return runUpload(program::addProgram);
}

program::UploadResult Session::replaceProgram() {
    enter(__func__);
    return runUpload(program::replaceProgram);
}

program::UploadResult Session::deleteProgram() {
    enter(__func__);
    return runUpload(program::deleteProgram);
}

// The PRG key text of the catalogue; false after the message when it is
// not usable.
bool Session::prepareUnitCommand() {
    if (parts_.operationSlot.busy()) return false;
    try {
        // Read afresh for each command, so a changed key file in the shipped folder takes effect;
        // an unreadable file is reported and the command does not run.
        parts_.unit.prgKeyText = cipher::readKeyTexts(folders_.shipped).prg;
    } catch (const std::exception& e) {
        prompt_.tell(PromptKind::Error, e.what());
        return false;
    }
    parts_.unit.deviceName = parts_.config.deviceName;
    return true;
}

wholeunit::UnitResult Session::copyUnit() {
    enter(__func__);
    // The copy reads as many slots as the list shows.
    if (refuseWithoutList() || !prepareUnitCommand()) return {};
    return wholeunit::copyUnit(parts_.unit);
}

wholeunit::UnitResult Session::loadUnit(const std::optional<std::string>& commandLineFile) {
    enter(__func__);
    if (!prepareUnitCommand()) return {};
    auto result = wholeunit::loadUnit(parts_.unit, commandLineFile);
    // afterUnitWrite runs only when the operation ran; a refused or cancelled one leaves the list
    // as it was.
    if (result.ran) afterUnitWrite(result.ok);
    return result;
}

wholeunit::UnitResult Session::eraseUnit() {
    enter(__func__);
    if (!prepareUnitCommand()) return {};
    auto result = wholeunit::eraseUnit(parts_.unit);
    if (result.ran) afterUnitWrite(result.ok);
    return result;
}

// A load or an erase that ran: done, it leaves a list the window knows
// (read again, or empty); failed, the programmer is read for what it holds.
void Session::afterUnitWrite(bool ok) {
    if (!ok) {
        rereadAfterFailure();
        return;
    }
    // A successful load or erase means the list is known again, so the copy command comes back.
    listUnknown_ = false;
    window_.copyUnitButton.enabled = true;
    refreshList();
}

// A failed write may leave the programmer holding something else than the
// list shows: a replaced slot reads "Empty" behind its guard, a load stopped
// part way reads as empty. So the list is read again. When the programmer
// does not answer, the list is not known until the next "Read".
void Session::rereadAfterFailure() {
    // Demo mode has no programmer to read, so the list stays as shown.
    if (parts_.flags.isDemo) return;
    parts_.programs.clear();
    bool read = false;
    try {
        parts_.programmer.identify();
        // The list only: the setup keeps its family.
        Family family = parts_.config.family;
        // Only a read that returns 1 counts as a known list; any other result, like an exception,
        // leads to showListUnknown.
        read = storage::readProgramList(parts_.programmer, parts_.programs, family) == 1;
    } catch (const std::exception&) {
        // What stopped the operation stops this read too: the list is not known.
        read = false;
    }
    // Closed on both outcomes, since identify may have opened the link before failing.
    parts_.programmer.close(false);
    if (!read) {
        showListUnknown();
        return;
    }
    listUnknown_ = false;
    window_.copyUnitButton.enabled = true;
    refreshList();
}

void Session::showListUnknown() {
    listUnknown_ = true;
    // Entries are cleared along with the grid, so nothing stale can be selected or uploaded
    // against.
    parts_.programs.clear();
    auto& w = window_;
    w.grid.clear();
    w.statusLine.caption = kListNotRead;
    w.statusLine2.caption = kCheckThenRead;
    // New, Replace, Delete and Copy Unit stay disabled until a read succeeds; read() re-enables
    // New and Copy, and the list refresh handles the rest.
    w.newButton.enabled = w.replaceButton.enabled = w.deleteButton.enabled = false;
    w.copyUnitButton.enabled = false;
    parts_.setup.selectedSlotCaption.caption = parts_.setup.selectedSlotNumber.caption = "";
    parts_.setup.selectedDescriptionField.text.clear();
    changed();
}

bool Session::refuseWithoutList() {
    // Tells the user once per refused command and returns true so the caller stops.
    if (!listUnknown_) return false;
    prompt_.tell(PromptKind::Error, program::kNoProgrammerData);
    return true;
}

void Session::loadLots() {
    enter(__func__);
    // The flag marks each newProgram call as part of a batch for the code that reads it, and is
    // cleared when the batch ends.
    parts_.flags.isMultipleLoad = true;
    const std::int32_t first = parts_.programs.currentIndex;
    for (std::int32_t i = first;
         i <= first + window_.loadLotsCount && i < parts_.identity.slotCount; ++i) {
        newProgram();
        // A failure that left the list unknown ends the batch; the next
        // loads would only be refused.
        if (listUnknown_) break;
    }
    parts_.flags.isMultipleLoad = false;
    changed();
}

// ---------------- Settings, profiles and fob files ----------------

namespace {

constexpr const char* kProfileFilter = "PRJ|*.prj|All Files|*.*";
constexpr const char* kFobFilter = "Fob|*.fob|All Files|*.*";

// The message of a file that could not be read, naming it once.
std::string unreadable(const std::string& file, const std::string& why) {
    // Avoids naming the file twice. With file "a.prj", the reason "cannot open a.prj" is kept as
    // it is, while "bad format" becomes "a.prj", two line breaks, then "bad format".
    return why.find(file) != std::string::npos ? why : file + "\r\r" + why;
}

}  // namespace

program::ElfImportPlaces Session::importPlaces() const {
    // The data folder comes first and the shipped folder second, in the order ElfImportPlaces
    // takes them.
    return {folders_.data, folders_.shipped};
}

void Session::rememberFolderOf(const std::string& file) {
    parts_.settings.flashFolder = program::folderOf(file);
}

void Session::onWindowShown() {
    enter(__func__);
    // Labels from an earlier session are cleared before the settings file may set new ones.
    for (auto& label : parts_.setup.filesBox.fileReadLabels) label.caption.clear();
    WindowPreferences preferences;
    // setting.ini lives in the data folder; the window preferences it holds come back through the
    // pointer and are applied to the grid and placement.
    loadSettingsFile(folders_.data + "setting.ini", parts_.setup, folders_.shipped, &preferences);
    window_.grid.font = preferences.listFont;
    window_.placement = preferences.windowPlacement;
    // The delay fields may have been set by the file, so the link's timings follow them.
    takeServiceTimings();
    try {
        // A missing or unreadable progsetting.ini leaves the version text empty rather than
        // failing the start.
        versionNumber_ = files::IniFile::load(folders_.shipped + "progsetting.ini")
                             .readString("AppSetting", "PCZOQ", "");
    } catch (const files::FileLoadError&) {
        versionNumber_.clear();
    }
    // An ELF file named in the settings is imported again so the setup matches it.
    program::reimportRecordedElf(parts_.setup, importPlaces());
    changed();
}

void Session::onWindowClosing() {
    enter(__func__);
    // An aborted run or deleted settings skip saving, so settings.ini is neither written nor
    // recreated.
    if (isAbort_ || skipSaveSettings_) return;
    std::error_code ec;
    // The data folder is created if needed; an error here is ignored and left to the save.
    std::filesystem::create_directories(platform::pathFromUtf8(folders_.data), ec);
    const WindowPreferences preferences{window_.grid.font, window_.placement};
    saveSettingsFile(folders_.data + "setting.ini", parts_.setup, &preferences);
    // Shown after every save, including a close after a normal read.
    prompt_.tell(PromptKind::Information, "Unplug Programmer to exit Loader Mode");
}

void Session::saveSettings() {
    enter(__func__);
    const auto file =
        prompt_.chooseSaveFile("Save Settings", kProfileFilter, parts_.settings.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    // A profile saves the setup alone, without the window preferences that setting.ini keeps.
    saveSettingsFile(*file, parts_.setup);
}

void Session::loadSettings() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("Load Settings", kProfileFilter, parts_.settings.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    try {
        // Two kinds of error are told apart: an unreadable file names the file once through
        // unreadable(), and a bad setting puts the file name before the reason. Both leave timings
        // and ELF as they were.
        readSettingsFile(*file, parts_.setup, folders_.shipped);
    } catch (const files::FileLoadError& e) {
        prompt_.tell(PromptKind::Error, unreadable(*file, e.what()));
        return;
    } catch (const BadSetting& e) {
        prompt_.tell(PromptKind::Error, *file + "\r\r" + e.what());
        return;
    }
    takeServiceTimings();
    program::reimportRecordedElf(parts_.setup, importPlaces());
    changed();
}

void Session::loadFobFile() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("Load Fob File", kFobFilter, parts_.settings.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    // firstLoad is forced on while the fob file is read and put back only on failure; after a
    // successful read it stays on.
    const bool firstLoad = parts_.config.firstLoad;
    parts_.config.firstLoad = true;
    try {
        readFob(files::IniFile::read(*file), parts_.setup);
    } catch (const files::FileLoadError& e) {
        parts_.config.firstLoad = firstLoad;
        prompt_.tell(PromptKind::Error, unreadable(*file, e.what()));
        return;
    } catch (const std::invalid_argument& e) {
        parts_.config.firstLoad = firstLoad;
        prompt_.tell(PromptKind::Error, *file + "\r\r" + e.what());
        return;
    }
    changed();
}

// ---------------- The list view ----------------

void Session::refreshList() {
    enter(__func__);
    // Single-slot kinds show one row with a Load button; the others show every slot.
    if (isSingleSlot(parts_.identity.type)) {
        refreshSingleSlot();
    } else {
        refreshMultiSlot();
    }
    changed();
}

void Session::showCurrentSlot(const std::string& column0) {
    // The slot number feeds two captions and the description feeds two fields, so the labels and
    // both editors stay in step.
    parts_.setup.selectedSlotCaption.caption = parts_.setup.selectedSlotNumber.caption =
        slotNumberOf(column0);
    parts_.setup.filesBox.descriptionField.text = parts_.setup.selectedDescriptionField.text =
        descriptionOf(column0);
}

void Session::markLocked(bool lockBit) {
    parts_.config.locked = lockBit;
    if (!lockBit) return;
    // Appended to the status line set just before, for example "Loaded" becomes "Loaded and
    // Locked". The warning is suppressed in a command-line load.
    window_.statusLine.caption += " and Locked";
    if (!parts_.flags.isCmdLoad) prompt_.tell(PromptKind::Warning, storage::kLockedWarning);
}

void Session::refreshSingleSlot() {
    auto& w = window_;
    w.grid.clear();
    w.replaceButton.visible = w.deleteButton.visible = false;
    // The New button is reused as "Load" for single-slot kinds.
    w.newButton.caption = "Load";
    if (parts_.programs.empty()) {
        w.statusLine.caption = "Empty";
        w.statusLine2.caption.clear();
        // An empty programmer can only be added to, so the slot action goes back to Add.
        parts_.settings.slotAction = program::SlotAction::Add;
        return;
    }
    w.statusLine.caption = "Loaded";
    w.statusLine2.caption.clear();
    const auto& entry = parts_.programs[0];
    w.grid.rows.push_back({entry.displayText(), entry.fileName(), entry.device()});
    w.grid.selectedRow = 1;
    showCurrentSlot(entry.displayText());
    // Reset before the state check, so an old keyfob program, which warns instead of marking,
    // reads as unlocked.
    parts_.config.locked = false;
    const auto state = storage::listState(parts_.programs, parts_.identity);
    if (state.oldKeyfobProgram) {
        prompt_.tell(PromptKind::Warning, storage::kKeyfobOldSoftwareWarning);
    } else {
        markLocked(state.locked);
    }
}

void Session::refreshMultiSlot() {
    auto& w = window_;
    // Kept before clearing so a Replace or Delete can keep its row after the redraw.
    const std::int32_t rememberedRow = w.grid.selectedRow;
    w.grid.clear();
    w.newButton.visible = w.replaceButton.visible = true;
    w.newButton.caption = "New";
    w.replaceButton.caption = "Replace";
    if (parts_.programs.empty()) {
        w.replaceButton.enabled = w.deleteButton.enabled = false;
        w.newButton.enabled = true;
        w.statusLine.caption = "Empty, Use New Button";
        w.statusLine2.caption.clear();
        // An empty multi-slot programmer shows slot "001" as the one the next New fills.
        parts_.setup.selectedSlotCaption.caption = parts_.setup.selectedSlotNumber.caption = "001";
        parts_.setup.filesBox.descriptionField.text.clear();
        parts_.setup.selectedDescriptionField.text.clear();
        parts_.settings.slotAction = program::SlotAction::Add;
        return;
    }
    w.replaceButton.enabled = w.deleteButton.enabled = true;
    w.statusLine.caption = "Set up Files, Device etc then";
    w.statusLine2.caption = "Click New or Replace Program";
    for (std::int32_t i = 0; i < parts_.programs.count(); ++i) {
        const auto& entry = parts_.programs[i];
        std::string text = entry.displayText();
        // Empty slots get their 1-based number in front: entry index 4 shows as "005 " followed by
        // its text.
        if (entry.isEmptySlot()) text = threeDigits(i + 1) + " " + text;
        w.grid.rows.push_back({text, entry.fileName(), entry.device()});
    }
    const auto rows = static_cast<std::int32_t>(w.grid.rows.size());
    const bool placing = parts_.settings.slotAction != program::SlotAction::Add;
    // Placing keeps the remembered row when it is still inside the grid; Add, or a row out of
    // range, selects the last row. With 6 grid rows and Add, row 5 is selected.
    w.grid.selectedRow =
        placing && rememberedRow > 0 && rememberedRow < rows ? rememberedRow : rows - 1;
    showCurrentSlot(w.grid.rows[static_cast<std::size_t>(w.grid.selectedRow)][0]);
    const auto state = storage::listState(parts_.programs, parts_.identity);
    if (state.full) {
        w.statusLine.caption = "Programmer is full";
        w.statusLine2.caption.clear();
        // A full programmer disables New; Replace and Delete stay enabled.
        w.newButton.enabled = false;
    } else {
        w.newButton.enabled = true;
    }
    // The lock is judged by the last entry: an empty last slot never marks the list as locked.
    markLocked(!parts_.programs.last().isEmptySlot() && state.locked);
}

void Session::startFind() {
    enter(__func__);
    // The next findNext starts again from the first entry.
    nextFind_ = 0;
}

bool Session::findNext(const std::string& text, bool wholeWord, bool matchCase) {
    enter(__func__);
    const std::int32_t found =
        parts_.programs.find(text, 3, nextFind_, !wholeWord, matchCase, true);
    if (found < 0) {
        prompt_.tell(PromptKind::Information, text + " Not Found");
        // After a miss the search wraps, so the next findNext starts from the top.
        nextFind_ = 0;
        return false;
    }
    // The match becomes the selection every command and label uses.
    selectRow(found + 1, 0);
    // The next search starts at the entry after the match, so repeated calls walk through every
    // match.
    nextFind_ = found + 1;
    return true;
}

void Session::copyCell() {
    enter(__func__);
    host_.setClipboard(window_.grid.currentCell());
}

void Session::copyAll() {
    enter(__func__);
    host_.setClipboard(window_.grid.allText());
}

void Session::copyDeviceList() {
    enter(__func__);
    std::string text;
    // Each device name goes on its own line, ended with a carriage return and line feed.
    for (const auto& name : parts_.setup.deviceBox.deviceChoice.items) text += name + "\r\n";
    host_.setClipboard(text);
}

void Session::toggleForceUpdate() {
    enter(__func__);
    // Flips the current state; changed() then redraws the caption that armForceUpdate set.
    armForceUpdate(!parts_.programmer.options.forceUpdate);
    changed();
}

void Session::armForceUpdate(bool armed) {
    parts_.programmer.options.forceUpdate = armed;
    // The button's caption names the armed state.
    window_.forceUpdateButton.caption = armed ? "Force Update On" : "Force Update Off";
}

ServiceKey serviceKeyOfFunctionKey(int number) {
    // Function keys 1 to 9 in order. Key 8 has no service action, so it maps to Other.
    static constexpr std::array<ServiceKey, 9> kKeys{
        ServiceKey::ArmForceUpdate,     ServiceKey::SaveDebugRecord, ServiceKey::DeleteSettings,
        ServiceKey::RequireFirmware,    ServiceKey::ShowLoadLots,    ServiceKey::ShowEraseUnit,
        ServiceKey::ShowServiceTimings, ServiceKey::Other,           ServiceKey::ShowPdiTpiBaud};
    // Any key outside 1 to 9 is Other: 5 gives ShowLoadLots, 8 and 12 give Other.
    return number >= 1 && number <= 9 ? kKeys[static_cast<std::size_t>(number - 1)]
                                      : ServiceKey::Other;
}

void Session::serviceShortcut(ServiceKey key) {
    enter(__func__);
    switch (key) {
        case ServiceKey::ArmForceUpdate:
            // The button is shown and armed together, so its caption reads "Force Update On".
            window_.forceUpdateButton.visible = true;
            armForceUpdate(true);
            break;
        case ServiceKey::SaveDebugRecord:
            saveDebugRecord();
            break;
        case ServiceKey::DeleteSettings:
            deleteSettingsAndClose();
            break;
        case ServiceKey::RequireFirmware:
            // Sets the firmwareNeeded option on the programmer's link options.
            parts_.programmer.options.firmwareNeeded = true;
            break;
        case ServiceKey::ShowLoadLots:
            window_.loadLotsButton.visible = window_.loadLotsCountLabel.visible = true;
            // Showing the batch controls also sets the batch count to 10, whatever it was.
            window_.loadLotsCount = 10;
            break;
        case ServiceKey::ShowEraseUnit:
            window_.eraseUnitButton.visible = true;
            break;
        case ServiceKey::ShowServiceTimings:
            parts_.setup.serviceBox.pageDelayField.visible =
                parts_.setup.serviceBox.halfPageDelayField.visible = true;
            parts_.setup.serviceBox.loaderSpeedChoice.visible =
                parts_.setup.serviceBox.loaderSpeedLabel.visible = true;
            break;
        case ServiceKey::ShowPdiTpiBaud:
            parts_.setup.deviceBox.pdiTpiBaudChoice.visible = true;
            break;
        case ServiceKey::Other:
            // Other changes nothing, so it returns before the change notice.
            return;
    }
    changed();
}

void Session::restoreUsbProductId() {
    enter(__func__);
    parts_.programmer.restoreProductId();
}

void Session::saveDebugRecord() {
    const auto file = prompt_.chooseSaveFile("", "Hex|*.hex|All Files|*.*", "");
    if (!file || file->empty()) return;
    // Reports whether the read succeeded; a cancelled save dialog reads nothing.
    if (parts_.programmer.readDebugRecord(512, *file)) {
        prompt_.tell(PromptKind::Information, "Debug Information saved in " + *file);
    } else {
        prompt_.tell(PromptKind::Information, "Error Reading Debug Information");
    }
}

void Session::deleteSettingsAndClose() {
    // No is the default answer; only an explicit Yes deletes the settings.
    if (prompt_.ask(PromptKind::Warning,
                    "Do you really want to delete Programmer \rSettings File and close software? ",
                    {PromptButton::Yes, PromptButton::No}, PromptButton::No) != PromptButton::Yes) {
        return;
    }
    // Set first so onWindowClosing does not write setting.ini back while the window closes. A
    // failed removal is ignored.
    skipSaveSettings_ = true;
    std::error_code ec;
    std::filesystem::remove(platform::pathFromUtf8(folders_.data + "setting.ini"), ec);
    requestClose();
}

void Session::requestClose() {
    // The flag records the request for the window; the host does the actual closing.
    closeRequested_ = true;
    host_.closeMainWindow();
    changed();
}

// ---------------- The program setup ----------------

void Session::choose(forms::SetupChoice which, int index) {
    enter(__func__);
    // The setup methods below each forward the user's change to parts_.setup and then call
    // changed(), so the window redraws whatever the setup adjusted in turn.
    parts_.setup.choose(which, index);
    changed();
}

void Session::setOption(forms::SetupOption which, bool checked) {
    enter(__func__);
    parts_.setup.setOption(which, checked);
    changed();
}

void Session::setCount(forms::SetupCount which, std::int64_t value) {
    enter(__func__);
    parts_.setup.setCount(which, value);
    changed();
}

void Session::moveVccSlider(std::int32_t position) {
    enter(__func__);
    parts_.setup.onVccSliderMoved(position);
    changed();
}

bool Session::editText(forms::SetupText which, const std::string& text) {
    enter(__func__);
    // Returns the setup's verdict, so the window knows whether the text was taken.
    const bool taken = parts_.setup.editText(which, text);
    changed();
    return taken;
}

bool Session::selectDevice(const std::string& name) {
    enter(__func__);
    // False when the setup knows no device by that name; the notice is sent either way.
    const bool found = parts_.setup.selectDevice(name);
    changed();
    return found;
}

void Session::setFlashFile(const std::string& path) {
    enter(__func__);
    parts_.setup.setFlashFile(path);
    changed();
}

void Session::quickSearch(const std::function<bool(forms::QuickSearchDialogModel&)>& runModal) {
    enter(__func__);
    // The setup runs the modal search through the callback and applies what it returns.
    parts_.setup.runQuickSearch(runModal);
    changed();
}

void Session::serialNumbers(
    const std::function<forms::SerialDialogResult(forms::SerialNumberDialogModel&)>& runModal) {
    enter(__func__);
    // The callback runs the serial number dialog modally; its result is applied to the setup
    // before the change notice.
    forms::runSerialNumberDialog(parts_.setup, runModal);
    changed();
}

}  // namespace drumlo::app
