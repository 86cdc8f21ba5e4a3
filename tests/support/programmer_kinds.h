/*
 * Named ProgrammerKind constants for tests, each a ProgrammerType paired with a flag. The V3 kinds
 * of the single, eight-way and portable programmers reuse the type of an earlier kind and set that
 * flag.
 */
#pragma once
// The programmer kinds by name, so tests say which programmer they build for.

#include "common/programmer_type.h"

namespace drumlo {

inline constexpr ProgrammerKind kSingleV1{ProgrammerType::SingleV1, false};
inline constexpr ProgrammerKind kSingleV2{ProgrammerType::SingleV2, false};
inline constexpr ProgrammerKind kSingleV3{ProgrammerType::SingleV2, true};
inline constexpr ProgrammerKind kEightWayV1{ProgrammerType::EightWayV1, false};
inline constexpr ProgrammerKind kEightWayV2{ProgrammerType::EightWayV2, false};
inline constexpr ProgrammerKind kEightWayV3{ProgrammerType::EightWayV2, true};
inline constexpr ProgrammerKind kKeyfob{ProgrammerType::Keyfob, false};
// Unlike the other V3 kinds, the keyfob's V3 has a type of its own and leaves the flag clear.
inline constexpr ProgrammerKind kKeyfobV3{ProgrammerType::KeyfobV3, false};
inline constexpr ProgrammerKind kPortable{ProgrammerType::Portable, false};
inline constexpr ProgrammerKind kPortableV3{ProgrammerType::Portable, true};

}  // namespace drumlo
