#pragma once
// The program list's "Find" dialog: not modal, it stays open while the user
// steps from match to match.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;

namespace drumlo::ui {

class FindDialog : public QDialog {
  public:
    // `find(text, wholeWord, matchCase)` runs one search request ("Find Next").
    FindDialog(std::function<void(const QString&, bool, bool)> find, QWidget* parent);

  private:
    QLineEdit* text_;
    QCheckBox* wholeWord_;
    QCheckBox* matchCase_;
};

}  // namespace drumlo::ui
