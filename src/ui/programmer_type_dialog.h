#pragma once
// "Select Programmer ": the programmer type and version, asked in demo mode
// and when the programmer's type is not known before a firmware update.

#include <QButtonGroup>
#include <QDialog>

#include "forms/programmer_type_dialog_model.h"

namespace drumlo::ui {

class ProgrammerTypeDialog : public QDialog {
  public:
    ProgrammerTypeDialog(forms::ProgrammerTypeDialogModel& model, QWidget* parent);
    // The choice into the model ("OK").
    void store();

  private:
    forms::ProgrammerTypeDialogModel& model_;
    QButtonGroup types_;
    QButtonGroup versions_;
};

}  // namespace drumlo::ui
