#include "ui/gui_thread.h"

#include <QEventLoop>
#include <exception>
#include <thread>

namespace drumlo::ui {

void runInBackground(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: handled once the loop runs, even if the work ends first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace drumlo::ui
