/*
 * Implements the 240-byte slot header: a SlotHeader owns one byte array, and each accessor reads
 * or writes fixed offsets in it, little-endian for 16- and 24-bit fields. Text fields are fixed
 * width, space padded on write and returned raw on read. Call recalcChecksum after the last field
 * change, since any later change leaves checksumValid false. Set the serial-number flag in byte
 * 230 before that, because it decides where the checksum goes. Free functions apply the same
 * checksum rule to headers inside a whole-programmer MemoryImage, convert portable next-slot page
 * units and compute Xmega section checksums.
 */
#include "storage/slot_header.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "files/memory_image.h"

namespace drumlo::storage {

namespace {

// Start offsets of the 4-byte fuse write instructions, indexed by Fuse (Low 0, High 1, Extended
// 2), each 4 bytes past the one before.
constexpr std::size_t kFuseInstructionBase[3] = {103, 107, 111};
// The same for the read instructions; Low reads bytes 119 to 122.
constexpr std::size_t kFuseReadBase[3] = {119, 123, 127};
constexpr const char* kEmptyText = "Empty";

// Next-slot addresses of a portable image in 1024-byte and 256-byte pages.
constexpr std::uint16_t kPortableBigPages = 258;
constexpr std::uint16_t kPortableSmallPages = 1032;

}  // namespace

// Adds in 8 bits with wraparound, then negates: bytes 0x10 and 0x20 sum to 0x30 and give 0xD0; an
// empty span gives 0x100, which the cast turns into 0.
std::uint8_t balancingByte(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(0x100 - sum);
}

std::string slotDisplayText(int slotNumber, std::string_view description) {
    char number[16];
    // Slot 7 with "Blink" becomes "007 Blink"; numbers above 999 print all their digits.
    std::snprintf(number, sizeof number, "%03d ", slotNumber);
    std::string text = number;
    text.append(description);
    // The cut comes after the description is added, so only the description's tail is lost.
    if (text.size() > SlotHeader::kDisplayWidth) text.resize(SlotHeader::kDisplayWidth);
    return text;
}

SlotHeader::SlotHeader() {
    // Every field not set later reads as 0xFF.
    b_.fill(0xFF);
}

SlotHeader SlotHeader::fromBytes(std::span<const std::uint8_t> bytes) {
    // Longer spans are accepted; bytes past 240 are ignored.
    if (bytes.size() < kSize) {
        throw std::invalid_argument("a slot header needs 240 bytes, got " +
                                    std::to_string(bytes.size()));
    }
    Bytes b{};
    std::copy_n(bytes.begin(), kSize, b.begin());
    return SlotHeader(b);
}

SlotHeader SlotHeader::emptySlot(std::uint16_t nextSlotAddress, std::uint16_t slotPages,
                                 std::uint8_t redFlashRepeats) {
    SlotHeader h;
    h.setNextSlotAddress(nextSlotAddress);
    // Chain marker 0 keeps the chain going past this slot, since any other value ends it.
    h.setChainMarker(0);
    h.setSlotPages(slotPages);
    // 0xFF marks an empty slot rather than a program.
    h.setSlotMarker(0xFF);
    h.setDisplayText(kEmptyText);
    h.setRedFlashRepeats(redFlashRepeats);
    // Byte 230 stays 0xFF, so the checksum lands in byte 237.
    h.recalcChecksum();
    return h;
}

void SlotHeader::setSignature(const std::array<std::uint8_t, 3>& sig) {
    std::copy(sig.begin(), sig.end(), b_.begin() + 84);
}

std::string SlotHeader::signatureText() const {
    char t[7];
    // A buffer of 7 holds six hex digits and the terminating NUL.
    std::snprintf(t, sizeof t, "%02X%02X%02X", b_[84], b_[85], b_[86]);
    return t;
}

std::uint32_t SlotHeader::serialStart() const {
    std::uint32_t v = 0;
    // With kLsbFirst set, byte 237 is shifted in first and ends up most significant, so 234 is the
    // low byte; otherwise 234 is the high byte.
    if ((b_[230] & serial_flags::kLsbFirst) != 0) {
        for (int i = 3; i >= 0; --i) v = (v << 8) | b_[234 + static_cast<std::size_t>(i)];
    } else {
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | b_[234 + i];
    }
    return v;
}

void SlotHeader::setSerialStart(std::uint32_t v) {
    const bool lsbFirst = (b_[230] & serial_flags::kLsbFirst) != 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(v >> (8 * i));
        // Without kLsbFirst, v = 0x01020304 stores 01 02 03 04 in bytes 234 to 237; with it, 04 03
        // 02 01. The flags in byte 230 pick the order, so set them first.
        b_[lsbFirst ? 234 + i : 237 - i] = byte;
    }
}

