#pragma once
// The device name a stored program's signature stands for.

#include <cstdint>

#include <string>
#include <string_view>
#include "devices/family.h"

namespace drumlo::storage {

// The first registered device whose joined signature text contains sig; under
// the UPDI family "1E9651" is the ATmega4809, which shares it with an Xmega.
// Empty when no device matches.
std::string deviceNameBySignature(std::string_view sig, Family family);

}  // namespace drumlo::storage
