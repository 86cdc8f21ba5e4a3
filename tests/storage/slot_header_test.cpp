// The slot header: field placement and units, both checksums, the empty-slot
// header, the portable address-unit conversion and the Xmega section sums.

#include <gtest/gtest.h>

#include <numeric>

#include "files/memory_image.h"
#include "storage/slot_header.h"

namespace drumlo::storage {
namespace {

// Adds the bytes from..to inclusive and reduces the sum mod 256. A balanced range gives 0.
int sumMod256(const SlotHeader::Bytes& b, std::size_t from, std::size_t to) {
    return std::accumulate(b.begin() + static_cast<std::ptrdiff_t>(from),
                           b.begin() + static_cast<std::ptrdiff_t>(to) + 1, 0) %
           256;
}

// The next-slot address sits at bytes 0 and 1 and the slot pages at 3 and 4, both low byte first.
// The three-byte flash length starts at 87 and the EEPROM offset at 96. The count limit at 238 and
// 239 is high byte first: 1000 is 0x03, 0xE8.
TEST(SlotHeader, StartsErasedAndPlacesFieldsLittleEndianExceptTheCountLimit) {
    SlotHeader h;
    for (const auto b : h.bytes()) ASSERT_EQ(b, 0xFF);

    h.setNextSlotAddress(0x0408);
    h.setSlotPages(1032);
    h.setFlashLength(0x012345);
    h.setEepromOffset(0x000102);
    h.setCountLimit(1000);
    const auto& b = h.bytes();
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(b[1], 0x04);
    EXPECT_EQ(b[3], 0x08);
    EXPECT_EQ(b[4], 0x04);
    EXPECT_EQ(b[87], 0x45);
    EXPECT_EQ(b[89], 0x01);
    EXPECT_EQ(b[96], 0x02);
    EXPECT_EQ(b[98], 0x00);
    EXPECT_EQ(b[238], 0x03);
    EXPECT_EQ(b[239], 0xE8);
    EXPECT_EQ(h.countLimit(), 1000);
    // b refers to the header's live bytes, so it shows the reset to 0xFFFF.
    h.setCountLimit(SlotHeader::kNoCountLimit);
    EXPECT_EQ(b[238], 0xFF);
    EXPECT_EQ(b[239], 0xFF);
}

// Field widths: 32 written display characters, a 20-character file name, a 12-character classic
// device name and a 14-character extended device name. Longer texts are cut, shorter ones padded
// with spaces.
TEST(SlotHeader, TextsArePaddedAndCutToTheirFields) {
    SlotHeader h;
    h.setDisplayText(slotDisplayText(3, std::string(40, 'd')));
    EXPECT_EQ(h.displayText().substr(0, 32), "003 " + std::string(28, 'd'));
    // Byte 38 is never written; readers take it as a 33rd character.
    EXPECT_EQ(static_cast<unsigned char>(h.displayText()[32]), 0xFF);
    h.setSourceFileName("blink.hex");
    EXPECT_EQ(h.sourceFileName(), "blink.hex           ");
    h.setOptionFlags(option_flags::kAlwaysSet);
    h.setClassicDeviceName("ATmega328P");
    EXPECT_EQ(h.deviceName(), "ATmega328P  ");
    h.setOptionFlags(option_flags::kAlwaysSet | option_flags::kExtendedLayout);
    h.setExtendedDeviceName("ATxmega128A1U-long");
    EXPECT_EQ(h.deviceName(), "ATxmega128A1U-");
    // The slot number is padded with zeros to three digits.
    EXPECT_EQ(slotDisplayText(12, "x"), "012 x");
}

TEST(SlotHeader, SignatureTextIsSixUpperCaseDigits) {
    SlotHeader h;
    h.setSignature({0x1E, 0x95, 0x0f});
    EXPECT_EQ(h.signatureText(), "1E950F");
}

// The setter reads the byte-order flag, so the flags must be set first. With kLsbFirst, bytes 234
// to 237 run low to high; without it, high to low.
TEST(SlotHeader, SerialStartFollowsTheByteOrderFlag) {
    SlotHeader h;
    h.setSerialFlags(serial_flags::kAlwaysSet | serial_flags::kLsbFirst);
    h.setSerialStart(0x11223344);
    EXPECT_EQ(h.bytes()[234], 0x44);
    EXPECT_EQ(h.bytes()[237], 0x11);
    EXPECT_EQ(h.serialStart(), 0x11223344u);
    h.setSerialFlags(serial_flags::kAlwaysSet);
    h.setSerialStart(0x11223344);
    EXPECT_EQ(h.bytes()[234], 0x11);
    EXPECT_EQ(h.bytes()[237], 0x44);
    EXPECT_EQ(h.serialStart(), 0x11223344u);
}

// Without a serial number the checksum byte is 237, and bytes 229 to 236 stay erased. The count
// limit lies beyond 237 and does not affect the balance, while the red flash repeats lie inside
// it.
TEST(SlotHeader, ChecksumWithoutSerialNumberBalancesBytes0To237) {
    SlotHeader h;
    h.setNextSlotAddress(1032);
    h.setChainMarker(0);
    h.setDisplayText("001 Test");
    h.recalcChecksum();
    EXPECT_EQ(h.checksumOffset(), 237u);
    EXPECT_EQ(sumMod256(h.bytes(), 0, 237), 0);
    for (std::size_t i = 229; i <= 236; ++i) EXPECT_EQ(h.bytes()[i], 0xFF) << i;
    EXPECT_TRUE(h.checksumValid());
    h.setCountLimit(5);  // outside the covered bytes
    EXPECT_TRUE(h.checksumValid());
    h.setRedFlashRepeats(9);
    EXPECT_FALSE(h.checksumValid());
}

// Clearing bit 0 of the serial flags moves the checksum to byte 233. The serial start (234 to 237)
// and the count limit then fall outside the balanced range.
TEST(SlotHeader, ChecksumWithSerialNumberBalancesBytes0To233AndIgnoresTheValue) {
    SlotHeader h;
    h.setChainMarker(0);
    h.setSerialLength(2);
    h.setSerialFlags(serial_flags::kAlwaysSet);  // bit 0 clear: serial in use
    h.setSerialLocation(0x10, 0x00);
    h.recalcChecksum();
    EXPECT_EQ(h.checksumOffset(), 233u);
    EXPECT_EQ(sumMod256(h.bytes(), 0, 233), 0);
    h.setSerialStart(0xDEADBEEF);
    h.setCountLimit(1000);
    EXPECT_TRUE(h.checksumValid());
}

TEST(SlotHeader, EmptySlotHeader) {
    // The first two arguments become the next-slot address and the slot pages; the third lands in
    // byte 83.
    const SlotHeader h = SlotHeader::emptySlot(1032, 1032, 7);
    const auto& b = h.bytes();
    EXPECT_EQ(h.nextSlotAddress(), 1032);
    EXPECT_EQ(h.slotPages(), 1032);
    EXPECT_TRUE(h.isProgram());
    EXPECT_EQ(b[5], 0xFF);
    EXPECT_EQ(h.displayText().substr(0, 32), "Empty" + std::string(27, ' '));
    EXPECT_EQ(b[83], 7);
    EXPECT_EQ(sumMod256(b, 0, 237), 0);
    for (std::size_t i = 39; i < 237; ++i) {
        if (i != 83) {
            EXPECT_EQ(b[i], 0xFF) << i;
        }
    }
}

// The image version reads each header's own byte 230. 0xFF balances bytes 0 to 237, while 0xFE
// balances 0 to 233 and leaves byte 237 as it was.
TEST(SlotHeader, ImageChecksumUsesTheHeadersOwnSerialFlag) {
    files::MemoryImage image(1024);
    image.fill(0, 1023, 0x5A);
    image.set(512 + 230, 0xFE);  // second header: serial number in use
    image.set(230, 0xFF);
    recalcChecksum(image, 0);
    recalcChecksum(image, 512);
    const auto sum = [&](std::uint32_t base, std::uint32_t last) {
        int s = 0;
        for (std::uint32_t i = 0; i <= last; ++i) s += image.at(base + i);
        return s % 256;
    };
    EXPECT_EQ(sum(0, 237), 0);
    EXPECT_EQ(sum(512, 233), 0);
    EXPECT_EQ(image.at(512 + 237), 0x5A);  // untouched
}

// A portable image of n slots whose next-slot addresses count in `unit`
// pages per slot.
files::MemoryImage portableImage(int slots, std::uint16_t unit) {
    // Each slot spans 264192 bytes, with its header at the slot's start.
    constexpr std::uint32_t kSlot = 264192;
    files::MemoryImage image(kSlot * static_cast<std::uint32_t>(slots));
    for (int i = 0; i < slots; ++i) {
        SlotHeader h;
        // Slot i points to unit times (i + 1), so the units can be checked after conversion.
        h.setNextSlotAddress(static_cast<std::uint16_t>(unit * (i + 1)));
        h.setChainMarker(0);
        h.setDisplayText(slotDisplayText(i + 1, "p"));
        h.recalcChecksum();
        const auto base = kSlot * static_cast<std::uint32_t>(i);
        for (std::uint32_t k = 0; k < SlotHeader::kSize; ++k) {
            image.set(base + k, h.bytes()[k]);
        }
    }
    return image;
}

// Reads the 16-bit next-slot address, low byte first.
std::uint16_t nextAt(const files::MemoryImage& image, std::uint32_t base) {
    return static_cast<std::uint16_t>(image.at(base) | (image.at(base + 1) << 8));
}

struct ConversionCase {
    std::uint16_t unit;
    bool super641;
    std::uint16_t expectedUnit;
};
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.unit << (c.super641 ? " with" : " without") << " super641";
}

class PortablePageUnits : public ::testing::TestWithParam<ConversionCase> {};

// The conversion must rewrite every next-slot address and rebalance each header through byte 237.
TEST_P(PortablePageUnits, ConvertsEveryNextAddressAndRebalances) {
    const auto c = GetParam();
    auto image = portableImage(3, c.unit);
    ASSERT_TRUE(convertPortablePageUnits(image, c.super641, 264192));
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto base = 264192 * i;
        EXPECT_EQ(nextAt(image, base), c.expectedUnit * (i + 1));
        int sum = 0;
        for (std::uint32_t k = 0; k <= 237; ++k) sum += image.at(base + k);
        EXPECT_EQ(sum % 256, 0) << "slot " << i;
    }
}

