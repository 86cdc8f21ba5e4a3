// Intel HEX: ":" count(2) offset(4) type(2) data checksum(2).

#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

using hextext::allHex;
using hextext::byteAt;

int detectIntel(const TextLines& lines) {
    int answer = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        if (line.size() < 11 || line[0] != ':') return 0;
        const std::string_view rest = line.substr(1);
        if (rest.size() % 2 != 0 || !allHex(rest)) return 0;
        if (rest.size() / 2 != static_cast<std::size_t>(byteAt(rest, 0)) + 5) return 0;
        switch (byteAt(rest, 6)) {
            case 0:
                if (answer == 0) answer = 1;
                break;
            case 1:
                if (answer == 0) answer = 1;
                return answer;
            case 2:
                if (answer < 2) answer = 2;
                break;
            case 3:
            case 4:
            case 5:
                answer = 3;
                break;
            default:
                return 0;
        }
    }
    return answer;
}

void loadIntel(THexList& data, const TextLines& lines) {
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        const std::string_view rest = line.substr(1);
        if (rest.size() < 10 || rest.size() % 2 != 0 || !allHex(rest)) malformed(i);
        const std::size_t count = byteAt(rest, 0);
        if (rest.size() / 2 < count + 5) malformed(i);
        const std::uint64_t offset = (std::uint64_t{byteAt(rest, 2)} << 8) | byteAt(rest, 4);
        const std::uint8_t type = byteAt(rest, 6);
        auto firstWord = [&] {
            return (std::uint64_t{byteAt(rest, 8)} << 8) | (count >= 2 ? byteAt(rest, 10) : 0);
        };
        switch (type) {
            case 0: {
                const std::uint64_t base = linearBase * 65536 + segmentBase * 16 + offset;
                for (std::size_t k = 0; k < count; ++k) {
                    storeAt(data, base + k, byteAt(rest, 8 + 2 * k));
                }
                break;
            }
            case 1:
                return;
            case 2:
                if (count >= 1) segmentBase = firstWord();
                break;
            case 4:
                if (count >= 1) linearBase = firstWord();
                break;
            default:
                break;
        }
    }
}

namespace {

void appendRecord(std::string& out, std::uint8_t type, std::uint16_t offset,
                  std::span<const std::uint8_t> bytes) {
    const auto count = static_cast<std::uint8_t>(bytes.size());
    unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
    out.push_back(':');
    hextext::appendByte(out, count);
    hextext::appendHex(out, offset, 4);
    hextext::appendByte(out, type);
    for (std::uint8_t b : bytes) {
        hextext::appendByte(out, b);
        sum += b;
    }
    hextext::appendByte(out, static_cast<std::uint8_t>(-sum));
    out += hextext::kEol;
}

void appendLinearAddress(std::string& out, std::uint16_t upper) {
    const std::uint8_t word[2] = {static_cast<std::uint8_t>(upper >> 8),
                                  static_cast<std::uint8_t>(upper & 0xFF)};
    appendRecord(out, 4, 0, word);
}

}  // namespace

void writeIntel(const THexList& data, std::string& out) {
    const std::uint32_t rows = rowCount(data);
    out.reserve(out.size() + static_cast<std::size_t>(rows) * 45 + 64);
    if (data.LastUsedLocation() > 0xFFFF) appendLinearAddress(out, 0);
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (r != 0 && r % 4096 == 0) appendLinearAddress(out, static_cast<std::uint16_t>(r / 4096));
        const auto bytes = rowBytes(data, r);
        if (!bytes.empty()) appendRecord(out, 0, static_cast<std::uint16_t>((r * 16) & 0xFFFF), bytes);
    }
    out += ":00000001FF";
    out += hextext::kEol;
}

}  // namespace drumlo::files::dialects
