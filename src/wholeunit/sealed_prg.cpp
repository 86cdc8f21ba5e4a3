/*
 * Seals and unseals PRG text. sealPrgText checks the scrypt cost, draws a fresh salt and nonce,
 * derives a 32-byte key and encrypts with AES-256-GCM, emitting the magic line and one hex line of
 * head, ciphertext and tag. unsealPrgText parses that line back, refuses any cost over the caps
 * before deriving a key, and returns the text only when the tag verifies. Both sides build the
 * additional data with authenticatedData, so the magic and head bytes are bound to the tag in the
 * same way. Keys live in SecretKey and are wiped when they go out of scope.
 */
#include "wholeunit/sealed_prg.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "cipher/aes_ctr.h"
#include "cipher/crypto_library.h"
#include "files/hex_text.h"
#include "platform/secure_zero.h"

namespace drumlo::wholeunit {

using cipher::CipherCtx;
using cipher::CipherError;
using cipher::crypto;
using cipher::CryptoLibrary;
using cipher::kGcmGetTag;
using cipher::kGcmSetIvLength;
using cipher::kGcmSetTag;

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// 3 cost bytes + 16 salt + 12 nonce = 31 bytes, which precede the ciphertext and are
// authenticated.
constexpr std::size_t kHeadBytes = 3 + kSaltBytes + kNonceBytes;
constexpr std::string_view kLineEnd = "\r\n";

// What a file may ask of scrypt at most: memory is 128 N r bytes, work
// grows with N r p.
constexpr std::uint8_t kMaxLog2N = 20;
constexpr std::uint8_t kMaxR = 16;
constexpr std::uint8_t kMaxP = 4;
// The defaults give N r = 2^15 * 8 = 2^18, well inside. With log2N 20, r 2 gives 2^21 and passes,
// while r 4 gives 2^22 and is refused.
constexpr std::uint64_t kMaxNr = std::uint64_t{1} << 21;
constexpr std::uint64_t kMaxNrp = std::uint64_t{1} << 22;

using CipherContext = std::unique_ptr<CipherCtx, decltype(CryptoLibrary::EVP_CIPHER_CTX_free)>;
using Key = std::array<std::uint8_t, 32>;

// A key that is wiped when it goes.
struct SecretKey {
    Key bytes{};
    SecretKey() = default;
    // Copying is deleted so the key bytes exist in one place and are wiped exactly once.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { platform::secureZero(bytes.data(), bytes.size()); }
};

[[noreturn]] void fail(const char* what) {
    throw CipherError(std::string("Sealed PRG: ") + what);
}

// Each field is bounded first, so the shift and the products below cannot overflow. log2N ≤ 20, r
// ≤ 16 and p ≤ 4 keep N r p under 2^27. The lower bound makes N at least 1024.
bool costAllowed(const ScryptCost& c) {
    if (c.log2N < 10 || c.log2N > kMaxLog2N || c.r < 1 || c.r > kMaxR || c.p < 1 || c.p > kMaxP) {
        return false;
    }
    const std::uint64_t nr = (std::uint64_t{1} << c.log2N) * c.r;
    return nr <= kMaxNr && nr * c.p <= kMaxNrp;
}

void deriveKey(std::string_view password, std::span<const std::uint8_t> salt, const ScryptCost& c,
               SecretKey& key) {
    const std::uint64_t n = std::uint64_t{1} << c.log2N;
    // scrypt needs 128 * N * r * p bytes; allow that and a little more.
    const std::uint64_t maxMemory = 128 * n * c.r * c.p + (std::uint64_t{1} << 20);
    if (crypto().EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, c.r,
                                c.p, maxMemory, key.bytes.data(), key.bytes.size()) != 1) {
        fail("key derivation failed");
    }
}

