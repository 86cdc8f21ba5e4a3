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

constexpr const char* kV7Warning =
    "New software version V7.x.x changes programmer header so programmer MUST be "
    "reloaded.\rTo preserve programmer contents, download V5.x.x from Velto site and use that "
    "instead. (no TPI support).\r\r\rUSE ERASE BUTTON TO CLEAR PROGRAMMER\r\rDo you want to "
    "continue with update?";
constexpr const char* kRollBackMessage =
    "Your USB Dongle2 will not work with the latest FTDI USB driver Windows has "
    "installed\r\rYou need to roll back the driver so we can update the dongle to work with all "
    "FTDI USB drivers.\r\rPlease click OK to launch guide to rolling back USB driver and close "
    "loader software.";
constexpr const char* kStillNoCommunication =
    "Still No Communication - Closing. Check battery on Handheld";
constexpr const char* kDemoMode = "Demo Mode - No Programmer";
// The status lines while the list is not known.
constexpr const char* kListNotRead = "Programmer not read";
constexpr const char* kCheckThenRead = "Check the connection, then click Read";
constexpr std::size_t kDescriptionLength = 28;

// The programmer's own microcontroller in demo mode, by the chosen kind.
std::string demoSignature(const link::ProgrammerIdentity& id) {
    if (id.isV3Handheld()) return "1E9404";
    if (id.isPortableV3()) return "1E9702";
    if (id.type == ProgrammerType::KeyfobV3) return "1E9516";
    return "1E9306";
}

// Characters 1 to 3 of a display text (the slot number) and 5 to 32 (the
// description).
std::string slotNumberOf(const std::string& text) {
    return text.substr(0, std::min<std::size_t>(3, text.size()));
}
std::string descriptionOf(const std::string& text) {
    return text.size() > 4 ? text.substr(4, kDescriptionLength) : std::string();
}

std::string threeDigits(std::int32_t n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 3 ? 3 - s.size() : 0, '0') + s;
}

}  // namespace

void QuietHost::chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) {
    dialog.apply();
}

OpenResult QuietHost::openDocument(const std::string& path) {
    opened.push_back(path);
    std::error_code ec;
    return std::filesystem::exists(platform::pathFromUtf8(path), ec) ? OpenResult::Opened
                                                                     : OpenResult::NotFound;
}

// The state of one "Read": the answers of the message boxes, whether the
// list is read this round and whether an update was asked for.
struct Session::ReadLoop {
    LoopState state = LoopState::Retry;
    bool skipReading = false;
    bool updateRequested = false;
};

Session::Session(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt, SessionHost& host,
                 SessionFolders folders)
    : prompt_(prompt),
      host_(host),
      pacer_(pacer),
      folders_(std::move(folders)),
      programmer_(usb, pacer, prompt, identity_,
                  link::LinkEnvironment{folders_.shipped, folders_.data}),
      updater_(programmer_),
      fuseEditor_(config_, prompt),
      updiFuseEditor_(config_, prompt),
      setup_(config_, settings_, fuseEditor_, prompt),
      upload_(setup_, programs_, {}, flags_),
      unit_(programmer_, pacer, prompt, operationSlot_, programs_, passwordWindow_,
            std::string(cipher::kDefaultPrgKeyText),
            wholeunit::WholeUnitState{flags_, config_.locked,
                                      setup_.optionsBox.lockProgrammerBox.checked, config_.family,
                                      settings_.flashFolder}) {
    loadUnitCommand = [this](const std::string& file) { loadUnit(file); };
    upload_.onListChanged = [this] { refreshList(); };
    unit_.onListChanged = [this] { refreshList(); };
    unit_.onRunner = [this](storage::OperationRunner& runner) { host_.operationStarted(runner); };
    unit_.passwordHost = [this](forms::PasswordDialogModel& window) {
        return host_.runPasswordWindow(window);
    };
    programmer_.options.pageDelayMs = 40;
    programmer_.options.halfPageDelayMs = 15;
    programmer_.options.onForceUpdateOff = [this] { toggleForceUpdate(); };
    // Only "Read" asks whether a dongle is attached (identifyOnce).
    programmer_.link().setAskForDongle(false);
}

void Session::changed() {
    if (onChanged) onChanged();
}

