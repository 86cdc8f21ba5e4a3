#pragma once
// What only the desktop can do for the session: the programmer choice
// dialog, documents opened with the desktop's viewer, the clipboard, the
// operation window and the busy cursor.

#include <functional>

#include "app/session.h"

class QWidget;

namespace drumlo::ui {

class QtHost : public app::SessionHost {
  public:
    void chooseProgrammerType(link::ProgrammerTypeDialogModel& dialog) override;
    app::OpenResult openDocument(const std::string& path) override;
    void setClipboard(const std::string& text) override;
    void operationStarted(storage::OperationRunner& runner) override;
    void setBusy(bool busy) override;
    void closeMainWindow() override;
    wholeunit::ModalResult runPasswordWindow(wholeunit::PasswordDialogModel& window) override;
    void runFuseEditor(fuses::FuseEditor& editor) override;
    void runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) override;

    // The window dialogs are centred on (set once it exists).
    QWidget* parent = nullptr;
    std::function<void()> onCloseRequested;
};

}  // namespace drumlo::ui
