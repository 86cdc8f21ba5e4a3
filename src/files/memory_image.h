#pragma once
// MemoryImage: a byte image of explicitly set size with a fill byte that stands
// for erased memory and one status byte per image byte. Every block of bytes
// drumlo moves between files, memory and the programmer lives in one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/image_allocator.h"
#include "files/image_error.h"

namespace drumlo::files {

enum class ByteStatus : std::uint8_t {
    Normal = 0,
    Programmed = 1,
    Verified = 2,
    Failed = 3,
    Read = 4,
};

// A set of ByteStatus stored in one byte, flag n in bit n.
class ByteStatusSet {
  public:
    constexpr ByteStatusSet() = default;
    constexpr ByteStatusSet(std::initializer_list<ByteStatus> flags) {
        for (auto f : flags) bits_ |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(f));
    }
    static constexpr ByteStatusSet fromRaw(std::uint8_t raw) {
        ByteStatusSet s;
        s.bits_ = raw;
        return s;
    }
    constexpr std::uint8_t raw() const { return bits_; }
    constexpr bool contains(ByteStatus f) const { return (bits_ >> static_cast<unsigned>(f)) & 1u; }
    constexpr bool operator==(const ByteStatusSet&) const = default;

  private:
    std::uint8_t bits_ = 0;
};

class MemoryImage {
  public:
    MemoryImage() = default;
    explicit MemoryImage(std::uint32_t size) { setSize(size); }

    // Resizing always clears: previous contents are not kept.
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    void setSize(std::uint32_t size);
    std::uint32_t sizeInWords() const { return size() / 2; }

    std::int32_t pageSize() const { return pageSize_; }
    void setPageSize(std::int32_t v) { pageSize_ = v; }
    std::uint8_t fillByte() const { return fillByte_; }
    void setFillByte(std::uint8_t v) { fillByte_ = v; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string v) { fileName_ = std::move(v); }

    // Range-checked access: an address at or beyond size() raises ImageError.
    std::uint8_t at(std::uint32_t index) const {
        if (index >= size()) outOfRangeGet(index);
        return bytes_[index];
    }
    void set(std::uint32_t index, std::uint8_t data) {
        if (index >= size()) outOfRangeSet(index);
        bytes_[index] = data;
    }
    ByteStatusSet status(std::uint32_t index) const;
    void setStatus(std::uint32_t index, ByteStatusSet data);
    // Big-endian words: the byte at 2*index is the high byte.
    std::uint16_t wordAt(std::uint32_t index) const;
    void setWord(std::uint32_t index, std::uint16_t value);

    std::uint8_t operator[](std::uint32_t index) const { return at(index); }

    void clear();
    // The first `written` bytes were just filled by a bulk copy through
    // bytes() or dataAt(): makes the image what clear() followed by that copy
    // would have left, without a pass over the copied part.
    void resetAfterBulkWrite(std::uint32_t written);
    void invalidateData();
    void markAll(int withStatus);
    void fill(std::uint32_t fillFrom, std::uint32_t fillTo, std::uint8_t withWhat);

    // Unchecked bulk access for copies; callers stay within size().
    std::uint8_t* dataAt(std::uint32_t index) { return bytes_.data() + index; }
    const std::uint8_t* dataAt(std::uint32_t index) const { return bytes_.data() + index; }
    std::span<std::uint8_t> bytes() { return bytes_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    // Last address of the 16-byte row holding the last non-fill byte, or
    // size() - 1 when every byte is the fill byte.
    std::int64_t lastUsedLocation() const;
    // Number of bytes up to and including the last byte that is not 0xFF.
    std::int64_t lastActualLocation() const;
    // CRC-16/ARC over doFrom..doTo inclusive; 0 when doTo < doFrom.
    std::uint16_t crc16(std::uint32_t doFrom, std::uint32_t doTo) const;

    std::int32_t lastModified = 0;

  private:
    void materializeStatus();
    [[noreturn]] static void outOfRangeGet(std::uint32_t index);
    [[noreturn]] static void outOfRangeSet(std::uint32_t index);

    std::int32_t pageSize_ = 0;
    std::string fileName_;
    std::vector<std::uint8_t, ImageAllocator<std::uint8_t>> bytes_;
    // One byte per image byte once any status was set; empty while every
    // byte is ByteStatus::Normal alone, which spares large images a second
    // array.
    std::vector<std::uint8_t, ImageAllocator<std::uint8_t>> status_;
    std::uint8_t fillByte_ = 0xFF;
};

// CRC-16/ARC update over a run of bytes, shared with code that checksums
// buffers that are not images.
std::uint16_t crc16Arc(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace drumlo::files
