/*
 * Compares texts without case, splits CR/LF text into lines, reads binary prefixes and flattens
 * messages onto one line, for device-table lists and fuse-page captions.
 */
#include "common/text_lists.h"

#include <cctype>

namespace drumlo {

namespace {
char upper(char c) {
    // The cast through unsigned char keeps bytes above 0x7F from reaching toupper as negative
    // values, which it does not accept.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
}  // namespace

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool containsText(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.emplace_back(text.substr(start, end - start));
        // Only one CR, LF or CR LF is consumed per line, so "a\n\nb" gives "a", "", "b". A
        // trailing "a\n" ends the loop at the text's end and adds no empty line.
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        start = end;
    }
    return lines;
}

int leadingBinaryValue(std::string_view line) {
    int value = 0;
    // Non-binary characters are skipped, not ended on: "0 : x" reads only '0' and gives 0, while
    // "0010" gives 2.
    for (std::size_t i = 0; i < line.size() && i < 4; ++i) {
        if (line[i] == '0' || line[i] == '1') value = value * 2 + (line[i] - '0');
    }
    return value;
}

std::string oneLine(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // A gap is marked only after some text, so leading breaks vanish. Trailing breaks mark
            // a gap that nothing follows to print: "a\r\n\r\nb\n" gives "a / b".
            gap = !out.empty();
            continue;
        }
        if (gap) out += " / ";
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace drumlo
