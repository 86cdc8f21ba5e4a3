#pragma once
// Image assembly: the byte image of one slot (header, flash, EEPROM, user
// row, boot row, Xmega boot section, each at its DataFlash page boundary),
// the header fields that describe that data, the two checksums, and how many
// DataFlash pages the write touches.

#include <cstdint>
#include <string>

#include "common/programmer_type.h"
#include "config/program_config.h"
#include "program/program_settings.h"

namespace drumlo::files {
class MemoryImage;
}
namespace drumlo {
class UserPrompt;
}
namespace drumlo::link {
struct ProgrammerIdentity;
}  // namespace drumlo::link
namespace drumlo::storage {
class SlotHeader;
class ProgramEntry;
}  // namespace drumlo::storage

namespace drumlo::program {

// The programmer a slot is built for: its type and storage geometry.
struct SlotTarget : ProgrammerKind {
    std::int32_t dataFlashSize = 0;
    std::int32_t slotSize = 0;
    std::int32_t pageSize = 0;  // DataFlash page
    std::int32_t slotCount = 0;

    bool known() const { return isKnown(type); }
    bool singleSlot() const { return isSingleSlot(type); }
    std::int32_t slotPages() const { return pageSize > 0 ? slotSize / pageSize : 0; }
};

// The storage geometry every programmer of a type has; an unknown type
// gives a target that is not known().
SlotTarget standardTarget(ProgrammerKind kind);
// The identified programmer.
SlotTarget targetOf(const link::ProgrammerIdentity& id);

// Length of an image up to its last data below `limit`: the highest index
// below limit whose byte is not 0xFF, OR 15, plus 1; 0 when there is none.
std::uint32_t lengthToLastData(const files::MemoryImage& image, std::uint32_t limit);
// v rounded up to a multiple of m (m of 0 leaves v).
std::uint32_t roundUp(std::uint32_t v, std::uint32_t m);
// The value of a firmware version text ("$C1" or "193"); 0 when not a number.
std::uint8_t firmwareVersionByte(const std::string& svers);

struct SlotBuild {
    const ProgramConfig& data;
    const ProgramSettings& settings;  // device, interface, slot erase, serial number, action
    const SlotTarget& target;
    UserPrompt& prompt;
    // Where "zoqhex.hex" is left; empty: not saved.
    std::string dataFolder;
};

// Assembles the slot image into slotImage, completes the header (data fields,
// checksums) and the program entry (addresses, pages to write, header).
// Every failure shows its message through the prompt and answers false.
bool buildSlotImage(const SlotBuild& in, storage::SlotHeader& header,
                    storage::ProgramEntry& newProgramEntry, files::MemoryImage& slotImage);

inline constexpr const char* kNoProgrammerType =
    "Programmer Type Not Valid\rPlease Use Read button first";
inline constexpr const char* kNeedFileName = "You need a Flash or EEPROM filename";
inline constexpr const char* kElfWithoutData = "ELF file has no flash or EEPROM data";
inline constexpr const char* kFileSizeQuestion =
    "File Size is larger than Device Code Size - Continue?";
inline constexpr const char* kSlotImageFile = "zoqhex.hex";

}  // namespace drumlo::program
