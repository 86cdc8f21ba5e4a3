#pragma once
// The "Serial Number" window over its model: where in the EEPROM (or user
// row) the number goes, its length, start value and byte order.

#include "forms/serial_number_dialog_model.h"

class QWidget;

namespace drumlo::ui {

// Plays the window modally; answers how it was closed.
forms::SerialDialogResult runSerialNumbers(forms::SerialNumberDialogModel& model, QWidget* parent);

}  // namespace drumlo::ui
