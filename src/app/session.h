#pragma once
// The application session: what the main window owns for the whole run
// (the models of SessionParts, the window's own model and the folders) and
// the commands that act on them together: start-up and "Read", demo mode,
// the program and unit commands, the left half's inputs, the list view,
// searching, the clipboard texts and the hidden shortcuts. No widgets: a
// window reads the models through the const views below and changes them
// only through these commands; the tests drive the same session.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model_owner.h"
#include "app/session_parts.h"
#include "forms/main_window_model.h"
#include "forms/programmer_type_dialog_model.h"
#include "forms/serial_number_dialog_model.h"
#include "program/elf_import.h"

namespace drumlo::app {

// How opening a document with the desktop's viewer ended.
enum class OpenResult : std::uint8_t { Opened, NotFound, NoViewer, Failed };

// What only the window (or the command line) can do for the session.
class SessionHost {
  public:
    virtual ~SessionHost() = default;
    // Shows the programmer choice dialog modally; the model holds the choice.
    virtual void chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) = 0;
    // Opens a document with the desktop's viewer.
    virtual OpenResult openDocument(const std::string& path) = 0;
    virtual void setClipboard(const std::string& text) = 0;
    // Each operation runner as it is created, so an operation window can
    // bind to its events before it runs.
    virtual void operationStarted(storage::OperationRunner& runner) { (void)runner; }
    // The busy cursor on or off.
    virtual void setBusy(bool busy) { (void)busy; }
    // The main window is to close (the run ends with it).
    virtual void closeMainWindow() {}
    // The fuse editors, shown modally; their models hold how they ended.
    // Where nobody answers they end with Cancel and store nothing.
    virtual void runFuseEditor(fuses::FuseEditor& editor) { editor.cancel(); }
    virtual void runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) { editor.cancel(); }
    // The PRG password window, shown modally; Cancel where nobody answers.
    virtual forms::DialogResult runPasswordWindow(forms::PasswordDialogModel& window) {
        window.close();
        return window.dialogResult;
    }
};

// A host that answers without anyone there: the dialog keeps its preselected
// choice, documents are not opened, the clipboard text is kept.
class QuietHost : public SessionHost {
  public:
    void chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) override;
    OpenResult openDocument(const std::string& path) override;
    void setClipboard(const std::string& text) override { clipboard = text; }

    std::string clipboard;
    std::vector<std::string> opened;
};

// Folders of the run: the per-user data folder and the folder of the
// firmware files, progsetting.ini and the guides. Both end with '/'.
struct SessionFolders {
    std::string data;
    std::string shipped;  // what the program ships: progsetting.ini, FirmWare/, docs/
};

// What the hidden shortcuts (Ctrl+Shift and a function key) do.
enum class ServiceKey : std::uint8_t {
    ArmForceUpdate,      // F1: the next "Read" updates the firmware; shows its button
    SaveDebugRecord,     // F2
    DeleteSettings,      // F3: deletes the remembered settings and closes
    RequireFirmware,     // F4: the next "Read" asks for the firmware
    ShowLoadLots,        // F5
    ShowEraseUnit,       // F6
    ShowServiceTimings,  // F7: loader speed and page delays
    ShowPdiTpiBaud,      // F9
    Other,               // any other key, F8 included
};
// The shortcut of Ctrl+Shift+F<number>.
ServiceKey serviceKeyOfFunctionKey(int number);

class Session {
  public:
    Session(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt, SessionHost& host,
            SessionFolders folders);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Start-up and "Read" ---
    // The start-up's part after the windows exist: arms the flags and runs
    // "Read" once. Afterwards isAbort() says whether the run ends here.
    void start();
    // The "Read" command; nothing happens while an operation runs.
    void read();
    // Adapts both halves of the window to the programmer type.
    void adaptWindow();
    // Opens the driver guide; a failure is told with the guide's path.
    void openRollBackGuide();
    // "Manual": opens the quick-start guide of the programmer type; a
    // failure is told with the guide's path.
    void openManual();

