/*
 * Implements THexList. Each range-checked accessor raises EISPException with the address as eight
 * upper-case hex digits, while Fill and CRC work on whole runs at once. The status array is filled
 * in only when needed: empty stands for every byte carrying ps_normal alone. It grows to the
 * data's length only when a single status is written or a whole-image mark is set. So hexStatus_
 * is either empty or exactly as long as hexData_, which GetStatus relies on when it indexes it.
 */
#include "files/hex_list.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace drumlo::files {

namespace {

using drumlo::ispdefs::EISPException;

// Raw status byte of ps_normal alone: bit 0, value 1.
constexpr std::uint8_t kNormal = 1u << ps_normal;

std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

[[noreturn]] void outOfRange(const char* prefix, std::uint32_t index) {
    throw EISPException(std::string(prefix) + hex8(index) + " out of range");
}

// Entry b is the reflected CRC of byte b under polynomial 0xA001, starting from 0, so the update
// below takes a whole byte per lookup.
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

// Pass 0 to start; a run split into parts gives the same result when each call is given the
// previous call's answer.
std::uint16_t crc16Arc(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFFu]);
    }
    return crc;
}

void THexList::setSize(std::uint32_t size) {
    hexData_.clear();
    hexData_.assign(size, fillByte_);
    hexStatus_.clear();
}

void THexList::materializeStatus() {
    if (hexStatus_.size() != hexData_.size()) hexStatus_.assign(hexData_.size(), kNormal);
}

void THexList::outOfRangeGet(std::uint32_t index) {
    outOfRange("THexList:GetValue:", index);
}

void THexList::outOfRangeSet(std::uint32_t index) {
    outOfRange("Set Value of Address: ", index);
}

TProgStatus THexList::GetStatus(std::uint32_t index) const {
    if (index >= Size()) outOfRange("Get Status of Address: ", index);
    return TProgStatus::fromRaw(hexStatus_.empty() ? kNormal : hexStatus_[index]);
}

void THexList::SetStatus(std::uint32_t index, TProgStatus data) {
    if (index >= Size()) outOfRange("Set Status of Address: ", index);
    materializeStatus();
    hexStatus_[index] = data.raw();
}

std::uint16_t THexList::GetWordValue(std::uint32_t index) const {
    // With 0x12 at 4 and 0x34 at 5, GetWordValue(2) is 0x1234; an odd last byte beyond Size raises
    // through GetValue.
    const std::uint32_t a = index * 2u;
    return static_cast<std::uint16_t>((GetValue(a) << 8) | GetValue(a + 1));
}

void THexList::SetWordValue(std::uint32_t index, std::uint16_t value) {
    const std::uint32_t a = index * 2u;
    // The high byte is stored first, so when only 2*index + 1 is beyond Size, the high byte is
    // already written when the error is raised.
    SetValue(a, static_cast<std::uint8_t>(value >> 8));
    SetValue(a + 1, static_cast<std::uint8_t>(value & 0xFF));
}

void THexList::Clear() {
    std::fill(hexData_.begin(), hexData_.end(), fillByte_);
    hexStatus_.clear();  // every byte back to ps_normal alone
}

void THexList::ResetAfterBulkWrite(std::uint32_t written) {
    // A count at or beyond Size leaves the data as copied; otherwise the rest goes back to the
    // fill byte.
    if (written < Size()) std::fill(hexData_.begin() + written, hexData_.end(), fillByte_);
    hexStatus_.clear();
}

void THexList::InvalidateData() {
    hexStatus_.assign(hexData_.size(), static_cast<std::uint8_t>(1u << ps_failed));
}

// Only the low eight bits are kept, as a raw flag set: 0x06 marks every byte ps_programmed and
// ps_verified.
void THexList::MarkAll(int withStatus) {
    hexStatus_.assign(hexData_.size(), static_cast<std::uint8_t>(withStatus & 0xFF));
}

void THexList::Fill(std::uint32_t fillFrom, std::uint32_t fillTo, std::uint8_t withWhat) {
    if (fillTo < fillFrom) return;
    // Same effect as storing byte by byte through SetValue: everything below
    // Size is written, then the first address beyond it is reported.
    if (fillFrom < Size()) {
        // With Size 0x100, Fill(0xF0, 0x10F, b) writes 0xF0..0xFF and then reports 0x100, while
        // Fill(0x200, 0x300, b) writes nothing and reports 0x200. Statuses are left as they were.
        const std::uint32_t last = std::min(fillTo, Size() - 1);
        std::fill(hexData_.begin() + fillFrom, hexData_.begin() + last + 1, withWhat);
    }
    if (fillTo >= Size()) outOfRangeSet(std::max(fillFrom, Size()));
}

std::int64_t THexList::LastUsedLocation() const {
    for (std::int64_t a = static_cast<std::int64_t>(Size()) - 1; a >= 0; --a) {
        // a | 15 is the row's last address: a last non-fill byte at 0x123 gives 0x12F, which lies
        // beyond Size - 1 when Size is 0x125.
        if (hexData_[static_cast<std::size_t>(a)] != fillByte_) return a | 15;
    }
    return static_cast<std::int64_t>(Size()) - 1;
}

std::int64_t THexList::LastActualLocation() const {
    for (std::int64_t a = static_cast<std::int64_t>(Size()) - 1; a >= 0; --a) {
        // Compared with 0xFF, not the fill byte, and counted rather than indexed: a last non-0xFF
        // byte at 0x123 gives 0x124.
        if (hexData_[static_cast<std::size_t>(a)] != 0xFF) return a + 1;
    }
    return 0;
}

std::uint16_t THexList::CRC(std::uint32_t doFrom, std::uint32_t doTo) const {
    if (doTo < doFrom) return 0;
    // The first address the byte-wise reader would have refused.
    if (doFrom >= Size()) outOfRangeGet(doFrom);
    // With Size 0x100, CRC(0x10, 0x1FF) reports 0x100.
    if (doTo >= Size()) outOfRangeGet(Size());
    return crc16Arc(0, std::span<const std::uint8_t>(hexData_).subspan(doFrom, doTo - doFrom + 1));
}

}  // namespace drumlo::files
