/*
 * Builds three Qt dialogs over their form models. The quick-search and serial-number functions
 * each put their widgets in a modal QDialog on the stack as children. Each redraws from the model
 * through a local show lambda and sends every user edit to a model method before redrawing, so the
 * model decides what is displayed. FindDialog keeps its own widgets and hands the typed text and
 * its two options to a callback from the caller on each Find Next click; it never closes itself.
 */
#include "ui/setup_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/bindings.h"

namespace drumlo::ui {

// Answers true only for OK; Cancel, Escape and closing the window all answer false. The search
// field starts with model.searchText, and the first show call before exec fills the list, the
// count and the JTAG box.
bool runQuickSearch(forms::QuickSearchDialogModel& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("quickSearchDialog"));
    dialog.setWindowTitle(text(model.caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(text(model.editLabel.caption), &dialog));
    auto* search = new QLineEdit(text(model.searchText), &dialog);
    layout->addWidget(search);
    layout->addWidget(new QLabel(text(model.listLabel.caption), &dialog));
    auto* matches = new QListWidget(&dialog);
    layout->addWidget(matches);
    auto* count = new QLabel(&dialog);
    layout->addWidget(count);
    auto* jtag = new QCheckBox(text(model.jtagModeBox.caption), &dialog);
    layout->addWidget(jtag);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Rebuilds the whole match list from the model on each call. The list's signals are blocked so
    // that clear and setCurrentRow do not emit currentRowChanged and call onMatchChosen from
    // inside the redraw.
    const auto show = [&] {
        const QSignalBlocker block(matches);
        matches->clear();
        for (const auto& item : model.matchList.items) matches->addItem(text(item));
        matches->setCurrentRow(model.matchList.selectedIndex);
        count->setText(text(model.countLabel.caption));
        // The model shows or hides the JTAG box on every redraw, and the box's check follows
        // model.jtagModeBox.checked.
        jtag->setVisible(model.jtagModeBox.visible);
        jtag->setChecked(model.jtagModeBox.checked);
    };
    // textEdited fires only for typing, not for setText, so the model sees only what the user
    // typed.
    QObject::connect(search, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
        model.onSearchTextEdited(t.toStdString());
        show();
    });
    QObject::connect(matches, &QListWidget::currentRowChanged, &dialog, [&](int row) {
        model.onMatchChosen(row);
        show();
    });
    // A JTAG toggle reaches the model without a redraw.
    QObject::connect(jtag, &QCheckBox::toggled, &dialog, [&](bool on) { model.setJtagMode(on); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    show();
    return dialog.exec() == QDialog::Accepted;
}

// Builds the same window as the serial-number dialog's helper functions do. The widgets are built
// once from the model's items and captions, the show lambda mirrors the model, each edit goes to
// the model, and result records the closing button.
forms::SerialDialogResult runSerialNumbers(forms::SerialNumberDialogModel& model,
                                             QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("serialNumberDialog"));
    dialog.setWindowTitle(text(model.caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* device = new QLabel(&dialog);
    layout->addWidget(device);
    auto* form = new QFormLayout;
    auto* length = new QComboBox(&dialog);
    for (const auto& item : model.lengthChoice.items) length->addItem(text(item));
    // An empty caption falls back to "Length (bytes)".
    form->addRow(text(model.lengthChoice.caption.empty() ? std::string("Length (bytes)")
                                                         : model.lengthChoice.caption),
                 length);
    auto* location = new QLineEdit(&dialog);
    auto* locationLabel = new QLabel(&dialog);
    form->addRow(locationLabel, location);
    auto* value = new QLineEdit(&dialog);
    auto* valueLabel = new QLabel(&dialog);
    form->addRow(valueLabel, value);
    layout->addLayout(form);
    auto* userRow = new QCheckBox(text(model.useUserRowBox.caption), &dialog);
    auto* asHex = new QCheckBox(text(model.enterAsHexBox.caption), &dialog);
    auto* lsbFirst = new QCheckBox(text(model.lsbFirstBox.caption), &dialog);
    for (auto* box : {userRow, asHex, lsbFirst}) layout->addWidget(box);
    auto* maxLabel = new QLabel(&dialog);
    auto* sizeLabel = new QLabel(&dialog);
    auto* decimal = new QLabel(&dialog);
    auto* hex = new QLabel(&dialog);
    for (auto* l : {maxLabel, sizeLabel, decimal, hex}) layout->addWidget(l);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QDialogButtonBox::Ok);
    auto* clear = buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::ResetRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    const auto show = [&] {
        // Blocks the combo box and check boxes so that their setters here do not emit toggled back
        // into the model's setters during a redraw.
        const QSignalBlocker b1(length), b2(userRow), b3(asHex), b4(lsbFirst);
        device->setText(text(model.deviceLabel.caption));
        length->setCurrentIndex(model.lengthChoice.selectedIndex);
        locationLabel->setText(text(model.locationLabel.caption));
        // Rewritten only on change, because setText moves the cursor to the end of a field the
        // user may be typing in.
        if (location->text() != text(model.locationField.text())) {
            location->setText(text(model.locationField.text()));
        }
        valueLabel->setText(text(model.valueLabel.caption));
        if (value->text() != text(model.valueField.text))
            value->setText(text(model.valueField.text));
        mirror(userRow, model.useUserRowBox);
        userRow->setChecked(model.useUserRowBox.checked);
        asHex->setChecked(model.enterAsHexBox.checked);
        lsbFirst->setChecked(model.lsbFirstBox.checked);
        maxLabel->setText(text(model.maxLabel.caption));
        sizeLabel->setText(text(model.sizeLabel.caption));
        decimal->setText(text(model.decimalLabel.caption));
        hex->setText(text(model.hexLabel.caption));
    };
    QObject::connect(length, &QComboBox::activated, &dialog, [&](int i) {
        model.onLengthChosen(i);
        show();
    });
    QObject::connect(userRow, &QCheckBox::toggled, &dialog, [&](bool on) {
        model.setUseUserRow(on);
        show();
    });
    QObject::connect(asHex, &QCheckBox::toggled, &dialog, [&](bool on) {
        model.setEnterAsHex(on);
        show();
    });
    QObject::connect(lsbFirst, &QCheckBox::toggled, &dialog,
                     [&](bool on) { model.setLsbFirst(on); });
    QObject::connect(location, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
        // Redraws only when onLocationEdited answers false; editingFinished below always redraws
        // after onLocationLeft.
        if (!model.onLocationEdited(t.toStdString())) show();
    });
    QObject::connect(location, &QLineEdit::editingFinished, &dialog, [&] {
        model.onLocationLeft();
        show();
    });
    QObject::connect(value, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
        model.onValueEdited(t.toStdString());
        show();
    });
    // Stays Cancel unless OK or Clear sets it. Clear has the reset role, so it needs its own
    // clicked handler and accepts the dialog itself.
    auto result = forms::SerialDialogResult::Cancel;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        result = forms::SerialDialogResult::Ok;
        dialog.accept();
    });
    QObject::connect(clear, &QPushButton::clicked, &dialog, [&] {
        result = forms::SerialDialogResult::Clear;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The model is opened before the first redraw, so the window opens on the state that open sets
    // up.
    model.open();
    show();
    dialog.exec();
    return result;
}

// The callback is moved into the click handler, so the dialog keeps it for its whole life. Each
// Find Next click reads the current text and both boxes; nothing here closes or hides the dialog.
FindDialog::FindDialog(std::function<void(const QString&, bool, bool)> find, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    row->addWidget(label);
    text_ = new QLineEdit(this);
    // The buddy lets Alt+N, from the & in the label, move focus to the text field.
    label->setBuddy(text_);
    row->addWidget(text_, 1);
    auto* next = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button it answers Enter in the text field, running Find Next.
    next->setDefault(true);
    row->addWidget(next);
    layout->addLayout(row);
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    layout->addWidget(wholeWord_);
    layout->addWidget(matchCase_);
    connect(next, &QPushButton::clicked, this, [this, f = std::move(find)] {
        f(text_->text(), wholeWord_->isChecked(), matchCase_->isChecked());
    });
}

}  // namespace drumlo::ui
