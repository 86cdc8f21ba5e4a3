/*
 * Exercises THexList, a byte image with one status byte per address and a fill byte that starts as
 * 0xFF. Tests set contents through SetValue, Fill, SetWordValue or GetDataArray and read them
 * back, along with status flags, the end-of-data locations and a CRC. Out-of-range access throws
 * EISPException, whose message names the address in eight hex digits.
 */
#include "files/hex_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace drumlo::files {
namespace {

using ispdefs::EISPException;

// A size of 0 makes the image exactly as large as the given bytes.
THexList imageOf(const std::string& bytes, std::uint32_t size = 0) {
    THexList h(size ? size : static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        h.SetValue(static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(bytes[i]));
    return h;
}

// Runs f and answers the message of the EISPException it throws, after checking that its other
// fields are empty. A call that throws nothing yields "no exception", so the comparing test fails.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EISPException& e) {
        EXPECT_TRUE(e.Hardwarename.empty());
        EXPECT_TRUE(e.Hintmsg.empty());
        return e.what();
    }
    return "no exception";
}

TEST(HexList, StartsEmptyWithFillByteFF) {
    THexList h;
    EXPECT_EQ(h.Size(), 0u);
    EXPECT_EQ(h.FillByte(), 0xFF);
    EXPECT_EQ(h.PageSize(), 0);
    EXPECT_EQ(h.LastModified, 0);
    EXPECT_TRUE(h.FileName().empty());
}

// Shrinking and growing alike reset every byte to 0xFF and every status to 1.
TEST(HexList, ResizingClearsContentsAndStatus) {
    for (std::uint32_t newSize : {8u, 64u, 4u}) {
        THexList h(16);
        h.Fill(0, 15, 0x55);
        h.InvalidateData();
        h.setSize(newSize);
        ASSERT_EQ(h.Size(), newSize);
        for (std::uint32_t a = 0; a < newSize; ++a) {
            EXPECT_EQ(h.GetValue(a), 0xFF);
            EXPECT_EQ(h.GetStatus(a).raw(), 1);
        }
    }
}

TEST(HexList, RangeChecksNameTheAddress) {
    THexList h(0x10);
    EXPECT_NO_THROW(h.SetValue(0xF, 1));
    EXPECT_NO_THROW(h.GetStatus(0xF));
    EXPECT_EQ(messageOf([&] { h.GetValue(0x10); }), "THexList:GetValue:00000010 out of range");
    EXPECT_EQ(messageOf([&] { h.SetValue(0x10, 0); }),
              "Set Value of Address: 00000010 out of range");
    EXPECT_EQ(messageOf([&] { h.SetStatus(0xABCDEF01, {}); }),
              "Set Status of Address: ABCDEF01 out of range");
    EXPECT_EQ(messageOf([&] { h.GetStatus(0x10); }),
              "Get Status of Address: 00000010 out of range");
    // GetWordValue takes a word index, so word 8 reads bytes 0x10 and 0x11, and the first of those
    // fails.
    EXPECT_EQ(messageOf([&] { h.GetWordValue(8); }), "THexList:GetValue:00000010 out of range");
}

TEST(HexList, EveryAccessFailsOnAnEmptyImage) {
    THexList h;
    EXPECT_THROW(h.GetValue(0), EISPException);
    EXPECT_THROW(h.SetValue(0, 0), EISPException);
    EXPECT_THROW(h.GetStatus(0), EISPException);
    EXPECT_THROW(h.SetStatus(0, {}), EISPException);
    EXPECT_THROW(h.CRC(0, 0), EISPException);
    EXPECT_EQ(h.LastUsedLocation(), -1);
    EXPECT_EQ(h.LastActualLocation(), 0);
}

// Flag n sets bit n of the status byte: normal alone is 1 and invalidated data is 8. MarkAll keeps
// the low byte 0x34 of 0x1234, and Clear returns every status to 1.
TEST(HexList, StatusIsAByteWithFlagNInBitN) {
    THexList h(2);
    EXPECT_EQ(h.GetStatus(0), TProgStatus({ps_normal}));
    h.InvalidateData();
    EXPECT_EQ(h.GetStatus(1).raw(), 8);
    h.MarkAll(0x1234);
    EXPECT_EQ(h.GetStatus(0).raw(), 0x34);
    h.SetStatus(1, {ps_programmed, ps_read});
    EXPECT_EQ(h.GetStatus(1).raw(), 0x12);
    EXPECT_TRUE(h.GetStatus(1).contains(ps_read));
    EXPECT_FALSE(h.GetStatus(1).contains(ps_failed));
    h.Clear();
    EXPECT_EQ(h.GetStatus(1).raw(), 1);
}

