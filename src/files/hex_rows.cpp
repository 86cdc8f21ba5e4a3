/*
 * Shared helpers of the dialect readers and writers: stores whose address is checked before it is
 * narrowed to 32 bits, load errors that name the source and a 1-based line, and the row walk of
 * the row writers. rowCount bounds the walk by the image's last used location. rowBytes and
 * trimmedRow cut each 16-byte row at its last byte that is not 0xFF, and RowsOfImage passes both
 * through ImageRows.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "files/file_loader.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files::dialects {

void storeAt(MemoryImage& data, std::uint64_t address, std::uint8_t value) {
    if (address > 0xFFFFFFFFull) {
        std::string a;
        // Nine digits so the smallest refused address, 0x100000000, shows in full.
        hextext::appendHex(a, address, 9);
        throw files::ImageError("Set Value of Address: " + a + " out of range");
    }
    data.set(static_cast<std::uint32_t>(address), value);
}

void storeRun(MemoryImage& data, std::uint64_t address, std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = data.size();
    if (address < size) {
        // With size 0x100, 16 bytes at 0xF8 copy 8, then the ninth byte's store at 0x100 raises; a
        // run starting at or beyond size copies nothing and reports its own first address.
        const std::size_t fit =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size - address));
        std::copy_n(bytes.begin(), fit,
                    data.bytes().begin() + static_cast<std::ptrdiff_t>(address));
        if (fit == bytes.size()) return;
        storeAt(data, address + fit, bytes[fit]);  // raises the out-of-range error
    }
    if (!bytes.empty()) storeAt(data, address, bytes[0]);
}

void malformed(const LineSource& src) {
    // lineIndex counts from 0; the message counts from 1.
    const std::size_t line = src.lineIndex() + 1;
    throw FileLoadError("malformed record in line " + std::to_string(line), src.name(), line);
}

void checksumMismatch(const LineSource& src, unsigned stored, unsigned computed) {
    checksumMismatch(src, src.lineIndex() + 1, stored, computed);
}

void checksumMismatch(const LineSource& src, std::size_t line, unsigned stored, unsigned computed) {
    char text[96];
    // Only the low byte of each value is shown: stored 0x1A3 prints as A3.
    std::snprintf(text, sizeof text, "line %zu: record checksum is %02X, its bytes give %02X", line,
                  stored & 0xFF, computed & 0xFF);
    const std::string where = src.name().empty() ? std::string() : src.name() + ": ";
    throw RecordChecksumError(where + text, src.name(), line);
}

// The bytes of the row at `start` within `all`, trailing 0xFF dropped.
std::span<const std::uint8_t> trimmedRow(std::span<const std::uint8_t> all, std::size_t start) {
    if (start >= all.size()) return {};
    // The last row is shorter than 16 when the image size is not a multiple of 16; only trailing
    // 0xFF are dropped, so a row that is all 0xFF gives an empty span.
    std::size_t n = std::min<std::size_t>(16, all.size() - start);
    while (n > 0 && all[start + n - 1] == 0xFF) --n;
    return all.subspan(start, n);
}

// Both overrides only forward to rowCount and rowBytes.
std::uint32_t RowsOfImage::count() const {
    return rowCount(data_);
}

std::span<const std::uint8_t> RowsOfImage::row(std::uint32_t r) {
    return rowBytes(data_, r);
}

std::uint32_t rowCount(const MemoryImage& data) {
    const std::int64_t last =
        std::min<std::int64_t>(data.lastUsedLocation(), static_cast<std::int64_t>(data.size()) - 1);
    if (last < 0) return 0;
    return static_cast<std::uint32_t>(last / 16 + 1);
}

std::span<const std::uint8_t> rowBytes(const MemoryImage& data, std::uint32_t r) {
    // Widened before multiplying so r * 16 cannot wrap in 32 bits.
    return trimmedRow(data.bytes(), static_cast<std::size_t>(r) * 16);
}

}  // namespace drumlo::files::dialects
