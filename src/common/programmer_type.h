#pragma once
// The kinds of programmer this loader drives and what each one is: its name,
// hardware version, how many programs it holds and how its DataFlash is laid
// out. Everything that depends on the kind asks the traits table rather than
// comparing codes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace drumlo {

// The numbers are the codes that slot headers, settings files and the
// command line's JSON carry. Third-version handhelds identify as the code of
// their storage layout (SingleV2 or EightWayV2) with a separate V3 mark.
enum class ProgrammerType : std::uint8_t {
    SingleV1 = 0,
    SingleV2 = 1,
    EightWayV1 = 2,
    EightWayV2 = 3,
    Keyfob = 4,
    Portable = 5,
    KeyfobV3 = 6,
    Unknown = 255,
};

struct ProgrammerTraits {
    ProgrammerType type;
    std::string_view name;       // as the programmer list and messages show it
    int hardwareVersion;         // 1 to 3; a portable is 3 only when it says so
    int slotCount;               // programs it holds
    std::int32_t dataFlashSize;  // bytes of storage
    std::int32_t slotSize;       // bytes of one slot
    std::int32_t pageSize;       // bytes of one DataFlash page
    // Bytes of storage address a page number stands for on the wire; the
    // portable's depends on its DataFlash chip and is the 256-byte variant's.
    std::int32_t addressUnit;
    bool handheld;  // single or 8-way handheld (codes 0 to 3)
    bool keyfob;
    bool multiSlot;  // lists several programs (8-way, portable)
};

// The traits of every known kind; Unknown has a row of zeros.
const ProgrammerTraits& traitsOf(ProgrammerType type);

// The code as files and headers store it.
inline std::uint8_t programmerTypeCode(ProgrammerType type) {
    return static_cast<std::uint8_t>(type);
}
// The kind a stored code names; nullopt for a code that names none.
std::optional<ProgrammerType> programmerTypeFromCode(int code);

// Known kinds (every one but Unknown).
inline bool isKnown(ProgrammerType t) {
    return t != ProgrammerType::Unknown;
}
inline bool isHandheld(ProgrammerType t) {
    return traitsOf(t).handheld;
}
inline bool isKeyfob(ProgrammerType t) {
    return traitsOf(t).keyfob;
}
inline bool isMultiSlot(ProgrammerType t) {
    return traitsOf(t).multiSlot;
}
// One program at a time: the single handhelds and the keyfobs.
inline bool isSingleSlot(ProgrammerType t) {
    return isKnown(t) && !traitsOf(t).multiSlot;
}
// A programmer as the loader tells kinds apart: its type and whether it says
// Version 3 on its label. A third-version handheld keeps the type of its
// storage layout and a third-version portable the portable's; the V3 keyfob
// has a type of its own.
struct ProgrammerKind {
    ProgrammerType type = ProgrammerType::Unknown;
    bool thirdVersion = false;

    // Identification marks a third version by the microcontroller before it
    // knows the storage, so any type but the portable counts as a handheld.
    bool isV3Handheld() const { return thirdVersion && type != ProgrammerType::Portable; }
    bool isPortableV3() const { return thirdVersion && type == ProgrammerType::Portable; }
    // A third-version programmer of any kind.
    bool isV3() const { return thirdVersion || type == ProgrammerType::KeyfobV3; }
    bool isMultiSlot() const;
    bool isKeyfob() const;

    // Replaces the kind of a value built on it (an identity, a target).
    void setKind(const ProgrammerKind& kind) { *this = kind; }

    bool operator==(const ProgrammerKind&) const = default;
};

// The single handhelds (first and second version).
inline bool isSingleHandheld(ProgrammerType t) {
    return t == ProgrammerType::SingleV1 || t == ProgrammerType::SingleV2;
}
// The 8-way handhelds, whose pages are written in two halves.
inline bool isEightWay(ProgrammerType t) {
    return t == ProgrammerType::EightWayV1 || t == ProgrammerType::EightWayV2;
}

inline bool ProgrammerKind::isMultiSlot() const {
    return drumlo::isMultiSlot(type);
}
inline bool ProgrammerKind::isKeyfob() const {
    return drumlo::isKeyfob(type);
}

}  // namespace drumlo
