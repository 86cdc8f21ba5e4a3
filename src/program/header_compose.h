#pragma once
// Header composition: the option fields of a slot header filled from the
// program being built (ProgramConfig, the main window's settings and the boxes of
// forms::ProgramSetup). Image assembly fills the fields that describe the data and
// the checksums afterwards. The classic layout serves the ISP family and JTAG
// on non-Xmega devices; Xmega, TPI and UPDI programs take the extended one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/slot_header.h"

namespace drumlo::forms {
class ProgramSetup;
}  // namespace drumlo::forms

namespace drumlo::program {

// The bytes of a text of hex digit pairs ("ACA0005C"), one per pair from
// the start. Throws std::invalid_argument when the text is too short or a
// pair is not hex.
void decodeHexBytes(std::string_view text, std::span<std::uint8_t> out);
template <std::size_t N>
std::array<std::uint8_t, N> hexBytes(std::string_view text) {
    std::array<std::uint8_t, N> out{};
    decodeHexBytes(text, out);
    return out;
}

// Serial-number bytes 229 to 237 (only byte 230 = 0xFF without one).
void composeSerialNumber(const forms::ProgramSetup& setup, storage::SlotHeader& header);

// The serial number, then the classic option fields or, for Xmega devices
// and the TPI and UPDI families, composeExtendedHeader. False when the user
// declines a question (lock programmer, JTAGEN). Fuse and lock texts that
// are not hex raise std::invalid_argument.
bool composeHeader(forms::ProgramSetup& setup, storage::SlotHeader& header);

// The extended-layout option fields.
bool composeExtendedHeader(forms::ProgramSetup& setup, storage::SlotHeader& header);

// Whether a program for the selected device and family uses the extended
// layout.
bool usesExtendedLayout(const forms::ProgramSetup& setup);

// Device page size as the classic layout codes it.
std::uint8_t pageSizeCode(std::int32_t pageSize, std::int32_t flashSize);

// Texts of the questions and notices.
inline constexpr const char* kFusesFirstNotice =
    "Program Fuses First will NOT work on locked device\r\rYou will get 2 Red Flashes if target "
    "is locked\r";
inline constexpr const char* kJtagenQuestion =
    "JTAGEN Fuse is NOT set in Fuses.\rThis will disable JTAG Interface\r\rDo you want to "
    "Continue?";
inline constexpr const char* kLockSlotNote = "Only last slot should be locked to lock Programmer";

}  // namespace drumlo::program
