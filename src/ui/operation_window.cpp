/*
 * Shows a running storage operation in an always-on-top dialog and turns it into a result view
 * when the operation ends. attach creates the window and wires the runner's status, caption,
 * progress, end and close callbacks to it; each report is queued to the GUI thread and applied
 * only while the window still exists. While running_ is true the window refuses to close by title
 * bar or Escape. showEnd or the close report clears running_, and showEnd also swaps the progress
 * bar for the result picture and a Close button.
 */
#include "ui/operation_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/operation_runner.h"
#include "ui/qt_prompt.h"

namespace drumlo::ui {

namespace {
// The end message is 12 point where the window's text is 9.
constexpr qreal kEndMessageScale = 12.0 / 9.0;
// The tick or cross, in device-independent pixels.
constexpr int kPictureSize = 50;
}  // namespace

// Draws in logical units and lets the pixmap scale. With size 50 and pixelRatio 2 the pixmap holds
// 100 by 100 device pixels, but the disc and strokes are placed in a 50 by 50 space, so the
// picture stays sharp on dense screens. The pen is 12 percent of size (6 for 50) and the points
// are fractions of size.
QPixmap resultPicture(bool ok, int size, qreal pixelRatio) {
    QPixmap picture(qRound(size * pixelRatio), qRound(size * pixelRatio));
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = ok ? QColor(0x2E, 0x9E, 0x4F) : QColor(0xD0, 0x32, 0x2B);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));
    QPen pen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const double s = size;
    if (ok) {
        QPainterPath tick;
        tick.moveTo(s * 0.27, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.69);
        tick.lineTo(s * 0.74, s * 0.35);
        // The brush still holds the disc colour; without clearing it the open tick path would be
        // filled as well.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
    }
    return picture;
}

OperationWindow::OperationWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("operationWindow"));
    setWindowTitle(QString::fromLatin1(storage::OperationRunner::kCaption));
    // With CustomizeWindowHint only the listed hints apply, so the title bar is requested without
    // a close button; closeEvent and reject block the other ways out while running.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    picture_ = new QLabel(this);
    picture_->hide();
    top->addWidget(picture_);
    // While the operation runs the status line is in the window's own font;
    // the end message is larger and bold, the line under it bold.
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    top->addWidget(status_, 1);
    layout->addLayout(top);
    detail_ = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    detail_->setFont(bold);
    detail_->setWordWrap(true);
    detail_->hide();
    layout->addWidget(detail_);
    progress_ = new QProgressBar(this);
    layout->addWidget(progress_);
    note_ = new QLabel(QString::fromLatin1(storage::OperationRunner::kCannotClose), this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->hide();
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_, 0, Qt::AlignRight);
    // About 36 wide letters, so the wrapped status line keeps a readable width from the start.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 36);
}

void OperationWindow::setCaption(const QString& caption) {
    setWindowTitle(caption);
    // Room for the window manager's bold title font, its icon and buttons.
    QFont title = font();
    title.setBold(true);
    // For example, a bold caption 300 pixels wide wants 330 + 160 = 490; a window 400 wide grows
    // by 90 and, if shown, moves 45 to the left.
    const int wanted = QFontMetrics(title).horizontalAdvance(caption) * 11 / 10 + 160;
    if (width() >= wanted) return;
    // Grow about the middle, so a window placed centred stays centred.
    const int grow = wanted - width();
    resize(wanted, height());
    if (isVisible()) move(x() - grow / 2, y());
}

OperationWindow* OperationWindow::attach(storage::OperationRunner& runner, QWidget* parent) {
    auto* window = new OperationWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The runner reports from the operation's thread; the window takes each
    // report on the GUI thread, in order, without holding the operation up.
    const QPointer<OperationWindow> w(window);
    // QPointer turns null once the window is deleted (it deletes itself on close), so a report
    // still queued after that is dropped. Posting to the application object with a queued
    // connection runs each lambda on the GUI thread's event loop, in the order posted.
    const auto post = [w](auto f) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [w, f] {
                if (w) f(*w);
            },
            Qt::QueuedConnection);
    };
    runner.onStatus = [post](const std::string& s) {
        post([t = shownText(s)](OperationWindow& o) { o.setStatus(t); });
    };
    runner.onCaption = [post](const std::string& s) {
        post([t = QString::fromStdString(s)](OperationWindow& o) { o.setCaption(t); });
    };
    runner.onProgress = [post](std::int32_t i, std::int32_t n) {
        post([i, n](OperationWindow& o) { o.setProgress(i, n); });
    };
    runner.onEndMessage = [post](const storage::EndMessage& m) {
        post([m](OperationWindow& o) { o.showEnd(m); });
    };
    runner.onClose = [post] {
        post([](OperationWindow& o) {
            // running_ is cleared first, or closeEvent would ignore this close.
            o.running_ = false;
            o.close();
        });
    };
    // The current status is read directly so the window does not open blank before the first
    // report arrives.
    window->setStatus(shownText(runner.status()));
    window->show();
    return window;
}

void OperationWindow::setStatus(const QString& status) {
    status_->setText(status);
}

void OperationWindow::setProgress(int position, int max) {
    // The maximum is set first, so a position beyond the old maximum is not rejected by the bar's
    // range.
    progress_->setMaximum(max);
    progress_->setValue(position);
}

QString OperationWindow::endStatus() const {
    return running_ ? QString() : status_->text();
}

void OperationWindow::showEnd(const storage::EndMessage& end) {
    // Clearing running_ lets the Close button, Escape and the title bar close the window from now
    // on.
    running_ = false;
    endedOk_ = end.resultOk;
    QFont large = font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * kEndMessageScale);
    status_->setFont(large);
    status_->setText(shownText(end.status));
    detail_->setText(shownText(end.detail));
    detail_->setVisible(!end.detail.empty());
    // An empty note clears the text saying the window cannot be closed.
    note_->setText(end.note.empty() ? QString() : shownText(end.note));
    picture_->setPixmap(resultPicture(end.resultOk, kPictureSize, devicePixelRatioF()));
    picture_->show();
    progress_->hide();
    close_->show();
    close_->setFocus();
}

void OperationWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void OperationWindow::reject() {
    // Escape calls reject; it is swallowed until the operation has ended.
    if (!running_) QDialog::reject();
}

}  // namespace drumlo::ui
