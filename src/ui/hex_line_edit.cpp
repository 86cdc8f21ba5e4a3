/*
 * Routes every edit of a QLineEdit through the HexEditField it references. Before each key,
 * takeSelection copies the line's caret or selection into the field. The field then performs the
 * key and reports whether its text changed. On a change, showField writes the field's text and
 * caret back into the line and calls onEdited. Focus in and out call the field's enter and exit.
 */
#include "ui/hex_line_edit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace drumlo::ui {

HexLineEdit::HexLineEdit(fuses::HexEditField& field, QWidget* parent)
    : QLineEdit(parent), field_(field) {
    setObjectName(QString::fromStdString(field.name));
    // Text arrives only through the keys the field accepts.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    refresh();
}

void HexLineEdit::refresh() {
    setVisible(field_.visible);
    setEnabled(field_.enabled);
    // setText moves the caret to the end, so it is called only when the texts differ.
    if (text() != QString::fromStdString(field_.text())) {
        setText(QString::fromStdString(field_.text()));
    }
}

void HexLineEdit::takeSelection() {
    if (hasSelectedText()) {
        field_.setSelection(selectionStart(), static_cast<int>(selectedText().size()));
    } else {
        field_.setSelection(cursorPosition(), 0);
    }
}

void HexLineEdit::showField(bool changed) {
    setText(QString::fromStdString(field_.text()));
    if (field_.selectionLength() > 0) {
        setSelection(field_.selectionStart(), field_.selectionLength());
    } else {
        setCursorPosition(field_.selectionStart());
    }
    if (changed && onEdited) onEdited();
}

void HexLineEdit::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl and Shift are compared, so other modifiers held with them still match; ctrl means
    // Ctrl alone, shift means Shift alone.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const int key = event->key();
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    // Done first, so that every field operation below acts on the caret the user sees.
    takeSelection();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if ((ctrl && key == Qt::Key_C) || (ctrl && key == Qt::Key_Insert)) {
        // A copy leaves the field unchanged, so the line is not redrawn.
        clipboard->setText(QString::fromStdString(field_.copy()));
        return;
    }
    if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete)) {
        std::string cut;
        if (field_.cut(&cut)) {
            clipboard->setText(QString::fromStdString(cut));
            showField(true);
        }
        return;
    }
    if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert)) {
        const QMimeData* data = clipboard->mimeData();
        std::optional<std::string> pasted;
        // Without text on the clipboard the field gets an empty optional and decides itself.
        if (data != nullptr && data->hasText()) pasted = data->text().toStdString();
        if (field_.paste(pasted)) showField(true);
        return;
    }
    if (key == Qt::Key_Backspace) {
        if (field_.keyBackspace()) showField(true);
        return;
    }
    if (key == Qt::Key_Delete) {
        if (field_.keyDelete()) showField(true);
        return;
    }
    const QString typed = event->text();
    // Shift may be held, so Shift+A reaches the field as "A"; any Ctrl combination goes to the
    // base class instead.
    if (typed.size() == 1 && typed[0].isPrint() && (mods & Qt::ControlModifier) == 0) {
        if (field_.keyPress(typed[0].toLatin1())) showField(true);
        return;
    }
    // Caret movement, selection, Tab and Enter as any line edit has them.
    QLineEdit::keyPressEvent(event);
}

void HexLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    field_.enter(event->reason() == Qt::MouseFocusReason);
    // The field may select its text on entry; showing it is not an edit, so onEdited is not
    // called.
    if (field_.selectionLength() > 0) showField(false);
}

void HexLineEdit::focusOutEvent(QFocusEvent* event) {
    // exit runs before setText, so the line shows the text the field holds after leaving.
    field_.exit();
    setText(QString::fromStdString(field_.text()));
    QLineEdit::focusOutEvent(event);
}

}  // namespace drumlo::ui
