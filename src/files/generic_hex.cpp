// The address:data line formats (16-bit "AAAAAA:DDDD" words and 8-bit
// "AAAA:DD" bytes) and the BST format of one binary number per byte.

#include "files/file_loader.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

namespace {

// Only the character set is checked, so a colon may stand anywhere; each caller tests the length
// and the colon's position first.
bool genericChars(std::string_view line) {
    for (char c : line) {
        if (c != ':' && hextext::digit(c) == hextext::kNotHex) return false;
    }
    return true;
}

}  // namespace

int detectGeneric(LineSource& src) {
    enum class LineKind { None, Words, Bytes };
    LineKind kind = LineKind::None;
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        auto lineKind = LineKind::None;
        // Every non-empty line must have one of the two shapes and all must share it:
        // "000010:ABCD" followed by "0010:AB" is refused.
        if (line.size() == 11 && line[6] == ':' && genericChars(line)) {
            lineKind = LineKind::Words;
        } else if (line.size() == 7 && line[4] == ':' && genericChars(line)) {
            lineKind = LineKind::Bytes;
        } else {
            return 0;
        }
        if (kind != LineKind::None && kind != lineKind) return 0;
        kind = lineKind;
    }
    // With no non-empty line, kind stays None and the answer is Generic16.
    return static_cast<int>(kind == LineKind::Bytes ? Dialect::Generic8 : Dialect::Generic16);
}

void loadGeneric16(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        // The six-digit field is a word address, doubled into a byte address: "000010:ABCD" stores
        // 0xCD at 0x20 and 0xAB at 0x21, the low byte first in memory.
        const std::int64_t address = hextext::valueAt(line, 0, 6);
        const std::int64_t word = hextext::valueAt(line, 7, 4);
        if (address < 0 || word < 0) malformed(src);
        const auto a = static_cast<std::uint64_t>(address) * 2;
        // Storing a + 1 first means a word whose upper byte lies beyond the image raises before
        // either of its bytes is stored.
        storeAt(data, a + 1, static_cast<std::uint8_t>(word >> 8));
        storeAt(data, a, static_cast<std::uint8_t>(word & 0xFF));
    }
}

void loadGeneric8(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        const std::int64_t address = hextext::valueAt(line, 0, 4);
        const std::int64_t value = hextext::valueAt(line, 5, 2);
        if (address < 0 || value < 0) malformed(src);
        storeAt(data, static_cast<std::uint64_t>(address), static_cast<std::uint8_t>(value));
    }
}

void writeGeneric8(const MemoryImage& data, TextSink& sink) {
    const auto all = data.bytes();
    const std::uint64_t end = rowCount(data) * 16ull;
    // Only bytes up to the end of the last used row are visited, and 0xFF bytes are skipped, so
    // the 0xFFFF limit is met only by a byte that is not 0xFF.
    for (std::uint64_t a = 0; a < end && a < all.size(); ++a) {
        if (all[a] == 0xFF) continue;
        if (a > 0xFFFF)
            throw FileLoadError("8-bit generic hex cannot hold data above address 0xFFFF");
        hextext::appendHex(sink, a, 4);
        sink.push_back(':');
        hextext::appendByte(sink, all[a]);
        sink.endLine();
    }
}

int detectBst(LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        // Every line, empty ones included, must be exactly eight characters of 0 and 1.
        if (line.size() != 8) return 0;
        for (char c : line) {
            if (c != '0' && c != '1') return 0;
        }
    }
    return 11;
}

void loadBst(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        std::uint8_t value = 0;
        // Read most significant bit first, any character other than '1' counting as 0: "10000001"
        // gives 0x81.
        for (char c : line.substr(0, 8))
            value = static_cast<std::uint8_t>((value << 1) | (c == '1'));
        // The address is the line's index in the source, so line n holds byte n.
        storeAt(data, src.lineIndex(), value);
    }
}

void writeBst(const MemoryImage& data, TextSink& sink) {
    const auto all = data.bytes();
    // Unlike the 8-bit writer, 0xFF bytes are written too, since a line's position is its address;
    // the walk covers whole rows up to the last used one, capped at the image size.
    const std::uint64_t end = std::min<std::uint64_t>(rowCount(data) * 16ull, all.size());
    for (std::uint64_t a = 0; a < end; ++a) {
        for (int bit = 7; bit >= 0; --bit) sink.push_back(((all[a] >> bit) & 1) ? '1' : '0');
        sink.endLine();
    }
}

}  // namespace drumlo::files::dialects
