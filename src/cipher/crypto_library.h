#pragma once
// The functions drumlo uses from OpenSSL's libcrypto (version 3), bound when
// a cipher, the key derivation or the random generator is first needed. The
// members carry the library's own names and its documented signatures; the
// Linux build checks them against OpenSSL's headers.

#include <cstddef>
#include <cstdint>

// The library's own types, which drumlo only passes back to it.
struct evp_cipher_ctx_st;
struct evp_cipher_st;
struct engine_st;

namespace drumlo::cipher {

using CipherCtx = ::evp_cipher_ctx_st;
using Cipher = ::evp_cipher_st;
using CipherEngine = ::engine_st;

// Control codes of EVP_CIPHER_CTX_ctrl for AES-GCM, and the text
// OpenSSL_version gives for the library's version.
inline constexpr int kGcmSetIvLength = 0x9;
inline constexpr int kGcmGetTag = 0x10;
inline constexpr int kGcmSetTag = 0x11;
inline constexpr int kOpenSslVersionText = 0;

struct CryptoLibrary {
    CipherCtx* (*EVP_CIPHER_CTX_new)() = nullptr;
    void (*EVP_CIPHER_CTX_free)(CipherCtx*) = nullptr;
    int (*EVP_CIPHER_CTX_ctrl)(CipherCtx*, int, int, void*) = nullptr;
    const Cipher* (*EVP_aes_256_ctr)() = nullptr;
    const Cipher* (*EVP_aes_256_gcm)() = nullptr;
    int (*EVP_EncryptInit_ex)(CipherCtx*, const Cipher*, CipherEngine*, const unsigned char*,
                              const unsigned char*) = nullptr;
    int (*EVP_EncryptUpdate)(CipherCtx*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*EVP_EncryptFinal_ex)(CipherCtx*, unsigned char*, int*) = nullptr;
    int (*EVP_DecryptInit_ex)(CipherCtx*, const Cipher*, CipherEngine*, const unsigned char*,
                              const unsigned char*) = nullptr;
    int (*EVP_DecryptUpdate)(CipherCtx*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*EVP_DecryptFinal_ex)(CipherCtx*, unsigned char*, int*) = nullptr;
    int (*EVP_PBE_scrypt)(const char*, std::size_t, const unsigned char*, std::size_t,
                          std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                          unsigned char*, std::size_t) = nullptr;
    int (*RAND_bytes)(unsigned char*, int) = nullptr;
    const char* (*OpenSSL_version)(int) = nullptr;
    unsigned long (*ERR_get_error)() = nullptr;
    void (*ERR_error_string_n)(unsigned long, char*, std::size_t) = nullptr;
    void (*ERR_clear_error)() = nullptr;
};

// The library, loaded on the first call. Throws CipherError, naming the
// library and the reason, when it cannot be loaded.
const CryptoLibrary& crypto();

}  // namespace drumlo::cipher
