/*
 * Shows the serial-number model in a modal Qt dialog and keeps the two in step. buildSerialWidgets
 * creates every widget once from the model's captions and items. showSerialModel copies the
 * model's current state onto those widgets. connectSerialEdits sends each user edit to a model
 * method and then, in most cases, redraws from the model. runSerialNumbers wires these together,
 * opens the model before the first redraw and reports which button closed the window; every widget
 * is a child of the dialog, which frees them.
 */
#include "ui/serial_number_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/bindings.h"

namespace drumlo::ui {

namespace {

// The serial-number window's widgets, each mirroring one control of the model.
struct SerialWidgets {
    // Pointers into the dialog's child widgets. They own nothing and are valid only while the
    // dialog passed to buildSerialWidgets lives.
    QLabel* device = nullptr;
    QComboBox* length = nullptr;
    QLabel* locationLabel = nullptr;
    QLineEdit* location = nullptr;
    QLabel* valueLabel = nullptr;
    QLineEdit* value = nullptr;
    QCheckBox* userRow = nullptr;
    QCheckBox* asHex = nullptr;
    QCheckBox* lsbFirst = nullptr;
    QLabel* maxLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QLabel* decimal = nullptr;
    QLabel* hex = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QPushButton* clear = nullptr;
};

// Builds the layout top to bottom: the device label, a form with length, location and value rows,
// the three check boxes, four read-out labels and the buttons. The length items are added only
// here, so showSerialModel can change which item is selected but not the list. Labels that follow
// the model start empty and get their text in the first showSerialModel call.
SerialWidgets buildSerialWidgets(QDialog& dialog, const forms::SerialNumberDialogModel& model) {
    SerialWidgets w;
    auto* layout = new QVBoxLayout(&dialog);
    w.device = new QLabel(&dialog);
    layout->addWidget(w.device);
    auto* form = new QFormLayout;
    w.length = new QComboBox(&dialog);
    for (const auto& item : model.lengthChoice.items) w.length->addItem(text(item));
    // An empty caption in the model falls back to "Length (bytes)".
    form->addRow(text(model.lengthChoice.caption.empty() ? std::string("Length (bytes)")
                                                         : model.lengthChoice.caption),
                 w.length);
    w.location = new QLineEdit(&dialog);
    w.locationLabel = new QLabel(&dialog);
    form->addRow(w.locationLabel, w.location);
    w.value = new QLineEdit(&dialog);
    w.valueLabel = new QLabel(&dialog);
    form->addRow(w.valueLabel, w.value);
    layout->addLayout(form);
    w.userRow = new QCheckBox(text(model.useUserRowBox.caption), &dialog);
    w.asHex = new QCheckBox(text(model.enterAsHexBox.caption), &dialog);
    w.lsbFirst = new QCheckBox(text(model.lsbFirstBox.caption), &dialog);
    for (auto* box : {w.userRow, w.asHex, w.lsbFirst}) layout->addWidget(box);
    w.maxLabel = new QLabel(&dialog);
    w.sizeLabel = new QLabel(&dialog);
    w.decimal = new QLabel(&dialog);
    w.hex = new QLabel(&dialog);
    for (auto* l : {w.maxLabel, w.sizeLabel, w.decimal, w.hex}) layout->addWidget(l);
    w.buttons = new QDialogButtonBox(&dialog);
    w.buttons->addButton(QDialogButtonBox::Ok);
    // Clear takes the reset role, so it emits neither accepted nor rejected; runSerialNumbers
    // listens to its own clicked signal.
    w.clear = w.buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::ResetRole);
    w.buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(w.buttons);
    return w;
}

void showSerialModel(const SerialWidgets& w, const forms::SerialNumberDialogModel& model) {
    // Blocks the combo box and check boxes so that setting them here emits no toggled signal.
    // Otherwise the mirroring would call the model's setters and redraw again from inside this
    // redraw.
    const QSignalBlocker b1(w.length), b2(w.userRow), b3(w.asHex), b4(w.lsbFirst);
    w.device->setText(text(model.deviceLabel.caption));
    w.length->setCurrentIndex(model.lengthChoice.selectedIndex);
    w.locationLabel->setText(text(model.locationLabel.caption));
    // Text is written only when it differs, because setText puts the cursor at the end of a field
    // the user may be typing in.
    if (w.location->text() != text(model.locationField.text())) {
        w.location->setText(text(model.locationField.text()));
    }
    w.valueLabel->setText(text(model.valueLabel.caption));
    if (w.value->text() != text(model.valueField.text))
        w.value->setText(text(model.valueField.text));
    mirror(w.userRow, model.useUserRowBox);
    w.userRow->setChecked(model.useUserRowBox.checked);
    w.asHex->setChecked(model.enterAsHexBox.checked);
    w.lsbFirst->setChecked(model.lsbFirstBox.checked);
    w.maxLabel->setText(text(model.maxLabel.caption));
    w.sizeLabel->setText(text(model.sizeLabel.caption));
    w.decimal->setText(text(model.decimalLabel.caption));
    w.hex->setText(text(model.hexLabel.caption));
}

// Every edit goes to the model, and the window shows what the model made of it.
void connectSerialEdits(QDialog& dialog, const SerialWidgets& w,
                        forms::SerialNumberDialogModel& model) {
    // The handlers capture w and model by reference, so both must live as long as the dialog can
    // emit signals. runSerialNumbers keeps them in its frame until exec returns.
    const auto show = [&w, &model] { showSerialModel(w, model); };
    // activated fires only on a user's choice, not on the setCurrentIndex call in showSerialModel.
    QObject::connect(w.length, &QComboBox::activated, &dialog, [&model, show](int i) {
        model.onLengthChosen(i);
        show();
    });
    QObject::connect(w.userRow, &QCheckBox::toggled, &dialog, [&model, show](bool on) {
        model.setUseUserRow(on);
        show();
    });
    QObject::connect(w.asHex, &QCheckBox::toggled, &dialog, [&model, show](bool on) {
        model.setEnterAsHex(on);
        show();
    });
    // The byte-order box only updates the model; no redraw follows it.
    QObject::connect(w.lsbFirst, &QCheckBox::toggled, &dialog,
                     [&model](bool on) { model.setLsbFirst(on); });
    QObject::connect(w.location, &QLineEdit::textEdited, &dialog, [&model, show](const QString& t) {
        // The window is redrawn only when onLocationEdited answers false. Leaving the field always
        // redraws, after onLocationLeft.
        if (!model.onLocationEdited(t.toStdString())) show();
    });
    QObject::connect(w.location, &QLineEdit::editingFinished, &dialog, [&model, show] {
        model.onLocationLeft();
        show();
    });
    QObject::connect(w.value, &QLineEdit::textEdited, &dialog, [&model, show](const QString& t) {
        model.onValueEdited(t.toStdString());
        show();
    });
}

}  // namespace

// result starts as Cancel, so Escape and the title-bar close, which only reject, answer Cancel. OK
// and Clear each record their own result before accepting. model.open runs before the first
// redraw, so the window opens on the state that open sets up.
forms::SerialDialogResult runSerialNumbers(forms::SerialNumberDialogModel& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("serialNumberDialog"));
    dialog.setWindowTitle(text(model.caption));
    const SerialWidgets w = buildSerialWidgets(dialog, model);
    connectSerialEdits(dialog, w, model);
    auto result = forms::SerialDialogResult::Cancel;
    QObject::connect(w.buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        result = forms::SerialDialogResult::Ok;
        dialog.accept();
    });
    QObject::connect(w.clear, &QPushButton::clicked, &dialog, [&] {
        result = forms::SerialDialogResult::Clear;
        dialog.accept();
    });
    QObject::connect(w.buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    model.open();
    showSerialModel(w, model);
    dialog.exec();
    return result;
}

}  // namespace drumlo::ui
