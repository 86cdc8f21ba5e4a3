/*
 * Reads the PRG and firmware key texts from the settings file, converts UTF-8 text to 8-bit
 * Windows-1252 bytes, and builds the 32-byte AES key from a password and a key text. toAnsi
 * decodes one UTF-8 sequence at a time and hands its code point to ansiOf. makeKey then overlays
 * the password on the key text byte by byte.
 */
#include "cipher/key_text.h"

#include <array>
#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/ini_file.h"
#include "platform/utf8_path.h"

namespace drumlo::cipher {

namespace {

constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

// Unicode code points of Windows-1252 bytes 0x80 to 0x9F (0: unassigned).
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ansiOf(char32_t cp) {
    // Below 0x80 and from 0xA0 to 0xFF the code point and the byte agree, e.g. U+00E9 becomes byte
    // 0xE9; only 0x80 to 0x9F needs the table, and a 0 entry never matches.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

KeyTexts readKeyTexts(const std::string& settingsFolder) {
    KeyTexts keys;
    const auto file = platform::pathFromUtf8(settingsFolder) / "progsetting.ini";
    std::error_code ec;
    // exists with an error code gives false on failure, so an unreadable folder is treated like a
    // missing file and the defaults stay.
    if (!std::filesystem::exists(file, ec)) return keys;
    const auto ini = files::IniFile::parse(
        files::readWholeFile(platform::utf8FromPath(file), kMaxSettingsBytes));
    const auto take = [&ini](const char* key, std::string& into) {
        if (auto v = ini.value("AppSetting", key)) {
            // The length is in bytes, so a text holding one two-byte UTF-8 character passes with
            // 31 characters.
            if (v->size() != kKeyTextLength) {
                throw KeyTextError(std::string("The setting ") + key +
                                   " must be 32 characters long");
            }
            into = *v;
        }
    };
    take("PrgKeyText", keys.prg);
    take("FirmwareKeyText", keys.firmware);
    return keys;
}

std::string toAnsi(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
        // continuation byte or 0xF8 and above gives 0.
        std::size_t len = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > utf8.size()) {
            out.push_back('?');  // not UTF-8: one replacement per stray byte
            ++i;
            continue;
        }
        // 0x7F >> len keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, giving (0x03
        // << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? b : static_cast<char32_t>(b & (0x7F >> len));
        bool valid = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            out.push_back('?');
            // Only the lead byte is consumed, so the bytes after it are examined again and each
            // stray continuation byte also becomes '?'.
            ++i;
            continue;
        }
        out.push_back(ansiOf(cp));
        i += len;
    }
    return out;
}

AesKey makeKey(std::string_view password, std::string_view keyText) {
    if (keyText.size() != kKeyTextLength)
        throw KeyTextError("The key text must be 32 characters long");
    if (password.size() > kMaxPasswordLength) {
        throw KeyTextError("The password is longer than 32 characters");
    }
    AesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Example: password "abc" gives the bytes a, b, c, then key text characters 3 to 31.
        key[i] = static_cast<std::uint8_t>(i < password.size() ? password[i] : keyText[i]);
    }
    return key;
}

}  // namespace drumlo::cipher
