// Tektronix hex ("/" address(4) count(2) header-sum(2) data data-sum(2)) and
// Extended Tektronix hex ("%" length(2) type(1) sum(2) address-digits(1)
// address data).

#include "files/file_loader.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

using hextext::allHex;
using hextext::byteAt;
using hextext::digit;

// Needs every non-empty line to start with '%' and to have more than five characters. Type 3 lines
// are skipped unchecked. Type 6 and type 8 lines must be all hex, with a length byte equal to the
// number of characters after the '%'. A type 8 line ends the scan with 7.
int detectExtTektronix(LineSource& src) {
    int answer = 0;
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        if (line.size() <= 5 || line[0] != '%') return 0;
        const char type = line[3];
        if (type == '3') continue;
        if (type != '6' && type != '8') return 0;
        const std::string_view rest = line.substr(1);
        if (!allHex(rest) || byteAt(rest, 0) != rest.size()) return 0;
        answer = 7;
        if (type == '8') return answer;
    }
    return answer;
}

namespace {

// The sum byte (line characters 4 and 5) is the sum of the values of every
// other hex digit of the record after the '%'.
void checkExtTektronixSum(std::string_view line, const LineSource& src) {
    // In rest, indexes 3 and 4 are the two sum digits, so they are left out of the sum. Only the
    // low 8 bits of the sum are compared.
    const std::string_view rest = line.substr(1);
    if (!allHex(rest)) malformed(src);
    unsigned sum = 0;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        if (k != 3 && k != 4) sum += digit(rest[k]);
    }
    if ((sum & 0xFF) != byteAt(rest, 3)) checksumMismatch(src, byteAt(rest, 3), sum);
}

}  // namespace

// Stores only type 6 records, stops at the first type 8 record, and skips every other type.
void loadExtTektronix(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        if (line.size() < 4) malformed(src);
        if (line[3] == '8') return;
        if (line[3] != '6') continue;
        if (line.size() < 7) malformed(src);
        checkExtTektronixSum(line, src);
        // Character 6 of the line is the single digit that gives the number of address digits that
        // follow it.
        const std::string_view s = line.substr(6);
        const std::size_t n = digit(s[0]);
        const std::int64_t address = hextext::valueAt(s, 1, n);
        if (address < 0) malformed(src);
        const std::string_view bytes = s.substr(1 + n);
        if (!allHex(bytes)) malformed(src);
        // Reads whole digit pairs only, so an odd final digit is not stored.
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
            storeAt(data, static_cast<std::uint64_t>(address) + k / 2, byteAt(bytes, k));
        }
    }
}

// Writes a type 6 record for each non-empty 16-byte row at address r * 16, then a fixed type 8 end
// record.
void writeExtTektronix(ImageRows& rows, TextSink& sink) {
    const std::uint32_t count = rows.count();
    for (std::uint32_t r = 0; r < count; ++r) {
        const auto bytes = rows.row(r);
        if (bytes.empty()) continue;
        const std::uint32_t address = r * 16;
        // Five address digits, more only where the address needs them.
        int digits = 5;
        while (digits < 8 && (address >> (4 * digits)) != 0) ++digits;
        // The length counts every character after the '%': 2 length, 1 type, 2 sum, 1 digit count,
        // the address digits and 2 per byte. For 16 bytes and 5 digits that is 32 + 6 + 5 = 0x2B.
        const auto length = static_cast<std::uint8_t>(2 * bytes.size() + 6 + digits);
        // Here 6 is the value of the type digit, and digits is the value of the address-digit
        // count that is written with kHexChars.
        unsigned sum = (length >> 4) + (length & 0xF) + 6 + static_cast<unsigned>(digits);
        for (int k = 0; k < digits; ++k) sum += (address >> (4 * k)) & 0xF;
        for (std::uint8_t b : bytes) sum += (b >> 4) + (b & 0xF);
        sink.push_back('%');
        hextext::appendByte(sink, length);
        sink.push_back('6');
        hextext::appendByte(sink, static_cast<std::uint8_t>(sum));
        sink.push_back(hextext::kHexChars[digits]);
        hextext::appendHex(sink, address, digits);
        for (std::uint8_t b : bytes) hextext::appendByte(sink, b);
        sink.endLine();
    }
    sink += "%0E81E800000000";
    sink.endLine();
}