TEST(HexList, InvalidateKeepsBytes) {
    THexList h = imageOf("\x01\x02");
    h.InvalidateData();
    EXPECT_EQ(h.GetValue(1), 2);
}

TEST(HexList, ClearUsesTheCurrentFillByte) {
    THexList h(4);
    h.setFillByte(0);
    h.Clear();
    EXPECT_EQ(h.GetValue(3), 0);
}

TEST(HexList, WordsAreBigEndian) {
    THexList h = imageOf("\x12\x34\x56\x78");
    EXPECT_EQ(h.SizeWords(), 2u);
    EXPECT_EQ(h.GetWordValue(1), 0x5678);
    h.SetWordValue(0, 0xBEEF);
    EXPECT_EQ(h.GetValue(0), 0xBE);
    EXPECT_EQ(h.GetValue(1), 0xEF);
    EXPECT_EQ(THexList(5).SizeWords(), 2u);
}

// The answer is the last address of the 16-byte row holding the last byte unlike the fill byte,
// which can exceed Size-1, as with size 0x21. With no such byte the answer is Size-1.
TEST(HexList, LastUsedLocationEndsTheRow) {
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
        THexList h;
        h.setFillByte(c.fill);
        h.setSize(c.size);
        if (c.byteAt >= 0) h.SetValue(static_cast<std::uint32_t>(c.byteAt), 0x42);
        EXPECT_EQ(h.LastUsedLocation(), c.expected) << c.size << " " << c.byteAt;
    }
}

// Counts one past the last byte other than 0xFF, whatever the fill byte, so an all-zero image of 8
// bytes gives 8.
TEST(HexList, LastActualLocationLooksFor0xFFNotFill) {
    THexList h(0x40);
    EXPECT_EQ(h.LastActualLocation(), 0);
    h.SetValue(0, 0);
    EXPECT_EQ(h.LastActualLocation(), 1);
    h.SetValue(0x3F, 0x7F);
    EXPECT_EQ(h.LastActualLocation(), 0x40);

    THexList zeros;
    zeros.setFillByte(0);
    zeros.setSize(8);
    EXPECT_EQ(zeros.LastActualLocation(), 8);
}

// Both ends are inclusive: CRC(0, 8) covers all nine digits and gives 0xBB3D. An end below the
// start gives 0, and an end past the image fails in GetValue.
TEST(HexList, CrcIsCrc16Arc) {
    EXPECT_EQ(imageOf("123456789").CRC(0, 8), 0xBB3D);
    EXPECT_EQ(imageOf("abc").CRC(0, 2), 0x9738);
    EXPECT_EQ(imageOf("123456789").CRC(5, 4), 0);
    EXPECT_EQ(imageOf("x123456789").CRC(1, 9), 0xBB3D);
    EXPECT_EQ(messageOf([] { imageOf("abc").CRC(1, 3); }),
              "THexList:GetValue:00000003 out of range");
    EXPECT_EQ(crc16Arc(0, std::span<const std::uint8_t>()), 0);
}

// Each address goes through SetValue. A reversed range writes nothing, and a range running past 15
// stores 14 and 15 before throwing at 0x10.
TEST(HexList, FillStoresInclusiveRangeThroughTheRangeCheck) {
    THexList h(16);
    h.Fill(10, 9, 0);
    EXPECT_EQ(h.LastActualLocation(), 0);
    h.Fill(2, 4, 0x11);
    EXPECT_EQ(h.GetValue(1), 0xFF);
    EXPECT_EQ(h.GetValue(2), 0x11);
    EXPECT_EQ(h.GetValue(4), 0x11);
    EXPECT_EQ(h.GetValue(5), 0xFF);
    EXPECT_EQ(messageOf([&] { h.Fill(14, 20, 0x22); }),
              "Set Value of Address: 00000010 out of range");
    EXPECT_EQ(h.GetValue(15), 0x22);  // written before the failing address
    EXPECT_EQ(messageOf([&] { h.Fill(30, 40, 0); }), "Set Value of Address: 0000001E out of range");
}

TEST(HexList, DataArrayPointsIntoTheImage) {
    THexList h(8);
    std::memcpy(h.GetDataArray(4), "\x01\x02", 2);
    EXPECT_EQ(h.GetValue(5), 2);
}

}  // namespace
}  // namespace drumlo::files
