#pragma once
// The guides drumlo ships in the settings folder's "docs" folder, and which
// one belongs to which programmer.

#include <string_view>

#include "common/programmer_type.h"

namespace drumlo::app {

// Returning the USB interface to its original driver and product ID.
inline constexpr std::string_view kRollBackGuide = "docs/RollBackDriverGuide.pdf";

// The quick-start guide of a kind of programmer, relative to the settings
// folder: the keyfobs and the portable have their own, the handhelds (and a
// programmer not yet identified) share one.
std::string_view quickStartGuide(ProgrammerType type);

}  // namespace drumlo::app
