#pragma once
// The configuration EEPROM of an FTDI interface chip as drumlo judges it:
// which part it is (64 or 128 words, told by where the checksum holds),
// whether the image is one drumlo may change, and whether a product-ID
// change was cut short between its two writes (word 2 already new, the
// checksum still the old one).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/ftdi_port.h"

namespace drumlo::link {

// The checksum FTDI chips expect in the last word of their EEPROM.
std::uint16_t ftdiEepromChecksum(std::span<const std::uint16_t> wordsBeforeChecksum);

struct EepromImage {
    static constexpr std::size_t kWordsRead = 128;
    static constexpr std::uint8_t kVendorWord = 1;
    static constexpr std::uint8_t kProductWord = 2;
    static constexpr std::uint8_t kReleaseWord = 3;

    // The first 128 words as read (a 93C46 answers 64 to 127 from 0 to 63).
    std::vector<std::uint16_t> words;
    // Words the checksum covers (64 or 128); 0 when it holds for neither.
    std::size_t size = 0;
    bool blank = false;  // every word 0xFFFF: never configured
    // The checksum holds with exactly the other product ID in word 2: a
    // change between 0x6001 and 0x6010 stopped after its first write.
    bool cutShort = false;
    std::size_t cutShortSize = 0;

    bool checksumValid() const { return size != 0; }
    std::uint16_t vendor() const { return words.size() > kVendorWord ? words[kVendorWord] : 0; }
    std::uint16_t productId() const {
        return words.size() > kProductWord ? words[kProductWord] : 0;
    }
    std::uint16_t release() const { return words.size() > kReleaseWord ? words[kReleaseWord] : 0; }
    // The USB strings the image holds (empty when it has none there).
    std::string manufacturer() const;
    std::string product() const;
    std::string serial() const;
    // An image drumlo may change the product ID of: valid checksum, FTDI
    // vendor, a known product ID, the chip's own device release.
    bool changeable(FtdiChip chip) const;
};

// Judges 128 words read from the chip (fewer: a part that repeats them).
EepromImage judgeEeprom(std::vector<std::uint16_t> words);

// The other of the two product IDs the programmers' interfaces use.
std::uint16_t otherProductId(std::uint16_t productId);
bool knownProductId(std::uint16_t productId);

}  // namespace drumlo::link
