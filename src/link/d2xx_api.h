#pragma once
// The calls drumlo makes into the chip vendor's D2XX driver library
// (ftd2xx.dll on Windows), with the signatures, status codes and flags its
// programmer's guide documents. DWORD and ULONG are 32 bits there, UCHAR 8
// and WORD 16; a handle is an opaque pointer. The driver keeps its own
// receive queue, filled in the background, so a write never waits for the
// answers it causes to be read.

#include <cstdint>

// The library's calling convention (the same as the default one on 64-bit
// Windows and elsewhere).
#if defined(_WIN32) && !defined(_WIN64)
#define DRUMLO_D2XX_CALL __stdcall
#else
#define DRUMLO_D2XX_CALL
#endif

namespace drumlo::link {

using D2xxStatus = std::uint32_t;
using D2xxHandle = void*;

// Status codes (FT_STATUS).
enum class D2xxCode : D2xxStatus {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InsufficientResources = 5,
    InvalidParameter = 6,
    EepromReadFailed = 11,
    EepromWriteFailed = 12,
    NotSupported = 17,
    OtherError = 18,
};

// FT_OpenEx: what pvArg1 names.
inline constexpr std::uint32_t kD2xxOpenBySerialNumber = 1;
inline constexpr std::uint32_t kD2xxOpenByDescription = 2;
inline constexpr std::uint32_t kD2xxOpenByLocation = 4;
// FT_Purge: which of the driver's queues to empty.
inline constexpr std::uint32_t kD2xxPurgeRx = 1;
inline constexpr std::uint32_t kD2xxPurgeTx = 2;
// FT_GetDeviceInfoDetail flags: another program has the device open (its
// strings then read empty); the device is on a high-speed port.
inline constexpr std::uint32_t kD2xxFlagOpened = 1;
inline constexpr std::uint32_t kD2xxFlagHighSpeed = 2;
// FT_GetDeviceInfoDetail device types of the dual-channel chips.
inline constexpr std::uint32_t kD2xxDevice2232C = 4;  // FT2232C/D
inline constexpr std::uint32_t kD2xxDevice2232H = 6;
// Buffer sizes the guide gives for the strings of FT_GetDeviceInfoDetail.
inline constexpr std::uint32_t kD2xxSerialBytes = 16;
inline constexpr std::uint32_t kD2xxDescriptionBytes = 64;

struct D2xxFunctions {
    D2xxStatus(DRUMLO_D2XX_CALL* FT_CreateDeviceInfoList)(std::uint32_t* count) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_GetDeviceInfoDetail)(std::uint32_t index, std::uint32_t* flags,
                                                         std::uint32_t* type, std::uint32_t* id,
                                                         std::uint32_t* location, char* serial,
                                                         char* description,
                                                         D2xxHandle* handle) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_OpenEx)(void* arg, std::uint32_t how,
                                            D2xxHandle* handle) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_Close)(D2xxHandle handle) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_ResetDevice)(D2xxHandle handle) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_Purge)(D2xxHandle handle, std::uint32_t mask) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_SetUSBParameters)(D2xxHandle handle, std::uint32_t inBytes,
                                                      std::uint32_t outBytes) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_SetLatencyTimer)(D2xxHandle handle, std::uint8_t ms) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_SetTimeouts)(D2xxHandle handle, std::uint32_t readMs,
                                                 std::uint32_t writeMs) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_SetBitMode)(D2xxHandle handle, std::uint8_t mask,
                                                std::uint8_t mode) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_Write)(D2xxHandle handle, void* data, std::uint32_t bytes,
                                           std::uint32_t* written) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_Read)(D2xxHandle handle, void* buffer, std::uint32_t bytes,
                                          std::uint32_t* got) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_GetQueueStatus)(D2xxHandle handle,
                                                    std::uint32_t* waiting) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_CyclePort)(D2xxHandle handle) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_ReadEE)(D2xxHandle handle, std::uint32_t wordOffset,
                                            std::uint16_t* value) = nullptr;
    D2xxStatus(DRUMLO_D2XX_CALL* FT_WriteEE)(D2xxHandle handle, std::uint32_t wordOffset,
                                             std::uint16_t value) = nullptr;
    // 0x00MMmmbb: major, minor, build in binary-coded decimal.
    D2xxStatus(DRUMLO_D2XX_CALL* FT_GetLibraryVersion)(std::uint32_t* version) = nullptr;
};

}  // namespace drumlo::link
