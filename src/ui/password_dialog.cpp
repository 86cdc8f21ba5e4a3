/*
 * Builds the File Encryption dialog from a PasswordDialogModel and writes the answer back into it.
 * The constructor lays out the texts, the password field, and the optional lock-target row and No
 * button as the model says. OK and No both copy the inputs into the model through take before
 * telling the model which button it was. run resets the model's result, shows the dialog modally
 * and closes the model when no button set a result.
 */
#include "ui/password_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cipher/key_text.h"
#include "ui/qt_prompt.h"

namespace drumlo::ui {

namespace {

// Hides the label when its text is empty, so an absent title or prompt leaves no gap.
QLabel* line(std::string_view text, QWidget* parent, bool visible = true) {
    auto* label = new QLabel(shownText(std::string(text)), parent);
    label->setVisible(visible && !text.empty());
    return label;
}

}  // namespace

PasswordDialog::PasswordDialog(forms::PasswordDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    using Model = forms::PasswordDialogModel;
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(QString::fromUtf8(Model::kCaption));
    auto* layout = new QVBoxLayout(this);
    QFont bold = font();
    bold.setBold(true);
    auto* title = line(model.title(), this);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(line(model.prompt(), this));
    // Starts from the model's current password text, masked, and capped at the model's maximum
    // length.
    password_ = new QLineEdit(QString::fromStdString(model.passwordField), this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(static_cast<int>(forms::PasswordDialogModel::kMaxPassword));
    layout->addWidget(password_);
    layout->addWidget(line(Model::kCipherText, this));
    auto* lockRow = new QHBoxLayout;
    lockRow->addWidget(line(Model::kLockTargetText, this, model.offersLockTarget()));
    lockTarget_ = new QCheckBox(QString::fromUtf8(Model::kLockTargetBoxCaption), this);
    lockTarget_->setChecked(model.lockTargetBoxChecked);
    lockTarget_->setVisible(model.offersLockTarget());
    lockRow->addWidget(lockTarget_);
    lockRow->addStretch(1);
    layout->addLayout(lockRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QString::fromUtf8(model.okCaption().data(),
                                                 static_cast<qsizetype>(model.okCaption().size())),
                               this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* no = new QPushButton(QString::fromUtf8(Model::kNoCaption), this);
    no->setVisible(model.offersNo());
    buttons->addWidget(no);
    layout->addLayout(buttons);
    // take comes before accept so the model decides with the typed password and box state.
    connect(ok, &QPushButton::clicked, this, [this] {
        take();
        model_.accept();
        QDialog::accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        take();
        model_.decline();
        QDialog::reject();
    });
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30);
}

void PasswordDialog::take() {
    // Passwords were typed in the 8-bit code page of the programmer's
    // original platform; the file's key depends on those bytes.
    model_.setPassword(cipher::toAnsi(password_->text().toStdString()));
    // The box is read only when shown; otherwise the model's lockTargetBoxChecked stays as it was.
    if (model_.offersLockTarget()) {
        model_.lockTargetBoxChecked = lockTarget_->isChecked();
        model_.onLockTargetClicked();
    }
}

forms::DialogResult PasswordDialog::run(forms::PasswordDialogModel& model, QWidget* parent) {
    // Reset so that a result left by an earlier run cannot be mistaken for this one's.
    model.dialogResult = forms::DialogResult::None;
    PasswordDialog dialog(model, parent);
    dialog.exec();
    // Still None means the window was closed by Escape or its title bar, so neither button ran.
    if (model.dialogResult == forms::DialogResult::None) model.close();
    return model.dialogResult;
}

}  // namespace drumlo::ui
