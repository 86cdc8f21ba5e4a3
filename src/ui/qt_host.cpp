#include "ui/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ui/operation_window.h"
#include "ui/password_dialog.h"
#include "ui/programmer_type_dialog.h"

namespace drumlo::ui {

void QtHost::chooseProgrammerType(link::ProgrammerTypeDialogModel& model) {
    ProgrammerTypeDialog dialog(model, parent);
    dialog.exec();
    dialog.store();
}

app::OpenResult QtHost::openDocument(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) return app::OpenResult::NotFound;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file)) ? app::OpenResult::Opened
                                                                : app::OpenResult::NoViewer;
}

void QtHost::setClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtHost::operationStarted(storage::OperationRunner& runner) {
    OperationWindow::attach(runner, parent);
}

void QtHost::setBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    }
}

wholeunit::ModalResult QtHost::runPasswordWindow(wholeunit::PasswordDialogModel& window) {
    return PasswordDialog::run(window, parent);
}

void QtHost::closeMainWindow() {
    if (onCloseRequested) onCloseRequested();
}

}  // namespace drumlo::ui
