/*
 * Maps each programmer kind to its row of traits, and a stored numeric code back to a kind. The
 * rows sit in enum order, so a kind's code is its index into the table. Unknown (255) lies outside
 * the table and gets a row of zeros.
 */
#include "common/programmer_type.h"

#include <array>

namespace drumlo {

namespace {

using T = ProgrammerType;

constexpr std::array<ProgrammerTraits, 7> kTraits{{
    {T::SingleV1, "Single Handheld V1", 1, 1, 0x42000, 0x42000, 264, 512, true, false, false},
    {T::SingleV2, "Single Programmer V2 (X)", 2, 1, 0x84000, 0x84000, 264, 512, true, false, false},
    {T::EightWayV1, "8-way Handheld V1", 1, 8, 0x200000, 0x40000, 512, 512, true, false, true},
    {T::EightWayV2, "8-Way Programmer V2 (X)", 2, 8, 0x400000, 0x80000, 512, 512, true, false,
     true},
    {T::Keyfob, "Keyfob", 1, 1, 0x10000, 0x10000, 256, 256, false, true, false},
    {T::Portable, "Portable Programmer", 1, 31, 0x800000, 0x40800, 256, 256, false, false, true},
    {T::KeyfobV3, "Keyfob V3", 3, 1, 0x42000, 0x42000, 264, 512, false, true, false},
}};

constexpr ProgrammerTraits kUnknown{
    T::Unknown, "Unknown Programmer", 0, 0, 0, 0, 0, 0, false, false, false};

}  // namespace

const ProgrammerTraits& traitsOf(ProgrammerType type) {
    // Row i must describe code i: Keyfob (4) reads kTraits[4]. A kind added out of order returns
    // another kind's row, and any code past the table returns the zero row.
    const auto code = static_cast<std::size_t>(type);
    return code < kTraits.size() ? kTraits[code] : kUnknown;
}

std::optional<ProgrammerType> programmerTypeFromCode(int code) {
    if (code >= 0 && code < static_cast<int>(kTraits.size()))
        return static_cast<ProgrammerType>(code);
    // 255 is the only code beyond the table that names a kind; 7 or -1 give nullopt.
    if (code == static_cast<int>(T::Unknown)) return T::Unknown;
    return std::nullopt;
}

}  // namespace drumlo
