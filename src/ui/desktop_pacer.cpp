#include "ui/desktop_pacer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace drumlo::ui {

void DesktopPacer::sleep(std::int32_t ms) {
    if (ms <= 0) return;
    // Short slices, so that a long pause does not freeze the window.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto left = deadline.remainingTime();
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
}

void DesktopPacer::processEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DesktopVirtualPacer::processEvents() {
    link::VirtualPacer::processEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace drumlo::ui
