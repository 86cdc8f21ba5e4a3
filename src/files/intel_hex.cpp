// Intel HEX: ":" count(2) offset(4) type(2) data checksum(2).

#include <cstring>

#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

namespace {

// The bytes of one record (count, offset, type, data, checksum), or false
// when the text after ':' is not a well-formed record.
bool decodeRecord(std::string_view rest, std::uint8_t (&rec)[260]) {
    // A record is count + 5 bytes, so never more than 260.
    if (rest.size() > 2 * sizeof rec || !hextext::decodePairs(rest, rec)) return false;
    return rest.size() / 2 == static_cast<std::size_t>(rec[0]) + 5;
}

}  // namespace

namespace {

// The first record of a load whose checksum does not match its bytes.
struct Mismatch {
    std::size_t line = 0;  // 0: none yet
    unsigned stored = 0;
    unsigned computed = 0;
};

// The walk's answer; a load that found the text to be Intel HEX fails on the
// first record whose checksum is wrong. Text that turns out to be no Intel
// HEX is left to the other dialects, whatever its checksums.
IntelResult finish(const IntelResult& result, const Mismatch& mismatch, const LineSource& src) {
    if (result.type != 0 && mismatch.line != 0) {
        checksumMismatch(src, mismatch.line, mismatch.stored, mismatch.computed);
    }
    return result;
}

}  // namespace

IntelResult readIntel(LineSource& src, MemoryImage* into) {
    IntelResult result;
    Mismatch mismatch;
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    std::uint8_t rec[260];
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        if (line.size() < 11 || line[0] != ':' || !decodeRecord(line.substr(1), rec)) {
            result.type = 0;
            return result;
        }
        const std::size_t count = rec[0];
        // A load verifies each record; detection alone does not.
        if (into != nullptr && mismatch.line == 0) {
            unsigned sum = 0;
            for (std::size_t k = 0; k < count + 4; ++k) sum += rec[k];
            const auto expected = static_cast<std::uint8_t>(-sum);
            if (expected != rec[count + 4])
                mismatch = {src.lineIndex() + 1, rec[count + 4], expected};
        }
        // Base records take their value from the first data word.
        const std::uint64_t firstWord = (std::uint64_t{rec[4]} << 8) | (count >= 2 ? rec[5] : 0);
        switch (rec[3]) {
            case 0:
                if (result.type == 0) result.type = 1;
                if (into != nullptr && result.stored) {
                    const std::uint64_t offset = (std::uint64_t{rec[1]} << 8) | rec[2];
                    try {
                        storeRun(*into, linearBase * 65536 + segmentBase * 16 + offset,
                                 std::span<const std::uint8_t>(rec + 4, count));
                    } catch (const files::ImageError&) {
                        result.stored = false;  // keep walking: the dialect is still to be settled
                    }
                }
                break;
            case 1:
                if (result.type == 0) result.type = 1;
                return finish(result, mismatch, src);
            case 2:
                if (result.type < 2) result.type = 2;
                if (count >= 1) segmentBase = firstWord;
                break;
            case 4:
                result.type = 3;
                if (count >= 1) linearBase = firstWord;
                break;
            case 3:
            case 5:
                result.type = 3;
                break;
            default:
                result.type = 0;
                return result;
        }
    }
    return finish(result, mismatch, src);
}

int detectIntel(LineSource& src) {
    return readIntel(src, nullptr).type;
}

namespace {

void appendRecord(TextSink& sink, std::uint8_t type, std::uint16_t offset,
                  std::span<const std::uint8_t> bytes) {
    char* p = sink.claim(1 + 2 * 260);
    auto put = [&p](std::uint8_t b) {
        std::memcpy(p, hextext::kHexPairs[b].data(), 2);
        p += 2;
    };
    const auto count = static_cast<std::uint8_t>(bytes.size());
    unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
    *p++ = ':';
    put(count);
    put(static_cast<std::uint8_t>(offset >> 8));
    put(static_cast<std::uint8_t>(offset & 0xFF));
    put(type);
    for (std::uint8_t b : bytes) {
        put(b);
        sum += b;
    }
    put(static_cast<std::uint8_t>(-sum));
    sink.advance(p);
    sink.endLine();
}

void appendLinearAddress(TextSink& sink, std::uint16_t upper) {
    const std::uint8_t word[2] = {static_cast<std::uint8_t>(upper >> 8),
                                  static_cast<std::uint8_t>(upper & 0xFF)};
    appendRecord(sink, 4, 0, word);
}

}  // namespace

void writeIntel(ImageRows& rows, TextSink& sink) {
    const std::uint32_t count = rows.count();
    if (rows.lastUsedLocation() > 0xFFFF) appendLinearAddress(sink, 0);
    for (std::uint32_t r = 0; r < count; ++r) {
        if (r != 0 && r % 4096 == 0)
            appendLinearAddress(sink, static_cast<std::uint16_t>(r / 4096));
        const auto bytes = rows.row(r);
        if (!bytes.empty())
            appendRecord(sink, 0, static_cast<std::uint16_t>((r * 16) & 0xFFFF), bytes);
    }
    sink += ":00000001FF";
    sink.endLine();
}

}  // namespace drumlo::files::dialects
