/*
 * Sets up the encrypt-password window for saving a copy or loading a file, and records each
 * click's outcome in modalResult. lockTarget follows the check box only while the box is shown.
 */
#include "wholeunit/password_window.h"

namespace drumlo::wholeunit {

void Tencryptpw::prepareCopy(std::uint8_t programmerType) {
    modalResult = ModalResult::None;
    Label1 = "Do you want to encrypt the file?";
    Label2 = "Enter extra encryption password or leave blank for no password";
    NoButton1Visible = true;
    okButton1Caption = "Yes";
    // Types 4 and 6 hide the lock box and force lockTarget off. Other types show the box, checked
    // as lockTarget is.
    const bool keyfob = programmerType == 4 || programmerType == 6;
    CheckBox1Visible = !keyfob;
    Label4Visible = !keyfob;
    if (keyfob) {
        lockTarget = false;
    } else {
        CheckBox1Checked = lockTarget;
    }
}

void Tencryptpw::prepareLoad() {
    // Loading shows no No button, no lock box and no second line of text.
    modalResult = ModalResult::None;
    Label1 = "Enter password if needed";
    Label2.clear();
    NoButton1Visible = false;
    Label4Visible = false;
    CheckBox1Visible = false;
    okButton1Caption = "Ok";
}

void Tencryptpw::okButton1Click() {
    // A hidden check box still holds the state of an earlier copy; only a
    // shown one speaks for the user.
    if (CheckBox1Visible) lockTarget = CheckBox1Checked;
    Thepassword = pwEdit1;
    modalResult = ModalResult::Ok;
}

void Tencryptpw::NoButton1Click() {
    if (CheckBox1Visible) lockTarget = CheckBox1Checked;
    modalResult = ModalResult::No;
}

void Tencryptpw::CheckBox1Click() {
    if (CheckBox1Visible) lockTarget = CheckBox1Checked;
}

void Tencryptpw::setPassword(std::string text) {
    // Longer text is cut to kMaxPassword characters.
    if (text.size() > kMaxPassword) text.resize(kMaxPassword);
    pwEdit1 = std::move(text);
}

}  // namespace drumlo::wholeunit
