/*
 * Converts between plain Intel HEX PRG text and its enciphered form, a single hex line holding the
 * initialisation vector and the AES-256-CTR ciphertext of the padded text. Enciphering pads,
 * prefixes the vector and hex-encodes. Deciphering collects hex digit pairs, splits off the first
 * 16 bytes as the vector and deciphers the rest. decryptPrgText accepts a result only when it
 * opens like a HEX record, and trimDecryptedPrg then strips the padding.
 */
#include "cipher/prg_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "cipher/key_text.h"
#include "common/hex_digit.h"
#include "files/text_lines.h"

namespace drumlo::cipher {

namespace {

constexpr std::string_view kEndRecord = ":00000001FF";
constexpr std::size_t kBlock = 16;

std::string_view firstLine(std::string_view text) {
    // The first line ends at whichever of CR or LF comes first, so both CR LF and bare LF files
    // work.
    const auto end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

bool isEncryptedText(std::string_view fileText) {
    const auto line = firstLine(fileText);
    return line.empty() || line.front() != ':';
}

std::string padForCipher(std::string_view text) {
    const files::TextLines lines{std::string(text)};
    std::string out;
    out.reserve(text.size() + lines.size() + kBlock);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 == lines.size()) {
            // The 2 counts the CR LF about to be appended. Example: 45 characters so far gives 47,
            // 47 % 16 = 15, so one space makes 48.
            const std::size_t length = out.size() + 2;
            if (length % kBlock != 0) out.append(kBlock - length % kBlock, ' ');
        }
        out += "\r\n";
    }
    return out;
}

std::string encipherText(std::string_view plainText, const AesKey& key, const AesIv& iv) {
    std::string padded = padForCipher(plainText);
    // CTR output is as long as its input, so the buffer is the 16 vector bytes plus the padded
    // text, ciphered in place after the vector.
    std::vector<std::uint8_t> bytes(iv.size() + padded.size());
    std::copy(iv.begin(), iv.end(), bytes.begin());
    std::copy(padded.begin(), padded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(iv.size()));
    // The plain copy is no longer needed; do not leave it lying in freed memory.
    std::fill(padded.begin(), padded.end(), '\0');
    aes256Ctr(key, iv, std::span<std::uint8_t>(bytes).subspan(iv.size()));

    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Two digits per byte plus the CR LF: 16 vector bytes and 48 text bytes give 130 characters.
    std::string out(2 * bytes.size() + 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[out.size() - 2] = '\r';
    out[out.size() - 1] = '\n';
    return out;
}

std::optional<std::string> decipherText(std::string_view fileText, const AesKey& key) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(fileText.size() / 2);
    int high = -1;
    for (const char c : fileText) {
        const int v = hexDigitValue(c);
        // A negative hexDigitValue skips the character without breaking a pending pair; a lone
        // digit at the end never completes a byte and is dropped.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    AesIv iv{};
    if (bytes.size() < iv.size()) return std::nullopt;
    std::copy_n(bytes.begin(), iv.size(), iv.begin());
    std::span<std::uint8_t> body = std::span<std::uint8_t>(bytes).subspan(iv.size());
    aes256Ctr(key, iv, body);
    // With a wrong key this is noise of the same length; telling it apart is left to the caller.
    return std::string(body.begin(), body.end());
}

std::string encryptPrgText(std::string_view plainText, std::string_view password,
                           std::string_view keyText) {
    return encipherText(plainText, makeKey(password, keyText), randomIv());
}

std::optional<std::string> decryptPrgText(std::string_view fileText, std::string_view password,
                                          std::string_view keyText) {
    auto text = decipherText(fileText, makeKey(password, keyText));
    // A wrong key deciphers to noise. Looking only at the leading ':' let one
    // wrong password in 256 through; a PRG text always opens with a whole
    // Intel HEX record, so its first eleven characters are checked.
    constexpr std::size_t kRecordStart = 11;
    if (!text || text->size() < kRecordStart || text->front() != ':') return std::nullopt;
    // Positions 1 to 10 must all be hex digits; isxdigit accepts either case.
    for (std::size_t i = 1; i < kRecordStart; ++i) {
        if (std::isxdigit(static_cast<unsigned char>((*text)[i])) == 0) return std::nullopt;
    }
    return text;
}

std::string trimDecryptedPrg(std::string_view text) {
    const files::TextLines lines{std::string(text)};
    std::size_t count = lines.size();
    // A last line without the end record is dropped whole, so the line before it becomes the one
    // trimmed below.
    if (count > 0 && lines[count - 1].find(kEndRecord) == std::string_view::npos) --count;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view line = lines[i];
        if (i + 1 == count) {
            // Only the padding goes: a last line that is a data record keeps
            // its digits even when the end record is missing.
            if (line.starts_with(kEndRecord)) {
                // Anything after the eleven characters of the end record, padding spaces included,
                // is cut off.
                line = line.substr(0, kEndRecord.size());
            } else {
                while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            }
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace drumlo::cipher
