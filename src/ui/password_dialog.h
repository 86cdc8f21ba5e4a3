#pragma once
// "File Encryption": the password (and, when copying, whether the target
// programmer is locked) for a PRG file.

#include <QDialog>

#include "forms/password_dialog_model.h"

class QCheckBox;
class QLineEdit;

namespace drumlo::ui {

class PasswordDialog : public QDialog {
  public:
    PasswordDialog(forms::PasswordDialogModel& model, QWidget* parent);
    // Shows the window modally; the model holds the answer.
    static forms::DialogResult run(forms::PasswordDialogModel& model, QWidget* parent);

  private:
    void take();

    forms::PasswordDialogModel& model_;
    QLineEdit* password_;
    QCheckBox* lockTarget_;
};

}  // namespace drumlo::ui
