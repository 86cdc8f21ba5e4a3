/*
 * Parses INI text into one flat map whose keys are the lower-cased, trimmed section and key joined
 * by a newline, so lookups ignore case and surrounding blanks. value() builds its lookup key with
 * the same keyOf that parse used, so the two must keep sharing it. parseVersionByte reads a
 * version written with '$', "0x" or no prefix.
 */
#include "link/ini_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace drumlo::link {

namespace {

// Narrows the view without copying, so the result still points into the caller's text and must not
// outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Parsed lines are split at '\n', so neither part can contain it, and "a"+"bc" never collides with
// "ab"+"c".
std::string keyOf(std::string_view section, std::string_view key) {
    return lower(trim(section)) + '\n' + lower(trim(key));
}

}  // namespace

IniSettings IniSettings::parse(std::string_view text) {
    IniSettings ini;
    std::string section;
    std::size_t pos = 0;
    if (text.starts_with("\xEF\xBB\xBF")) pos = 3;
    // Uses <= so that text without a final newline still yields its last line. Text ending in '\n'
    // gets one more pass over an empty line, which is skipped. Empty text makes a single empty
    // pass.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        // std::isspace counts '\r', so CRLF line endings are trimmed away here as well.
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // "[Prog]" gives close=5 and substr(1, 4), which is "Prog". With no ']', the rest of
            // the line becomes the section name.
            section = std::string(trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            continue;
        }
        const auto eq = line.find('=');
        // Lines with neither '[' nor '=' are ignored. Keys that come before any header go under
        // the empty section.
        if (eq == std::string_view::npos) continue;
        // The first occurrence of a key wins, as with the platform's INI reader.
        ini.values_.emplace(keyOf(section, line.substr(0, eq)),
                            std::string(trim(line.substr(eq + 1))));
    }
    return ini;
}

std::optional<std::string> IniSettings::value(std::string_view section,
                                              std::string_view key) const {
    const auto it = values_.find(keyOf(section, key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string IniSettings::value(std::string_view section, std::string_view key,
                               const std::string& fallback) const {
    // The fallback is used only when the key is absent; a key present with an empty value answers
    // "".
    return value(section, key).value_or(fallback);
}

std::optional<std::uint8_t> parseVersionByte(std::string_view text) {
    text = trim(text);
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Eight digits at most keep the 32-bit accumulator from overflowing: FFFFFFFF in hexadecimal,
    // or below 10^8 in decimal. A bare "$" or "0x" is empty here and rejected.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    // "$1C1" gives 0x1C1, kept as 0xC1. "300" gives 300, kept as 44.
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace drumlo::link
