#include "ui/desktop_pacer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/gui_thread.h"

namespace drumlo::ui {

namespace {

// A real pause: on an operation's thread it just sleeps (the GUI thread
// keeps the window painted); on the GUI thread it waits in short slices,
// so that the window does not freeze.
void wait(std::int64_t ms) {
    if (ms <= 0) return;
    if (!onGuiThreadNow()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto left = deadline.remainingTime();
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
}

}  // namespace

void DesktopPacer::sleep(std::int32_t ms) {
    wait(ms);
}

DesktopVirtualPacer::DesktopVirtualPacer() {
    if (const char* pace = std::getenv("DRUMLO_VIRTUAL_PACE"); pace != nullptr) {
        const double f = std::atof(pace);
        if (f > 0 && f <= 1) pace_ = f;
    }
}

void DesktopVirtualPacer::sleep(std::int32_t ms) {
    link::VirtualPacer::sleep(ms);
    if (pace_ <= 0 || ms <= 0) return;
    // Shares of a millisecond add up, so that many short pauses take their
    // part of the time too.
    owedMs_ += ms * pace_;
    const double whole = std::floor(owedMs_);
    owedMs_ -= whole;
    wait(static_cast<std::int64_t>(whole));
}

}  // namespace drumlo::ui
