#pragma once
// A line edit for one number in base 2, 8, 10 or 16, driven by a
// HexEditField: every key, cut and paste goes through the field, which
// refuses what would leave an invalid text, and the line shows the field's
// text and caret.

#include <QLineEdit>

#include "fuses/hex_edit_field.h"

namespace drumlo::ui {

class HexLineEdit : public QLineEdit {
  public:
    HexLineEdit(fuses::HexEditField& field, QWidget* parent);

    fuses::HexEditField& field() { return field_; }
    // Shows the field's text, visibility and enabled state.
    void refresh();
    // Called after the field's number changed through the user.
    std::function<void()> onEdited;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The line's selection or caret into the field, before a key.
    void takeSelection();
    // The field's text and caret into the line, after a key.
    void showField(bool changed);

    fuses::HexEditField& field_;
};

}  // namespace drumlo::ui
