/*
 * Checks MemoryImage, a byte array of fixed size with a status set per byte and a fill byte that
 * new, resized and cleared bytes take. Every access by address goes through one range check, whose
 * message names the address as eight upper-case hex digits, and bulk helpers such as fill, wordAt
 * and crc16 fail through that same check. The tests also pin the scans for the last used and last
 * actual locations, the big-endian word view, the bit layout of the status byte and a CRC-16/ARC
 * over an inclusive range.
 */
#include "files/memory_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace drumlo::files {
namespace {

using files::ImageError;

// Builds an image that holds the given bytes from address 0; a size of 0 means exactly
// bytes.size(), and a larger size leaves the rest at the fill byte.
MemoryImage imageOf(const std::string& bytes, std::uint32_t size = 0) {
    MemoryImage h(size ? size : static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        h.set(static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(bytes[i]));
    return h;
}

// Returns the ImageError text so that a case can compare the whole message, and checks that these
// range errors carry no hardware name or hint; a missing throw shows up as the mismatched text "no
// exception".
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ImageError& e) {
        EXPECT_TRUE(e.hardwareName.empty());
        EXPECT_TRUE(e.hint.empty());
        return e.what();
    }
    return "no exception";
}

// A default image has no bytes, a fill of 0xFF, no page size, no modification time and no file
// name.
TEST(MemoryImage, StartsEmptyWithFillByteFF) {
    MemoryImage h;
    EXPECT_EQ(h.size(), 0u);
    EXPECT_EQ(h.fillByte(), 0xFF);
    EXPECT_EQ(h.pageSize(), 0);
    EXPECT_EQ(h.lastModified, 0);
    EXPECT_TRUE(h.fileName().empty());
}

// Whether the new size is smaller, larger or the same kind of change, setSize throws away both
// contents and status: every byte is back to 0xFF and every status to raw 1, after fill and
// invalidateData had changed both.
TEST(MemoryImage, ResizingClearsContentsAndStatus) {
    for (std::uint32_t newSize : {8u, 64u, 4u}) {
        MemoryImage h(16);
        h.fill(0, 15, 0x55);
        h.invalidateData();
        h.setSize(newSize);
        ASSERT_EQ(h.size(), newSize);
        for (std::uint32_t a = 0; a < newSize; ++a) {
            EXPECT_EQ(h.at(a), 0xFF);
            EXPECT_EQ(h.status(a).raw(), 1);
        }
    }
}

// wordAt(8) reports byte address 0x10, because word 8 starts at byte 16, the first address past a
// 16-byte image.
TEST(MemoryImage, RangeChecksNameTheAddress) {
    MemoryImage h(0x10);
    EXPECT_NO_THROW(h.set(0xF, 1));
    EXPECT_NO_THROW(h.status(0xF));
    EXPECT_EQ(messageOf([&] { h.at(0x10); }), "THexList:GetValue:00000010 out of range");
    EXPECT_EQ(messageOf([&] { h.set(0x10, 0); }), "Set Value of Address: 00000010 out of range");
    EXPECT_EQ(messageOf([&] { h.setStatus(0xABCDEF01, {}); }),
              "Set Status of Address: ABCDEF01 out of range");
    EXPECT_EQ(messageOf([&] { h.status(0x10); }), "Get Status of Address: 00000010 out of range");
    EXPECT_EQ(messageOf([&] { h.wordAt(8); }), "THexList:GetValue:00000010 out of range");
}

// Only the two scans tolerate an empty image: lastUsedLocation gives -1 and lastActualLocation
// gives 0 instead of throwing.
TEST(MemoryImage, EveryAccessFailsOnAnEmptyImage) {
    MemoryImage h;
    EXPECT_THROW(h.at(0), ImageError);
    EXPECT_THROW(h.set(0, 0), ImageError);
    EXPECT_THROW(h.status(0), ImageError);
    EXPECT_THROW(h.setStatus(0, {}), ImageError);
    EXPECT_THROW(h.crc16(0, 0), ImageError);
    EXPECT_EQ(h.lastUsedLocation(), -1);
    EXPECT_EQ(h.lastActualLocation(), 0);
}

// Normal alone is raw 1 and invalidateData gives 8; markAll keeps only the low byte, so 0x1234
// gives 0x34, and two flags together give 0x12, which is bits 1 and 4.
TEST(MemoryImage, StatusIsAByteWithFlagNInBitN) {
    MemoryImage h(2);
    EXPECT_EQ(h.status(0), ByteStatusSet({ByteStatus::Normal}));
    h.invalidateData();
    EXPECT_EQ(h.status(1).raw(), 8);
    h.markAll(0x1234);
    EXPECT_EQ(h.status(0).raw(), 0x34);
    h.setStatus(1, {ByteStatus::Programmed, ByteStatus::Read});
    EXPECT_EQ(h.status(1).raw(), 0x12);
    EXPECT_TRUE(h.status(1).contains(ByteStatus::Read));
    EXPECT_FALSE(h.status(1).contains(ByteStatus::Failed));
    h.clear();
    EXPECT_EQ(h.status(1).raw(), 1);
}