void Session::setCommandLineLoad(std::string prgFile, std::vector<std::string> extraParameters) {
    enter(__func__);
    flags_.isCmdLoad = true;
    cmdLoadFile_ = std::move(prgFile);
    cmdLoadParameters_ = std::move(extraParameters);
}

// ---------------- Start-up and "Read" ----------------

void Session::start() {
    enter(__func__);
    beforeShow_ = true;
    programmer_.productId().setMayAsk(true);
    read();
}

void Session::read() {
    enter(__func__);
    if (operationSlot_.busy()) return;
    if (listUnknown_) {
        // The commands the unknown list held back; the list read sets the rest.
        listUnknown_ = false;
        window_.newButton.enabled = window_.copyUnitButton.enabled = true;
    }
    skipSaveSettings_ = false;
    if (!beforeShow_) config_.firstLoad = true;
    settings_.slotAction = program::SlotAction::Add;
    isAbort_ = false;
    flags_.isDemo = false;

    ReadLoop loop;
    while (loop.state == LoopState::Retry) {
        loop.skipReading = false;
        host_.setBusy(true);
        identifyOnce(loop);
        if (loop.state == LoopState::Abort) break;
        if (loop.updateRequested) runFirmwareUpdate(loop);
        if (!loop.skipReading) {
            readProgramList(loop);
            if (loop.state == LoopState::Done && flags_.isCmdLoad) runCommandLineLoad();
        } else if (loop.state == LoopState::Ignore) {
            enterDemoMode();
        }
    }
    finishRead(loop.state);
}

void Session::identifyOnce(ReadLoop& loop) {
    // Opening the link here, and only here, asks about a missing dongle.
    struct AskForDongle {
        link::MpsseLink& link;
        explicit AskForDongle(link::MpsseLink& l) : link(l) { link.setAskForDongle(true); }
        ~AskForDongle() { link.setAskForDongle(false); }
        AskForDongle(const AskForDongle&) = delete;
        AskForDongle& operator=(const AskForDongle&) = delete;
    };
    try {
        const AskForDongle ask(programmer_.link());
        programmer_.identify();
    } catch (const link::FirmwareUpdateNeeded&) {
        if (!offerFirmwareUpdate(loop)) {
            host_.setBusy(false);
            loop.state = LoopState::Abort;
        }
    } catch (const std::exception& e) {
        host_.setBusy(false);
        loop.skipReading = true;
        if (programmer_.link().dongleMissing()) {
            loop.state = LoopState::Abort;
            programmer_.close(false);
            prompt_.tell(PromptKind::Information, kRollBackMessage);
            openRollBackGuide();
            return;
        }
        const PromptButton answer = prompt_.ask(
            PromptKind::Error, e.what(),
            {PromptButton::Abort, PromptButton::Retry, PromptButton::Ignore}, PromptButton::Retry);
        loop.state = answer == PromptButton::Ignore  ? LoopState::Ignore
                     : answer == PromptButton::Retry ? LoopState::Retry
                                                     : LoopState::Abort;
    }
}

