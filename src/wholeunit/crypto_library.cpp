/*
 * Binds the libcrypto functions drumlo uses from a library opened at run time, once per program,
 * and returns the same table on every call.
 */
#include "wholeunit/crypto_library.h"

#include "common/shared_library.h"
#include "wholeunit/aes_ctr.h"

namespace drumlo::wholeunit {

namespace {

CryptoLibrary load() {
    // Kept for the life of the program, as the functions bound from it are.
    static const common::SharedLibrary kLibrary(DRUMLO_LIBCRYPTO_SONAME);
    CryptoLibrary c;
// Stringizes the member name, so each pointer is bound to the symbol of the same name.
#define DRUMLO_BIND(name) kLibrary.bind(c.name, #name)
    DRUMLO_BIND(EVP_CIPHER_CTX_new);
    DRUMLO_BIND(EVP_CIPHER_CTX_free);
    DRUMLO_BIND(EVP_CIPHER_CTX_ctrl);
    DRUMLO_BIND(EVP_aes_256_ctr);
    DRUMLO_BIND(EVP_aes_256_gcm);
    DRUMLO_BIND(EVP_EncryptInit_ex);
    DRUMLO_BIND(EVP_EncryptUpdate);
    DRUMLO_BIND(EVP_EncryptFinal_ex);
    DRUMLO_BIND(EVP_DecryptInit_ex);
    DRUMLO_BIND(EVP_DecryptUpdate);
    DRUMLO_BIND(EVP_DecryptFinal_ex);
    DRUMLO_BIND(EVP_PBE_scrypt);
    DRUMLO_BIND(RAND_bytes);
    DRUMLO_BIND(OpenSSL_version);
    DRUMLO_BIND(ERR_get_error);
    DRUMLO_BIND(ERR_error_string_n);
    DRUMLO_BIND(ERR_clear_error);
#undef DRUMLO_BIND
    return c;
}

}  // namespace

const CryptoLibrary& crypto() {
    // boundOnce builds the table through load; when loading fails it throws CipherError, as the
    // header states.
    return common::boundOnce<CipherError>(&load);
}

}  // namespace drumlo::wholeunit
