// The plain and enciphered PRG texts: padding, passwords, line breaks in the
// hex line, the end record and the key text settings.

#include <gtest/gtest.h>

#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "files/file_loader.h"
#include "support/temp_dir.h"

namespace drumlo::cipher {
namespace {

using testing::TempDir;

// The built-in PRG key text, held as a std::string for the calls below.
const std::string kKeyText(kDefaultPrgKeyText);

// Builds Intel hex text for 16 x records bytes of a repeating pattern. The image is 64 bytes
// larger than that, and the extra bytes are left unset.
std::string sampleText(std::size_t records) {
    files::MemoryImage image(static_cast<std::uint32_t>(16 * records + 64));
    for (std::uint32_t i = 0; i < 16 * records; ++i) image.set(i, static_cast<std::uint8_t>(i * 7));
    return files::FileLoader::formatText(image, files::SaveFormat::Intel);
}

TEST(PrgText, FirstLineDecidesTheForm) {
    // Text counts as plain only when its first line starts with a colon. Anything else counts as
    // enciphered, including empty text and text whose first line is empty.
    EXPECT_FALSE(isEncryptedText(":10000000\r\n"));
    EXPECT_TRUE(isEncryptedText("0123ABCD\r\n"));
    EXPECT_TRUE(isEncryptedText("\r\n:10000000\r\n"));
    EXPECT_TRUE(isEncryptedText(""));
}

TEST(PrgText, PaddingFillsTheLastLineToABlock) {
    // Spaces fill the last line, which then ends in CR LF, until the length is a multiple of 16.
    // Here ab CR LF cd is 6 characters, and 8 spaces plus CR LF bring it to 16.
    EXPECT_EQ(padForCipher("ab\r\ncd"), "ab\r\ncd        \r\n");
    // 14 characters and CR LF are exactly one block: nothing to add.
    EXPECT_EQ(padForCipher("0123456789ABCD\r\n"), "0123456789ABCD\r\n");
    EXPECT_EQ(padForCipher("x\ny\n").size() % 16, 0u);
}

// The enciphered file is a single line of upper-case hex ending in CR LF. Deciphering and then
// trimming gives back the exact plain text for an empty, a short and a full 32-character password.
TEST(PrgText, RoundTripsUnderPasswordsOfEveryLength) {
    const std::string plain = sampleText(40);
    for (const std::string& password :
         {std::string(), std::string("pw123"), std::string(32, 'Q')}) {
        const std::string file = encryptPrgText(plain, password, kKeyText);
        EXPECT_TRUE(isEncryptedText(file));
        EXPECT_EQ(file.find_first_of("\r\n"), file.size() - 2);  // one line
        EXPECT_EQ(file.find_first_not_of("0123456789ABCDEF\r\n"), std::string::npos);
        const auto back = decryptPrgText(file, password, kKeyText);
        ASSERT_TRUE(back.has_value()) << password;
        EXPECT_EQ(trimDecryptedPrg(*back), plain);
    }
}

TEST(PrgText, WrongPasswordsAreRefused) {
    const std::string plain = sampleText(4);
    const std::string withEmpty = encryptPrgText(plain, "", kKeyText);
    EXPECT_FALSE(decryptPrgText(withEmpty, "X", kKeyText));
    // Typing the start of the key text itself is the same key.
    EXPECT_TRUE(decryptPrgText(withEmpty, kKeyText.substr(0, 6), kKeyText));
    const std::string withPassword = encryptPrgText(plain, "secret", kKeyText);
    EXPECT_FALSE(decryptPrgText(withPassword, "", kKeyText));
    EXPECT_FALSE(decryptPrgText(withPassword, "secreT", kKeyText));
    // Empty text and hex too short to hold an IV are both refused rather than read as empty data.
    EXPECT_FALSE(decryptPrgText("", "", kKeyText));
    EXPECT_FALSE(decryptPrgText("00112233", "", kKeyText));
}

TEST(PrgText, AWrongKeyIsRefusedEvenWhenItsNoiseStartsWithAColon) {
    // Search for an IV under which the wrong key happens to decipher the
    // first byte to ':' (one IV in 256): such a file must still be refused.
    const std::string plain = sampleText(4);
    const auto right = makeKey("secret", kKeyText);
    const auto wrong = makeKey("secreT", kKeyText);
    int found = 0;
    for (std::uint8_t n = 0; n < 255 && found < 3; ++n) {
        for (std::uint8_t m = 0; m < 255 && found < 3; ++m) {
            // Only the first two IV bytes vary, and the search stops after three hits.
            // decipherText with the wrong key shows whether the first byte comes out as a colon.
            // decryptPrgText must refuse the file even then, so its check goes beyond the leading
            // colon.
            const AesIv iv{n, m, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            const std::string file = encipherText(plain, right, iv);
            const auto noise = decipherText(file, wrong);
            if (!noise || noise->empty() || noise->front() != ':') continue;
            ++found;
            EXPECT_FALSE(decryptPrgText(file, "secreT", kKeyText));
            EXPECT_TRUE(decryptPrgText(file, "secret", kKeyText));
        }
    }
    EXPECT_GT(found, 0);
}

// Each call draws a new IV, so the first 32 hex digits differ, yet both files decipher to the same
// text.
TEST(PrgText, EveryFileHasItsOwnInitialisationVector) {
    const std::string plain = sampleText(4);
    const std::string a = encryptPrgText(plain, "pw", kKeyText);
    const std::string b = encryptPrgText(plain, "pw", kKeyText);
    EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
    EXPECT_EQ(decryptPrgText(a, "pw", kKeyText), decryptPrgText(b, "pw", kKeyText));
}

// Rebuilds the expected file by hand: the IV as 32 upper-case hex digits, followed by standard
// AES-256-CTR of the padded text under that IV, also in upper-case hex.
TEST(PrgText, TheLayoutIsIvThenStandardCtrOfThePaddedText) {
    const std::string plain = sampleText(3);
    const auto key = makeKey("pw", kKeyText);
    const AesIv iv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string file = encipherText(plain, key, iv);
    EXPECT_EQ(file.substr(0, 32), "0102030405060708090A0B0C0D0E0F10");
    const std::string padded = padForCipher(plain);
    std::vector<std::uint8_t> bytes(padded.begin(), padded.end());
    aes256Ctr(key, iv, bytes);
    std::string hex;
    for (auto b : bytes) {
        static const char* d = "0123456789ABCDEF";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    EXPECT_EQ(file.substr(32, hex.size()), hex);
}

TEST(PrgText, LineBreaksInsideTheHexLineAreSkipped) {
    const std::string plain = sampleText(10);
    std::string file = encryptPrgText(plain, "pw", kKeyText);
    std::string split;
    // A break goes in after every 61st character, sometimes CR LF and sometimes LF. Deciphering
    // skips them and gives the same text.
    for (std::size_t i = 0; i < file.size(); ++i) {
        split += file[i];
        if (i % 61 == 60) split += (i % 2 ? "\r\n" : "\n");
    }
    const auto back = decryptPrgText(split, "pw", kKeyText);
    ASSERT_TRUE(back);
    EXPECT_EQ(trimDecryptedPrg(*back), plain);
}

TEST(PrgText, TrimmingRemovesOnlyPaddingAndAStrayLastLine) {
    // After the end record, trailing spaces and any further line are cut.
    EXPECT_EQ(trimDecryptedPrg(":0100000001FE\r\n:00000001FF     \r\n"),
              ":0100000001FE\r\n:00000001FF\r\n");
    EXPECT_EQ(trimDecryptedPrg(":0100000001FE\r\n:00000001FF\r\n junk  \r\n"),
              ":0100000001FE\r\n:00000001FF\r\n");
    // Without an end record the data line keeps its digits.
    EXPECT_EQ(trimDecryptedPrg(":0100000001FE\r\n:0100010002FC   \r\n:02"),
              ":0100000001FE\r\n:0100010002FC\r\n");
}

// readKeyTexts reads progsetting.ini from the given folder. With no file, both texts are the
// defaults. An [AppSetting] entry replaces only its own text, matching the key without case. A
// text of the wrong length throws KeyTextError.
TEST(KeyTexts, SettingsOverrideTheDefaults) {
    TempDir dir;
    EXPECT_EQ(readKeyTexts(dir.file("")).prg, kDefaultPrgKeyText);
    dir.write("progsetting.ini", "[AppSetting]\r\nPrgKeyText=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\r\n");
    const auto keys = readKeyTexts(dir.file(""));
    EXPECT_EQ(keys.prg, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(keys.firmware, kDefaultFirmwareKeyText);
    dir.write("progsetting.ini", "[AppSetting]\nfirmwarekeytext=too short\n");
    EXPECT_THROW(readKeyTexts(dir.file("")), KeyTextError);
}

}  // namespace
}  // namespace drumlo::cipher
