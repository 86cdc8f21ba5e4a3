/*
 * Unit tests for the fuse_bits free functions: conversion between hex text, bit text and bytes,
 * single-bit helpers, forcing a template's fixed ones into a byte, filling four-byte command
 * templates, and the fuse letter legend. Every test calls the functions directly with literal
 * inputs and shares no state.
 */
#include "devices/fuse_bits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace drumlo::devices {
namespace {

TEST(HexBitText, ConvertsBothWaysAndRejectsForeignCharacters) {
    struct Case {
        const char* hex;
        const char* bits;
    };
    for (const Case& c : {Case{"E2", "11100010"}, Case{"e2", "11100010"}, Case{"1", "0001"},
                          Case{"", ""}, Case{"G1", ""}, Case{"0F", "00001111"}, Case{"1x", ""}}) {
        // Each hex digit becomes four bits, in either case. Any non-hex character, as in "G1" or
        // "1x", yields an empty result.
        EXPECT_EQ(hexToBitText(c.hex), c.bits) << c.hex;
    }
    struct Back {
        const char* bits;
        const char* hex;
    };
    for (const Back& c : {Back{"11100010", "E2"}, Back{"101", "5"}, Back{"1", "1"}, Back{"", ""},
                          Back{"1x100010", ""}, Back{"000100010", "022"}}) {
        // Bits are padded on the left to a multiple of four. "000100010" becomes 0000 0010 0010,
        // giving "022", and "101" gives "5". A non-binary character yields empty.
        EXPECT_EQ(bitTextToHex(c.bits), c.hex) << c.bits;
    }
}

TEST(BitText, ByteRoundTripAndLenientParsing) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        EXPECT_EQ(bitTextToByte(byteToBitText(b)), b);
    }
    EXPECT_EQ(byteToBitText(0xE2), "11100010");
    // Anything but "1" is a 0 bit, and only the last eight characters count.
    EXPECT_EQ(bitTextToByte("1x1"), 0x05);
    // Only the last eight characters, "00000001", are read.
    EXPECT_EQ(bitTextToByte("1111111100000001"), 0x01);
    EXPECT_EQ(bitTextToByte(""), 0x00);
}

TEST(BitHelpers, SetClearAndTestStayInsideTheByte) {
    EXPECT_TRUE(bitIsSet(7, 0x80));
    EXPECT_FALSE(bitIsSet(0, 0x80));
    EXPECT_EQ(setBit(0x00, 3), 0x08);
    EXPECT_EQ(clearBit(0xFF, 0), 0xFE);
    // Positions outside 0 to 7 leave the byte unchanged, and bitIsSet reports false for them.
    EXPECT_EQ(setBit(0x00, 8), 0x00);
    EXPECT_EQ(clearBit(0xFF, -1), 0xFF);
    EXPECT_FALSE(bitIsSet(9, 0xFF));
}

TEST(MaskFuses, ForcesOnlyTheFixedOnes) {
    // Pattern position i is bit 7 - i. Ones at positions 0 to 4 and 7 give 0xF8 | 0x01 = 0xF9.
    EXPECT_EQ(maskFuses(0x00, "11111UT1"), 0xF9);
    EXPECT_EQ(maskFuses(0x00, "efSRFCBA"), 0x00);
    EXPECT_EQ(maskFuses(0x00, "111111hg"), 0xFC);
    EXPECT_EQ(maskFuses(0x12, "0000000"), 0x12);  // fixed zeros are not cleared
    EXPECT_EQ(maskFuses(0x00, "1"), 0x80);        // short patterns mask what they cover
}

TEST(CommandTemplate, FillsDataAndDontCareBytes) {
    EXPECT_EQ(fillCommand("ACA0XX??", "E2"), "ACA000E2");
    EXPECT_EQ(fillCommand("AC??XXXX", "E2"), "ACE20000");
    EXPECT_EQ(fillCommand("5808XX??", "d9"), "580800D9");
    const auto bytes = commandBytes("ACA0XX??", "E2");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::array<std::uint8_t, 4>{0xAC, 0xA0, 0x00, 0xE2}));
    // These fail: too short, an unknown character 'Y', too long, and empty.
    for (const char* bad : {"ACA0XX?", "ACA0XY??", "ACA0XX??00", ""}) {
        EXPECT_FALSE(fillCommand(bad, "E2")) << bad;
    }
    EXPECT_FALSE(fillCommand("ACA0XX??", "E"));
    EXPECT_FALSE(fillCommand("ACA0XX??", "G2"));
}

TEST(FuseLegend, HoldsSeventyDistinctLettersWithoutEOrQ) {
    const auto legend = fuseLetters();
    ASSERT_EQ(legend.size(), 70u);
    std::set<char> letters;
    for (const auto& info : legend) {
        letters.insert(info.letter);
        EXPECT_FALSE(info.name.empty());
        EXPECT_FALSE(info.description.empty());
    }
    EXPECT_EQ(letters.size(), 70u);
    EXPECT_EQ(letters.count('E'), 0u);
    EXPECT_EQ(letters.count('q'), 0u);
    EXPECT_EQ(legend.front().letter, 'A');
    EXPECT_EQ(legend.back().name, "CFD");
    ASSERT_NE(findFuseLetter('+'), nullptr);
    EXPECT_EQ(findFuseLetter('+')->name, "WDTON");
    // Digits are fixed bits, not legend letters.
    EXPECT_EQ(findFuseLetter('1'), nullptr);
}

}  // namespace
}  // namespace drumlo::devices
