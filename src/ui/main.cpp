// drumlo: the desktop loader for stand-alone AVR programmers.

#include <QApplication>
#include <QCommandLineParser>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/data_folder.h"
#include "app/session.h"
#include "doctor/usb_doctor.h"
#include "program/path_text.h"
#include "sim/programmer_backend.h"
#include "sim/usb_backend.h"
#include "ui/desktop_pacer.h"
#include "ui/gui_thread.h"
#include "ui/main_window_view.h"
#include "ui/qt_host.h"
#include "ui/qt_prompt.h"
#include "ui/splash.h"
#include "ui/usb_check_window.h"

namespace {

// With several programmer interfaces attached, which one to use: its USB
// address, or empty for the first found (one attached, or the choice cancelled).
std::string chooseAttachedProgrammer() {
    const auto attached = drumlo::sim::attachedInterfaces(drumlo::sim::usbBackend());
    if (attached.size() < 2) return {};
    QStringList items;
    for (const auto& i : attached) {
        items << QStringLiteral("%1   %2 / %3")
                     .arg(QString::fromStdString(i.address), QString::fromStdString(i.description),
                          QString::fromStdString(i.serial));
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        nullptr, QStringLiteral("Programmer Loader"),
        QStringLiteral("Several programmers are attached. Which one (USB address)?"), items, 0,
        false, &ok);
    if (!ok) return {};
    return attached[static_cast<std::size_t>(items.indexOf(chosen))].address;
}

// The USB checks of the window's menu, on the USB backend the program uses;
// `address` narrows them to the interface plugged in there.
drumlo::doctor::Report checkUsb(const std::string& address, const std::string& programFolder,
                                const std::function<void(const std::string&)>& progress) {
    const drumlo::sim::UsbBackend usb = drumlo::sim::usbBackend();
    std::unique_ptr<drumlo::link::Pacer> pacer;
    if (usb.modelled) {
        pacer = std::make_unique<drumlo::link::VirtualPacer>();
    } else {
        pacer = std::make_unique<drumlo::link::SystemPacer>();
    }
    drumlo::doctor::DoctorSetup setup{
        usb.library,
        usb.clock,
        *pacer,
        address,
        drumlo::doctor::standardUdevRules(),
        drumlo::link::LinkEnvironment{programFolder, drumlo::app::ensureDataFolder()},
        64 * 1024,
        progress};
    return drumlo::doctor::examine(setup);
}

// The programmer the --programmer text names, and the pauses that go with
// it: virtual time for the virtual programmer and the modelled bus.
struct OpenProgrammer {
    drumlo::sim::Backend backend;
    std::unique_ptr<drumlo::link::Pacer> pacer;
};

// Empty after printing why, when the text names no programmer that opens.
std::optional<OpenProgrammer> openProgrammer(const std::string& target) {
    OpenProgrammer open;
    try {
        drumlo::sim::BackendChoices choices;
        choices.chooseUsbAddress = chooseAttachedProgrammer;
        // The window keeps its programmer for the whole run; a state file is
        // busy only while an operation has the link open.
        choices.holdStateOnlyWhileOpen = true;
        open.backend = drumlo::sim::openBackend(target, choices);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "drumlo: --programmer: %s\n", e.what());
        return std::nullopt;
    }
    if (open.backend.virtualTime) {
        open.pacer = std::make_unique<drumlo::ui::DesktopVirtualPacer>();
    } else {
        open.pacer = std::make_unique<drumlo::ui::DesktopPacer>();
    }
    return open;
}

void describeCommandLine(QCommandLineParser& parser, const QCommandLineOption& programmer) {
    parser.setApplicationDescription(
        QStringLiteral("drumlo: loader for stand-alone AVR programmers.\n"
                       "With a PRG file it loads that file into the programmer and ends, "
                       "unless SHOW follows the file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(programmer);
    parser.addPositionalArgument(QStringLiteral("FILE.prg"),
                                 QStringLiteral("PRG file to load into the programmer"),
                                 QStringLiteral("[FILE.prg [SHOW]]"));
}

// A PRG file named on the command line is loaded at start-up.
void takeLoadArguments(const QStringList& args, drumlo::app::Session& session) {
    if (args.isEmpty()) return;
    std::vector<std::string> rest;
    for (int i = 1; i < args.size(); ++i) rest.push_back(args[i].toStdString());
    session.setCommandLineLoad(args[0].toStdString(), rest);
}

// The first Read runs beside the splash, which stays painted; its thread
// owns the models until it ends.
void startBesideSplash(drumlo::app::Session& session) {
    auto splash = drumlo::ui::makeSplash();
    splash->show();
    QCoreApplication::processEvents();
    drumlo::ui::runInBackground([&session] {
        const drumlo::app::ModelOwner::Scope owns(session.modelOwner());
        session.start();
    });
}

// Wires the window to the prompt, the host and the menu's outside actions.
void connectWindow(drumlo::ui::MainWindowView& window, drumlo::app::Session& session,
                   drumlo::ui::QtPrompt& prompt, drumlo::ui::QtHost& host,
                   const std::string& usbAddress, const std::string& programFolder) {
    prompt.setParent(&window);
    host.parent = &window;
    host.onCloseRequested = [&window] { window.close(); };
    window.onManual = [&session] { session.openManual(); };
    window.onUsbCheck = [&window, usbAddress, programFolder] {
        drumlo::ui::UsbCheckWindow check(
            [&](const std::function<void(const std::string&)>& progress) {
                return checkUsb(usbAddress, programFolder, progress);
            },
            &window);
        check.exec();
    };
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drumlo"));
    QApplication::setApplicationVersion(QStringLiteral(DRUMLO_VERSION));

    QCommandLineParser parser;
    const QCommandLineOption programmerOption(
        QStringLiteral("programmer"),
        QStringLiteral("usb (default; asks which when several are attached), usb:ADDRESS (the "
                       "one plugged in there, see drumlo-cli programmers) or "
                       "virtual:KIND[,OPTION...][:STATEFILE] (see drumlo-cli "
                       "--help)"),
        QStringLiteral("P"), QStringLiteral("usb"));
    describeCommandLine(parser, programmerOption);
    parser.process(app);

    std::optional<OpenProgrammer> programmer =
        openProgrammer(parser.value(programmerOption).toStdString());
    if (!programmer) return 2;

    const std::string programFolder = drumlo::app::settingsFolder();
    drumlo::ui::QtPrompt prompt;
    drumlo::ui::QtHost host;
    drumlo::app::Session session(
        *programmer->backend.driver, *programmer->pacer, prompt, host,
        drumlo::app::SessionFolders{drumlo::app::ensureDataFolder(),
                                    drumlo::program::withSeparator(programFolder)});
    takeLoadArguments(parser.positionalArguments(), session);
    host.models = &session.modelOwner();
    startBesideSplash(session);
    if (session.isAbort()) return 0;

    drumlo::ui::MainWindowView window(session);
    connectWindow(window, session, prompt, host, programmer->backend.target.usbAddress,
                  programFolder);
    session.onWindowShown();
    window.show();
    // Benchmarks time the start-up: the run ends once the window is up.
    if (qEnvironmentVariableIsSet("DRUMLO_BENCH_QUIT_WHEN_SHOWN")) {
        // exit, not quit: the window is not closed, so nothing is saved or asked.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    }
    return QApplication::exec();
}
