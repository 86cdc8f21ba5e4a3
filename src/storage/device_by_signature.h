#pragma once
// The device name a stored program's signature stands for.

#include <cstdint>
#include <string>
#include <string_view>

namespace drumlo::storage {

// Program-settings family code of the UPDI family (0 ISP, 1 JTAG, 2 TPI,
// 3 UPDI, 4 PDI).
inline constexpr std::int32_t kFamilyUpdi = 3;

// The first registered device whose joined signature text contains sig; under
// the UPDI family "1E9651" is the ATmega4809, which shares it with an Xmega.
// Empty when no device matches.
std::string GetdeviceNameBySig(std::string_view sig, std::int32_t family);

}  // namespace drumlo::storage
