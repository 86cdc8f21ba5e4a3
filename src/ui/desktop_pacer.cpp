#include "ui/desktop_pacer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "ui/gui_thread.h"

namespace drumlo::ui {

void DesktopPacer::sleep(std::int32_t ms) {
    if (ms <= 0) return;
    if (!onGuiThreadNow()) {
        // An operation's thread: the GUI thread keeps the window painted.
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // Short slices, so that a long pause does not freeze the window.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto left = deadline.remainingTime();
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
}

void DesktopPacer::processEvents() {
    if (onGuiThreadNow()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DesktopVirtualPacer::processEvents() {
    link::VirtualPacer::processEvents();
    if (onGuiThreadNow()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace drumlo::ui
