/*
 * Asks for the programmer type and version with two radio-button groups, taken from the model's
 * fixed item lists. Each group is preset to the model's index. The constructor builds the dialog,
 * and store writes the checked ids back and calls the model's apply.
 */
#include "ui/programmer_type_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace drumlo::ui {

namespace {

// Each button's id in `group` is its position in `items`, so checkedId maps straight back to a
// model index.
template <typename Items>
QGroupBox* radioGroup(const QString& title, const Items& items, int selected, QButtonGroup& group,
                      QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    int i = 0;
    for (const auto& item : items) {
        auto* radio = new QRadioButton(QString::fromStdString(item), box);
        // If `selected` matches no position, no button starts checked.
        radio->setChecked(i == selected);
        group.addButton(radio, i++);
        layout->addWidget(radio);
    }
    return box;
}

}  // namespace

ProgrammerTypeDialog::ProgrammerTypeDialog(forms::ProgrammerTypeDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    using Model = forms::ProgrammerTypeDialogModel;
    setObjectName(QStringLiteral("programmerTypeDialog"));
    setWindowTitle(QString::fromLatin1(Model::kCaption));
    // CustomizeWindowHint with only the title hint asks for a title bar without close or other
    // buttons, which leaves OK as the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    auto* typeBox = radioGroup(QString::fromLatin1(Model::kTypeGroupCaption), Model::kTypeItems,
                               model.typeIndex, types_, this);
    typeBox->setToolTip(QString::fromLatin1(Model::kTypeHint));
    groups->addWidget(typeBox);
    groups->addWidget(radioGroup(QString::fromLatin1(Model::kVersionGroupCaption),
                                 Model::kVersionItems, model.versionIndex, versions_, this));
    layout->addLayout(groups);
    for (const auto& note : Model::kNotes) {
        layout->addWidget(new QLabel(QString::fromStdString(note), this));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// checkedId is -1 when no button in a group is checked, and that value is stored in the model as
// it is.
void ProgrammerTypeDialog::store() {
    model_.typeIndex = types_.checkedId();
    model_.versionIndex = versions_.checkedId();
    model_.apply();
}

}  // namespace drumlo::ui
