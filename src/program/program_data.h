#pragma once
// TData: the settings of the program being prepared in the main window. A
// plain record: the window's controls, the fuse editors, the importers and the
// settings files write it; everything that builds a program reads it. Exactly
// one exists for the life of the main window.

#include <cstdint>
#include <string>
#include <vector>

#include "files/hex_list.h"

namespace drumlo::program {

class TData {
  public:
    // Sizes of the user-row and boot-row buffers at creation.
    static constexpr std::uint32_t kUserIdSize = 512;
    static constexpr std::uint32_t kBootRowSize = 64;

    TData();

    std::string filename;
    std::int32_t flashSize = 0;
    std::string eepromfilename;
    std::int32_t eepromSize = 0;
    std::string hvers;
    std::string svers;
    std::string device;
    std::string deviceID;
    // 0 ISP, 1 JTAG, 2 TPI, 3 UPDI, 4 PDI.
    std::int32_t family = 0;
    std::int32_t vcclevel = 0;
    // Fuse and lock values: two upper-case hex digits each ("E2").
    std::string lowfuse;
    std::string highfuse;
    std::string extfuse;
    std::string lockbits;
    std::string extfuse2;
    std::string extfuse3;
    std::int32_t programmerSpeed = 0;
    bool firstload = false;
    bool noflash = false;
    bool locked = false;
    // UPDI fuse bytes FUSE0 to FUSE9.
    std::string fuse0;
    std::string fuse1;
    std::string fuse2;
    std::string fuse3;
    std::string fuse4;
    std::string fuse5;
    std::string fuse6;
    std::string fuse7;
    std::string fuse8;
    std::string fuse9;
    bool pulse12v = false;
    bool xmegaEraseE2 = false;
    bool MatchDeviceID = false;
    bool VerifyFlash = false;
    bool skipFF = false;
    bool programFusesFirst = false;
    bool programFuses = false;
    std::string firmware;
    std::uint16_t blocksize = 0;
    std::uint8_t BufferSize = 0;
    std::string DevType;
    std::int32_t ProgTime = 0;
    std::int32_t EraseTime = 0;
    bool noLVP = false;
    std::uint8_t flags3 = 0;
    std::uint8_t flags2 = 0;
    bool is3Vonly = false;
    std::int32_t fusecount = 0;
    std::uint8_t eraseblocks = 0;
    std::vector<std::string> flashList;
    bool DEVID14 = false;
    std::uint8_t flags4 = 0;
    bool progUserID = false;
    files::THexList userId;
    std::string userIdFilename;
    std::int32_t userIdSize = 0;
    bool skipe2verify = false;
    std::string elfFilename;
    bool elfFileLoaded = false;
    std::int32_t calByteLocation = 0;
    // 0 none, 1 end of flash, 2 end of EEPROM, 3 chosen flash, 4 chosen EEPROM location.
    std::uint8_t calByteLocated = 0;
    bool readCalibration = false;
    bool progBootRow = false;
    files::THexList bootRow;
    std::string BootrowFilename;
};

}  // namespace drumlo::program
