// Renders the desktop program's windows against virtual programmers into
// PNG files, for looking at them without a display:
//   drumlo_screenshots OUTDIR
// Runs on any Qt platform; scripts/screenshots uses the offscreen one.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "app/data_folder.h"
#include "app/session.h"
#include "doctor/usb_doctor.h"
#include "program/path_text.h"
#include "sim/modelled_interface.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"
#include "storage/operation_runner.h"
#include "support/scripted_prompt.h"
#include "support/stored_programs.h"
#include "ui/desktop_pacer.h"
#include "ui/find_dialog.h"
#include "ui/fuse_windows.h"
#include "ui/main_window_view.h"
#include "ui/operation_window.h"
#include "ui/password_dialog.h"
#include "ui/periphery.h"
#include "ui/programmer_type_dialog.h"
#include "ui/quick_search_dialog.h"
#include "ui/serial_number_dialog.h"
#include "ui/usb_check_window.h"

namespace {

using drumlo::testing::StoredProgram;

// Set once in main from the first argument; every save writes its PNG into this folder.
QString outDir;

// `fit`: dialogs take their size hint first.
void save(QWidget& w, const char* name, bool fit = true) {
    // Child widgets and dialogs shrink to their size hint; other top-level windows keep the size
    // they were given, such as the openingSize resizes below, and fit=false keeps a size the
    // caller set.
    if (fit && (!w.isWindow() || w.inherits("QDialog"))) w.adjustSize();
    // Lets pending layout and resize events run, so the grab shows the widget as laid out rather
    // than as first constructed.
    QCoreApplication::processEvents();
    const QString file = outDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    // grab renders the widget into a pixmap itself, which is why this works on the offscreen
    // platform.
    if (!w.grab().save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    // Each file path goes to stdout even if its save failed; the failure appears only on stderr.
    std::printf("%s\n", qPrintable(file));
}

// A host that hands the fuse editors the session opens to the shot taken of
// them; they end with Cancel.
struct ShotHost : drumlo::app::QuietHost {
    // Called by the session when it opens a classic fuse editor; the shot callback runs while the
    // editor is open, and the editor is then cancelled whether or not a callback is set.
    void runFuseEditor(drumlo::fuses::FuseEditor& editor) override {
        if (classic) classic(editor);
        editor.cancel();
    }
    void runUpdiFuseEditor(drumlo::fuses::UpdiFuseEditor& editor) override {
        if (updi) updi(editor);
        editor.cancel();
    }
    // Set per scene just before editFuses; left empty, the editor is only cancelled and nothing is
    // saved.
    std::function<void(drumlo::fuses::FuseEditor&)> classic;
    std::function<void(drumlo::fuses::UpdiFuseEditor&)> updi;
};

// A session over a virtual programmer, read as at start-up, in its window.
struct Scene {
    // Members are constructed in declaration order, so vp, pacer, prompt and host all exist before
    // session is given them.
    Scene(const std::string& target, const std::vector<StoredProgram>& programs,
          std::vector<drumlo::PromptButton> answers = {})
        : vp(drumlo::sim::parseVirtualTarget(target)),
          session(vp, pacer, prompt, host,
                  drumlo::app::SessionFolders{
                      drumlo::app::ensureDataFolder(),
                      drumlo::program::withSeparator(
                          QCoreApplication::applicationDirPath().toStdString())}) {
        // Programs are stored on the virtual programmer before start, so the session finds them as
        // it would on a real unit.
        if (!programs.empty()) drumlo::testing::storePrograms(vp, programs);
        // Answers are in place before start, so a prompt raised during start-up gets them rather
        // than a dialog.
        prompt.answers.assign(answers.begin(), answers.end());
        session.start();
        // Both start-up calls run here, so any window built from the scene shows the state after
        // start-up.
        session.onWindowShown();
    }
    drumlo::sim::VirtualProgrammer vp;
    drumlo::ui::DesktopVirtualPacer pacer;
    drumlo::testing::ScriptedPrompt prompt;
    ShotHost host;
    drumlo::app::Session session;
};

// Names repeat every eight entries while files stay unique: n = 10 gives "Motor controller" for
// both prog1.hex and prog9.hex.
std::vector<StoredProgram> programs(int n) {
    static const char* names[] = {"Motor controller", "Pump", "Fan speed",  "Door lock",
                                  "Thermostat",       "Lamp", "Sensor hub", "Display"};
    std::vector<StoredProgram> list;
    for (int i = 0; i < n; ++i) {
        StoredProgram p;
        p.description = names[i % 8];
        p.file = "prog" + std::to_string(i + 1) + ".hex";
        list.push_back(p);
    }
    return list;
}

void mainWindows() {
    struct Case {
        const char* name;
        const char* target;
        int programs;
    };
    // One main window per programmer kind, holding 1, 5 and 3 stored programs.
    for (const Case c : {Case{"main-single", "single-v2", 1}, Case{"main-8way", "8way-v2", 5},
                         Case{"main-portable", "portable", 3}}) {
        Scene scene(c.target, programs(c.programs));
        drumlo::ui::MainWindowView window(scene.session);
        window.show();
        save(window, c.name);
    }
    {
        // A UPDI part with its user row taken from a file.
        Scene scene("8way-v2", programs(2));
        // On the 8-way the families run ISP, JTAG, TPI, UPDI, PDI, so index 3 is UPDI.
        scene.session.choose(drumlo::forms::SetupChoice::Family, 3);
        scene.session.selectDevice("ATtiny3216");
        const std::string userRow = drumlo::app::ensureDataFolder() + "serial_user_row.hex";
        {
            std::ofstream out(userRow);
            // An Intel HEX file of one four-byte data record and the end-of-file record, closed at
            // the end of this block before the session reads it.
            out << ":0400000001020304F2\n:00000001FF\n";
        }
        // The scripted prompt answers the file chooser with this path, so chooseUserRow loads it
        // without opening a dialog.
        scene.prompt.files = {userRow};
        scene.session.chooseUserRow();
        drumlo::ui::MainWindowView window(scene.session);
        window.show();
        save(window, "main-updi");
    }
    {
        // As it opens on a laptop (a panel of 40 pixels, a title bar of 36)
        // and on a desktop screen, and with the service controls the hidden
        // keys show.
        Scene scene("8way-v2", programs(6));
        drumlo::ui::MainWindowView window(scene.session);
        window.show();
        // The area given is the screen less the 40-pixel panel, 1366 by 728 here; openingSize
        // turns it into the window's first size.
        window.resize(window.openingSize(QRect(0, 0, 1366, 768 - 40)));
        save(window, "main-8way-1366x768");
        window.resize(window.openingSize(QRect(0, 0, 1920, 1080 - 40)));
        save(window, "main-8way-1920x1080");
        for (const auto key :
             {drumlo::app::ServiceKey::ArmForceUpdate, drumlo::app::ServiceKey::ShowLoadLots,
              drumlo::app::ServiceKey::ShowServiceTimings,
              drumlo::app::ServiceKey::ShowPdiTpiBaud}) {
            // Each service key is sent as its shortcut would send it; refresh then redraws the
            // window with the controls they bring up.
            scene.session.serviceShortcut(key);
        }
        window.refresh();
        window.resize(window.openingSize(QRect(0, 0, 1366, 768 - 40)));
        save(window, "main-wide-pane-1366x768");
    }
    // A programmer set not to answer over ISP, with Ignore as the only scripted answer for a
    // prompt start-up raises.
    Scene demo("8way-v2,no-isp", {}, {drumlo::PromptButton::Ignore});
    drumlo::ui::MainWindowView window(demo.session);
    window.show();
    save(window, "main-demo");
}

void operationWindows() {
    // Three states, each in its own parentless window: mid-run at 120 of 512 pages, and ended with
    // the last field true for success or false for failure.
    drumlo::ui::OperationWindow running(nullptr);
    running.setStatus(QStringLiteral("Programming Page 120 of 512"));
    running.setProgress(120, 512);
    running.show();
    save(running, "operation-running");

    drumlo::ui::OperationWindow ok(nullptr);
    ok.show();
    ok.showEnd({"Programming Complete", "Slot 003 loaded", "", true});
    save(ok, "operation-ended");

    drumlo::ui::OperationWindow failed(nullptr);
    failed.show();
    failed.showEnd({"Programming Error", "Verify failed at page 17", "", false});
    save(failed, "operation-failed");
}

void dialogs() {
    drumlo::forms::ProgrammerTypeDialogModel model;
    model.open();
    drumlo::ui::ProgrammerTypeDialog dialog(model, nullptr);
    dialog.show();
    save(dialog, "dialog-programmer-type");

    // The modal dialogs: grabbed from inside their own loop, then closed.
    const auto grabModal = [](const char* name) {
        // The run calls below block in the dialog's own event loop, so the grab is queued first;
        // 50 ms later the timer fires inside that loop, saves the active modal widget and closes
        // it, which lets the run call return.
        QTimer::singleShot(50, [name] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                save(*w, name);
                w->close();
            }
        });
    };
    drumlo::forms::QuickSearchDialogModel search(5);
    search.onSearchTextEdited("mega32");
    grabModal("dialog-quick-search");
    drumlo::ui::runQuickSearch(search, nullptr);