// The programmer needs new firmware: the V7 warning when its slots must be
// erased, then the offer. False when the user ends the run.
bool Session::offerFirmwareUpdate(ReadLoop& loop) {
    if (identity_.forceErase &&
        prompt_.ask(PromptKind::Information, kV7Warning, {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) != PromptButton::Yes) {
        return false;
    }
    loop.skipReading = true;
    programmer_.close(false);
    if (identity_.type == ProgrammerType::Unknown) {
        chooseProgrammerType();
        link::chooseFirmware(identity_, programmer_.environment(), prompt_);
    }
    std::string typeText = link::programmerName(identity_);
    std::string loaded = "$" + files::hextext::hexByte(identity_.loadedFirmwareVersion);
    if (identity_.loadedFirmwareVersion == 0) {
        loaded = "Unknown Firmware";
        typeText = "Programmer Loaded with Wrong or No Firmware";
    }
    config_.firmwareFile = identity_.firmwareFile;
    config_.firmwareVersionText = identity_.firmwareVersionText;
    const std::string offer = "Programmer Type: " + typeText + "\r\r" +
                              "New Firmware Version:" + identity_.firmwareVersionText + "\r" +
                              "Firmware Loaded: " + loaded + "\r" +
                              "New Firmware File: " + folders_.shipped + identity_.firmwareFile +
                              "\r\r" + "Click Cancel to Exit or OK to do Update";
    if (prompt_.ask(PromptKind::Information, offer, {PromptButton::Ok, PromptButton::Cancel},
                    PromptButton::Ok) != PromptButton::Ok) {
        return false;
    }
    loop.updateRequested = true;
    return true;
}

void Session::runFirmwareUpdate(ReadLoop& loop) {
    try {
        storage::OperationRunner runner(operationSlot_, programmer_, pacer_);
        runner.settingsFolder = folders_.shipped;
        runner.firmwareFile = firmware::firmwareFilePath("", identity_.firmwareFile);
        runner.firmwareUpdate = firmware::firmwareUpdateHook({programmer_, lockChip_});
        host_.operationStarted(runner);
        loop.skipReading = runner.updateFirmware();
        if (loop.skipReading) loop.state = LoopState::Ignore;
        // The update identified the programmer with its new firmware and
        // left it open: the list is read next without identifying again.
        loop.updateRequested = false;
    } catch (const std::exception& e) {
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
    pacer_.sleep(1000);
}

void Session::readProgramList(ReadLoop& loop) {
    programs_.clear();
    try {
        storage::readProgramList(programmer_, programs_, config_.family);
    } catch (const files::ImageError&) {
        prompt_.tell(PromptKind::Error, "Error reading program list - Closing");
        programmer_.close(false);
        loop.state = LoopState::Abort;
        return;
    } catch (const link::FirmwareUpdateNeeded&) {
        prompt_.tell(PromptKind::Error, kStillNoCommunication);
        programmer_.close(false);
        loop.state = LoopState::Abort;
        return;
    } catch (const link::ProgrammerError&) {
        // A transfer that failed part way: the list keeps the programs read
        // before it and the window shows them as the programmer holds them.
    }
    loop.state = LoopState::Done;
    host_.setBusy(false);
    refreshList();
    programmer_.close(false);
    if (!programs_.chainFault.empty() && !flags_.isCmdLoad) {
        prompt_.tell(PromptKind::Warning, storage::damagedChainRefusal(programs_, identity_.type));
    }
    // The command-line load runs once the list is read; the window is
    // adapted only when it stays open.
    if (flags_.isCmdLoad) return;
    try {
        adaptWindow();
    } catch (const files::ImageError&) {
        prompt_.tell(PromptKind::Error,
                     "Error opening Device File - " + folders_.shipped + "devices.ini - Closing");
        programmer_.close(false);
        loop.state = LoopState::Abort;
    }
}

void Session::runCommandLineLoad() {
    if (loadUnitCommand) loadUnitCommand(cmdLoadFile_);
    std::string show;
    if (cmdLoadParameters_.size() > 1 && !cmdLoadParameters_[1].empty()) {
        show = cmdLoadParameters_[1];
    } else if (!cmdLoadParameters_.empty()) {
        show = cmdLoadParameters_[0];
    }
    std::transform(show.begin(), show.end(), show.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (show == "SHOW") {
        flags_.isCmdLoad = false;
    } else {
        isAbort_ = true;
        requestClose();
    }
}

void Session::chooseProgrammerType() {
    forms::ProgrammerTypeDialogModel dialog;
    dialog.open();
    host_.chooseProgrammerType(dialog);
    identity_.setKind(dialog.kind);
}

void Session::enterDemoMode() {
    flags_.isDemo = true;
    window_.statusLine.caption = kDemoMode;
    window_.descriptionLabel.caption.clear();
    setup_.selectedDescriptionField.text.clear();
    if (identity_.type == ProgrammerType::Unknown) {
        chooseProgrammerType();
        identity_.deviceSignature = demoSignature(identity_);
    }
    link::chooseFirmware(identity_, programmer_.environment(), prompt_);
    adaptWindow();
    window_.grid.clear();
    setup_.onFamilyChosen();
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
    setup_.serviceBox.pageDelayField.setValue(ms);
    takeServiceTimings();
}

void Session::setHalfPageDelay(std::int64_t ms) {
    enter(__func__);
    setup_.serviceBox.halfPageDelayField.setValue(ms);
    takeServiceTimings();
}

// The link follows the two delay fields whenever they change, also when
// settings set them.
void Session::takeServiceTimings() {
    programmer_.options.pageDelayMs =
        static_cast<std::int32_t>(setup_.serviceBox.pageDelayField.value);
    programmer_.options.halfPageDelayMs =
        static_cast<std::int32_t>(setup_.serviceBox.halfPageDelayField.value);
}

void Session::finishRead(LoopState state) {
    if (!identity_.firmwareFile.empty()) {
        config_.firmwareFile = identity_.firmwareFile;
        config_.firmwareVersionText = identity_.firmwareVersionText;
        config_.hardwareVersionText = identity_.hardwareVersionText;
    }
    if (!identity_.caption.empty()) window_.caption = identity_.caption;
    if (state == LoopState::Abort) {
        isAbort_ = true;
        requestClose();
    }
    host_.setBusy(false);
    beforeShow_ = false;
    showSerialNumberButton();
    changed();
}

void Session::showSerialNumberButton() {
    auto& button = setup_.filesBox.serialNumberButton;
    auto& status = setup_.filesBox.serialNumberStatus;
    if (identity_.isV3Handheld() || identity_.type == ProgrammerType::Portable) {
        button.visible = true;
        status.caption = settings_.serialNumberUsed ? "ON" : "Off";
    } else {
        button.visible = false;
        status.caption.clear();
    }
}

void Session::editFuses() {
    enter(__func__);
    const devices::Device* device = setup_.device();
    if (device == nullptr) return;
    if (config_.family == Family::Updi) {
        updiFuseEditor_.show(*device);
        host_.runUpdiFuseEditor(updiFuseEditor_);
    } else {
        fuseEditor_.editFromMainWindow([this](fuses::FuseEditor& e) { host_.runFuseEditor(e); });
    }
    setup_.showFuseLines();
}

void Session::openRollBackGuide() {
    enter(__func__);
    openShippedDocument(kRollBackGuide, "Can not find guide\r");
}

void Session::openManual() {
    enter(__func__);
    openShippedDocument(quickStartGuide(identity_.type), "Can not find manual\r");
}

void Session::openShippedDocument(std::string_view document, const std::string& missing) {
    const std::string path = folders_.shipped + std::string(document);
    std::string text;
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
    setup_.adaptToProgrammer(identity_);
    adaptRightHalf(identity_.type);
    window_.descriptionLabel.caption.clear();
    changed();
}

void Session::adaptRightHalf(ProgrammerType type) {
    auto& w = window_;
    w.slotDetailsButton.visible = w.slotDetailsMenuItem.visible = true;
    w.eraseUnitButton.visible = w.loadSettingsButton.visible = true;
    w.slotOptionsPanel.visible = w.slotOptionsLabel.visible = true;
    lockChip_ = true;
    if (type != ProgrammerType::Portable) w.findButton.visible = false;
    w.copyUnitButton.visible = w.loadUnitButton.visible = true;
    w.unitPanel.visible = w.unitPanelLabel.visible = true;
    const bool multi = isMultiSlot(type);
    w.slotOptionsLabel.caption = multi ? "Program Slot Options" : "Program Options";
    w.deleteButton.visible = w.replaceButton.visible = multi;
    setup_.selectedDescriptionField.visible = w.selectedDescriptionLabel.visible = multi;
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
    upload_.target =
        flags_.isDemo ? program::standardTarget(identity_) : program::targetOf(identity_);
    upload_.dataFolder = folders_.data;
    upload_.selectedRow = window_.grid.selectedRow;
    const auto row = static_cast<std::size_t>(window_.grid.selectedRow);
    upload_.slotField = row > 0 && row < window_.grid.rows.size() ? window_.grid.rows[row][0] : "";
}

void Session::selectRow(std::int32_t row, std::int32_t column) {
    enter(__func__);
    auto& grid = window_.grid;
    if (row < 1 || row >= static_cast<std::int32_t>(grid.rows.size())) return;
    grid.selectedRow = row;
    grid.selectedColumn = column;
    prepareUpload();
    program::selectGridRow(upload_, row, grid.rows[static_cast<std::size_t>(row)][0]);
    changed();
}

void Session::showSlotDetails() {
    enter(__func__);
    if (operationSlot_.busy()) return;
    prepareUpload();
    program::showSelectedSlotDetails(upload_);
    changed();
}

void Session::chooseUserRow() {
    enter(__func__);
    config_.userRow = files::MemoryImage(ProgramConfig::kUserRowSize);
    config_.userRowSize = setup_.userRowSize();
    const auto file =
        prompt_.chooseOpenFile("User Row", "Hex|*.hex|All Files|*.*", settings_.flashFolder);
    if (!file || file->empty()) {
        setup_.filesBox.userRowStatus.caption = "User Row Off";
        config_.programUserRow = false;
        setup_.filesBox.fileReadLabels[3].visible = false;
        config_.userRowFile.clear();
    } else {
        rememberFolderOf(*file);
        config_.userRowFile = *file;
        setup_.loadUserRow(*file);
    }
    changed();
}

void Session::chooseBootRow() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("Boot Row", "Hex|*.hex|All Files|*.*", settings_.flashFolder);
    if (!file || file->empty()) {
        setup_.filesBox.bootRowStatus.caption = "Off";
        config_.programBootRow = false;
        config_.bootRowFile.clear();
    } else {
        rememberFolderOf(*file);
        config_.bootRowFile = *file;
        setup_.loadBootRow(*file);
    }
    changed();
}

void Session::browseFlashFile() {
    enter(__func__);
    const auto file = prompt_.chooseOpenFile("", "Hex|*.hex|All Files|*.*", settings_.flashFolder);
    if (!file || file->empty()) return;
    program::flashFileChosen(setup_, importPlaces(), *file);
    changed();
}

void Session::browseEepromFile() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("", "EEP|*.eep|Hex|*.hex|All Files|*.*", settings_.eepromFolder);
    if (!file || file->empty()) return;
    setup_.setEepromFile(*file);
    config_.elfFile.clear();
    config_.elfFileLoaded = false;
    changed();
}

void Session::browseElfFile() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("", "ELF|*.elf|HEX|*.hex|All|*.*", settings_.flashFolder);
    if (!file || file->empty()) return;
    program::elfFileChosen(setup_, importPlaces(), *file);
    changed();
}

