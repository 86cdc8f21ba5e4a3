#pragma once
// "File Encryption": the password (and, when copying, whether the target
// programmer is locked) for a PRG file.

#include <QDialog>

#include "wholeunit/password_dialog.h"

class QCheckBox;
class QLineEdit;

namespace drumlo::ui {

class PasswordDialog : public QDialog {
  public:
    PasswordDialog(wholeunit::PasswordDialogModel& model, QWidget* parent);
    // Shows the window modally; the model holds the answer.
    static wholeunit::ModalResult run(wholeunit::PasswordDialogModel& model, QWidget* parent);

  private:
    void take();

    wholeunit::PasswordDialogModel& model_;
    QLineEdit* password_;
    QCheckBox* lockTarget_;
};

}  // namespace drumlo::ui
