#pragma once
// Sealed PRG files: the plain PRG text enciphered and authenticated with
// AES-256-GCM under a key that scrypt derives from the password. Unlike the
// compatible enciphered form, a wrong password or any changed byte is told
// apart before anything is used, and the password cannot be tried quickly.
//
// The file is text: the line "DRUMLO SEALED PRG 1", then one line of
// upper-case hex digits holding, in order, log2 of scrypt's N (1 byte), r
// (1), p (1), the salt (16), the GCM nonce (12), the ciphertext of the plain
// PRG text, and the 16-byte GCM tag. The first line and the 31 bytes before
// the ciphertext are authenticated with it. Both lines end in CR LF.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drumlo::wholeunit {

inline constexpr std::string_view kSealedPrgMagic = "DRUMLO SEALED PRG 1";

// scrypt's cost: N = 2^log2N, block size r, parallelism p. The defaults take
// 32 MiB (128 N r bytes) and a fraction of a second. A file may ask for at
// most 256 MiB (N r up to 2^21) and 16 times the default work (N r p up to
// 2^22), so a hostile file cannot make the reader take more.
struct ScryptCost {
    std::uint8_t log2N = 15;
    std::uint8_t r = 8;
    std::uint8_t p = 1;
};

// Whether a file's text is a sealed PRG (its first line is the magic line).
bool isSealedText(std::string_view fileText);

// The sealed file text of a plain PRG text. Throws cipher::CipherError.
std::string sealPrgText(std::string_view plainText, std::string_view password,
                        ScryptCost cost = {});

// The plain PRG text of a sealed file; empty when the password is wrong or
// the file was changed. Throws cipher::CipherError when the file is not a sealed PRG
// at all (malformed, cut short, or asking for more than the reader allows).
std::optional<std::string> unsealPrgText(std::string_view fileText, std::string_view password);

}  // namespace drumlo::wholeunit