namespace {

// Adds the values of the hex digits, not of the bytes they form.
unsigned digitSum(std::string_view s) {
    unsigned sum = 0;
    for (char c : s) sum += digit(c);
    return sum;
}

}  // namespace

// Each line must be '/' and then an even run of hex digits: 4 address, 2 count and 2 header sum,
// then data and a data sum. A zero-count line of exactly 8 digits is the end record and returns 8
// at once.
int detectTektronix(LineSource& src) {
    int answer = 0;
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        if (line.size() < 9 || line[0] != '/') return 0;
        const std::string_view rest = line.substr(1);
        if (rest.size() % 2 != 0 || !allHex(rest)) return 0;
        if ((digitSum(rest.substr(0, 6)) & 0xFF) != byteAt(rest, 6)) return 0;
        const std::size_t count = byteAt(rest, 4);
        if (count == 0 && rest.size() == 8) return 8;
        // Address 2 + count 1 + header sum 1 + data + data sum 1. For example, count 16 needs 21
        // bytes, or 42 digits.
        if (rest.size() / 2 != count + 5) return 0;
        answer = 8;
    }
    return answer;
}

void loadTektronix(MemoryImage& data, LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        const std::string_view rest = line.substr(1);
        if (rest.size() < 8 || !allHex(rest)) malformed(src);
        const std::uint64_t address = (std::uint64_t{byteAt(rest, 0)} << 8) | byteAt(rest, 2);
        const std::size_t count = byteAt(rest, 4);
        if (count == 0) return;
        // Eight header digits, 2 per data byte, then 2 for the data sum.
        if (rest.size() < 10 + 2 * count) malformed(src);
        // Two sums of hex digit values: over address and count, and over
        // the data.
        const unsigned headerSum = digitSum(rest.substr(0, 6)) & 0xFF;
        if (headerSum != byteAt(rest, 6)) checksumMismatch(src, byteAt(rest, 6), headerSum);
        const unsigned dataSum = digitSum(rest.substr(8, 2 * count)) & 0xFF;
        if (dataSum != byteAt(rest, 8 + 2 * count)) {
            checksumMismatch(src, byteAt(rest, 8 + 2 * count), dataSum);
        }
        for (std::size_t k = 0; k < count; ++k) storeAt(data, address + k, byteAt(rest, 8 + 2 * k));
    }
}

void writeTektronix(ImageRows& rows, TextSink& sink) {
    const std::uint32_t count = rows.count();
    for (std::uint32_t r = 0; r < count; ++r) {
        const auto bytes = rows.row(r);
        if (bytes.empty()) continue;
        // Only 16-bit addresses fit, so any data row at 0x10000 or above makes the whole write
        // throw.
        const std::uint32_t address = r * 16;
        if (address > 0xFFFF) {
            throw FileLoadError("Tektronix hex cannot hold data above address 0xFFFF");
        }
        const std::size_t start = sink.size();
        sink.push_back('/');
        hextext::appendHex(sink, address, 4);
        hextext::appendByte(sink, static_cast<std::uint8_t>(bytes.size()));
        hextext::appendByte(sink,
                            static_cast<std::uint8_t>(digitSum(sink.text().substr(start + 1, 6))));
        unsigned sum = 0;
        for (std::uint8_t b : bytes) {
            hextext::appendByte(sink, b);
            sum += (b >> 4) + (b & 0xF);
        }
        hextext::appendByte(sink, static_cast<std::uint8_t>(sum));
        sink.endLine();
    }
    sink += "/00000000";
    sink.endLine();
}

}  // namespace drumlo::files::dialects