    drumlo::SilentPrompt quiet;
    drumlo::program::ProgramSettings settings;
    drumlo::forms::SerialNumberDialogModel serial(
        quiet, drumlo::forms::SerialTarget{"ATmega328/A/P/PA", false, 1024, 4, 0}, settings);
    grabModal("dialog-serial-numbers");
    drumlo::ui::runSerialNumbers(serial, nullptr);

    // The search callback does nothing, since only the dialog's look is wanted.
    drumlo::ui::FindDialog find([](const QString&, bool, bool) {}, nullptr);
    find.show();
    save(find, "dialog-find");

    drumlo::forms::PasswordDialogModel copy;
    // One model type makes both password dialogs, prepared either for copying to an 8-way V2 or
    // for loading.
    copy.prepareCopy(drumlo::ProgrammerType::EightWayV2);
    drumlo::ui::PasswordDialog copyDialog(copy, nullptr);
    copyDialog.show();
    save(copyDialog, "dialog-password-copy");

    drumlo::forms::PasswordDialogModel load;
    load.prepareLoad();
    drumlo::ui::PasswordDialog loadDialog(load, nullptr);
    loadDialog.show();
    save(loadDialog, "dialog-password-load");
}

// The fuse editor for each page class, the raw-value dialogs and the UPDI
// editor, on an 8-way (families ISP, JTAG, TPI, UPDI, PDI in that order).
void fuseWindows() {
    struct Case {
        const char* name;
        int family;
        const char* device;
    };
    const Case pages[] = {
        {"fuses-mega128", 0, "ATmega328/A/P/PA"},
        {"fuses-xmega", 4, "ATxmega128A1"},
        {"fuses-tpi", 2, "ATtiny10"},
        {"fuses-mega163", 0, "ATmega163"},
        {"fuses-tiny12", 0, "ATtiny12"},
        {"fuses-at90s4433", 0, "AT90S4433"},
        {"fuses-tiny22", 0, "ATtiny22"},
        {"fuses-mega103", 0, "ATmega103"},
        {"fuses-lock-only", 0, "AT90S1200"},
    };
    for (const Case& c : pages) {
        // A fresh scene with no stored programs for each device, so no editor sees state left by
        // the one before.
        Scene scene("8way-v2", {});
        scene.session.choose(drumlo::forms::SetupChoice::Family, c.family);
        // A device missing from the chosen family's list is reported and skipped, so the remaining
        // pages are still shot.
        if (!scene.session.selectDevice(c.device)) {
            std::fprintf(stderr, "no device %s\n", c.device);
            continue;
        }
        scene.host.classic = [&c](drumlo::fuses::FuseEditor& editor) {
            drumlo::ui::FuseEditorWindow window(editor, nullptr);
            window.show();
            save(window, c.name);
            // Pages without tabs give a null pointer and are skipped; for ISP parts the second tab
            // is saved under a "-lock-tab" name.
            if (auto* tabs = window.findChild<QTabWidget*>(); tabs != nullptr && c.family == 0) {
                tabs->setCurrentIndex(1);
                save(window, (std::string(c.name) + "-lock-tab").c_str());
            }
            // The raw-value dialogs are shot from one page only, the one named fuses-mega128, once
            // in binary and once in hex.
            if (c.family == 0 && std::string(c.name) == "fuses-mega128") {
                for (const bool binary : {true, false}) {
                    drumlo::ui::RawFuseDialog dialog(editor.prepareFuseEdit(binary), nullptr);
                    dialog.show();
                    save(dialog, binary ? "dialog-edit-binary" : "dialog-edit-hex");
                }
            }
            // Family 4 is PDI, the XMEGA page, which gets only the binary raw-value dialog.
            if (c.family == 4) {
                drumlo::ui::RawFuseDialog dialog(editor.prepareFuseEdit(true), nullptr);
                dialog.show();
                save(dialog, "dialog-edit-binary-xmega");
            }
        };
        scene.session.editFuses();
    }
    // AVR Dx parts are on the V3 keyfob's list, whose UPDI entry comes second.
    for (const auto& [target, family, device] :
         {std::tuple{"8way-v2", 3, "ATtiny3216"}, std::tuple{"keyfob-v3", 1, "AVR128DA28"}}) {
        Scene scene(target, {});
        scene.session.choose(drumlo::forms::SetupChoice::Family, family);
        if (!scene.session.selectDevice(device)) {
            std::fprintf(stderr, "no device %s\n", device);
            continue;
        }
        const std::string name = std::string("fuses-updi-") + device;
        // name is captured by reference, so it must still exist when editFuses below calls the
        // callback in this same iteration.
        scene.host.updi = [&name](drumlo::fuses::UpdiFuseEditor& editor) {
            drumlo::ui::UpdiEditorWindow window(editor, nullptr);
            window.show();
            save(window, name.c_str());
        };
        scene.session.editFuses();
    }
    drumlo::fuses::UpdiHexDialogModel hex(true);
    hex.open();
    drumlo::ui::UpdiHexDialog hexDialog(hex, false, nullptr);
    hexDialog.show();
    save(hexDialog, "dialog-updi-hex");
}