program::UploadResult Session::runUpload(
    program::UploadResult (*command)(program::UploadContext&)) {
    if (operationSlot_.busy() || refuseWithoutList()) return program::UploadResult::NotRun;
    prepareUpload();
    program::ProgrammerSlotWriter writer(operationSlot_, programmer_, pacer_, prompt_, settings_);
    writer.onRunner = [this](storage::OperationRunner& runner) { host_.operationStarted(runner); };
    writer.deviceName = config_.deviceName;
    upload_.writer = &writer;
    const auto result = command(upload_);
    upload_.writer = nullptr;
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
    if (operationSlot_.busy()) return false;
    try {
        unit_.prgKeyText = cipher::readKeyTexts(folders_.shipped).prg;
    } catch (const std::exception& e) {
        prompt_.tell(PromptKind::Error, e.what());
        return false;
    }
    unit_.deviceName = config_.deviceName;
    return true;
}

wholeunit::UnitResult Session::copyUnit() {
    enter(__func__);
    // The copy reads as many slots as the list shows.
    if (refuseWithoutList() || !prepareUnitCommand()) return {};
    return wholeunit::copyUnit(unit_);
}

wholeunit::UnitResult Session::loadUnit(const std::optional<std::string>& commandLineFile) {
    enter(__func__);
    if (!prepareUnitCommand()) return {};
    auto result = wholeunit::loadUnit(unit_, commandLineFile);
    if (result.ran) afterUnitWrite(result.ok);
    return result;
}

