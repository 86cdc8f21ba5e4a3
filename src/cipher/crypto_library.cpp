/*
 * Loads libcrypto once and fills a CryptoLibrary table of function pointers from it, one member
 * per symbol of the same name. When OpenSSL's headers are present at build time, static assertions
 * compare each member's type with the pointer type of OpenSSL's own declaration, and the
 * control-code constants with OpenSSL's macros. A mismatch therefore stops the build rather than
 * calling through a wrong signature. crypto() hands load to common::boundOnce with CipherError as
 * its error type.
 */
#include "cipher/crypto_library.h"

#include <type_traits>

#include "cipher/aes_ctr.h"
#include "common/shared_library.h"

// Where OpenSSL's headers are at hand, every signature and code above must
// be theirs.
#if __has_include(<openssl/evp.h>)
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#define DRUMLO_CHECK_AGAINST_OPENSSL 1
#endif

namespace drumlo::cipher {

namespace {

#ifdef DRUMLO_CHECK_AGAINST_OPENSSL
#define DRUMLO_SAME_TYPE(name)                                                      \
    static_assert(std::is_same_v<decltype(CryptoLibrary::name), decltype(&::name)>, \
                  #name " differs from OpenSSL's declaration")
DRUMLO_SAME_TYPE(EVP_CIPHER_CTX_new);
DRUMLO_SAME_TYPE(EVP_CIPHER_CTX_free);
DRUMLO_SAME_TYPE(EVP_CIPHER_CTX_ctrl);
DRUMLO_SAME_TYPE(EVP_aes_256_ctr);
DRUMLO_SAME_TYPE(EVP_aes_256_gcm);
DRUMLO_SAME_TYPE(EVP_EncryptInit_ex);
DRUMLO_SAME_TYPE(EVP_EncryptUpdate);
DRUMLO_SAME_TYPE(EVP_EncryptFinal_ex);
DRUMLO_SAME_TYPE(EVP_DecryptInit_ex);
DRUMLO_SAME_TYPE(EVP_DecryptUpdate);
DRUMLO_SAME_TYPE(EVP_DecryptFinal_ex);
DRUMLO_SAME_TYPE(EVP_PBE_scrypt);
DRUMLO_SAME_TYPE(RAND_bytes);
DRUMLO_SAME_TYPE(OpenSSL_version);
DRUMLO_SAME_TYPE(ERR_get_error);
DRUMLO_SAME_TYPE(ERR_error_string_n);
DRUMLO_SAME_TYPE(ERR_clear_error);
#undef DRUMLO_SAME_TYPE
static_assert(kGcmSetIvLength == EVP_CTRL_GCM_SET_IVLEN);
static_assert(kGcmGetTag == EVP_CTRL_GCM_GET_TAG);
static_assert(kGcmSetTag == EVP_CTRL_GCM_SET_TAG);
static_assert(kOpenSslVersionText == OPENSSL_VERSION);
#endif

const common::SharedLibrary& library() {
#ifdef _WIN32
    // Windows has no libcrypto of its own, and drumlo does not ship one.
    try {
        // If the constructor throws, the static stays uninitialised and the next call tries
        // loading again; the rethrown message adds where the library file must go.
        static const common::SharedLibrary kLibrary(DRUMLO_LIBCRYPTO_SONAME);
        return kLibrary;
    } catch (const common::LibraryError& e) {
        throw common::LibraryError(
            std::string(e.what()) +
            ". PRG and firmware files need OpenSSL 3 for 64-bit Windows: put its " +
            DRUMLO_LIBCRYPTO_SONAME + " beside the program (see README-Windows.txt)");
    }
#else
    // A function-local static: loaded on the first call, then shared and kept until the program
    // exits.
    static const common::SharedLibrary kLibrary(DRUMLO_LIBCRYPTO_SONAME);
    return kLibrary;
#endif
}

CryptoLibrary load() {
    // Kept for the life of the program, as the functions bound from it are.
    const common::SharedLibrary& lib = library();
    CryptoLibrary c;
// Each member is bound to the exported symbol spelled like it, so member names must match the
// library's exports exactly.
#define DRUMLO_BIND(name) lib.bind(c.name, #name)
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
    return common::boundOnce<CipherError>(&load);
}

}  // namespace drumlo::cipher