    // --- Program and unit commands ---
    // "New" (or "Load" on the one-slot programmers), "Replace", "Delete";
    // each writes through the operation runner and refreshes the list.
    program::UploadResult newProgram();
    program::UploadResult replaceProgram();
    program::UploadResult deleteProgram();
    // "Copy Unit", "Load Unit" (the command-line file when given), "Erase Unit".
    wholeunit::UnitResult copyUnit();
    wholeunit::UnitResult loadUnit(const std::optional<std::string>& commandLineFile = {});
    wholeunit::UnitResult eraseUnit();
    // A click on a grid row (1 = first program): its number and description
    // are shown; no setting changes.
    void selectRow(std::int32_t row, std::int32_t column);
    // "Show Slot Details" (button and grid menu): the selected program's
    // settings into the left half.
    void showSlotDetails();
    // "Edit Fuses": the UPDI editor for a UPDI program, the fuse editor with
    // the device's page otherwise; the fuse labels show the outcome.
    void editFuses();
    // "User Row" and "Boot Row": a data file for the row, or none.
    void chooseUserRow();
    void chooseBootRow();
    // The three "Browse" buttons of the file box.
    void browseFlashFile();
    void browseEepromFile();
    void browseElfFile();
    // "Load Lots": "New" once for the current slot and each of the next
    // loadLotsCount slots the programmer has.
    void loadLots();

    // --- Settings, profiles and fob files ---
    // The window is shown: the remembered settings and list font, the
    // catalogue's version text and the recorded ELF file.
    void onWindowShown();
    // The window closes: the settings and the list font are remembered (unless the start was
    // aborted or saving was switched off) and the user is told to unplug.
    void onWindowClosing();
    // "Save Settings", "Load Settings", "Load Fob File". A file that cannot
    // be read is told, naming it, and the setup stays as it was.
    void saveSettings();
    void loadSettings();
    void loadFobFile();
    // The "PCZOQ" version text of the firmware catalogue; empty without one.
    const std::string& versionNumber() const { return versionNumber_; }

    // --- The list view ---
    // Refills the grid in the form of the programmer type.
    void refreshList();
    // "Find Name": restarts the search from the top.
    void startFind();
    // One search request of the find dialog: selects the next match below
    // the last one, or says "<text> Not Found" and starts over.
    bool findNext(const std::string& text, bool wholeWord, bool matchCase);
    // The clipboard commands.
    void copyCell();
    void copyAll();
    void copyDeviceList();
    // A key pressed with Ctrl and Shift held (every such key is taken).
    void serviceShortcut(ServiceKey key);
    // Plain F7: gives the interface back the USB product ID it should have.
    void restoreUsbProductId();
    // "Force Update On"/"Force Update Off": arms or disarms the firmware
    // update of the next "Read".
    void toggleForceUpdate();
    // The service fields "Page Delay" and "Half Delay": the link takes each
    // value as it changes.
    void setPageDelay(std::int64_t ms);
    // "Load Lots"'s count field.
    void setLoadLotsCount(std::int32_t count);
    // The list font the user chose, and the window's size and place, both
    // remembered with the settings.
    void setListFont(std::string font);
    void setWindowPlacement(std::string placement);
    void setHalfPageDelay(std::int64_t ms);

    // --- The program setup (the window's left half) ---
    // The setup's inputs, passed on to it; see forms/program_setup.h.
    void choose(forms::SetupChoice which, int index);
    void setOption(forms::SetupOption which, bool checked);
    void setCount(forms::SetupCount which, std::int64_t value);
    void moveVccSlider(std::int32_t position);
    // False when an edited voltage is not a number (nothing changes then).
    bool editText(forms::SetupText which, const std::string& text);
    // Selects a device of the family's list by name; false when it holds none.
    bool selectDevice(const std::string& name);
    // A flash file chosen by its full path, as "Browse" does.
    void setFlashFile(const std::string& path);
    // "Quick Search" and the serial-number window: `runModal` plays the
    // dialog on its model and answers true for "OK".
    void quickSearch(const std::function<bool(forms::QuickSearchDialogModel&)>& runModal);
    void serialNumbers(
        const std::function<forms::SerialDialogResult(forms::SerialNumberDialogModel&)>& runModal);

