#pragma once
// The main window: the program setup on the left, the stored programs and
// the program and unit commands on the right. It mirrors the session's
// models and calls its commands; it holds no behaviour of its own.

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <string>

#include "ui/bindings.h"

class QMenu;
class QTableWidget;

namespace drumlo::app {
class Session;
}

namespace drumlo::ui {

class MainWindowView : public QMainWindow {
  public:
    explicit MainWindowView(app::Session& session, QWidget* parent = nullptr);

    // Shows the models' state in every widget.
    void refresh();

    // "Manual": the manuals hook in here; the button is disabled until they do.
    std::function<void()> onManual;
    // "Check USB Interface..." of the list's menu: shown when hooked in.
    std::function<void()> onUsbCheck;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // The hidden service keys, application-wide: with Ctrl and Shift held
    // every key is taken here; plain F7 restores the USB product ID.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildSetupSide();
    QWidget* buildProgramSide();
    QWidget* buildDeviceBox();
    QWidget* buildOptionsBox();
    QWidget* buildFusesBox();
    QWidget* buildFilesBox();
    QWidget* buildGrid();
    QWidget* buildCommands();
    QWidget* buildServiceBox();
    void refreshGrid();
    // Runs a command of the session, then refreshes.
    void act(const std::function<void()>& command);
    // Runs a command that talks to the programmer on a worker thread; the
    // window stays painted and refreshes when it has ended. Nothing happens
    // while another one runs.
    void background(const std::function<void()>& command);
    void browseFlash();
    void browseEeprom();
    void browseElf();
    void chooseUserRow();
    void chooseBootRow();
    void showGridMenu(const QPoint& at);
    // "Error Codes...", "List Font..." and "About drumlo..." of the grid's menu.
    void addPeripheryItems(QMenu& menu);
    void showSlotDetails();
    void openFind();
    void quickSearch();
    void serialNumbers();

    app::Session& session_;
    Bindings bind_;
    QTableWidget* grid_ = nullptr;
    QWidget* find_ = nullptr;
    bool closing_ = false;
    std::string appliedListFont_;  // the list font the grid shows
    std::atomic<bool> working_{false};
};

}  // namespace drumlo::ui
