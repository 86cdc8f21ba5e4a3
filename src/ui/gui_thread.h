#pragma once
// The desktop program runs every programmer operation on a worker thread so
// that the window stays responsive. What the core asks of the window on the
// way (a question, a file choice, the operation window) runs on the GUI
// thread while the worker waits for the answer.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <functional>
#include <type_traits>

namespace drumlo::ui {

inline bool onGuiThreadNow() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// Runs f on the GUI thread and answers its result; the caller waits.
template <typename F>
auto onGuiThread(F f) -> decltype(f()) {
    if (onGuiThreadNow()) return f();
    using Result = decltype(f());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&result, &f] { result = f(); },
            Qt::BlockingQueuedConnection);
        return result;
    }
}

// Runs work on a worker thread while the GUI thread keeps handling events;
// returns when the work has ended. An exception of the work is rethrown here.
void runInBackground(const std::function<void()>& work);

}  // namespace drumlo::ui
