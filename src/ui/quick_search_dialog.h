#pragma once
// The "Quick Search" dialog over its model: finds a device by part of its
// name and picks it.

#include "forms/quick_search_dialog_model.h"

class QWidget;

namespace drumlo::ui {

// Plays the dialog modally; answers true for "OK".
bool runQuickSearch(forms::QuickSearchDialogModel& model, QWidget* parent);

}  // namespace drumlo::ui