// With super641, 258-page units become 1032, four times as many; without it, 1032 becomes 258.
// Images already in the wanted unit keep their addresses.
INSTANTIATE_TEST_SUITE_P(Units, PortablePageUnits,
                         ::testing::Values(ConversionCase{258, true, 1032},
                                           ConversionCase{1032, false, 258},
                                           ConversionCase{258, false, 258},
                                           ConversionCase{1032, true, 1032}));

// A unit of 512 matches neither 258 nor 1032, so the conversion reports false and changes no byte.
TEST(SlotHeader, Test641RefusesOtherImagesAndLeavesThemAlone) {
    auto image = portableImage(2, 512);
    const std::vector<std::uint8_t> before(image.bytes().begin(), image.bytes().end());
    EXPECT_FALSE(convertPortablePageUnits(image, true, 264192));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image.bytes().begin()));
}

// Bytes are taken as little-endian words. Each word shifts the sum left by one before being XORed
// in: 0x1234 shifted gives 0x2468, and XOR 0x0001 gives 0x2469.
TEST(SlotHeader, XmegaSectionChecksumShiftsXorsAndFoldsBit23) {
    const std::vector<std::uint8_t> one{0x34, 0x12};
    EXPECT_EQ(xmegaSectionChecksum(one), 0x001234u);
    const std::vector<std::uint8_t> two{0x34, 0x12, 0x01, 0x00};
    EXPECT_EQ(xmegaSectionChecksum(two), 0x002469u);
    // 0xFFFF shifted eight times reaches bit 23; the ninth shift folds it.
    std::vector<std::uint8_t> fold{0xFF, 0xFF};
    fold.resize(2 + 8 * 2, 0x00);
    EXPECT_EQ(xmegaSectionChecksum(fold), 0xFFFF00u);
    fold.resize(fold.size() + 2, 0x00);
    EXPECT_EQ(xmegaSectionChecksum(fold), 0xF7FE01u);
}

// Each 24-bit checksum is stored as a zero byte followed by its top two bytes, so the low bytes EF
// and 56 are not kept. The extended device name is still padded to 14 characters.
TEST(SlotHeader, XmegaSectionChecksumsKeepTheBytesStoredProgramsHave) {
    SlotHeader h;
    h.setOptionFlags(option_flags::kAlwaysSet | option_flags::kExtendedLayout);
    h.setExtendedDeviceName("ATxmega32A4");
    h.setXmegaSectionChecksums(0xABCDEF, 0x123456);
    const std::array<std::uint8_t, 6> expected{0x00, 0xAB, 0xCD, 0x00, 0x12, 0x34};
    EXPECT_EQ(h.xmegaSectionChecksumBytes(), expected);
    EXPECT_EQ(h.deviceName(), "ATxmega32A4   ");
}

}  // namespace
}  // namespace drumlo::storage
