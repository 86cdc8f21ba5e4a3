#pragma once
// Fuse and lock values as texts and bits: hex <-> bit text conversions, the
// bit helpers, masking by a bit pattern, filling a serial-programming command
// template, and the legend of the letters used in bit patterns.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::devices {

// "E2" -> "11100010". Empty when any character is not a hex digit.
std::string hexToBitText(std::string_view hex);
// "11100010" -> "E2"; left-padded to whole digits ("101" -> "5"). Empty when
// any character is not "0" or "1".
std::string bitTextToHex(std::string_view bits);

// Eight characters, most significant bit first.
std::string byteToBitText(std::uint8_t value);
// Each character shifts in one bit ("1" sets it, anything else clears it);
// the low eight bits are kept.
std::uint8_t bitTextToByte(std::string_view bits);

bool bitIsSet(int bit, std::uint8_t value);
std::uint8_t setBit(std::uint8_t value, int bit);
std::uint8_t clearBit(std::uint8_t value, int bit);

// Forces to 1 every bit whose pattern character is "1" (character 1 is bit 7).
std::uint8_t maskFuses(std::uint8_t value, std::string_view pattern);

// Fills a command template ("ACA0XX??") with a two-digit hex value: "??"
// becomes the value, "XX" becomes "00", other pairs stay. Empty optional
// when the template is not eight characters of hex digit pairs, XX or ??,
// or the value is not two hex digits.
std::optional<std::string> fillCommand(std::string_view commandTemplate, std::string_view hexValue);
// The same as the four instruction bytes.
std::optional<std::array<std::uint8_t, 4>> commandBytes(std::string_view commandTemplate,
                                                        std::string_view hexValue);

// One letter of the bit-pattern legend.
struct FuseLetter {
    char letter;
    std::string_view name;
    std::string_view description;
};
// The 70 letters, in their fixed order.
std::span<const FuseLetter> fuseLetters();
// The legend entry of a pattern letter; nullptr for fixed bits and unknown letters.
const FuseLetter* findFuseLetter(char letter);

}  // namespace drumlo::devices
