/*
 * Answers the UserPrompt questions with Qt message boxes and file dialogs, always on the GUI
 * thread through onGuiThread. The helpers map each prompt kind to an icon and a title, and each
 * prompt button to a Qt standard button. They also turn "Name|pattern" filter strings and CR line
 * breaks into the forms Qt expects.
 */
#include "ui/qt_prompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "ui/gui_thread.h"

namespace drumlo::ui {

namespace {

// Any value outside the four kinds gets no icon.
QMessageBox::Icon iconOf(PromptKind kind) {
    switch (kind) {
        case PromptKind::Information:
            return QMessageBox::Information;
        case PromptKind::Warning:
            return QMessageBox::Warning;
        case PromptKind::Error:
            return QMessageBox::Critical;
        case PromptKind::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Any value outside the listed buttons maps to NoButton.
QMessageBox::StandardButton qtButton(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return QMessageBox::Ok;
        case PromptButton::Cancel:
            return QMessageBox::Cancel;
        case PromptButton::Yes:
            return QMessageBox::Yes;
        case PromptButton::No:
            return QMessageBox::No;
        case PromptButton::Abort:
            return QMessageBox::Abort;
        case PromptButton::Retry:
            return QMessageBox::Retry;
        case PromptButton::Ignore:
            return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

// The title bar of a message box, as the platform's boxes name their kind.
QString titleOf(PromptKind kind) {
    switch (kind) {
        case PromptKind::Warning:
            return QStringLiteral("Warning");
        case PromptKind::Error:
            return QStringLiteral("Error");
        case PromptKind::Confirmation:
            return QStringLiteral("Confirm");
        case PromptKind::Information:
            break;
    }
    return QStringLiteral("Information");
}

}  // namespace

// Parts are taken in name and pattern pairs, so an odd last part is dropped: for "A|*.a|B" the
// result is "A (*.a)". Within a pattern, semicolons become spaces, so "*.hex;*.eep" shows as
// "*.hex *.eep".
QString qtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        entries << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(';', ' ') +
                       QStringLiteral(")");
    }
    return entries.join(QStringLiteral(";;"));
}

QString shownText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CRLF is replaced first, so that it becomes one line break rather than two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

PromptButton QtPrompt::ask(PromptKind kind, const std::string& text,
                           const std::vector<PromptButton>& buttons, PromptButton defaultButton) {
    // Blocks the calling thread until the user has answered on the GUI thread.
    return onGuiThread([&] { return askHere(kind, text, buttons, defaultButton); });
}

PromptButton QtPrompt::askHere(PromptKind kind, const std::string& text,
                               const std::vector<PromptButton>& buttons,
                               PromptButton defaultButton) {
    // The box starts with no buttons, so that it shows exactly the ones asked for.
    QMessageBox box(iconOf(kind), titleOf(kind), shownText(text), QMessageBox::NoButton, parent_);
    for (const PromptButton b : buttons) box.addButton(qtButton(b));
    box.setDefaultButton(qtButton(defaultButton));
    // exec returns the standard button that was clicked, and the button list is searched to map it
    // back to the caller's button.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const PromptButton b : buttons) {
        if (qtButton(b) == clicked) return b;
    }
    // The box closed by its close button: the answer a cancel gives.
    for (const PromptButton b : {PromptButton::Cancel, PromptButton::No, PromptButton::Abort}) {
        if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return b;
    }
    // If the list has no Cancel, No or Abort, a closed box answers with the default button.
    return defaultButton;
}

void QtPrompt::tell(PromptKind kind, const std::string& text) {
    onGuiThread([&] {
        QMessageBox box(iconOf(kind), titleOf(kind), shownText(text), QMessageBox::Ok, parent_);
        box.exec();
    });
}

std::optional<std::string> QtPrompt::chooseOpenFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initial) {
    const QString file = onGuiThread([&] {
        return QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                            QString::fromStdString(initial), qtFilter(filter));
    });
    // A cancelled dialog gives an empty name, which is returned as no file.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

std::optional<std::string> QtPrompt::chooseSaveFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initial) {
    const QString file = onGuiThread([&] {
        return QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                            QString::fromStdString(initial), qtFilter(filter));
    });
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

}  // namespace drumlo::ui