void peripheryWindows() {
    struct Case {
        const char* name;
        const char* target;
        drumlo::Family family;
    };
    for (const Case c : {Case{"error-codes-isp", "8way-v2", drumlo::Family::Isp},
                         Case{"error-codes-keyfob", "keyfob", drumlo::Family::Isp},
                         Case{"error-codes-jtag", "portable", drumlo::Family::Jtag}}) {
        Scene scene(c.target, {});
        drumlo::ui::MainWindowView window(scene.session);
        // The error-code list for the family, built from the session's family codes and programmer
        // type, with the main window as parent.
        auto& codes =
            drumlo::ui::showErrorCodes(&window, scene.session.setup().deviceBox.familyCodes,
                                       c.family, scene.session.identity().type);
        // The size it opens with on a desktop screen; the offscreen screen
        // is too small for it.
        codes.resize(codes.sizeHint());
        // fit=false keeps the size hint set above; adjustSize would otherwise fit the list to the
        // small offscreen screen.
        save(codes, c.name, false);
    }
    drumlo::ui::AboutBox about("5.0.0", nullptr);
    about.show();
    save(about, "dialog-about");
    {
        // The list in a larger font the user chose.
        Scene scene("8way-v2", programs(5));
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        // The font reaches the session as the string QFont::toString makes, and refresh redraws
        // the list with it.
        scene.session.setListFont(font.toString().toStdString());
        drumlo::ui::MainWindowView window(scene.session);
        window.show();
        window.refresh();
        save(window, "main-8way-list-font");
    }
}

}  // namespace