wholeunit::UnitResult Session::eraseUnit() {
    enter(__func__);
    if (!prepareUnitCommand()) return {};
    auto result = wholeunit::eraseUnit(unit_);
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
    listUnknown_ = false;
    window_.copyUnitButton.enabled = true;
    refreshList();
}

// A failed write may leave the programmer holding something else than the
// list shows: a replaced slot reads "Empty" behind its guard, a load stopped
// part way reads as empty. So the list is read again. When the programmer
// does not answer, the list is not known until the next "Read".
void Session::rereadAfterFailure() {
    if (flags_.isDemo) return;
    programs_.clear();
    bool read = false;
    try {
        programmer_.identify();
        // The list only: the setup keeps its family.
        Family family = config_.family;
        read = storage::readProgramList(programmer_, programs_, family) == 1;
    } catch (const std::exception&) {
        // What stopped the operation stops this read too: the list is not known.
        read = false;
    }
    programmer_.close(false);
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
    programs_.clear();
    auto& w = window_;
    w.grid.clear();
    w.statusLine.caption = kListNotRead;
    w.statusLine2.caption = kCheckThenRead;
    w.newButton.enabled = w.replaceButton.enabled = w.deleteButton.enabled = false;
    w.copyUnitButton.enabled = false;
    setup_.selectedSlotCaption.caption = setup_.selectedSlotNumber.caption = "";
    setup_.selectedDescriptionField.text.clear();
    changed();
}

