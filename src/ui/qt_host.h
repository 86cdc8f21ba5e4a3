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
    void chooseProgrammerType(forms::ProgrammerTypeDialogModel& dialog) override;
    app::OpenResult openDocument(const std::string& path) override;
    void setClipboard(const std::string& text) override;
    void operationStarted(storage::OperationRunner& runner) override;
    void setBusy(bool busy) override;
    void closeMainWindow() override;
    forms::DialogResult runPasswordWindow(forms::PasswordDialogModel& window) override;
    void runFuseEditor(fuses::FuseEditor& editor) override;
    void runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) override;

    // The window dialogs are centred on (set once it exists).
    QWidget* parent = nullptr;
    std::function<void()> onCloseRequested;
    // The session's models: a call from an operation's thread lends them to
    // the GUI thread while it runs there (set once the session exists).
    app::ModelOwner* models = nullptr;

  private:
    // Runs f on the GUI thread, the models lent to it; the caller waits.
    template <typename F>
    auto onGui(F f) -> decltype(f());

    bool busy_ = false;
};

}  // namespace drumlo::ui
