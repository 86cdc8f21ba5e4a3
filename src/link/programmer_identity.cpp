/*
 * Turns a programmer kind into its display name and its main-window caption suffix. Both functions
 * first give V3 handhelds their own single or 8-way text. Otherwise the name comes from the type's
 * traits table, and the suffix comes from a fixed text per kind, or is empty for any other kind.
 */
#include "link/programmer_identity.h"

namespace drumlo::link {

std::string programmerName(const ProgrammerKind& kind) {
    const ProgrammerType type = kind.type;
    if (kind.isV3Handheld() && isHandheld(type)) {
        return isSingleHandheld(type) ? "Single Handheld V3" : "8-way Handheld V3";
    }
    return std::string(traitsOf(type).name);
}

std::string captionSuffix(const ProgrammerKind& kind) {
    const ProgrammerType type = kind.type;
    if (kind.isV3Handheld() && isHandheld(type)) {
        return isSingleHandheld(type) ? " V3 - AVR, Xmega and UPDI"
                                      : " V3 - 8-way AVR, Xmega and UPDI";
    }
    // Also reached by handheld types whose kind does not count as V3.
    switch (type) {
        case ProgrammerType::SingleV1:
            return " V1 - AVR Only";
        case ProgrammerType::SingleV2:
            return " V2 - AVR, Xmega and UPDI";
        case ProgrammerType::EightWayV1:
            return " V1 - 8-way AVR Only";
        case ProgrammerType::EightWayV2:
            return " V2 - 8-way AVR, Xmega and UPDI";
        case ProgrammerType::KeyfobV3:
            return " V3 Keyfob";
        default:
            return {};
    }
}

}  // namespace drumlo::link
