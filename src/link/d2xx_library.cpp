#include "link/d2xx_library.h"

#include <string>

#include "common/shared_library.h"
#include "link/d2xx_driver.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

// The 64-bit driver package installs the library under the first name; some
// installations only have the second.
constexpr const char* kLibraryNames[] = {"ftd2xx.dll", "ftd2xx64.dll"};

const common::SharedLibrary& library() {
    std::string reasons;
    for (const char* name : kLibraryNames) {
        try {
            // Kept for the life of the program, as the functions bound from
            // it are. One object: a name that fails leaves it unmade, and the next
            // pass of the loop makes it from the next name.
            static const common::SharedLibrary kLibrary(name);
            return kLibrary;
        } catch (const common::LibraryError& e) {
            reasons += std::string("\r") + e.what();
        }
    }
    throw common::LibraryError(
        "The FTDI D2XX driver is not installed: neither ftd2xx.dll nor ftd2xx64.dll can be "
        "loaded." +
        reasons +
        "\rInstall the D2XX driver from the D2XX drivers page of the chip vendor, FTDI (Future "
        "Technology Devices International), then plug the programmer in again.");
}

D2xxFunctions load() {
    const common::SharedLibrary& lib = library();
    D2xxFunctions f;
#define DRUMLO_BIND(name) lib.bind(f.name, #name)
    DRUMLO_BIND(FT_CreateDeviceInfoList);
    DRUMLO_BIND(FT_GetDeviceInfoDetail);
    DRUMLO_BIND(FT_OpenEx);
    DRUMLO_BIND(FT_Close);
    DRUMLO_BIND(FT_ResetDevice);
    DRUMLO_BIND(FT_Purge);
    DRUMLO_BIND(FT_SetUSBParameters);
    DRUMLO_BIND(FT_SetLatencyTimer);
    DRUMLO_BIND(FT_SetTimeouts);
    DRUMLO_BIND(FT_SetBitMode);
    DRUMLO_BIND(FT_Write);
    DRUMLO_BIND(FT_Read);
    DRUMLO_BIND(FT_GetQueueStatus);
    DRUMLO_BIND(FT_CyclePort);
    DRUMLO_BIND(FT_ReadEE);
    DRUMLO_BIND(FT_WriteEE);
    DRUMLO_BIND(FT_GetLibraryVersion);
#undef DRUMLO_BIND
    return f;
}

}  // namespace

const D2xxFunctions& d2xxLibrary() {
    return common::boundOnce<ProgrammerError>(&load);
}

std::string d2xxLibraryVersion() {
    try {
        return d2xxVersionText(d2xxLibrary());
    } catch (const ProgrammerError& e) {
        return e.what();
    }
}

}  // namespace drumlo::link
