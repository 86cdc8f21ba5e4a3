#pragma once
// THexList: a byte image of explicitly set size with a fill byte that stands
// for erased memory and one status byte per image byte. Every block of bytes
// drumlo moves between files, memory and the programmer lives in one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/image_allocator.h"
#include "files/isp_defs.h"

namespace drumlo::files {

enum TProgStatusFlag : std::uint8_t {
    ps_normal = 0,
    ps_programmed = 1,
    ps_verified = 2,
    ps_failed = 3,
    ps_read = 4,
};

// A set of TProgStatusFlag stored in one byte, flag n in bit n.
class TProgStatus {
  public:
    constexpr TProgStatus() = default;
    constexpr TProgStatus(std::initializer_list<TProgStatusFlag> flags) {
        for (auto f : flags) bits_ |= static_cast<std::uint8_t>(1u << f);
    }
    static constexpr TProgStatus fromRaw(std::uint8_t raw) {
        TProgStatus s;
        s.bits_ = raw;
        return s;
    }
    constexpr std::uint8_t raw() const { return bits_; }
    constexpr bool contains(TProgStatusFlag f) const { return (bits_ >> f) & 1u; }
    constexpr bool operator==(const TProgStatus&) const = default;

  private:
    std::uint8_t bits_ = 0;
};

class THexList {
  public:
    THexList() = default;
    explicit THexList(std::uint32_t size) { setSize(size); }

    // Resizing always clears: previous contents are not kept.
    std::uint32_t Size() const { return static_cast<std::uint32_t>(hexData_.size()); }
    void setSize(std::uint32_t size);
    std::uint32_t SizeWords() const { return Size() / 2; }

    std::int32_t PageSize() const { return pageSize_; }
    void setPageSize(std::int32_t v) { pageSize_ = v; }
    std::uint8_t FillByte() const { return fillByte_; }
    void setFillByte(std::uint8_t v) { fillByte_ = v; }
    const std::string& FileName() const { return fileName_; }
    void setFileName(std::string v) { fileName_ = std::move(v); }

    // Range-checked access: an address at or beyond Size raises EISPException.
    std::uint8_t GetValue(std::uint32_t index) const {
        if (index >= Size()) outOfRangeGet(index);
        return hexData_[index];
    }
    void SetValue(std::uint32_t index, std::uint8_t data) {
        if (index >= Size()) outOfRangeSet(index);
        hexData_[index] = data;
    }
    TProgStatus GetStatus(std::uint32_t index) const;
    void SetStatus(std::uint32_t index, TProgStatus data);
    // Big-endian words: the byte at 2*index is the high byte.
    std::uint16_t GetWordValue(std::uint32_t index) const;
    void SetWordValue(std::uint32_t index, std::uint16_t value);

    std::uint8_t operator[](std::uint32_t index) const { return GetValue(index); }

    void Clear();
    // The first `written` bytes were just filled by a bulk copy through
    // HexData(): makes the image what Clear() followed by that copy would
    // have left, without a pass over the copied part.
    void ResetAfterBulkWrite(std::uint32_t written);
    void InvalidateData();
    void MarkAll(int withStatus);
    void Fill(std::uint32_t fillFrom, std::uint32_t fillTo, std::uint8_t withWhat);

    // Unchecked bulk access for copies; callers stay within Size.
    std::uint8_t* GetDataArray(std::uint32_t index) { return hexData_.data() + index; }
    const std::uint8_t* GetDataArray(std::uint32_t index) const { return hexData_.data() + index; }
    std::span<std::uint8_t> HexData() { return hexData_; }
    std::span<const std::uint8_t> HexData() const { return hexData_; }

    // Last address of the 16-byte row holding the last non-fill byte, or
    // Size - 1 when every byte is the fill byte.
    std::int64_t LastUsedLocation() const;
    // Number of bytes up to and including the last byte that is not 0xFF.
    std::int64_t LastActualLocation() const;
    // CRC-16/ARC over DoFrom..DoTo inclusive; 0 when DoTo < DoFrom.
    std::uint16_t CRC(std::uint32_t doFrom, std::uint32_t doTo) const;

    std::int32_t LastModified = 0;

  private:
    void materializeStatus();
    [[noreturn]] static void outOfRangeGet(std::uint32_t index);
    [[noreturn]] static void outOfRangeSet(std::uint32_t index);

    std::int32_t pageSize_ = 0;
    std::string fileName_;
    std::vector<std::uint8_t, ImageAllocator<std::uint8_t>> hexData_;
    // One byte a image byte once any status was set; empty while every byte
    // is ps_normal alone, which spares large images a second array.
    std::vector<std::uint8_t, ImageAllocator<std::uint8_t>> hexStatus_;
    std::uint8_t fillByte_ = 0xFF;
};

// CRC-16/ARC update over a run of bytes, shared with code that checksums
// buffers that are not images.
std::uint16_t crc16Arc(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace drumlo::files
