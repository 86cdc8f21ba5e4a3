#pragma once
// ProgramConfig: the settings of the program being prepared in the main window. A
// plain record: the window's controls, the fuse editors, the importers and the
// settings files write it; everything that builds a program reads it. Exactly
// one exists for the life of the main window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/family.h"
#include "files/memory_image.h"

namespace drumlo {

// A fuse or lock byte of the program. Empty when nothing named one (a
// device without the byte, or settings that never set it); a header then
// stores the byte as the chip keeps it erased, 0xFF.
using FuseValue = std::optional<std::uint8_t>;

// How settings, profiles and fob files store a fuse byte: two upper-case hex
// digits ("E2"), or nothing for an empty value.
std::string fuseText(FuseValue value);
// The inverse. One or two hex digits of either case; "" is an empty value.
// Throws std::invalid_argument ("'ZZ' is not a valid fuse value") for
// anything else.
FuseValue fuseFromText(std::string_view text);

class ProgramConfig {
  public:
    // Sizes of the user-row and boot-row buffers at creation.
    static constexpr std::uint32_t kUserRowSize = 512;
    static constexpr std::uint32_t kBootRowSize = 64;

    ProgramConfig();

    std::string flashFile;
    std::int32_t flashSize = 0;
    std::string eepromFile;
    std::int32_t eepromSize = 0;
    std::string hardwareVersionText;
    std::string firmwareVersionText;
    std::string deviceName;
    std::string deviceID;
    Family family = Family::Isp;
    std::int32_t vccLevel = 0;
    // Fuse and lock bytes of the classic, Xmega and TPI devices.
    FuseValue lowFuse;
    FuseValue highFuse;
    FuseValue extFuse;
    FuseValue lockBits;
    FuseValue extFuse2;
    FuseValue extFuse3;
    std::int32_t programmerSpeed = 0;
    bool firstLoad = false;
    bool noFlash = false;
    bool locked = false;
    // UPDI fuse bytes FUSE0 to FUSE9; the lock byte is lockBits.
    std::array<FuseValue, 10> updiFuses{};
    bool pulse12v = false;
    bool xmegaEraseEeprom = false;
    bool matchDeviceId = false;
    bool verifyFlash = false;
    bool skipFF = false;
    bool programFusesFirst = false;
    bool programFuses = false;
    std::string firmwareFile;
    std::uint16_t blockSize = 0;
    std::uint8_t bufferSize = 0;
    std::string deviceType;
    std::int32_t programTime = 0;
    std::int32_t eraseTime = 0;
    bool noLowVoltage = false;
    std::uint8_t flags3 = 0;
    std::uint8_t flags2 = 0;
    bool is3VoltOnly = false;
    std::int32_t fuseCount = 0;
    std::uint8_t eraseBlocks = 0;
    std::vector<std::string> flashList;
    bool deviceId14 = false;
    std::uint8_t flags4 = 0;
    bool programUserRow = false;
    files::MemoryImage userRow;
    std::string userRowFile;
    std::int32_t userRowSize = 0;
    bool skipEepromVerify = false;
    std::string elfFile;
    bool elfFileLoaded = false;
    std::int32_t calByteLocation = 0;
    // 0 none, 1 end of flash, 2 end of EEPROM, 3 chosen flash, 4 chosen EEPROM location.
    std::uint8_t calByteLocated = 0;
    bool readCalibration = false;
    bool programBootRow = false;
    files::MemoryImage bootRow;
    std::string bootRowFile;
};

}  // namespace drumlo
