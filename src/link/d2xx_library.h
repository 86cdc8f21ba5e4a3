#pragma once
// The vendor's D2XX driver library on Windows (ftd2xx.dll, on some systems
// ftd2xx64.dll), loaded when a programmer is first looked for.

#include <string>

#include "link/d2xx_api.h"

namespace drumlo::link {

// The library's functions. Throws ProgrammerError, naming the library and
// where the driver comes from, when it cannot be loaded.
const D2xxFunctions& d2xxLibrary();

// The driver's version ("2.12.36"), or why it cannot be loaded.
std::string d2xxLibraryVersion();

}  // namespace drumlo::link
