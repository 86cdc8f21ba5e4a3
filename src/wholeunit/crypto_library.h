#pragma once
// The functions drumlo uses from OpenSSL's libcrypto, bound when a cipher, the
// key derivation or the random generator is first needed. The members carry
// the library's own names and the types its headers declare.

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace drumlo::wholeunit {

struct CryptoLibrary {
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
    decltype(&::EVP_aes_256_ctr) EVP_aes_256_ctr = nullptr;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::EVP_PBE_scrypt) EVP_PBE_scrypt = nullptr;
    decltype(&::RAND_bytes) RAND_bytes = nullptr;
    decltype(&::OpenSSL_version) OpenSSL_version = nullptr;
    decltype(&::ERR_get_error) ERR_get_error = nullptr;
    decltype(&::ERR_error_string_n) ERR_error_string_n = nullptr;
    decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
};

// The library, loaded on the first call. Throws CipherError, naming the
// library and the reason, when it cannot be loaded.
const CryptoLibrary& crypto();

}  // namespace drumlo::wholeunit
