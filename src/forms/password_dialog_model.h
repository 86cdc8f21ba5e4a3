#pragma once
// PasswordDialogModel: the PRG password window as a model. The GUI mirrors it with a
// dialog, the command line fills it from a password file or a prompt without
// echo, tests fill it directly. One instance lives for the whole run, so the
// password edit keeps its text between uses.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/programmer_type.h"

namespace drumlo::forms {

// How a dialog was left.
enum class DialogResult : std::uint8_t { None, Ok, No, Cancel };

class PasswordDialogModel {
  public:
    static constexpr const char* kCaption = "File Encryption";
    static constexpr const char* kCipherText = "File Encryption - Encryption is 256 CTR";
    static constexpr const char* kLockTargetText = "Lock target programmer? ";
    static constexpr const char* kLockTargetBoxCaption = "Lock Target";
    static constexpr const char* kNoCaption = "No";
    static constexpr std::size_t kMaxPassword = 32;

    // What the window is asked for: a password for a file being written
    // from a programmer, or the password of a file being loaded.
    enum class Purpose : std::uint8_t { Copy, Load };

    // Arranges the window for copying a programmer of programmerType.
    void prepareCopy(ProgrammerType programmerType);
    // Arranges the window for loading a file.
    void prepareLoad();

    void accept();
    void decline();
    void onLockTargetClicked();
    // Closing the window any other way.
    void close() { dialogResult = DialogResult::Cancel; }

    // Sets the password edit, cut to its 32 characters as the edit would.
    void setPassword(std::string text);

    // What the window shows for its purpose.
    Purpose purpose() const { return purpose_; }
    std::string_view title() const;
    std::string_view prompt() const;
    std::string_view okCaption() const { return purpose_ == Purpose::Copy ? "Yes" : "Ok"; }
    // A copy may be written without a password ("No").
    bool offersNo() const { return purpose_ == Purpose::Copy; }
    // A copy for a programmer other than a keyfob may lock the programmer
    // it is loaded into.
    bool offersLockTarget() const { return purpose_ == Purpose::Copy && !keyfob_; }

    // What the user entered.
    std::string passwordField;
    bool lockTargetBoxChecked = false;

    // What the window answered.
    std::string password;  // 8-bit characters
    bool lockTarget = false;
    DialogResult dialogResult = DialogResult::None;

  private:
    Purpose purpose_ = Purpose::Copy;
    bool keyfob_ = false;
};

// Shows the window modally and answers its result. The GUI runs the dialog;
// the command line and tests fill the model and press a button.
using PasswordWindowHost = std::function<DialogResult(PasswordDialogModel&)>;

}  // namespace drumlo::forms
