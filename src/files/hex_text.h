#pragma once
// Small helpers shared by the hex dialects: digit values, fixed-width
// parsing and upper-case hex output.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::files::hextext {

inline constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDigitTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kNotHex;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return t;
}
inline constexpr auto kDigit = makeDigitTable();

// Value of a hex digit of either case, or kNotHex. The readers upper-case
// each line before looking at it, which this lookup makes unnecessary.
inline std::uint8_t digit(char c) {
    return kDigit[static_cast<unsigned char>(c)];
}

inline bool allHex(std::string_view s) {
    for (char c : s) {
        if (digit(c) == kNotHex) return false;
    }
    return true;
}

// Byte from the two digits at pos; callers have checked the digits.
inline std::uint8_t byteAt(std::string_view s, std::size_t pos) {
    return static_cast<std::uint8_t>((digit(s[pos]) << 4) | digit(s[pos + 1]));
}

// Decodes pairs of hex digits into bytes; false when a character is not a hex
// digit or the count is odd. `out` must hold text.size() / 2 bytes.
inline bool decodePairs(std::string_view text, std::uint8_t* out) {
    if (text.size() % 2 != 0) return false;
    unsigned bad = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::uint8_t hi = digit(text[i]);
        const std::uint8_t lo = digit(text[i + 1]);
        bad |= hi | lo;
        out[i / 2] = static_cast<std::uint8_t>((hi << 4) | (lo & 0xF));
    }
    return (bad & 0xF0) == 0;
}

// Value of n hex digits at pos, or -1 when one is missing or not a digit.
inline std::int64_t valueAt(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos > s.size() || n > s.size() - pos || n > 15) return -1;
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t d = digit(s[pos + i]);
        if (d == kNotHex) return -1;
        v = (v << 4) | d;
    }
    return v;
}

inline constexpr char kHexChars[] = "0123456789ABCDEF";

template <class Out>
void appendHex(Out& out, std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) out.push_back(kHexChars[(value >> (4 * i)) & 0xF]);
}

constexpr std::array<std::array<char, 2>, 256> makePairTable() {
    std::array<std::array<char, 2>, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = {kHexChars[b >> 4], kHexChars[b & 0xF]};
    return t;
}
// The two upper-case hex digits of every byte, for writers on a hot path.
inline constexpr auto kHexPairs = makePairTable();

template <class Out>
void appendByte(Out& out, std::uint8_t b) {
    out.push_back(kHexChars[b >> 4]);
    out.push_back(kHexChars[b & 0xF]);
}

// Two upper-case hex digits ("0A").
inline std::string hexByte(std::uint8_t b) {
    return {kHexChars[b >> 4], kHexChars[b & 0xF]};
}

// Every byte as two upper-case hex digits, in order.
inline std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) appendByte(out, b);
    return out;
}

inline constexpr std::string_view kEol = "\r\n";

}  // namespace drumlo::files::hextext
