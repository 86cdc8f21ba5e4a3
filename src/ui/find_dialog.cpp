/*
 * Builds the Find dialog from a caption-and-field row, a default Find Next button and two check
 * boxes. Each click of Find Next passes the field's current text and both check states to the
 * callback given at construction. The dialog keeps no search state of its own.
 */
#include "ui/find_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace drumlo::ui {

FindDialog::FindDialog(std::function<void(const QString&, bool, bool)> find, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    row->addWidget(label);
    text_ = new QLineEdit(this);
    label->setBuddy(text_);
    row->addWidget(text_, 1);
    auto* next = new QPushButton(QStringLiteral("&Find Next"), this);
    next->setDefault(true);
    row->addWidget(next);
    layout->addLayout(row);
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    layout->addWidget(wholeWord_);
    layout->addWidget(matchCase_);
    // The callback is moved into the connection, so the dialog holds it for as long as the button
    // lives.
    connect(next, &QPushButton::clicked, this, [this, f = std::move(find)] {
        f(text_->text(), wholeWord_->isChecked(), matchCase_->isChecked());
    });
}

}  // namespace drumlo::ui
