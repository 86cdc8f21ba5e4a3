/*
 * Converts fuse bytes to and from two-digit hex text, and builds ProgramConfig with its user-row
 * and boot-row images at their fixed sizes.
 */
#include "config/program_config.h"

#include <stdexcept>

#include "common/hex_digit.h"

namespace drumlo {

std::string fuseText(FuseValue value) {
    if (!value) return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High nibble first: 0xE2 gives "E2", and 0x05 gives "05".
    return {kDigits[*value >> 4], kDigits[*value & 0xF]};
}

FuseValue fuseFromText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The checks run before parsing, so at most two valid digits reach the loop and v stays within
    // 0..255; "f" gives 15.
    if (text.size() > 2 || hexDigitValue(text[0]) < 0 ||
        (text.size() == 2 && hexDigitValue(text[1]) < 0)) {
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid fuse value");
    }
    int v = 0;
    for (const char c : text) v = v * 16 + hexDigitValue(c);
    return static_cast<std::uint8_t>(v);
}

// MemoryImage fills a new image with its fill byte, 0xFF: erased memory.
ProgramConfig::ProgramConfig() : userRow(kUserRowSize), bootRow(kBootRowSize) {}

}  // namespace drumlo