// "Check USB Interface...": the checks on a healthy unit and on one whose
// programmer does not answer, through the USB model.
void usbCheckWindows() {
    // A healthy 8-way and a single whose ISP side does not answer, both over the USB model; the
    // PNG name follows the noIspAnswer fault.
    for (const char* target : {"8way-v2,usb", "single-v2,usb,no-isp"}) {
        drumlo::sim::VirtualProgrammer vp(drumlo::sim::parseVirtualTarget(target));
        drumlo::link::VirtualPacer pacer;
        drumlo::ui::UsbCheckWindow window(
            [&](const std::function<void(const std::string&)>& progress) {
                // Run by the window for each check: the library is the USB model's, time is the
                // virtual path's clock, only the interface at the virtual programmer's address is
                // examined, and progress reaches the window as steps run.
                drumlo::doctor::DoctorSetup setup{
                    drumlo::link::boundLibrary(drumlo::sim::UsbModel::instance().library()),
                    [&vp] { return vp.usbPath()->clock().nowMs(); },
                    pacer,
                    vp.usbPath()->address(),
                    {},
                    drumlo::link::LinkEnvironment{
                        QCoreApplication::applicationDirPath().toStdString(),
                        drumlo::app::ensureDataFolder()},
                    64 * 1024,
                    progress};
                return drumlo::doctor::examine(setup);
            },
            nullptr);
        window.show();
        // The checks run before the grab, so the shot shows the finished report and not an empty
        // window.
        window.runChecks();
        save(window, vp.board().faults.noIspAnswer ? "usb-check-failed" : "usb-check-ok");
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication is built before the argument check; a missing OUTDIR exits with 2 before
    // anything is drawn.
    if (argc < 2) {
        std::fprintf(stderr, "usage: drumlo_screenshots OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders as well and succeeds when the folder already exists.
    QDir().mkpath(outDir);
    // First: libftdi binds to the USB model only if nothing bound it to the
    // system's libusb before (the About box asks it for its version).
    usbCheckWindows();
    mainWindows();
    operationWindows();
    dialogs();
    fuseWindows();
    peripheryWindows();
    return 0;
}
