/*
 * Runs the USB checks through a Runner from the caller and shows their report in a dialog. The
 * first show queues one run, and Check Again starts another. runChecks disables both buttons,
 * clears the text and gives the runner a progress callback that posts each line to the status
 * label on the GUI thread. It then waits for runInBackground, fills the text with the report or an
 * exception's message, and sums it up through statusText. running_ blocks a second run and blocks
 * Close while a run is going.
 */
#include "ui/usb_check_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "ui/gui_thread.h"

namespace drumlo::ui {

UsbCheckWindow::UsbCheckWindow(Runner run, QWidget* parent)
    : QDialog(parent), run_(std::move(run)) {
    setObjectName(QStringLiteral("usbCheckWindow"));
    setWindowTitle(QStringLiteral("Check USB Interface"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Checks the way to the programmer step by step: the USB interface, its "
                       "access rights and configuration, its MPSSE engine with a loopback soak, "
                       "then the programmer itself. A step that fails says what to do."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("usbCheckStatus"));
    layout->addWidget(status_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("usbCheckReport"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics(text_->font());
    // A whole report without scrolling: seven steps, up to 32 lines.
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 100, metrics.height() * 33);
    layout->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    again_ = new QPushButton(QStringLiteral("Check &Again"), this);
    close_ = new QPushButton(QStringLiteral("&Close"), this);
    close_->setDefault(true);
    buttons->addWidget(again_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(again_, &QPushButton::clicked, this, [this] { runChecks(); });
    connect(close_, &QPushButton::clicked, this, [this] {
        // Close does nothing while the checks run.
        if (!running_) accept();
    });
}

void UsbCheckWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show schedules a run; later shows after a hide do not.
    if (shown_) return;
    shown_ = true;
    // Once the window is painted; unless the checks ran already.
    QTimer::singleShot(0, this, [this] {
        if (!checked_) runChecks();
    });
}

// Numbers the steps from 1, so a failure in steps[2] reads "Step 3, <name>, failed". Only the
// first failed step is named. When the report is not ok and no step is marked Failed, the checks
// count as not having run.
QString UsbCheckWindow::statusText() const {
    if (report_.ok()) return QStringLiteral("Every step passed.");
    for (std::size_t i = 0; i < report_.steps.size(); ++i) {
        const doctor::Step& step = report_.steps[i];
        if (step.state != doctor::StepState::Failed) continue;
        return QStringLiteral("Step %1, %2, failed: what to do is under it.")
            .arg(i + 1)
            .arg(QString::fromStdString(step.name));
    }
    return QStringLiteral("The checks could not run.");
}

void UsbCheckWindow::runChecks() {
    if (running_) return;
    running_ = true;
    again_->setEnabled(false);
    close_->setEnabled(false);
    text_->clear();
    status_->setText(QStringLiteral("Checking..."));
    // The runner calls this on the worker thread. The queued invokeMethod makes the setText run in
    // status_'s thread instead.
    auto progress = [this](const std::string& line) {
        const QString text = QString::fromStdString(line);
        QMetaObject::invokeMethod(
            status_, [this, text] { status_->setText(text); }, Qt::QueuedConnection);
    };
    QString failure;
    try {
        // The worker writes report_, and the code below reads it only after runInBackground has
        // returned.
        runInBackground([this, &progress] { report_ = run_(progress); });
    } catch (const std::exception& e) {
        // The USB library itself could not be loaded: that is the finding.
        report_ = {};
        failure = QString::fromStdString(e.what());
    }
    // After an exception report_ is empty, and failure is shown in place of the report.
    QStringList lines;
    for (const std::string& line : report_.lines()) lines << QString::fromStdString(line);
    text_->setPlainText(failure.isEmpty() ? lines.join(QLatin1Char('\n')) : failure);
    status_->setText(statusText());
    // The failed step in view, with what to do under it.
    if (text_->find(QStringLiteral("FAILED"))) text_->centerCursor();
    // The flags and buttons are restored only after the report is shown. checked_ stops the
    // first-show timer from starting a second run.
    running_ = false;
    checked_ = true;
    again_->setEnabled(true);
    close_->setEnabled(true);
}

}  // namespace drumlo::ui
