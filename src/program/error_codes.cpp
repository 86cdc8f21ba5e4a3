/*
 * Builds the red LED code list that a program reports from fixed tables: one entry code, chosen by
 * family, then the common codes 3 to 8, then the two checksum codes, then a timeout code. Whether
 * the last two groups appear depends on the family and programmer type. ledNotes hands back the
 * fixed notes on the green LED and the red repeats. Every entry is a view of a string literal, so
 * the returned vectors stay valid after the calls.
 */
#include "program/error_codes.h"

#include <array>

namespace drumlo::program {

namespace {

// Codes 3 to 8, the same in every family.
constexpr std::array kCommonCodes{
    LedCode{"3", "Data", "The EEPROM data did not program or verify: check the target's supply."},
    LedCode{"4", "Code",
            "The flash did not program or verify: check the supply and the ISP "
            "speed, then the program's verify and erase options."},
    LedCode{"5", "Fuses",
            "The fuses or lock bits did not program: check the values in the "
            "fuse editor and that the chip is not locked."},
    LedCode{"6", "Count Limit",
            "The program has been used as often as its count limit allows: "
            "write it again to start a new count."},
    LedCode{"7", "Device ID",
            "The target's signature is not the program's device: check the "
            "chip, or switch off Match Device ID."},
    LedCode{"8", "Empty Slot", "The chosen slot holds no program: load one with drumlo."},
};
// Added for every combination except an ISP program on a Keyfob programmer.
constexpr std::array kChecksumCodes{
    LedCode{"9", "Header Checksum Error",
            "The program's stored settings are damaged: write the program again."},
    LedCode{"10", "Flash Checksum Error",
            "The program's stored flash data is damaged: write the program again."},
};
// Both entry codes use the flash count "2"; redErrorCodes puts exactly one of them first, choosing
// by whether the family is Isp.
constexpr LedCode kIspEntry{"2", "ISP Entry",
                            "The target did not enter programming mode: check the cable, the "
                            "target's supply and reset, and choose a slower ISP speed."};
constexpr LedCode kJtagEntry{"2", "JTAG Entry",
                             "The target did not answer on its programming pins: check the "
                             "cable, the target's supply and that the interface is enabled."};
// Its flashes text names several counts and overlaps the checksum codes' 9 and 10; it is added
// only for families other than Isp.
constexpr LedCode kTimeout{"9,10,11,12", "Timeout",
                           "The target stopped answering during programming: check the cable "
                           "length and the target's supply, or choose a slower speed."};

constexpr std::array<std::string_view, 3> kNotes{
    "Green LED: the target was programmed without an error.",
    "Red LED: it flashes the code's number of times, pauses, and shows the code again as often "
    "as the program's \"LED (Error)  Repeat Count\" says.",
    "Count the flashes of one group; a code that keeps coming back after the checks needs the "
    "program written again.",
};

}  // namespace

// Builds the list in order: entry, common, checksum, timeout. For example, ISP on a Keyfob gives 1
// + 6 = 7 codes, ISP on another type gives 9, and any other family gives 1 + 6 + 2 + 1 = 10.
std::vector<LedCode> redErrorCodes(Family family, ProgrammerType type) {
    std::vector<LedCode> codes;
    codes.push_back(family == Family::Isp ? kIspEntry : kJtagEntry);
    codes.insert(codes.end(), kCommonCodes.begin(), kCommonCodes.end());
    if (family != Family::Isp || type != ProgrammerType::Keyfob) {
        codes.insert(codes.end(), kChecksumCodes.begin(), kChecksumCodes.end());
    }
    if (family != Family::Isp) codes.push_back(kTimeout);
    return codes;
}

// Copies the three views into a new vector; the texts themselves are not copied.
std::vector<std::string_view> ledNotes() {
    return {kNotes.begin(), kNotes.end()};
}

}  // namespace drumlo::program
