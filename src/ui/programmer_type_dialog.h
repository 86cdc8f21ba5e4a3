#pragma once
// "Select Programmer ": the programmer type and version, asked in demo mode
// and when the programmer's type is not known before a firmware update.

#include <QButtonGroup>
#include <QDialog>

#include "link/programmer_type_dialog.h"

namespace drumlo::ui {

class ProgrammerTypeDialog : public QDialog {
  public:
    ProgrammerTypeDialog(link::ProgrammerTypeDialogModel& model, QWidget* parent);
    // The choice into the model ("OK").
    void store();

  private:
    link::ProgrammerTypeDialogModel& model_;
    QButtonGroup types_;
    QButtonGroup versions_;
};

}  // namespace drumlo::ui
