#pragma once
// The windows around the main work: what the programmer's LED codes mean,
// the list font, and which versions are running.

#include <QDialog>
#include <string>
#include <vector>

#include "common/programmer_type.h"
#include "devices/family.h"

class QComboBox;
class QFont;
class QLabel;
class QTableWidget;
class QWidget;

namespace drumlo::ui {

// "Error Codes": the red codes of one family (chosen in the window among
// the programmer's families, the main window's family first) for the
// identified programmer, and what the green LED and the repeats mean. Stays
// open beside the main window.
class ErrorCodesWindow : public QDialog {
  public:
    // `families` empty: every family.
    ErrorCodesWindow(std::vector<Family> families, ProgrammerType type, QWidget* parent);

    void showFamily(Family family);
    QTableWidget* table() const { return table_; }
    // The families to offer (empty: every one) and the programmer's kind.
    void setProgrammer(std::vector<Family> families, ProgrammerType type);
    // Room for the explanations on one or two lines each.
    QSize sizeHint() const override;

  private:
    void fill();

    std::vector<Family> families_;
    ProgrammerType type_;
    QComboBox* family_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// "About drumlo": the program's version, the firmware catalogue's version
// text (empty: no catalogue) and the libraries in use.
class AboutBox : public QDialog {
  public:
    AboutBox(const std::string& catalogueVersion, QWidget* parent);
};

// The error-codes window of `parent`, created on first use for the
// programmer's families, showing `family`, raised.
ErrorCodesWindow& showErrorCodes(QWidget* parent, const std::vector<Family>& families,
                                 Family family, ProgrammerType type);

// The font a stored description stands for; `fallback` for an empty or
// unreadable one.
QFont listFontFrom(const std::string& stored, const QFont& fallback);
// Puts the font on a list and makes its rows tall enough for it.
void applyListFont(QTableWidget& list, const QFont& font);
// "List Font": the font dialog, starting at the list's font. Answers the
// chosen font's description, or empty when the user cancelled.
std::string chooseListFont(QTableWidget& list);

}  // namespace drumlo::ui
