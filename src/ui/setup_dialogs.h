#pragma once
// Dialogs of the program setup side: quick device search, serial numbers,
// and the grid's non-modal find dialog.

#include <QDialog>
#include <functional>

#include "forms/quick_search_dialog_model.h"
#include "forms/serial_number_dialog_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace drumlo::ui {

// "Quick Search": answers true for "OK".
bool runQuickSearch(forms::QuickSearchDialogModel& model, QWidget* parent);

// "Serial Numbers": answers how the dialog was closed.
forms::SerialDialogResult runSerialNumbers(forms::SerialNumberDialogModel& model, QWidget* parent);

// "Find": searches the program list from the next row down; stays open.
class FindDialog : public QDialog {
  public:
    // `find(text, wholeWord, matchCase)` runs one search request.
    FindDialog(std::function<void(const QString&, bool, bool)> find, QWidget* parent);

  private:
    QLineEdit* text_;
    QCheckBox* wholeWord_;
    QCheckBox* matchCase_;
};

}  // namespace drumlo::ui
