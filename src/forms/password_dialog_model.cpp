#include "forms/password_dialog_model.h"

namespace drumlo::forms {

void PasswordDialogModel::prepareCopy(ProgrammerType programmerType) {
    modalResult = ModalResult::None;
    titleLabel = "Do you want to encrypt the file?";
    promptLabel = "Enter extra encryption password or leave blank for no password";
    noVisible = true;
    okCaption = "Yes";
    const bool keyfob = isKeyfob(programmerType);
    lockTargetBoxVisible = !keyfob;
    lockTargetLabelVisible = !keyfob;
    if (keyfob) {
        lockTarget = false;
    } else {
        lockTargetBoxChecked = lockTarget;
    }
}

void PasswordDialogModel::prepareLoad() {
    modalResult = ModalResult::None;
    titleLabel = "Enter password if needed";
    promptLabel.clear();
    noVisible = false;
    lockTargetLabelVisible = false;
    lockTargetBoxVisible = false;
    okCaption = "Ok";
}

void PasswordDialogModel::accept() {
    // A hidden check box still holds the state of an earlier copy; only a
    // shown one speaks for the user.
    if (lockTargetBoxVisible) lockTarget = lockTargetBoxChecked;
    password = passwordField;
    modalResult = ModalResult::Ok;
}

void PasswordDialogModel::decline() {
    if (lockTargetBoxVisible) lockTarget = lockTargetBoxChecked;
    modalResult = ModalResult::No;
}

void PasswordDialogModel::onLockTargetClicked() {
    if (lockTargetBoxVisible) lockTarget = lockTargetBoxChecked;
}

void PasswordDialogModel::setPassword(std::string text) {
    if (text.size() > kMaxPassword) text.resize(kMaxPassword);
    passwordField = std::move(text);
}

}  // namespace drumlo::forms
