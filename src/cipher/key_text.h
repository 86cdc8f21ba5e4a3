#pragma once
// Key texts of the PRG files and the firmware files. Each is a 32-character
// text; a user's password replaces its start. The texts are settings
// (progsetting.ini, [AppSetting] PrgKeyText and FirmwareKeyText) whose
// defaults are the texts every existing file was made with.

#include <stdexcept>
#include <string>
#include <string_view>

#include "cipher/aes_ctr.h"

namespace drumlo::cipher {

inline constexpr std::string_view kDefaultPrgKeyText = "Wobbly Pinecone Harbor Mist 1874";
inline constexpr std::string_view kDefaultFirmwareKeyText = "Velvet Quokka Lantern Drift 5637";
inline constexpr std::size_t kKeyTextLength = 32;
inline constexpr std::size_t kMaxPasswordLength = 32;

// A key text setting or a password that cannot form a key. The message never
// contains the password or the key text.
class KeyTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct KeyTexts {
    std::string prg{kDefaultPrgKeyText};
    std::string firmware{kDefaultFirmwareKeyText};
};

// Reads the two key texts from progsetting.ini in settingsFolder; a missing
// file or key gives the default. Throws KeyTextError when a text set there is not
// exactly 32 characters.
KeyTexts readKeyTexts(const std::string& settingsFolder);

// UTF-8 text in the 8-bit Windows-1252 code page that passwords were typed in
// on the programmer's original platform. Characters it lacks become '?'.
std::string toAnsi(std::string_view utf8);

// The AES key: the password (8-bit characters) followed by the key text from
// position password length on, so always 32 bytes. Throws KeyTextError when the
// password is longer than 32 characters or the key text is not 32.
AesKey makeKey(std::string_view password, std::string_view keyText);

}  // namespace drumlo::cipher
