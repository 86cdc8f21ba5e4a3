#include "files/text_encoding.h"

#include <algorithm>

#include "files/file_loader.h"

namespace drumlo::files {

namespace {

// UTF-16 code units of ASCII text looked at, at most, when there is no mark.
constexpr std::size_t kSampleUnits = 32;
// Fewer units than this prove nothing either way.
constexpr std::size_t kMinUnits = 4;

// Whether `bytes` are UTF-16 code units of text characters, the zero byte
// first (big-endian) or second (little-endian).
bool asciiUnits(std::span<const unsigned char> bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const unsigned char zero = bytes[2 * u + (bigEndian ? 0 : 1)];
        const unsigned char text = bytes[2 * u + (bigEndian ? 1 : 0)];
        if (zero != 0 || !isTextByte(text)) return false;
    }
    return true;
}

}  // namespace

bool isTextByte(unsigned char c) {
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
           c == 0x1A;
}

TextStart textStartOf(std::span<const unsigned char> head) {
    if (head.size() >= kUtf8BomBytes && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        return TextStart::Utf8Bom;
    }
    const auto sample = [&](std::size_t from) {
        const std::size_t n = std::min(head.size() - from, 2 * kSampleUnits) & ~std::size_t{1};
        return head.subspan(from, n);
    };
    // A mark, followed by text (or by nothing: an empty UTF-16 file).
    if (head.size() >= 2 &&
        ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        const bool bigEndian = head[0] == 0xFE;
        const auto rest = sample(2);
        const bool markAlone = head.size() == 2;
        return (markAlone || !rest.empty()) && asciiUnits(rest, bigEndian) ? TextStart::Utf16
                                                                           : TextStart::Plain;
    }
    const auto units = sample(0);
    if (units.size() / 2 < kMinUnits) return TextStart::Plain;
    if (asciiUnits(units, false) || asciiUnits(units, true)) return TextStart::Utf16;
    return TextStart::Plain;
}

void refuseUtf16(const std::string& fileName) {
    throw FileLoadError("Cannot read file \"" + fileName +
                        "\": it is UTF-16 text; save it as ASCII or UTF-8 (in PowerShell: "
                        "Set-Content -Encoding ascii, or Out-File -Encoding ascii)");
}

}  // namespace drumlo::files
