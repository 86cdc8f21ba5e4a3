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
// the GUI thread while the caller waits.

void QtHost::chooseProgrammerType(link::ProgrammerTypeDialogModel& model) {
    onGuiThread([&] {
        ProgrammerTypeDialog dialog(model, parent);
        dialog.exec();
        dialog.store();
    });
}

app::OpenResult QtHost::openDocument(const std::string& path) {
    return onGuiThread([&] {
        const QString file = QString::fromStdString(path);
        if (!QFileInfo::exists(file)) return app::OpenResult::NotFound;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file)) ? app::OpenResult::Opened
                                                                    : app::OpenResult::NoViewer;
    });
}

void QtHost::setClipboard(const std::string& text) {
    onGuiThread([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

void QtHost::operationStarted(storage::OperationRunner& runner) {
    onGuiThread([&] { OperationWindow::attach(runner, parent); });
}

void QtHost::setBusy(bool busy) {
    onGuiThread([busy] {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            while (QApplication::overrideCursor() != nullptr) {
                QApplication::restoreOverrideCursor();
            }
        }
    });
}

wholeunit::ModalResult QtHost::runPasswordWindow(wholeunit::PasswordDialogModel& window) {
    return onGuiThread([&] { return PasswordDialog::run(window, parent); });
}

void QtHost::runFuseEditor(fuses::FuseEditor& editor) {
    onGuiThread([&] { FuseEditorWindow::run(editor, parent); });
}

void QtHost::runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) {
    onGuiThread([&] { UpdiEditorWindow::run(editor, parent); });
}

void QtHost::closeMainWindow() {
    onGuiThread([this] {
        if (onCloseRequested) onCloseRequested();
    });
}

}  // namespace drumlo::ui
