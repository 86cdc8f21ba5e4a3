#pragma once
// "Check USB Interface...": the checks of drumlo-cli doctor in a window, for
// a user whose programmer does not answer. They run on a worker thread; the
// window shows each step with OK or what to do.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "doctor/doctor_report.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace drumlo::ui {

class UsbCheckWindow : public QDialog {
  public:
    // Runs the checks, telling progress as it goes (on the worker thread).
    using Runner =
        std::function<doctor::Report(const std::function<void(const std::string&)>& progress)>;

    explicit UsbCheckWindow(Runner run, QWidget* parent = nullptr);

    // Runs the checks and shows their report; the window keeps painting.
    void runChecks();
    const doctor::Report& report() const { return report_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString statusText() const;

    Runner run_;
    doctor::Report report_;
    QLabel* status_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* again_ = nullptr;
    QPushButton* close_ = nullptr;
    bool shown_ = false;
    bool checked_ = false;
    bool running_ = false;
};

}  // namespace drumlo::ui
