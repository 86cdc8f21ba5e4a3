// The model ftd2xx.dll: the vendor's D2XX driver as drumlo-cli.exe sees it
// under Wine in the tests, over the virtual programmers that
// DRUMLO_FTD2XX_MODEL describes ("KIND[,OPTION...][:STATEFILE];...", as
// --programmer virtual: takes them). Their state files keep what the
// programmers hold between runs, so the scripts can check it.

#include <windows.h>

#include <cstdint>
#include <exception>

#include "sim/d2xx_model.h"

using drumlo::link::D2xxHandle;
using drumlo::link::D2xxStatus;
using drumlo::sim::D2xxModel;

namespace {

constexpr D2xxStatus kOtherError = 18;

// The model, made from the environment on the first call. A description
// the model cannot take makes every call fail, as a broken driver would.
const drumlo::link::D2xxFunctions* functions() {
    try {
        D2xxModel::fromEnvironment();
        return &D2xxModel::functions();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

#define DRUMLO_FORWARD(name, ...) \
    const auto* f = functions();  \
    return f == nullptr ? kOtherError : f->name(__VA_ARGS__)

extern "C" {

__declspec(dllexport) D2xxStatus WINAPI FT_CreateDeviceInfoList(std::uint32_t* count) {
    DRUMLO_FORWARD(FT_CreateDeviceInfoList, count);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_GetDeviceInfoDetail(std::uint32_t index, std::uint32_t* flags, std::uint32_t* type,
                           std::uint32_t* id, std::uint32_t* location, char* serial,
                           char* description, D2xxHandle* handle) {
    DRUMLO_FORWARD(FT_GetDeviceInfoDetail, index, flags, type, id, location, serial, description,
                   handle);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_OpenEx(void* arg, std::uint32_t how, D2xxHandle* handle) {
    DRUMLO_FORWARD(FT_OpenEx, arg, how, handle);
}
__declspec(dllexport) D2xxStatus WINAPI FT_Close(D2xxHandle handle) {
    DRUMLO_FORWARD(FT_Close, handle);
}
__declspec(dllexport) D2xxStatus WINAPI FT_ResetDevice(D2xxHandle handle) {
    DRUMLO_FORWARD(FT_ResetDevice, handle);
}
__declspec(dllexport) D2xxStatus WINAPI FT_Purge(D2xxHandle handle, std::uint32_t mask) {
    DRUMLO_FORWARD(FT_Purge, handle, mask);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_SetUSBParameters(D2xxHandle handle, std::uint32_t inBytes, std::uint32_t outBytes) {
    DRUMLO_FORWARD(FT_SetUSBParameters, handle, inBytes, outBytes);
}
__declspec(dllexport) D2xxStatus WINAPI FT_SetLatencyTimer(D2xxHandle handle, std::uint8_t ms) {
    DRUMLO_FORWARD(FT_SetLatencyTimer, handle, ms);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_SetTimeouts(D2xxHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    DRUMLO_FORWARD(FT_SetTimeouts, handle, readMs, writeMs);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_SetBitMode(D2xxHandle handle, std::uint8_t mask, std::uint8_t mode) {
    DRUMLO_FORWARD(FT_SetBitMode, handle, mask, mode);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_Write(D2xxHandle handle, void* data, std::uint32_t bytes, std::uint32_t* written) {
    DRUMLO_FORWARD(FT_Write, handle, data, bytes, written);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_Read(D2xxHandle handle, void* buffer, std::uint32_t bytes, std::uint32_t* got) {
    DRUMLO_FORWARD(FT_Read, handle, buffer, bytes, got);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_GetQueueStatus(D2xxHandle handle, std::uint32_t* waiting) {
    DRUMLO_FORWARD(FT_GetQueueStatus, handle, waiting);
}
__declspec(dllexport) D2xxStatus WINAPI FT_CyclePort(D2xxHandle handle) {
    DRUMLO_FORWARD(FT_CyclePort, handle);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_ReadEE(D2xxHandle handle, std::uint32_t wordOffset, std::uint16_t* value) {
    DRUMLO_FORWARD(FT_ReadEE, handle, wordOffset, value);
}
__declspec(dllexport) D2xxStatus WINAPI
    FT_WriteEE(D2xxHandle handle, std::uint32_t wordOffset, std::uint16_t value) {
    DRUMLO_FORWARD(FT_WriteEE, handle, wordOffset, value);
}
__declspec(dllexport) D2xxStatus WINAPI FT_GetLibraryVersion(std::uint32_t* version) {
    DRUMLO_FORWARD(FT_GetLibraryVersion, version);
}

}  // extern "C"