// The magic followed by the 31 head bytes, used as GCM additional data. A change to the cost,
// salt, nonce or magic therefore fails the tag check even though none of it is enciphered.
std::vector<std::uint8_t> authenticatedData(std::span<const std::uint8_t> head) {
    // Sized once and filled: GCC 12 at -O2 warns (falsely) about a vector
    // insert of a span here.
    std::vector<std::uint8_t> aad(kSealedPrgMagic.size() + head.size());
    std::copy(kSealedPrgMagic.begin(), kSealedPrgMagic.end(), aad.begin());
    std::copy(head.begin(), head.end(),
              aad.begin() + static_cast<std::ptrdiff_t>(kSealedPrgMagic.size()));
    return aad;
}

// The second line, up to its line end.
std::string_view payloadLine(std::string_view fileText) {
    // Everything after the first line end, with trailing CR, LF and blanks trimmed. A text with no
    // line end throws.
    std::size_t at = fileText.find('\n');
    if (at == std::string_view::npos) fail("the file is cut short");
    std::string_view rest = fileText.substr(at + 1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    return rest;
}

}  // namespace

// The magic must be followed directly by a line end or by the end of the text, so a longer first
// line that merely starts with it is not taken as sealed.
bool isSealedText(std::string_view fileText) {
    if (fileText.substr(0, kSealedPrgMagic.size()) != kSealedPrgMagic) return false;
    const std::string_view after = fileText.substr(kSealedPrgMagic.size());
    return after.empty() || after.front() == '\r' || after.front() == '\n';
}

std::string sealPrgText(std::string_view plainText, std::string_view password, ScryptCost cost) {
    if (!costAllowed(cost)) fail("scrypt cost out of range");
    std::array<std::uint8_t, kHeadBytes> head{};
    head[0] = cost.log2N;
    head[1] = cost.r;
    head[2] = cost.p;
    // Salt and nonce are drawn together into the head after the three cost bytes, fresh for every
    // seal.
    if (crypto().RAND_bytes(head.data() + 3, static_cast<int>(kSaltBytes + kNonceBytes)) != 1) {
        fail("no random bytes");
    }
    const std::span<const std::uint8_t> salt(head.data() + 3, kSaltBytes);
    const std::span<const std::uint8_t> nonce(head.data() + 3 + kSaltBytes, kNonceBytes);
    SecretKey key;
    deriveKey(password, salt, cost, key);

    // Initialisation takes two steps: the cipher is chosen first, then the 12-byte IV length is
    // set, and only then are the key and nonce given.
    CipherContext ctx(crypto().EVP_CIPHER_CTX_new(), crypto().EVP_CIPHER_CTX_free);
    if (!ctx ||
        crypto().EVP_EncryptInit_ex(ctx.get(), crypto().EVP_aes_256_gcm(), nullptr, nullptr,
                                    nullptr) != 1 ||
        crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), kGcmSetIvLength, static_cast<int>(kNonceBytes),
                                     nullptr) != 1 ||
        crypto().EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) !=
            1) {
        fail("cipher failed");
    }
    const auto aad = authenticatedData(head);
    // An update with a null output feeds additional data only: it counts toward the tag but yields
    // no ciphertext.
    int n = 0;
    if (crypto().EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(),
                                   static_cast<int>(aad.size())) != 1) {
        fail("cipher failed");
    }
    // Layout: head, then ciphertext of exactly plainText.size() bytes (GCM output matches its
    // input length), then the 16-byte tag.
    std::vector<std::uint8_t> sealed(head.begin(), head.end());
    sealed.resize(kHeadBytes + plainText.size() + kTagBytes);
    // An empty text skips the update; the tag still covers the head.
    if (!plainText.empty() &&
        crypto().EVP_EncryptUpdate(ctx.get(), sealed.data() + kHeadBytes, &n,
                                   reinterpret_cast<const std::uint8_t*>(plainText.data()),
                                   static_cast<int>(plainText.size())) != 1) {
        fail("cipher failed");
    }
    int tail = 0;
    // Final produces no bytes for GCM, so the tag is then written into the last 16 bytes.
    if (crypto().EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kHeadBytes + plainText.size(),
                                     &tail) != 1 ||
        crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), kGcmGetTag, static_cast<int>(kTagBytes),
                                     sealed.data() + kHeadBytes + plainText.size()) != 1) {
        fail("cipher failed");
    }
    std::string text(kSealedPrgMagic);
    text += kLineEnd;
    text += files::hextext::hexBytes(sealed);
    text += kLineEnd;
    return text;
}

