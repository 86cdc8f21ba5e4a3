#include "link/ftdi_eeprom.h"

#include <algorithm>

namespace drumlo::link {

namespace {

constexpr std::uint16_t kFtdiVendor = 0x0403;
constexpr std::uint16_t kOldProduct = 0x6001;
constexpr std::uint16_t kNewProduct = 0x6010;
constexpr std::size_t kSmall = 64;
constexpr std::size_t kLarge = 128;
constexpr std::size_t kManufacturerSlot = 0x0E;
constexpr std::size_t kProductSlot = 0x10;
constexpr std::size_t kSerialSlot = 0x12;

bool checksumHolds(const std::vector<std::uint16_t>& words, std::size_t size) {
    return ftdiEepromChecksum(std::span<const std::uint16_t>(words.data(), size - 1)) ==
           words[size - 1];
}

bool mirrored(const std::vector<std::uint16_t>& words) {
    return std::equal(words.begin(), words.begin() + kSmall, words.begin() + kSmall);
}

// Where the checksum holds: 64 or 128 words, or 0. A 93C46 answers words
// 64 to 127 from 0 to 63, so a valid small image also looks valid as a
// large one only if its mirror happens to sum right; the small part wins.
std::size_t validSize(const std::vector<std::uint16_t>& words) {
    const bool small = checksumHolds(words, kSmall);
    const bool large = checksumHolds(words, kLarge);
    if (small && !large) return kSmall;
    if (large && !small && !mirrored(words)) return kLarge;
    return 0;
}

// The USB string in a slot of the image: a byte pointer (with bit 7 set)
// and a length, both counted in bytes, pointing at a string descriptor.
std::string stringAt(const std::vector<std::uint16_t>& words, std::size_t slot) {
    auto byteAt = [&](std::size_t byte) -> std::uint8_t {
        const std::uint16_t w = words[(byte / 2) % words.size()];
        return static_cast<std::uint8_t>((byte & 1) != 0 ? w >> 8 : w & 0xFF);
    };
    const std::size_t at = byteAt(slot) & 0x7F;
    const std::size_t length = byteAt(slot + 1);
    std::string text;
    if (at == 0 || length < 2 || byteAt(at) != length || byteAt(at + 1) != 0x03) return text;
    for (std::size_t i = 2; i + 1 < length; i += 2) {
        const std::uint8_t c = byteAt(at + i);
        text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return text;
}

}  // namespace

std::uint16_t ftdiEepromChecksum(std::span<const std::uint16_t> wordsBeforeChecksum) {
    std::uint16_t checksum = 0xAAAA;
    for (const std::uint16_t word : wordsBeforeChecksum) {
        checksum = static_cast<std::uint16_t>(checksum ^ word);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool knownProductId(std::uint16_t productId) {
    return productId == kOldProduct || productId == kNewProduct;
}

std::uint16_t otherProductId(std::uint16_t productId) {
    return productId == kOldProduct ? kNewProduct : kOldProduct;
}

EepromImage judgeEeprom(std::vector<std::uint16_t> words) {
    EepromImage image;
    // Fewer words than read from a chip: a 93C46, whose higher addresses
    // answer from the low ones.
    const std::size_t given = words.size();
    words.resize(EepromImage::kWordsRead, 0xFFFF);
    for (std::size_t i = given; given > 0 && i < words.size(); ++i) words[i] = words[i % given];
    image.words = std::move(words);
    image.blank = std::all_of(image.words.begin(), image.words.end(),
                              [](std::uint16_t w) { return w == 0xFFFF; });
    image.size = validSize(image.words);
    if (image.size == 0 && knownProductId(image.productId())) {
        auto other = image.words;
        other[EepromImage::kProductWord] = otherProductId(image.productId());
        // A 93C46 mirrors the changed word at 66 as well.
        if (mirrored(image.words)) other[kSmall + EepromImage::kProductWord] = other[2];
        image.cutShortSize = validSize(other);
        image.cutShort = image.cutShortSize != 0 && image.vendor() == kFtdiVendor;
        if (!image.cutShort) image.cutShortSize = 0;
    }
    return image;
}

std::string EepromImage::manufacturer() const {
    return words.empty() ? std::string() : stringAt(words, kManufacturerSlot);
}

std::string EepromImage::product() const {
    return words.empty() ? std::string() : stringAt(words, kProductSlot);
}

std::string EepromImage::serial() const {
    return words.empty() ? std::string() : stringAt(words, kSerialSlot);
}

bool EepromImage::changeable(FtdiChip chip) const {
    const std::uint8_t release = chip == FtdiChip::Ft2232h ? 0x07 : 0x05;
    return checksumValid() && vendor() == kFtdiVendor && knownProductId(productId()) &&
           (this->release() >> 8) == release;
}

}  // namespace drumlo::link
