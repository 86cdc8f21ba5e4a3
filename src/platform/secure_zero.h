#pragma once
// Clears memory that held a secret (a key, a password, deciphered text) in
// a way the compiler may not leave out as a dead store.

#include <cstddef>

namespace drumlo::platform {

void secureZero(void* data, std::size_t bytes);

}  // namespace drumlo::platform
