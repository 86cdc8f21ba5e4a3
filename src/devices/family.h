#pragma once
// The programming family: the way the programmer talks to the target chip.
// The main window's first choice, and what decides which devices, speeds and
// fuse editors are offered.

#include <cstdint>

#include "devices/device_sets.h"

namespace drumlo {

// The numbers are the ones the settings files store.
enum class Family : std::uint8_t { Isp = 0, Jtag = 1, Tpi = 2, Updi = 3, Pdi = 4 };

// The family an interface belongs to (every ISP flavour is Isp).
Family familyOfInterface(devices::Interface interfaceKind);

// The family of a stored number; numbers outside 0..4 read as Isp.
Family familyFromCode(int code);
inline int familyCode(Family f) {
    return static_cast<int>(f);
}

}  // namespace drumlo
