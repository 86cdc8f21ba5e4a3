/*
 * Runs AES-256-CTR in place over a byte span through the crypto() function table, draws
 * initialisation vectors from the library's random generator, and reports the library version.
 * Every library failure goes through fail, which turns the library's queued error into a
 * CipherError and empties the queue.
 */
#include "cipher/aes_ctr.h"

#include <string.h>

#include <climits>
#include <memory>
#include <string>

#include "cipher/crypto_library.h"

namespace drumlo::cipher {

namespace {

[[noreturn]] void fail(const char* what) {
    // ERR_get_error takes the earliest queued code; zero means the library left no reason, and the
    // message is then only what.
    const unsigned long code = crypto().ERR_get_error();
    std::string text = what;
    if (code != 0) {
        char reason[256];
        crypto().ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    // Clearing the queue keeps leftover codes from this failure from being reported by a later
    // one.
    crypto().ERR_clear_error();
    throw CipherError(text);
}

using CipherContext = std::unique_ptr<CipherCtx, decltype(CryptoLibrary::EVP_CIPHER_CTX_free)>;

}  // namespace

void aes256Ctr(const AesKey& key, const AesIv& iv, std::span<std::uint8_t> data) {
    CipherContext ctx(crypto().EVP_CIPHER_CTX_new(), crypto().EVP_CIPHER_CTX_free);
    if (!ctx) fail("cannot create the cipher");
    if (crypto().EVP_EncryptInit_ex(ctx.get(), crypto().EVP_aes_256_ctr(), nullptr, key.data(),
                                    iv.data()) != 1) {
        fail("cannot start the cipher");
    }
    // The interface counts in int; large texts go in slices. CTR keeps its
    // place in the key stream across calls.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t n = std::min(kSlice, data.size() - done);
        int out = 0;
        if (crypto().EVP_EncryptUpdate(ctx.get(), data.data() + done, &out, data.data() + done,
                                       static_cast<int>(n)) != 1 ||
            out != static_cast<int>(n)) {
            fail("cipher failed");
        }
        done += n;
    }
    int tail = 0;
    std::uint8_t scratch[32];
    // Counter mode holds back no bytes, so any output from the final step counts as a failure;
    // scratch only receives it.
    if (crypto().EVP_EncryptFinal_ex(ctx.get(), scratch, &tail) != 1 || tail != 0)
        fail("cipher failed");
}

AesIv randomIv() {
    AesIv iv{};
    if (crypto().RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        fail("no random initialisation vector");
    }
    return iv;
}

std::string cryptoLibraryVersion() {
    try {
        // crypto() throws CipherError when the library cannot be loaded; that message is then
        // returned as the version text.
        return crypto().OpenSSL_version(kOpenSslVersionText);
    } catch (const CipherError& e) {
        return e.what();
    }
}

}  // namespace drumlo::cipher
