/*
 * Turns the password window's buttons into answers. prepareCopy or prepareLoad sets the purpose
 * and clears the result. accept, decline or close then records how the window was left. accept
 * copies the edit text into password, and both accept and decline take the lock-target box into
 * lockTarget only when that box is offered.
 */
#include "forms/password_dialog_model.h"

namespace drumlo::forms {

// A keyfob copy forces lockTarget off. Any other copy starts the box from the last answered
// lockTarget, so it shows the earlier choice.
void PasswordDialogModel::prepareCopy(ProgrammerType programmerType) {
    dialogResult = DialogResult::None;
    purpose_ = Purpose::Copy;
    keyfob_ = isKeyfob(programmerType);
    if (keyfob_) {
        lockTarget = false;
    } else {
        lockTargetBoxChecked = lockTarget;
    }
}

// keyfob_ is left as it was; offersLockTarget() is false anyway because the purpose is Load.
void PasswordDialogModel::prepareLoad() {
    dialogResult = DialogResult::None;
    purpose_ = Purpose::Load;
}

std::string_view PasswordDialogModel::title() const {
    return purpose_ == Purpose::Copy ? "Do you want to encrypt the file?"
                                     : "Enter password if needed";
}

std::string_view PasswordDialogModel::prompt() const {
    return purpose_ == Purpose::Copy
               ? "Enter extra encryption password or leave blank for no password"
               : "";
}

void PasswordDialogModel::accept() {
    // A hidden check box still holds the state of an earlier copy; only a
    // shown one speaks for the user.
    if (offersLockTarget()) lockTarget = lockTargetBoxChecked;
    password = passwordField;
    dialogResult = DialogResult::Ok;
}

void PasswordDialogModel::decline() {
    if (offersLockTarget()) lockTarget = lockTargetBoxChecked;
    dialogResult = DialogResult::No;
}

void PasswordDialogModel::onLockTargetClicked() {
    if (offersLockTarget()) lockTarget = lockTargetBoxChecked;
}

void PasswordDialogModel::setPassword(std::string text) {
    // Cut by bytes: a 40-byte string keeps its first 32.
    if (text.size() > kMaxPassword) text.resize(kMaxPassword);
    passwordField = std::move(text);
}

}  // namespace drumlo::forms
