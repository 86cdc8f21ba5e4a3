#include "link/programmer_identity.h"

namespace drumlo::link {

std::string programmerName(std::uint8_t programmerType, bool isV3Handheld) {
    if (isV3Handheld && programmerType <= 3) {
        return programmerType <= 1 ? "Single Handheld V3" : "8-way Handheld V3";
    }
    switch (programmerType) {
        case 0:
            return "Single Handheld V1";
        case 1:
            return "Single Programmer V2 (X)";
        case 2:
            return "8-way Handheld V1";
        case 3:
            return "8-Way Programmer V2 (X)";
        case 4:
            return "Keyfob";
        case 5:
            return "Portable Programmer";
        case 6:
            return "Keyfob V3";
        default:
            return "Unknown Programmer";
    }
}

std::string captionSuffix(std::uint8_t programmerType, bool isV3Handheld) {
    if (isV3Handheld && programmerType <= 3) {
        return programmerType <= 1 ? " V3 - AVR, Xmega and UPDI"
                                   : " V3 - 8-way AVR, Xmega and UPDI";
    }
    switch (programmerType) {
        case 0:
            return " V1 - AVR Only";
        case 1:
            return " V2 - AVR, Xmega and UPDI";
        case 2:
            return " V1 - 8-way AVR Only";
        case 3:
            return " V2 - 8-way AVR, Xmega and UPDI";
        case 6:
            return " V3 Keyfob";
        default:
            return {};
    }
}

}  // namespace drumlo::link