void SlotHeader::recalcChecksum() {
    // The offset depends on byte 230, so changing the serial flags afterwards moves the checksum
    // and needs another call.
    const std::size_t at = checksumOffset();
    b_[at] = balancingByte(std::span<const std::uint8_t>(b_.data(), at));
}

bool SlotHeader::checksumValid() const {
    const std::size_t at = checksumOffset();
    // Valid when the bytes before the checksum plus the checksum itself sum to 0 modulo 256.
    return balancingByte(std::span<const std::uint8_t>(b_.data(), at)) == b_[at];
}

std::string SlotHeader::deviceName() const {
    // Bit 6 of byte 131 picks the name: 12 bytes at 59 or 14 bytes at 110.
    return isExtended() ? extendedDeviceName() : classicDeviceName();
}

std::array<std::uint8_t, 4> SlotHeader::fuseWriteInstruction(Fuse f) const {
    const std::size_t at = kFuseInstructionBase[static_cast<std::size_t>(f)];
    return {b_[at], b_[at + 1], b_[at + 2], b_[at + 3]};
}

void SlotHeader::setFuseWriteInstruction(Fuse f, const std::array<std::uint8_t, 4>& ins) {
    std::copy(ins.begin(), ins.end(),
              b_.begin() +
                  static_cast<std::ptrdiff_t>(kFuseInstructionBase[static_cast<std::size_t>(f)]));
}

std::array<std::uint8_t, 4> SlotHeader::fuseReadInstruction(Fuse f) const {
    const std::size_t at = kFuseReadBase[static_cast<std::size_t>(f)];
    return {b_[at], b_[at + 1], b_[at + 2], b_[at + 3]};
}

void SlotHeader::setFuseReadInstruction(Fuse f, const std::array<std::uint8_t, 4>& ins) {
    std::copy(ins.begin(), ins.end(),
              b_.begin() + static_cast<std::ptrdiff_t>(kFuseReadBase[static_cast<std::size_t>(f)]));
}

void SlotHeader::setSecondSignature(const std::array<std::uint8_t, 3>& sig) {
    std::copy(sig.begin(), sig.end(), b_.begin() + 143);
}

std::array<std::uint8_t, 6> SlotHeader::fuseBytes() const {
    return {b_[59], b_[60], b_[61], b_[62], b_[63], b_[64]};
}

void SlotHeader::setFuseBytes(const std::array<std::uint8_t, 6>& fuses) {
    std::copy(fuses.begin(), fuses.end(), b_.begin() + 59);
}

void SlotHeader::setXmegaSectionChecksums(std::uint32_t application, std::uint32_t boot) {
    // Stored programs carry exactly these bytes: two big-endian numbers
    // written one byte apart, each losing its low byte to what follows.
    b_[104] = 0;
    // For application 0x123456, bytes 104 to 106 become 00 12 34; the low byte 0x56 is not kept.
    b_[105] = static_cast<std::uint8_t>((application >> 16) & 0xFF);
    b_[106] = static_cast<std::uint8_t>((application >> 8) & 0xFF);
    b_[107] = 0;
    b_[108] = static_cast<std::uint8_t>((boot >> 16) & 0xFF);
    b_[109] = static_cast<std::uint8_t>((boot >> 8) & 0xFF);
}

std::array<std::uint8_t, 6> SlotHeader::xmegaSectionChecksumBytes() const {
    return {b_[104], b_[105], b_[106], b_[107], b_[108], b_[109]};
}

void SlotHeader::setUpperFuseBytes(const std::array<std::uint8_t, 3>& fuses) {
    std::copy(fuses.begin(), fuses.end(), b_.begin() + 138);
}

