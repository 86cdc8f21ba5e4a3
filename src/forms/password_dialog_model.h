#pragma once
// PasswordDialogModel: the PRG password window as a model. The GUI mirrors it with a
// dialog, the command line fills it from a password file or a prompt without
// echo, tests fill it directly. One instance lives for the whole run, so the
// password edit keeps its text between uses.

#include <cstdint>
#include <functional>
#include <string>

#include "common/programmer_type.h"

namespace drumlo::forms {

enum class ModalResult : std::uint8_t { None, Ok, No, Cancel };

class PasswordDialogModel {
  public:
    static constexpr const char* kCaption = "File Encryption";
    static constexpr std::size_t kMaxPassword = 32;

    // Arranges the window for copying a programmer of programmerType.
    void prepareCopy(ProgrammerType programmerType);
    // Arranges the window for loading a file.
    void prepareLoad();

    void accept();
    void decline();
    void onLockTargetClicked();
    // Closing the window any other way.
    void close() { modalResult = ModalResult::Cancel; }

    // Sets the password edit, cut to its 32 characters as the edit would.
    void setPassword(std::string text);

    // Control state.
    std::string caption = kCaption;
    std::string titleLabel;
    std::string promptLabel;
    std::string cipherLabel = "File Encryption - Encryption is 256 CTR";
    std::string lockTargetLabel = "Lock target programmer? ";
    std::string passwordField;
    std::string okCaption = "Ok";
    std::string noCaption = "No";
    std::string lockTargetBoxCaption = "Lock Target";
    bool noVisible = true;
    bool lockTargetLabelVisible = true;
    bool lockTargetBoxVisible = true;
    bool lockTargetBoxChecked = false;

    // Properties.
    std::string password;  // 8-bit characters
    bool lockTarget = false;
    ModalResult modalResult = ModalResult::None;
};

// Shows the window modally and answers its result. The GUI runs the dialog;
// the command line and tests fill the model and press a button.
using PasswordWindowHost = std::function<ModalResult(PasswordDialogModel&)>;

}  // namespace drumlo::forms
