#pragma once
// The main window's left half: the boxes of the program setup ("Device",
// "Options", "Fuses", "Files" and the service controls the hidden keys
// show). Each widget mirrors its control in forms::ProgramSetup and hands
// the user's input to the session's commands; it changes no model itself.

#include <QString>
#include <functional>

class QHBoxLayout;
class QWidget;

namespace drumlo::app {
class Session;
}

namespace drumlo::ui {

class Bindings;

class ProgramSetupView {
  public:
    // How the window runs a command: `act` on its own thread, `background`
    // (named for the status bar) on a worker thread, for commands that talk
    // to the programmer.
    using Act = std::function<void(const std::function<void()>&)>;
    using Background = std::function<void(const QString& command, const std::function<void()>&)>;

    // `window` is the parent of the setup's dialogs.
    ProgramSetupView(app::Session& session, Bindings& bind, Act act, Background background,
                     QWidget* window);

    // The boxes in two columns: the device and its options, then the fuses,
    // the files and the service controls.
    void addColumns(QHBoxLayout& columns, QWidget* parent);

  private:
    QWidget* buildDeviceBox(QWidget* parent);
    QWidget* buildOptionsBox(QWidget* parent);
    QWidget* buildFusesBox(QWidget* parent);
    QWidget* buildFilesBox(QWidget* parent);
    QWidget* buildServiceBox(QWidget* parent);

    app::Session& session_;
    Bindings& bind_;
    Act act_;
    Background background_;
    QWidget* window_;
};

}  // namespace drumlo::ui
