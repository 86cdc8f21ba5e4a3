#include "ui/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ui/fuse_windows.h"
#include "ui/gui_thread.h"
#include "ui/operation_window.h"
#include "ui/password_dialog.h"
#include "ui/programmer_type_dialog.h"

namespace drumlo::ui {

// Every call may come from the worker thread of an operation: each runs on
// the GUI thread while the caller waits, which lends it the models.
template <typename F>
auto QtHost::onGui(F f) -> decltype(f()) {
    return onGuiThread([this, &f] {
        if (models == nullptr || models->ownedHere()) return f();
        const app::ModelOwner::Scope lent(*models);
        return f();
    });
}

void QtHost::chooseProgrammerType(forms::ProgrammerTypeDialogModel& model) {
    onGui([&] {
        ProgrammerTypeDialog dialog(model, parent);
        dialog.exec();
        dialog.store();
    });
}

app::OpenResult QtHost::openDocument(const std::string& path) {
    return onGui([&] {
        const QString file = QString::fromStdString(path);
        if (!QFileInfo::exists(file)) return app::OpenResult::NotFound;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file)) ? app::OpenResult::Opened
                                                                    : app::OpenResult::NoViewer;
    });
}

void QtHost::setClipboard(const std::string& text) {
    onGui([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

void QtHost::operationStarted(storage::OperationRunner& runner) {
    onGui([&] { OperationWindow::attach(runner, parent); });
}

void QtHost::setBusy(bool busy) {
    // One level of the override cursor, whatever the session asks twice:
    // the window keeps its own level while an operation runs.
    onGuiThread([this, busy] {
        if (busy == busy_) return;
        busy_ = busy;
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
}

forms::DialogResult QtHost::runPasswordWindow(forms::PasswordDialogModel& window) {
    return onGui([&] { return PasswordDialog::run(window, parent); });
}

void QtHost::runFuseEditor(fuses::FuseEditor& editor) {
    onGui([&] { FuseEditorWindow::run(editor, parent); });
}

void QtHost::runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) {
    onGui([&] { UpdiEditorWindow::run(editor, parent); });
}

void QtHost::closeMainWindow() {
    onGui([this] {
        if (onCloseRequested) onCloseRequested();
    });
}

}  // namespace drumlo::ui