bool Session::refuseWithoutList() {
    if (!listUnknown_) return false;
    prompt_.tell(PromptKind::Error, program::kNoProgrammerData);
    return true;
}

void Session::loadLots() {
    enter(__func__);
    flags_.isMultipleLoad = true;
    const std::int32_t first = programs_.currentIndex;
    for (std::int32_t i = first; i <= first + window_.loadLotsCount && i < identity_.slotCount;
         ++i) {
        newProgram();
        // A failure that left the list unknown ends the batch; the next
        // loads would only be refused.
        if (listUnknown_) break;
    }
    flags_.isMultipleLoad = false;
    changed();
}

// ---------------- Settings, profiles and fob files ----------------

namespace {

constexpr const char* kProfileFilter = "PRJ|*.prj|All Files|*.*";
constexpr const char* kFobFilter = "Fob|*.fob|All Files|*.*";

// The message of a file that could not be read, naming it once.
std::string unreadable(const std::string& file, const std::string& why) {
    return why.find(file) != std::string::npos ? why : file + "\r\r" + why;
}

}  // namespace

program::ElfImportPlaces Session::importPlaces() const {
    return {folders_.data, folders_.shipped};
}

void Session::rememberFolderOf(const std::string& file) {
    settings_.flashFolder = program::folderOf(file);
}

void Session::onWindowShown() {
    enter(__func__);
    for (auto& label : setup_.filesBox.fileReadLabels) label.caption.clear();
    WindowPreferences preferences;
    loadSettingsFile(folders_.data + "setting.ini", setup_, folders_.shipped, &preferences);
    window_.grid.font = preferences.listFont;
    window_.placement = preferences.windowPlacement;
    takeServiceTimings();
    try {
        versionNumber_ = files::IniFile::load(folders_.shipped + "progsetting.ini")
                             .readString("AppSetting", "PCZOQ", "");
    } catch (const files::FileLoadError&) {
        versionNumber_.clear();
    }
    program::reimportRecordedElf(setup_, importPlaces());
    changed();
}

void Session::onWindowClosing() {
    enter(__func__);
    if (isAbort_ || skipSaveSettings_) return;
    std::error_code ec;
    std::filesystem::create_directories(platform::pathFromUtf8(folders_.data), ec);
    const WindowPreferences preferences{window_.grid.font, window_.placement};
    saveSettingsFile(folders_.data + "setting.ini", setup_, &preferences);
    prompt_.tell(PromptKind::Information, "Unplug Programmer to exit Loader Mode");
}