std::optional<std::string> unsealPrgText(std::string_view fileText, std::string_view password) {
    if (!isSealedText(fileText)) fail("not a sealed PRG file");
    const std::string_view hex = payloadLine(fileText);
    // An odd digit count, or fewer than 47 bytes (31 head + 16 tag), throws. For example, 94
    // digits is a valid file with an empty text.
    if (hex.size() % 2 != 0 || hex.size() / 2 < kHeadBytes + kTagBytes)
        fail("the file is cut short");
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    if (!files::hextext::decodePairs(hex, bytes.data()))
        fail("the file holds a character that is not hex");

    // The cost is checked before deriveKey, so an excessive cost in a file is refused before
    // scrypt allocates anything.
    const ScryptCost cost{bytes[0], bytes[1], bytes[2]};
    if (!costAllowed(cost)) fail("the file asks for an scrypt cost beyond what is allowed");
    const std::span<const std::uint8_t> head(bytes.data(), kHeadBytes);
    const std::span<const std::uint8_t> salt(bytes.data() + 3, kSaltBytes);
    const std::span<const std::uint8_t> nonce(bytes.data() + 3 + kSaltBytes, kNonceBytes);
    // The ciphertext is everything between the 31-byte head and the final 16 tag bytes.
    const std::size_t cipherBytes = bytes.size() - kHeadBytes - kTagBytes;
    std::uint8_t* tag = bytes.data() + kHeadBytes + cipherBytes;

    SecretKey key;
    deriveKey(password, salt, cost, key);
    CipherContext ctx(crypto().EVP_CIPHER_CTX_new(), crypto().EVP_CIPHER_CTX_free);
    if (!ctx ||
        crypto().EVP_DecryptInit_ex(ctx.get(), crypto().EVP_aes_256_gcm(), nullptr, nullptr,
                                    nullptr) != 1 ||
        crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), kGcmSetIvLength, static_cast<int>(kNonceBytes),
                                     nullptr) != 1 ||
        crypto().EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) !=
            1) {
        fail("cipher failed");
    }
    const auto aad = authenticatedData(head);
    int n = 0;
    if (crypto().EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad.data(),
                                   static_cast<int>(aad.size())) != 1) {
        fail("cipher failed");
    }
    std::string plain(cipherBytes, '\0');
    if (cipherBytes > 0 &&
        crypto().EVP_DecryptUpdate(ctx.get(), reinterpret_cast<std::uint8_t*>(plain.data()), &n,
                                   bytes.data() + kHeadBytes, static_cast<int>(cipherBytes)) != 1) {
        fail("cipher failed");
    }
    // The expected tag must be set before Final, which does the comparison.
    if (crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), kGcmSetTag, static_cast<int>(kTagBytes), tag) !=
        1) {
        fail("cipher failed");
    }
    int tail = 0;
    // scratch only receives Final's output, which GCM leaves empty.
    std::array<std::uint8_t, 16> scratch{};
    if (crypto().EVP_DecryptFinal_ex(ctx.get(), scratch.data(), &tail) != 1) {
        // Wrong password or changed bytes: nothing of the text may be used.
        platform::secureZero(plain.data(), plain.size());
        // A wrong password and altered bytes look alike and give an empty result. Only format
        // faults throw.
        return std::nullopt;
    }
    return plain;
}

}  // namespace drumlo::wholeunit
