#pragma once
// The main window: the program setup on the left, the stored programs and
// the program and unit commands on the right. It mirrors the session's
// models and calls its commands; it holds no behaviour of its own.
//
// Threads: see docs/threads.md. A command that talks to the programmer runs
// on a worker thread, which owns the session's models until it ends; the
// window then takes no input that could change a model (its controls are
// disabled, the status bar says what runs, the cursor is busy) and shows
// the models only when the worker hands them over and waits.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "ui/bindings.h"

class QGridLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QTableWidget;

namespace drumlo::app {
class Session;
}

namespace drumlo::ui {

class ProgramSetupView;

class MainWindowView : public QMainWindow {
  public:
    explicit MainWindowView(app::Session& session, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // Shows the models' state in every widget.
    void refresh();

    // True while a command that talks to the programmer runs.
    bool busy() const { return working_; }
    // What the status bar says while it runs; empty otherwise.
    QString busyText() const;

    // The size the window opens with on a screen whose free area (without
    // panels) is `available`: everything shown without scrolling when the
    // screen allows it, never larger than the screen.
    QSize openingSize(const QRect& available) const;

    // "Manual": the manuals hook in here; the button is disabled until they do.
    std::function<void()> onManual;
    // "Check USB Interface..." of the list's menu: shown when hooked in.
    std::function<void()> onUsbCheck;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The hidden service keys, application-wide: with Ctrl and Shift held
    // every key is taken here; plain F7 restores the USB product ID.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildContent();
    QWidget* buildProgramSide(QWidget* parent);
    QWidget* buildGrid(QWidget* parent);
    QWidget* buildCommands(QWidget* parent);
    // A command button: its model, its Alt key and what a click runs.
    struct CommandButton {
        const forms::Control& model;
        QChar key;
        std::function<void()> run;
    };
    // Buttons laid out in rows of perRow.
    QGridLayout* commandButtons(std::initializer_list<CommandButton> buttons, int perRow,
                                QWidget* parent);
    void refreshGrid();
    // The Device column takes the free width when its texts fit there, and
    // its texts' width (the list scrolls sideways) when they do not.
    void fitGridColumns();
    // The smallest size that shows every control unclipped, bounded by the
    // screen; below that the content scrolls.
    void updateMinimumSize();
    // Opens at the remembered size and place, or at the opening size in the
    // middle of the screen.
    void placeOnScreen();
    // The place and size kept in the settings between runs, and putting the
    // window back there (false when the text names no place on a screen).
    QString placement() const;
    bool restorePlacement(const QString& saved);
    // Moves (and, if need be, shrinks) the window so that its frame, title
    // bar included, lies inside the screen's free area.
    void keepFrameOnScreen();
    // Runs a command of the session on this thread, then refreshes. Refused
    // while an operation runs (the controls are disabled then anyway).
    void act(const std::function<void()>& command);
    // Runs a command that talks to the programmer on a worker thread, which
    // owns the models while it runs; the window stays painted, shows that it
    // is busy and refreshes when the command has ended.
    void background(const QString& what, const std::function<void()>& command);
    void showBusy(const QString& what);
    // An input that came while an operation runs: the status bar says so.
    void refuseWhileBusy();
    void read();
    void showGridMenu(const QPoint& at);
    // "Error Codes...", "List Font..." and "About drumlo..." of the grid's menu.
    void addPeripheryItems(QMenu& menu);
    void openFind();

    app::Session& session_;
    Bindings bind_;
    std::unique_ptr<ProgramSetupView> setupView_;  // the left half
    QScrollArea* scroll_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QWidget* find_ = nullptr;
    QLabel* busyLabel_ = nullptr;
    std::unique_ptr<QWidget> splash_;
    bool closing_ = false;
    bool placed_ = false;
    bool working_ = false;
    std::string appliedListFont_;  // the list font the grid shows
};

}  // namespace drumlo::ui
