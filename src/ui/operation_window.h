#pragma once
// The operation window: stays on top of the main window while a write,
// erase, copy, load or firmware update runs, shows its status and progress,
// cannot be closed until the operation has ended, then shows the end
// message with a tick or a cross.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace drumlo::storage {
class OperationRunner;
struct EndMessage;
}  // namespace drumlo::storage

namespace drumlo::ui {

class OperationWindow : public QDialog {
  public:
    // Opens a window bound to the runner's events; it deletes itself when
    // closed after the end.
    static OperationWindow* attach(storage::OperationRunner& runner, QWidget* parent);

    explicit OperationWindow(QWidget* parent);
    void setStatus(const QString& status);
    // The caption names the device; the window widens so that the title bar
    // shows it whole instead of eliding its middle.
    void setCaption(const QString& caption);
    void setProgress(int position, int max);
    void showEnd(const storage::EndMessage& end);
    bool running() const { return running_; }
    // The end message shown: its first line and whether it has the tick.
    QString endStatus() const;
    bool endedOk() const { return endedOk_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    QLabel* status_;
    QProgressBar* progress_;
    QLabel* picture_;
    QLabel* detail_;
    QLabel* note_;
    QPushButton* close_;
    bool running_ = true;
    bool endedOk_ = false;
};

// The tick or the cross of the end message, drawn at the given size.
QPixmap resultPicture(bool ok, int size, qreal pixelRatio = 1.0);

}  // namespace drumlo::ui