void Session::saveSettings() {
    enter(__func__);
    const auto file =
        prompt_.chooseSaveFile("Save Settings", kProfileFilter, settings_.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    saveSettingsFile(*file, setup_);
}

void Session::loadSettings() {
    enter(__func__);
    const auto file =
        prompt_.chooseOpenFile("Load Settings", kProfileFilter, settings_.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    try {
        readSettingsFile(*file, setup_, folders_.shipped);
    } catch (const files::FileLoadError& e) {
        prompt_.tell(PromptKind::Error, unreadable(*file, e.what()));
        return;
    } catch (const BadSetting& e) {
        prompt_.tell(PromptKind::Error, *file + "\r\r" + e.what());
        return;
    }
    takeServiceTimings();
    program::reimportRecordedElf(setup_, importPlaces());
    changed();
}

void Session::loadFobFile() {
    enter(__func__);
    const auto file = prompt_.chooseOpenFile("Load Fob File", kFobFilter, settings_.flashFolder);
    if (!file || file->empty()) return;
    rememberFolderOf(*file);
    const bool firstLoad = config_.firstLoad;
    config_.firstLoad = true;
    try {
        readFob(files::IniFile::read(*file), setup_);
    } catch (const files::FileLoadError& e) {
        config_.firstLoad = firstLoad;
        prompt_.tell(PromptKind::Error, unreadable(*file, e.what()));
        return;
    } catch (const std::invalid_argument& e) {
        config_.firstLoad = firstLoad;
        prompt_.tell(PromptKind::Error, *file + "\r\r" + e.what());
        return;
    }
    changed();
}

// ---------------- The list view ----------------

void Session::refreshList() {
    enter(__func__);
    if (isSingleSlot(identity_.type)) {
        refreshSingleSlot();
    } else {
        refreshMultiSlot();
    }
    changed();
}

void Session::showCurrentSlot(const std::string& column0) {
    setup_.selectedSlotCaption.caption = setup_.selectedSlotNumber.caption = slotNumberOf(column0);
    setup_.filesBox.descriptionField.text = setup_.selectedDescriptionField.text =
        descriptionOf(column0);
}

void Session::markLocked(bool lockBit) {
    config_.locked = lockBit;
    if (!lockBit) return;
    window_.statusLine.caption += " and Locked";
    if (!flags_.isCmdLoad) prompt_.tell(PromptKind::Warning, storage::kLockedWarning);
}

void Session::refreshSingleSlot() {
    auto& w = window_;
    w.grid.clear();
    w.replaceButton.visible = w.deleteButton.visible = false;
    w.newButton.caption = "Load";
    if (programs_.empty()) {
        w.statusLine.caption = "Empty";
        w.statusLine2.caption.clear();
        settings_.slotAction = program::SlotAction::Add;
        return;
    }
    w.statusLine.caption = "Loaded";
    w.statusLine2.caption.clear();
    const auto& entry = programs_[0];
    w.grid.rows.push_back({entry.displayText(), entry.fileName(), entry.device()});
    w.grid.selectedRow = 1;
    showCurrentSlot(entry.displayText());
    config_.locked = false;
    const auto state = storage::listState(programs_, identity_);
    if (state.oldKeyfobProgram) {
        prompt_.tell(PromptKind::Warning, storage::kKeyfobOldSoftwareWarning);
    } else {
        markLocked(state.locked);
    }
}

void Session::refreshMultiSlot() {
    auto& w = window_;
    const std::int32_t rememberedRow = w.grid.selectedRow;
    w.grid.clear();
    w.newButton.visible = w.replaceButton.visible = true;
    w.newButton.caption = "New";
    w.replaceButton.caption = "Replace";
    if (programs_.empty()) {
        w.replaceButton.enabled = w.deleteButton.enabled = false;
        w.newButton.enabled = true;
        w.statusLine.caption = "Empty, Use New Button";
        w.statusLine2.caption.clear();
        setup_.selectedSlotCaption.caption = setup_.selectedSlotNumber.caption = "001";
        setup_.filesBox.descriptionField.text.clear();
        setup_.selectedDescriptionField.text.clear();
        settings_.slotAction = program::SlotAction::Add;
        return;
    }
    w.replaceButton.enabled = w.deleteButton.enabled = true;
    w.statusLine.caption = "Set up Files, Device etc then";
    w.statusLine2.caption = "Click New or Replace Program";
    for (std::int32_t i = 0; i < programs_.count(); ++i) {
        const auto& entry = programs_[i];
        std::string text = entry.displayText();
        if (entry.isEmptySlot()) text = threeDigits(i + 1) + " " + text;
        w.grid.rows.push_back({text, entry.fileName(), entry.device()});
    }
    const auto rows = static_cast<std::int32_t>(w.grid.rows.size());
    const bool placing = settings_.slotAction != program::SlotAction::Add;
    w.grid.selectedRow =
        placing && rememberedRow > 0 && rememberedRow < rows ? rememberedRow : rows - 1;
    showCurrentSlot(w.grid.rows[static_cast<std::size_t>(w.grid.selectedRow)][0]);
    const auto state = storage::listState(programs_, identity_);
    if (state.full) {
        w.statusLine.caption = "Programmer is full";
        w.statusLine2.caption.clear();
        w.newButton.enabled = false;
    } else {
        w.newButton.enabled = true;
    }
    markLocked(!programs_.last().isEmptySlot() && state.locked);
}

void Session::startFind() {
    enter(__func__);
    nextFind_ = 0;
}

bool Session::findNext(const std::string& text, bool wholeWord, bool matchCase) {
    enter(__func__);
    const std::int32_t found = programs_.find(text, 3, nextFind_, !wholeWord, matchCase, true);
    if (found < 0) {
        prompt_.tell(PromptKind::Information, text + " Not Found");
        nextFind_ = 0;
        return false;
    }
    // The match becomes the selection every command and label uses.
    selectRow(found + 1, 0);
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
    for (const auto& name : setup_.deviceBox.deviceChoice.items) text += name + "\r\n";
    host_.setClipboard(text);
}

void Session::toggleForceUpdate() {
    enter(__func__);
    armForceUpdate(!programmer_.options.forceUpdate);
    changed();
}

void Session::armForceUpdate(bool armed) {
    programmer_.options.forceUpdate = armed;
    // The button's caption names the armed state.
    window_.forceUpdateButton.caption = armed ? "Force Update On" : "Force Update Off";
}

ServiceKey serviceKeyOfFunctionKey(int number) {
    static constexpr std::array<ServiceKey, 9> kKeys{
        ServiceKey::ArmForceUpdate,     ServiceKey::SaveDebugRecord, ServiceKey::DeleteSettings,
        ServiceKey::RequireFirmware,    ServiceKey::ShowLoadLots,    ServiceKey::ShowEraseUnit,
        ServiceKey::ShowServiceTimings, ServiceKey::Other,           ServiceKey::ShowPdiTpiBaud};
    return number >= 1 && number <= 9 ? kKeys[static_cast<std::size_t>(number - 1)]
                                      : ServiceKey::Other;
}

void Session::serviceShortcut(ServiceKey key) {
    enter(__func__);
    switch (key) {
        case ServiceKey::ArmForceUpdate:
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
            programmer_.options.firmwareNeeded = true;
            break;
        case ServiceKey::ShowLoadLots:
            window_.loadLotsButton.visible = window_.loadLotsCountLabel.visible = true;
            window_.loadLotsCount = 10;
            break;
        case ServiceKey::ShowEraseUnit:
            window_.eraseUnitButton.visible = true;
            break;
        case ServiceKey::ShowServiceTimings:
            setup_.serviceBox.pageDelayField.visible =
                setup_.serviceBox.halfPageDelayField.visible = true;
            setup_.serviceBox.loaderSpeedChoice.visible =
                setup_.serviceBox.loaderSpeedLabel.visible = true;
            break;
        case ServiceKey::ShowPdiTpiBaud:
            setup_.deviceBox.pdiTpiBaudChoice.visible = true;
            break;
        case ServiceKey::Other:
            return;
    }
    changed();
}

void Session::restoreUsbProductId() {
    enter(__func__);
    programmer_.restoreProductId();
}

void Session::saveDebugRecord() {
    const auto file = prompt_.chooseSaveFile("", "Hex|*.hex|All Files|*.*", "");
    if (!file || file->empty()) return;
    if (programmer_.readDebugRecord(512, *file)) {
        prompt_.tell(PromptKind::Information, "Debug Information saved in " + *file);
    } else {
        prompt_.tell(PromptKind::Information, "Error Reading Debug Information");
    }
}

void Session::deleteSettingsAndClose() {
    if (prompt_.ask(PromptKind::Warning,
                    "Do you really want to delete Programmer \rSettings File and close software? ",
                    {PromptButton::Yes, PromptButton::No}, PromptButton::No) != PromptButton::Yes) {
        return;
    }
    skipSaveSettings_ = true;
    std::error_code ec;
    std::filesystem::remove(platform::pathFromUtf8(folders_.data + "setting.ini"), ec);
    requestClose();
}

void Session::requestClose() {
    closeRequested_ = true;
    host_.closeMainWindow();
    changed();
}

}  // namespace drumlo::app