std::string SlotHeader::text(std::size_t at, std::size_t width) const {
    // Copies width raw bytes, so padding spaces, 0xFF bytes of unwritten fields and NULs all stay
    // in the result.
    return std::string(reinterpret_cast<const char*>(b_.data() + at), width);
}

void SlotHeader::putText(std::size_t at, std::size_t width, std::string_view s) {
    for (std::size_t i = 0; i < width; ++i) {
        // Writes exactly width bytes: longer strings are cut, shorter ones padded with spaces.
        b_[at + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : std::uint8_t{' '};
    }
}

void recalcChecksum(files::MemoryImage& image, std::uint32_t headerAddress) {
    // Same rule as SlotHeader::checksumOffset, but it reads through the image, so a header inside
    // a larger image is rebalanced in place.
    const bool serial = (image.at(headerAddress + 230) & serial_flags::kNotUsed) == 0;
    const std::uint32_t at = serial ? 233 : 237;
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < at; ++i) {
        sum = static_cast<std::uint8_t>(sum + image.at(headerAddress + i));
    }
    image.set(headerAddress + at, static_cast<std::uint8_t>(0x100 - sum));
}

bool convertPortablePageUnits(files::MemoryImage& image, bool isAt45db641,
                              std::uint32_t slotSizeBytes) {
    if (image.size() < SlotHeader::kSize || slotSizeBytes == 0) return false;
    const auto first = static_cast<std::uint16_t>(image.at(0) | (image.at(1) << 8));
    bool multiply = false;
    if (first == kPortableBigPages) {
        // An image already in the wanted unit counts as success and is left unchanged; the same
        // holds for 1032 below.
        if (!isAt45db641) return true;
        multiply = true;
    } else if (first == kPortableSmallPages) {
        if (isAt45db641) return true;
    } else {
        return false;
    }
    // Visits slot starts 0, slotSizeBytes, 2 × slotSizeBytes and so on, while they lie below the
    // last used location.
    const std::int64_t lastUsed = image.lastUsedLocation();
    for (std::uint64_t i = 0; static_cast<std::int64_t>(i) < lastUsed; i += slotSizeBytes) {
        // A slot cut short by the end of the image has no whole header to fix.
        if (i + SlotHeader::kSize > image.size()) break;
        const auto at = static_cast<std::uint32_t>(i);
        const auto next = static_cast<std::uint16_t>(image.at(at) | (image.at(at + 1) << 8));
        // 258 × 4 = 1032 and 1032 / 4 = 258; the result is kept to 16 bits.
        const auto converted = static_cast<std::uint16_t>(multiply ? next * 4 : next / 4);
        image.set(at, static_cast<std::uint8_t>(converted & 0xFF));
        image.set(at + 1, static_cast<std::uint8_t>(converted >> 8));
        // Each changed address unbalances its header, so that header's checksum is recomputed by
        // its own serial flag.
        recalcChecksum(image, at);
    }
    return true;
}

std::uint32_t portableImagePageBytes(const files::MemoryImage& image) {
    if (image.size() < 2) return 256;
    const auto first = static_cast<std::uint16_t>(image.at(0) | (image.at(1) << 8));
    // An image shorter than two bytes, or any first value other than 258, counts as 256-byte
    // pages.
    return first == kPortableBigPages ? 1024 : 256;
}

std::uint32_t xmegaSectionChecksum(std::span<const std::uint8_t> flash) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < flash.size(); i += 2) {
        // A range of odd length pairs its last byte with erased flash.
        const std::uint8_t high = i + 1 < flash.size() ? flash[i + 1] : std::uint8_t{0xFF};
        const std::uint32_t word = static_cast<std::uint32_t>(flash[i] | (high << 8));
        const bool carry = (value & 0x800000u) != 0;
        // Shifts left one bit within 24 bits and XORs in the word; a bit 23 that was set before
        // the shift is fed back by XOR with 0x080001. Bytes 0x34, 0x12 starting from zero give
        // word 0x1234 and value 0x001234.
        value = ((value << 1) & 0xFFFFFEu) ^ word;
        if (carry) value ^= 0x080001u;
        value &= 0xFFFFFFu;
    }
    return value;
}

}  // namespace drumlo::storage
