// AES-256-CTR against the published vectors, the full 128-bit counter and
// the key text rules.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "cipher/aes_ctr.h"
#include "cipher/key_text.h"

namespace drumlo::cipher {
namespace {

// Turns hex text into bytes two digits at a time. Because of the i + 1 bound, a lone trailing
// digit is ignored.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Fixed-size form for keys and IVs: the first N decoded bytes.
template <std::size_t N>
std::array<std::uint8_t, N> arrayFromHex(std::string_view hex) {
    std::array<std::uint8_t, N> a{};
    const auto v = fromHex(hex);
    std::copy_n(v.begin(), N, a.begin());
    return a;
}

// NIST SP 800-38A, F.5.5 and F.5.6 (CTR-AES256).
constexpr const char* kKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
constexpr const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kCipher =
    "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
    "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";

// CTR is its own inverse, so running it again with the same key and counter block restores the
// plain text.
TEST(AesCtr, NistVectorsEncryptAndDecrypt) {
    const auto key = arrayFromHex<32>(kKey);
    const auto iv = arrayFromHex<16>(kCounter);
    auto data = fromHex(kPlain);
    aes256Ctr(key, iv, data);
    EXPECT_EQ(data, fromHex(kCipher));
    aes256Ctr(key, iv, data);
    EXPECT_EQ(data, fromHex(kPlain));
}

TEST(AesCtr, PartialBlockUsesTheStartOfTheKeyStream) {
    const auto key = arrayFromHex<32>(kKey);
    const auto iv = arrayFromHex<16>(kCounter);
    // 21 bytes is one full block plus five. A match with the vector's prefix shows that the short
    // last block uses the start of its key-stream block and discards the rest.
    auto data = fromHex(std::string_view(kPlain).substr(0, 2 * 21));
    aes256Ctr(key, iv, data);
    EXPECT_EQ(data, fromHex(std::string_view(kCipher).substr(0, 2 * 21)));
}

// The counter block counts as one 128-bit number: the carry out of the low
// eight bytes reaches the high ones.
TEST(AesCtr, CounterCarriesAcrossAllSixteenBytes) {
    const auto key = arrayFromHex<32>(kKey);
    // In the starting counter the last nine bytes are FF, so adding one clears them and carries
    // into the seventh byte. Encrypting zeros exposes the raw key stream, so its second block must
    // equal the ECB encryption of that next counter, computed directly here.
    const auto iv = arrayFromHex<16>("00000000000000ffffffffffffffffff");
    std::vector<std::uint8_t> zeros(32, 0);
    aes256Ctr(key, iv, zeros);

    const auto next = arrayFromHex<16>("00000000000001000000000000000000");
    std::uint8_t block[16];
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr), 1);
    // With padding off, one 16-byte input gives exactly 16 bytes of output.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, block, &n, next.data(), 16), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(std::equal(block, block + 16, zeros.begin() + 16));
}

TEST(AesCtr, RandomIvsDiffer) {
    // Two calls must give different IVs.
    EXPECT_NE(randomIv(), randomIv());
}

TEST(KeyText, DefaultsAreThirtyTwoCharacters) {
    EXPECT_EQ(kDefaultPrgKeyText.size(), 32u);
    EXPECT_EQ(kDefaultFirmwareKeyText.size(), 32u);
}

// makeKey lays the password over the front of the 32-character key text. An empty password keeps
// the key text, and a 32-character password replaces it entirely. A longer password throws
// KeyTextError, and so does a key text that is too short.
TEST(KeyText, PasswordReplacesTheStartOfTheKeyText) {
    struct Case {
        std::string password;
        std::string key;
    };
    const std::string builtIn(kDefaultPrgKeyText);
    const Case cases[] = {
        {"", builtIn},
        {"abcde", "abcde" + builtIn.substr(5)},
        {std::string(31, 'x'), std::string(31, 'x') + builtIn.substr(31)},
        {std::string(32, 'y'), std::string(32, 'y')},
    };
    for (const auto& c : cases) {
        const auto key = makeKey(c.password, builtIn);
        EXPECT_EQ(std::string(key.begin(), key.end()), c.key) << c.password;
    }
    EXPECT_THROW(makeKey(std::string(33, 'z'), builtIn), KeyTextError);
    EXPECT_THROW(makeKey("", "short"), KeyTextError);
}

TEST(KeyText, ErrorsNeverQuoteThePassword) {
    try {
        makeKey("hunter2-hunter2-hunter2-hunter2-x", kDefaultPrgKeyText);
        FAIL();
    } catch (const KeyTextError& e) {
        // The error message must not contain any part of the password.
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
}

TEST(KeyText, PasswordsGoToWindows1252) {
    // toAnsi maps UTF-8 to single Windows-1252 bytes. It writes ? for a character the code page
    // lacks and for a byte that is not valid UTF-8.
    EXPECT_EQ(toAnsi("abc"), "abc");
    EXPECT_EQ(toAnsi("\xC3\xBC"), "\xFC");      // u with diaeresis
    EXPECT_EQ(toAnsi("\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(toAnsi("\xE4\xB8\xAD"), "?");     // not in the code page
    EXPECT_EQ(toAnsi("a\xFF"
                     "b"),
              "a?b");  // not UTF-8
}

}  // namespace
}  // namespace drumlo::cipher
