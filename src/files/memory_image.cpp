/*
 * Implements the byte image: range-checked byte and word access that throws ImageError naming the
 * address as eight hex digits, a status array that stays empty until a status is first set, bulk
 * fill and reset helpers, end-of-data scans, and a table-driven CRC-16/ARC. setSize() fills with
 * the current fill byte, so setFillByte() must come first for a new image to start erased with
 * that value.
 */
#include "files/memory_image.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace drumlo::files {

namespace {

// Bit 0 alone (value 1): the status byte an empty status array stands for.
constexpr std::uint8_t kNormal = 1u << static_cast<unsigned>(ByteStatus::Normal);

std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

[[noreturn]] void outOfRange(const char* prefix, std::uint32_t index) {
    throw ImageError(std::string(prefix) + hex8(index) + " out of range");
}

// Reflected polynomial 0xA001, bits taken lowest first; entry b is the CRC of the single byte b
// from 0, built at compile time.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t crc = 0;
        std::uint16_t v = static_cast<std::uint16_t>(b);
        for (int i = 0; i < 8; ++i) {
            bool bit = ((v ^ crc) & 1u) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (bit) crc ^= 0xA001;
            v >>= 1;
        }
        t[b] = crc;
    }
    return t;
}
constexpr auto kCrcTable = makeCrcTable();

}  // namespace

std::uint16_t crc16Arc(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        // The low byte of crc xor b selects the entry, and the high byte shifts down to meet it.
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFFu]);
    }
    return crc;
}

void MemoryImage::setSize(std::uint32_t size) {
    bytes_.clear();
    bytes_.assign(size, fillByte_);
    status_.clear();
}

void MemoryImage::materializeStatus() {
    // The status array is either empty or as long as the image, so a size mismatch means empty. It
    // grows filled with kNormal so that every other byte keeps reporting Normal.
    if (status_.size() != bytes_.size()) status_.assign(bytes_.size(), kNormal);
}

void MemoryImage::outOfRangeGet(std::uint32_t index) {
    outOfRange("THexList:GetValue:", index);
}

void MemoryImage::outOfRangeSet(std::uint32_t index) {
    outOfRange("Set Value of Address: ", index);
}

ByteStatusSet MemoryImage::status(std::uint32_t index) const {
    if (index >= size()) outOfRange("Get Status of Address: ", index);
    return ByteStatusSet::fromRaw(status_.empty() ? kNormal : status_[index]);
}

void MemoryImage::setStatus(std::uint32_t index, ByteStatusSet data) {
    if (index >= size()) outOfRange("Set Status of Address: ", index);
    materializeStatus();
    status_[index] = data.raw();
}

std::uint16_t MemoryImage::wordAt(std::uint32_t index) const {
    const std::uint32_t a = index * 2u;
    return static_cast<std::uint16_t>((at(a) << 8) | at(a + 1));
}

void MemoryImage::setWord(std::uint32_t index, std::uint16_t value) {
    const std::uint32_t a = index * 2u;
    set(a, static_cast<std::uint8_t>(value >> 8));
    set(a + 1, static_cast<std::uint8_t>(value & 0xFF));
}

void MemoryImage::clear() {
    std::fill(bytes_.begin(), bytes_.end(), fillByte_);
    status_.clear();  // every byte back to ByteStatus::Normal alone
}

void MemoryImage::resetAfterBulkWrite(std::uint32_t written) {
    // Only the tail beyond `written` is refilled, and every status drops back to Normal.
    if (written < size()) std::fill(bytes_.begin() + written, bytes_.end(), fillByte_);
    status_.clear();
}

void MemoryImage::invalidateData() {
    status_.assign(bytes_.size(),
                   static_cast<std::uint8_t>(1u << static_cast<unsigned>(ByteStatus::Failed)));
}

void MemoryImage::markAll(int withStatus) {
    // The low eight bits are taken as a raw status set: 0x106 keeps 0x06, Programmed and Verified.
    status_.assign(bytes_.size(), static_cast<std::uint8_t>(withStatus & 0xFF));
}

void MemoryImage::fill(std::uint32_t fillFrom, std::uint32_t fillTo, std::uint8_t withWhat) {
    if (fillTo < fillFrom) return;
    // Same effect as storing byte by byte through set(): everything below
    // size() is written, then the first address beyond it is reported.
    if (fillFrom < size()) {
        // With size 0x100, fill(0xF0, 0x1FF) writes 0xF0..0xFF and then reports 0x100, while
        // fill(0x200, 0x2FF) writes nothing and reports 0x200.
        const std::uint32_t last = std::min(fillTo, size() - 1);
        std::fill(bytes_.begin() + fillFrom, bytes_.begin() + last + 1, withWhat);
    }
    if (fillTo >= size()) outOfRangeSet(std::max(fillFrom, size()));
}

std::int64_t MemoryImage::lastUsedLocation() const {
    for (std::int64_t a = static_cast<std::int64_t>(size()) - 1; a >= 0; --a) {
        // Rounds up to the end of the 16-byte row: a last non-fill byte at 0x123 gives 0x12F.
        if (bytes_[static_cast<std::size_t>(a)] != fillByte_) return a | 15;
    }
    return static_cast<std::int64_t>(size()) - 1;
}

std::int64_t MemoryImage::lastActualLocation() const {
    for (std::int64_t a = static_cast<std::int64_t>(size()) - 1; a >= 0; --a) {
        // Compares against 0xFF, not the fill byte, and returns a count, so an all-0xFF image
        // gives 0.
        if (bytes_[static_cast<std::size_t>(a)] != 0xFF) return a + 1;
    }
    return 0;
}

std::uint16_t MemoryImage::crc16(std::uint32_t doFrom, std::uint32_t doTo) const {
    if (doTo < doFrom) return 0;
    // The first address the byte-wise reader would have refused.
    if (doFrom >= size()) outOfRangeGet(doFrom);
    // Reports size(), the first address a byte-by-byte walk would have reached.
    if (doTo >= size()) outOfRangeGet(size());
    return crc16Arc(0, std::span<const std::uint8_t>(bytes_).subspan(doFrom, doTo - doFrom + 1));
}

}  // namespace drumlo::files
