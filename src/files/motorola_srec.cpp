// Motorola S-records: "S" type(1) count(2) address(4/6/8) data checksum(2).

#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

using hextext::allHex;
using hextext::byteAt;

// Checks every non-empty line as an S-record whose count byte matches its length, and ranks the
// file by the widest record type seen. The answer only grows: S0 and S1 give 4 only when nothing
// is set yet, S2 and S8 raise it to 5, and S3 and S7 set 6. An S9 returns at once, and S4 to S6 or
// any bad line gives 0.
int detectMotorola(LineSource& src) {
    int answer = 0;
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        // Ten characters is the shortest line accepted, and the type character must be a decimal
        // digit.
        if (line.size() < 10 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return 0;
        const std::string_view rest = line.substr(2);
        if (rest.size() % 2 != 0 || !allHex(rest)) return 0;
        // The count covers the address, data and checksum bytes but not itself. Example: an S1
        // line with 16 data bytes has count 0x13 (2 + 16 + 1) and 20 byte pairs after "S1", so 20
        // - 1 = 19 matches.
        if (rest.size() / 2 - 1 != byteAt(rest, 0)) return 0;
        switch (line[1]) {
            case '0':
            case '1':
                if (answer == 0) answer = 4;
                break;
            case '2':
            case '8':
                if (answer < 5) answer = 5;
                break;
            case '3':
            case '7':
                answer = 6;
                break;
            case '9':
                if (answer == 0) answer = 4;
                return answer;
            default:  // S4, S5, S6
                return 0;
        }
    }
    return answer;
}

// Reads S0 to S3 records into the image, checking each checksum, and stops at the first S7, S8 or
// S9. S5 and S6 count records are skipped, as is any other type character.
void loadMotorola(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        if (line.size() < 4) malformed(src);
        const char t = line[1];
        // Count records are skipped without checking their hex or checksum.
        if (t == '5' || t == '6') continue;
        if (t == '7' || t == '8' || t == '9') return;
        std::size_t width = 0;
        switch (t) {
            case '0':
            case '1':
            case '4':
                width = 2;
                break;
            case '2':
                width = 3;
                break;
            case '3':
                width = 4;
                break;
            default:
                continue;
        }
        const std::string_view rest = line.substr(2);
        if (rest.size() % 2 != 0 || !allHex(rest)) malformed(src);
        const std::size_t count = byteAt(rest, 0);
        // The line must hold at least the counted bytes plus the count byte, and the count must
        // leave room for the address and the checksum.
        if (rest.size() / 2 < count + 1 || count < width + 1) malformed(src);
        // The checksum is the ones' complement of the sum of the count,
        // address and data bytes.
        unsigned sum = 0;
        // Starts at k = 0, which is the count byte itself, and ends just before the checksum at
        // byte index count.
        for (std::size_t k = 0; k < count; ++k) sum += byteAt(rest, 2 * k);
        const auto expected = static_cast<std::uint8_t>(~sum);
        if (byteAt(rest, 2 * count) != expected)
            checksumMismatch(src, byteAt(rest, 2 * count), expected);
        std::uint64_t address = 0;
        for (std::size_t k = 0; k < width; ++k) address = (address << 8) | byteAt(rest, 2 + 2 * k);
        // Example: count 0x13 with a 2-byte address leaves 16 data bytes, which start at character
        // 6 of rest.
        const std::size_t dataCount = count - width - 1;
        const std::size_t first = 2 + 2 * width;
        for (std::size_t k = 0; k < dataCount; ++k) {
            storeAt(data, address + k, byteAt(rest, first + 2 * k));
        }
    }
}

// Writes one record per non-empty 16-byte row, with the address r * 16, using the narrowest record
// type that holds the address. It ends with a fixed S9 record.
void writeMotorola(ImageRows& rows, TextSink& sink) {
    const std::uint32_t count = rows.count();
    for (std::uint32_t r = 0; r < count; ++r) {
        const auto bytes = rows.row(r);
        if (bytes.empty()) continue;
        const std::uint32_t address = r * 16;
        // S1 for the first 64 KB, S2 up to 16 MB, S3 beyond.
        const int width = address <= 0xFFFF ? 2 : address <= 0xFFFFFF ? 3 : 4;
        // Count = data + address + checksum bytes, e.g. 16 + 2 + 1 = 0x13 for a row below 0x10000.
        const auto count = static_cast<std::uint8_t>(bytes.size() + width + 1);
        unsigned sum = count;
        sink.push_back('S');
        // A width of 2, 3 or 4 gives the type character '1', '2' or '3'.
        sink.push_back(static_cast<char>('0' + width - 1));
        hextext::appendByte(sink, count);
        for (int k = width - 1; k >= 0; --k) {
            const auto b = static_cast<std::uint8_t>(address >> (8 * k));
            hextext::appendByte(sink, b);
            sum += b;
        }
        for (std::uint8_t b : bytes) {
            hextext::appendByte(sink, b);
            sum += b;
        }
        hextext::appendByte(sink, static_cast<std::uint8_t>(~sum));
        sink.endLine();
    }
    sink += "S9030000FC";
    sink.endLine();
}

}  // namespace drumlo::files::dialects
