// drumlo_gui_gap [KIND]: the longest time the desktop window's event loop
// waits between two turns while a full-slot program write runs on the
// virtual programmer with its real protocol pauses (page delays included).
// The write runs on the operation thread as in the desktop program.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "app/session.h"
#include "quick_mode.h"
#include "sim/virtual_programmer.h"
#include "support/sample_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "ui/desktop_pacer.h"
#include "ui/gui_thread.h"
#include "ui/main_window_view.h"
#include "ui/qt_host.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string kind = argc > 1 ? argv[1] : "8way-v2";
    drumlo::testing::TempDir dir;
    drumlo::sim::VirtualProgrammer vp(drumlo::sim::parseVirtualTarget(kind));
    drumlo::ui::DesktopPacer pacer;  // real pauses
    drumlo::testing::ScriptedPrompt prompt;
    drumlo::ui::QtHost host;
    drumlo::app::Session session(
        vp, pacer, prompt, host,
        drumlo::app::SessionFolders{dir.file(""), DRUMLO_SHIPPED_DATA "/"});
    host.models = &session.modelOwner();
    session.start();
    drumlo::ui::MainWindowView window(session);
    host.parent = &window;
    session.onWindowShown();
    window.show();
    session.selectDevice("ATmega328/A/P/PA");
    session.setFlashFile(drumlo::testing::blinkHexFile(dir));
    session.editText(drumlo::forms::SetupText::Description, "Gap");
    // Every page of the slot is written; quick: only the program's pages.
    session.setOption(drumlo::forms::SetupOption::EraseWholeSlot, !drumlo::bench::quickMode());

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(0);
    clock.start();
    drumlo::ui::runInBackground([&] {
        // The operation's thread owns the models while it runs.
        const drumlo::app::ModelOwner::Scope owns(session.modelOwner());
        session.newProgram();
    });
    const qint64 total = clock.elapsed();
    tick.stop();
    std::printf("kind %s: write %lld ms, longest event-loop gap %lld ms, programs %d\n",
                kind.c_str(), static_cast<long long>(total), static_cast<long long>(longest),
                session.programs().count());
    // A write that stored nothing timed nothing worth a figure.
    return session.programs().count() > 0 ? 0 : 1;
}