    // --- State, read-only: what the window shows ---
    const link::ProgrammerIdentity& identity() const { return parts_.identity; }
    const link::Programmer& programmer() const { return parts_.programmer; }
    const storage::ProgramList& programs() const { return parts_.programs; }
    const forms::ProgramSetup& setup() const { return parts_.setup; }
    const ProgramConfig& config() const { return parts_.config; }
    const program::ProgramSettings& settings() const { return parts_.settings; }
    const fuses::FuseEditor& fuseEditor() const { return parts_.fuseEditor; }
    const SessionFolders& folders() const { return folders_; }
    const forms::MainWindowModel& window() const { return window_; }
    // Whether an operation holds the programmer now.
    bool operationRunning() const { return parts_.operationSlot.busy(); }
    // Which thread may touch the models now (see model_owner.h).
    ModelOwner& modelOwner() { return owner_; }
    // A failed operation left a programmer that did not answer the list
    // read after it: the list is not known until the next "Read", and the
    // commands that rely on it refuse.
    bool listUnknown() const { return listUnknown_; }

    bool beforeShow() const { return beforeShow_; }
    bool isAbort() const { return isAbort_; }
    // The main window was asked to close (Abort, the end of a command-line
    // load, or the settings deleted).
    bool closeRequested() const { return closeRequested_; }
    bool isDemo() const { return parts_.flags.isDemo; }
    const WindowFlags& flags() const { return parts_.flags; }
    bool locked() const { return parts_.config.locked; }
    bool forceUpdate() const { return parts_.programmer.options.forceUpdate; }
    bool skipSaveSettings() const { return skipSaveSettings_; }
    bool lockChip() const { return lockChip_; }
    std::int32_t nextFind() const { return nextFind_; }

    // Command-line load: the PRG file and the parameters after it ("SHOW"
    // keeps the window open after the load).
    void setCommandLineLoad(std::string prgFile, std::vector<std::string> extraParameters);
    bool isCmdLoad() const { return parts_.flags.isCmdLoad; }
    // The whole-programmer load the command-line mode runs after the read;
    // by default the session's own "Load Unit" with the PRG file.
    std::function<void(const std::string& prgFile)> loadUnitCommand;

    // The window should repaint.
    std::function<void()> onChanged;

  private:
    enum class LoopState : std::uint8_t { Done, Retry, Ignore, Abort };
    struct ReadLoop;

    void openShippedDocument(std::string_view document, const std::string& missing);
    void identifyOnce(ReadLoop& loop);
    bool offerFirmwareUpdate(ReadLoop& loop);
    void runFirmwareUpdate(ReadLoop& loop);
    void readProgramList(ReadLoop& loop);
    // The command-line mode: loads the PRG file into the programmer just
    // read, then closes the window unless "SHOW" keeps it open.
    void runCommandLineLoad();
    void enterDemoMode();
    void chooseProgrammerType();
    void finishRead(LoopState state);
    void adaptRightHalf(ProgrammerType type);
    void showSerialNumberButton();
    void armForceUpdate(bool armed);
    void refreshSingleSlot();
    void refreshMultiSlot();
    void showCurrentSlot(const std::string& column0);
    void markLocked(bool lockBit);
    void saveDebugRecord();
    void deleteSettingsAndClose();
    void requestClose();
    program::UploadResult runUpload(program::UploadResult (*command)(program::UploadContext&));
    void prepareUpload();
    bool prepareUnitCommand();
    void changed();
    // Debug builds: the calling thread must own the models.
    void enter(const char* command) const { owner_.check(command); }
    // After a failed write: the list as the programmer now holds it.
    void rereadAfterFailure();
    void afterUnitWrite(bool ok);
    void showListUnknown();
    bool refuseWithoutList();
    program::ElfImportPlaces importPlaces() const;
    void takeServiceTimings();
    void rememberFolderOf(const std::string& file);

    ModelOwner owner_;
    UserPrompt& prompt_;
    SessionHost& host_;
    link::Pacer& pacer_;
    SessionFolders folders_;

    SessionParts parts_;
    forms::MainWindowModel window_;

    bool beforeShow_ = false;
    bool isAbort_ = false;
    bool closeRequested_ = false;
    bool skipSaveSettings_ = false;
    bool lockChip_ = false;
    bool listUnknown_ = false;
    std::int32_t nextFind_ = 0;
    std::string versionNumber_;
    std::string cmdLoadFile_;
    std::vector<std::string> cmdLoadParameters_;
};

}  // namespace drumlo::app
