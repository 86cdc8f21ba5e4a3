#pragma once
// AES-256 in counter mode (NIST SP 800-38A): the counter block starts at the
// initialisation vector and counts up as one 128-bit big-endian number. The
// same call enciphers and deciphers. Initialisation vectors come from the
// platform's secure random generator.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace drumlo::cipher {

// Any failure of the cipher or of the random source.
class CipherError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using AesKey = std::array<std::uint8_t, 32>;
using AesIv = std::array<std::uint8_t, 16>;

// XORs data in place with the key stream that starts at counter block iv.
void aes256Ctr(const AesKey& key, const AesIv& iv, std::span<std::uint8_t> data);

// 16 bytes from the operating system's cryptographically secure generator.
AesIv randomIv();

// The cipher library the program runs with ("OpenSSL 3.0.15 3 Sep 2024"), or
// why it cannot be loaded.
std::string cryptoLibraryVersion();

}  // namespace drumlo::cipher
