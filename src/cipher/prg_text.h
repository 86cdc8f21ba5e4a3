#pragma once
// The two forms of a PRG (and firmware) file as text. Plain: Intel HEX with
// CR LF line ends. Enciphered: one line of upper-case hex digits, the 16-byte
// initialisation vector followed by the AES-256-CTR ciphertext of the plain
// text, that text padded with spaces on its last line to a multiple of 16.

#include <optional>
#include <string>
#include <string_view>

#include "cipher/aes_ctr.h"

namespace drumlo::cipher {

// A file is enciphered when its first line does not begin with ':' (an empty
// first line included).
bool isEncryptedText(std::string_view fileText);

// The lines of text, each followed by CR LF, with spaces added to the last
// line until the length is a multiple of 16.
std::string padForCipher(std::string_view text);

// The enciphered file text (hex line and CR LF) of plainText under key and iv;
// plainText is padded first. Throws CipherError.
std::string encipherText(std::string_view plainText, const AesKey& key, const AesIv& iv);

// Decodes the hex digits of fileText in pairs, skipping every other
// character, and deciphers all after the first 16 bytes. Empty when the file
// holds fewer than 16 bytes. Throws CipherError.
std::optional<std::string> decipherText(std::string_view fileText, const AesKey& key);

// encryptPrgText: pads and enciphers a plain PRG text under the password and
// the PRG key text, with a fresh initialisation vector. Throws CipherError
// or KeyTextError; the caller then has no enciphered text and writes nothing.
std::string encryptPrgText(std::string_view plainText, std::string_view password,
                           std::string_view keyText);

// decryptPrgText: the deciphered text when it opens like an Intel HEX record,
// ':' and ten hex digits (the password was right), otherwise empty.
std::optional<std::string> decryptPrgText(std::string_view fileText, std::string_view password,
                                          std::string_view keyText);

// Removes the cipher padding from a deciphered PRG text: a last line without
// the end record is dropped, and the padding spaces after the end record go.
std::string trimDecryptedPrg(std::string_view text);

}  // namespace drumlo::cipher
