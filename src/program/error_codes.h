#pragma once
// What the programmer's LEDs say once it programs chips on its own: the red
// error codes a program of each family reports (the codes the "LED (Error)
// Repeat Count" hint lists) with what to check for each, and what the green
// LED and the repeats mean.

#include <string_view>
#include <vector>

#include "common/programmer_type.h"
#include "devices/family.h"

namespace drumlo::program {

struct LedCode {
    std::string_view flashes;  // how many red flashes, as the hint writes them
    std::string_view meaning;  // the hint's name for the code
    std::string_view remedy;   // what the user checks or does
};

// The red codes a program of `family` reports on a programmer of `type`.
// The first-version keyfob has no checksum codes.
std::vector<LedCode> redErrorCodes(Family family, ProgrammerType type);

// The green LED and the repeats of a red code, one sentence each.
std::vector<std::string_view> ledNotes();

}  // namespace drumlo::program