TEST(MemoryImage, InvalidateKeepsBytes) {
    MemoryImage h = imageOf("\x01\x02");
    h.invalidateData();
    EXPECT_EQ(h.at(1), 2);
}

TEST(MemoryImage, ClearUsesTheCurrentFillByte) {
    MemoryImage h(4);
    h.setFillByte(0);
    h.clear();
    EXPECT_EQ(h.at(3), 0);
}

// The first byte is the high byte of a word; sizeInWords rounds down, so 5 bytes give 2 words.
TEST(MemoryImage, WordsAreBigEndian) {
    MemoryImage h = imageOf("\x12\x34\x56\x78");
    EXPECT_EQ(h.sizeInWords(), 2u);
    EXPECT_EQ(h.wordAt(1), 0x5678);
    h.setWord(0, 0xBEEF);
    EXPECT_EQ(h.at(0), 0xBE);
    EXPECT_EQ(h.at(1), 0xEF);
    EXPECT_EQ(MemoryImage(5).sizeInWords(), 2u);
}

// The highest byte that differs from the fill is rounded up to the end of its 16-byte row: 0x123
// gives 0x12F, and with no such byte the result is size - 1; with a size of 0x21, a byte at 0x20
// gives 0x2F, past the end of the image.
TEST(MemoryImage, LastUsedLocationEndsTheRow) {
    struct Case {
        std::uint32_t size;
        std::uint8_t fill;
        std::int64_t byteAt;  // -1: none
        std::int64_t expected;
    } cases[] = {
        {0x1000, 0xFF, 0x123, 0x12F}, {0x1000, 0xFF, -1, 0xFFF}, {0x1000, 0xFF, 0, 0xF},
        {0x21, 0xFF, 0x20, 0x2F},   // beyond Size when Size is not a multiple of 16
        {0x100, 0x00, 0x50, 0x5F},  // compared against the fill byte
    };
    for (const auto& c : cases) {
        MemoryImage h;
        h.setFillByte(c.fill);
        h.setSize(c.size);
        if (c.byteAt >= 0) h.set(static_cast<std::uint32_t>(c.byteAt), 0x42);
        EXPECT_EQ(h.lastUsedLocation(), c.expected) << c.size << " " << c.byteAt;
    }
}

// The result is one past the last byte that is not 0xFF, whatever the fill: with fill 0 the whole
// 8-byte image counts, so the result is 8.
TEST(MemoryImage, LastActualLocationLooksFor0xFFNotFill) {
    MemoryImage h(0x40);
    EXPECT_EQ(h.lastActualLocation(), 0);
    h.set(0, 0);
    EXPECT_EQ(h.lastActualLocation(), 1);
    h.set(0x3F, 0x7F);
    EXPECT_EQ(h.lastActualLocation(), 0x40);

    MemoryImage zeros;
    zeros.setFillByte(0);
    zeros.setSize(8);
    EXPECT_EQ(zeros.lastActualLocation(), 8);
}

// The range is inclusive: "123456789" gives the CRC-16/ARC check value 0xBB3D. A start past the
// end gives 0, as an empty span does, and an end past the image fails on that address.
TEST(MemoryImage, CrcIsCrc16Arc) {
    EXPECT_EQ(imageOf("123456789").crc16(0, 8), 0xBB3D);
    EXPECT_EQ(imageOf("abc").crc16(0, 2), 0x9738);
    EXPECT_EQ(imageOf("123456789").crc16(5, 4), 0);
    EXPECT_EQ(imageOf("x123456789").crc16(1, 9), 0xBB3D);
    EXPECT_EQ(messageOf([] { imageOf("abc").crc16(1, 3); }),
              "THexList:GetValue:00000003 out of range");
    EXPECT_EQ(crc16Arc(0, std::span<const std::uint8_t>()), 0);
}

// fill writes from..to inclusive and does nothing when from > to; it stores byte by byte through
// set, so 14..20 writes 14 and 15 before failing at 0x10.
TEST(MemoryImage, FillStoresInclusiveRangeThroughTheRangeCheck) {
    MemoryImage h(16);
    h.fill(10, 9, 0);
    EXPECT_EQ(h.lastActualLocation(), 0);
    h.fill(2, 4, 0x11);
    EXPECT_EQ(h.at(1), 0xFF);
    EXPECT_EQ(h.at(2), 0x11);
    EXPECT_EQ(h.at(4), 0x11);
    EXPECT_EQ(h.at(5), 0xFF);
    EXPECT_EQ(messageOf([&] { h.fill(14, 20, 0x22); }),
              "Set Value of Address: 00000010 out of range");
    EXPECT_EQ(h.at(15), 0x22);  // written before the failing address
    EXPECT_EQ(messageOf([&] { h.fill(30, 40, 0); }), "Set Value of Address: 0000001E out of range");
}

// dataAt is a writable pointer into the image's own storage, so a memcpy through it shows up in
// at().
TEST(MemoryImage, DataArrayPointsIntoTheImage) {
    MemoryImage h(8);
    std::memcpy(h.dataAt(4), "\x01\x02", 2);
    EXPECT_EQ(h.at(5), 2);
}

}  // namespace
}  // namespace drumlo::files
