#pragma once
// The desktop program on a test desk: real widgets over a session on a
// virtual programmer, offscreen, with the dialogs answered by a script. The
// contract between the window's thread and an operation's thread is checked
// in every build here: a violation is recorded, and tests expect none.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/session.h"
#include "sim/virtual_programmer.h"
#include "support/sample_files.h"
#include "support/scripted_prompt.h"
#include "support/stored_programs.h"
#include "support/temp_dir.h"
#include "ui/desktop_pacer.h"
#include "ui/main_window_view.h"
#include "ui/operation_window.h"
#include "ui/qt_host.h"

namespace drumlo::ui::testing {

using drumlo::testing::StoredProgram;

// The desktop host with its dialogs answered: a plain PRG file, and the
// first programmer type of the choice. It also records the operation
// window's captions and can pull the cable once an operation has reported
// a given number of progress steps.
struct DeskHost : QtHost {
    void chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) override {
        ++typeDialogs;
        dialog.apply();
    }
    forms::DialogResult runPasswordWindow(forms::PasswordDialogModel& window) override {
        window.decline();
        if (window.dialogResult == forms::DialogResult::No) return window.dialogResult;
        window.accept();  // loading: the empty password of a plain file
        return window.dialogResult;
    }
    void operationStarted(storage::OperationRunner& runner) override {
        QtHost::operationStarted(runner);
        // Runs on the operation's thread, as the runner reports.
        auto caption = std::move(runner.onCaption);
        runner.onCaption = [this, caption](const std::string& text) {
            captions.push_back(text);
            if (caption) caption(text);
        };
        auto progress = std::move(runner.onProgress);
        runner.onProgress = [this, progress](std::int32_t at, std::int32_t of) {
            if (progress) progress(at, of);
            if (onProgress) onProgress(at, of);
        };
    }

    int typeDialogs = 0;
    std::vector<std::string> captions;
    // Called on the operation's thread with each progress report.
    std::function<void(std::int32_t, std::int32_t)> onProgress;
};

// As the desktop program opens it: the state file is busy only while an
// operation has the link open.
inline sim::VirtualOptions windowOptions(const std::string& target) {
    sim::VirtualOptions options = sim::parseVirtualTarget(target);
    options.holdStateOnlyWhileOpen = true;
    return options;
}

struct Desk {
    // `stateFile`: the programmer keeps its memory in the desk's folder, so
    // that drumlo-cli can read the same programmer.
    explicit Desk(const std::string& target, int programs = 0,
                  std::vector<PromptButton> answers = {}, bool stateFile = false,
                  const std::string& settingsFolder = std::string(DRUMLO_SHIPPED_DATA) + "/")
        : vp(windowOptions(stateFile ? target + ":" + dir.file("unit.state") : target)),
          session(vp, pacer, prompt, host, app::SessionFolders{dir.file(""), settingsFolder}) {
        host.models = &session.modelOwner();
        session.modelOwner().checking = true;
        session.modelOwner().onViolation = [this](std::string_view where) {
            const std::lock_guard<std::mutex> lock(violationsMutex);
            violations.emplace_back(where);
        };
        std::vector<StoredProgram> list(static_cast<std::size_t>(programs));
        for (int i = 0; i < programs; ++i)
            list[static_cast<std::size_t>(i)].description = "P" + std::to_string(i + 1);
        if (programs > 0) drumlo::testing::storePrograms(vp, list);
        prompt.answers.assign(answers.begin(), answers.end());
        session.start();
        window = std::make_unique<MainWindowView>(session);
        host.parent = window.get();
        session.onWindowShown();
        window->show();
    }
    ~Desk() {
        // The window goes first: it leaves the session alone afterwards.
        window.reset();
        // Every test on a desk keeps to the contract between the threads.
        if (!violations.empty()) {
            qFatal("the models were touched from the wrong thread at %s",
                   violations.front().c_str());
        }
    }

    // What New needs: a device, a flash file and a description.
    bool prepareProgram(const std::string& description) {
        if (!session.selectDevice("ATmega328/A/P/PA")) return false;
        session.setFlashFile(drumlo::testing::blinkHexFile(dir));
        session.editText(forms::SetupText::Description, description);
        window->refresh();
        return true;
    }

    // Programs written by this loader (so that a copy carries their type).
    bool writePrograms(const std::vector<std::string>& descriptions) {
        for (const auto& d : descriptions) {
            if (!prepareProgram(d)) return false;
            // The portable asks before a file name is stored twice.
            if (session.identity().type == ProgrammerType::Portable) {
                prompt.answers = {PromptButton::Yes};
            }
            if (session.newProgram() != program::UploadResult::Written) return false;
            closeOperation();
        }
        return true;
    }

    QTableWidget* grid() const { return window->findChild<QTableWidget*>("programGrid"); }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
    QComboBox* choice(const char* name) const { return window->findChild<QComboBox*>(name); }
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(name); }
    OperationWindow* operation() const {
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* o = dynamic_cast<OperationWindow*>(w); o != nullptr && o->isVisible())
                return o;
        }
        return nullptr;
    }
    // Closes the operation windows once they have shown their end (a
    // command run on this thread posts it).
    void closeOperation() const {
        QCoreApplication::processEvents();
        while (auto* op = operation()) {
            if (op->running()) break;
            op->close();
        }
    }
    // The grid as the user reads it: column texts of every row.
    std::vector<std::array<std::string, 3>> rows() const {
        std::vector<std::array<std::string, 3>> out;
        for (int r = 0; r < grid()->rowCount(); ++r) {
            std::array<std::string, 3> row;
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(c)] = grid()->item(r, c)->text().toStdString();
            out.push_back(row);
        }
        return out;
    }
    std::vector<std::string> violationsSeen() {
        const std::lock_guard<std::mutex> lock(violationsMutex);
        return violations;
    }

    drumlo::testing::TempDir dir;
    sim::VirtualProgrammer vp;
    DesktopVirtualPacer pacer;
    drumlo::testing::ScriptedPrompt prompt;
    DeskHost host;
    app::Session session;
    std::unique_ptr<MainWindowView> window;
    std::mutex violationsMutex;
    std::vector<std::string> violations;
};

// Runs `probe` on the window's thread as soon as the window is busy with
// the operation `start` begins (start returns when the operation has
// ended). Answers whether the probe ran while the window was busy.
inline bool duringOperation(MainWindowView& window, const std::function<void()>& start,
                            const std::function<void()>& probe) {
    bool ran = false;
    auto* timer = new QTimer(&window);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, &window, [&] {
        if (ran || !window.busy()) return;
        ran = true;
        timer->stop();
        probe();
    });
    timer->start();
    start();
    timer->stop();
    delete timer;
    return ran;
}

}  // namespace drumlo::ui::testing
