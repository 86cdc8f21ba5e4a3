/*
 * Clears the bytes with SecureZeroMemory on Windows and explicit_bzero elsewhere, calls the
 * compiler may not remove.
 */
#include "platform/secure_zero.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

namespace drumlo::platform {

void secureZero(void* data, std::size_t bytes) {
#ifdef _WIN32
    ::SecureZeroMemory(data, bytes);
#else
    ::explicit_bzero(data, bytes);
#endif
}

}  // namespace drumlo::platform
