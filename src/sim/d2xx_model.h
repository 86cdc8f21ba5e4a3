#pragma once
// The vendor's D2XX driver as the tests' peer: its device list, handles,
// background receive queue, timeouts and EEPROM calls, over virtual
// programmers (their FT2232 and board). Each programmer shows as two
// devices, its channels A and B, at locations 0x111, 0x112, then 0x121,
// 0x122 and so on. Only channel A does anything when opened.
//
// functions() is the driver's function table over the model in use; the
// model ftd2xx.dll exports the same functions, over programmers described
// in DRUMLO_FTD2XX_MODEL.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "link/d2xx_api.h"
#include "sim/virtual_programmer.h"

namespace drumlo::sim {

class D2xxModel {
  public:
    // The programmers attached, in the driver's order.
    explicit D2xxModel(const std::vector<VirtualOptions>& units);
    // From "TARGET[;TARGET...]", each as --programmer virtual: takes it.
    // Throws std::invalid_argument.
    static std::vector<VirtualOptions> parseUnits(std::string_view text);
    ~D2xxModel();
    D2xxModel(const D2xxModel&) = delete;
    D2xxModel& operator=(const D2xxModel&) = delete;

    // The model the functions work on, for the life of this object.
    class Use {
      public:
        explicit Use(D2xxModel& model);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };
    static const link::D2xxFunctions& functions();

    VirtualProgrammer& unit(std::size_t index) { return *units_[index]->programmer; }
    std::uint32_t locationOf(std::size_t index, bool channelB = false) const;

    // What the host did, for tests.
    std::uint32_t lastReadTimeoutMs = 0;
    std::uint32_t lastWriteTimeoutMs = 0;
    std::uint32_t usbTransferBytes = 0;
    std::uint8_t latencyMs = 0;
    int resets = 0;
    int opens = 0;
    std::uint32_t lastOpenHow = 0;

    // The driver as used by ftd2xx.dll: built from DRUMLO_FTD2XX_MODEL when
    // first needed. Throws std::exception when that text is wrong.
    static D2xxModel& fromEnvironment();

  private:
    struct Unit {
        std::unique_ptr<VirtualProgrammer> programmer;
        int unplugAt = 0;
        std::uint64_t transfers = 0;
        std::deque<std::uint8_t> received;  // the driver's receive queue
        bool open = false;
    };
    struct Listed {
        std::size_t unit = 0;
        bool channelB = false;
    };

    // The functions of the table, each on the model in use.
    static link::D2xxStatus DRUMLO_D2XX_CALL createDeviceInfoList(std::uint32_t* count);
    static link::D2xxStatus DRUMLO_D2XX_CALL getDeviceInfoDetail(
        std::uint32_t index, std::uint32_t* flags, std::uint32_t* type, std::uint32_t* id,
        std::uint32_t* location, char* serial, char* description, link::D2xxHandle* handle);
    static link::D2xxStatus DRUMLO_D2XX_CALL openEx(void* arg, std::uint32_t how,
                                                    link::D2xxHandle* handle);
    static link::D2xxStatus DRUMLO_D2XX_CALL close(link::D2xxHandle handle);
    static link::D2xxStatus DRUMLO_D2XX_CALL resetDevice(link::D2xxHandle handle);
    static link::D2xxStatus DRUMLO_D2XX_CALL purge(link::D2xxHandle handle, std::uint32_t mask);
    static link::D2xxStatus DRUMLO_D2XX_CALL setUsbParameters(link::D2xxHandle handle,
                                                              std::uint32_t inBytes,
                                                              std::uint32_t outBytes);
    static link::D2xxStatus DRUMLO_D2XX_CALL setLatencyTimer(link::D2xxHandle handle,
                                                             std::uint8_t ms);
    static link::D2xxStatus DRUMLO_D2XX_CALL setTimeouts(link::D2xxHandle handle,
                                                         std::uint32_t readMs,
                                                         std::uint32_t writeMs);
    static link::D2xxStatus DRUMLO_D2XX_CALL setBitMode(link::D2xxHandle handle, std::uint8_t mask,
                                                        std::uint8_t mode);
    static link::D2xxStatus DRUMLO_D2XX_CALL write(link::D2xxHandle handle, void* data,
                                                   std::uint32_t bytes, std::uint32_t* written);
    static link::D2xxStatus DRUMLO_D2XX_CALL read(link::D2xxHandle handle, void* buffer,
                                                  std::uint32_t bytes, std::uint32_t* got);
    static link::D2xxStatus DRUMLO_D2XX_CALL getQueueStatus(link::D2xxHandle handle,
                                                            std::uint32_t* waiting);
    static link::D2xxStatus DRUMLO_D2XX_CALL cyclePort(link::D2xxHandle handle);
    static link::D2xxStatus DRUMLO_D2XX_CALL readEE(link::D2xxHandle handle,
                                                    std::uint32_t wordOffset, std::uint16_t* value);
    static link::D2xxStatus DRUMLO_D2XX_CALL writeEE(link::D2xxHandle handle,
                                                     std::uint32_t wordOffset, std::uint16_t value);
    static link::D2xxStatus DRUMLO_D2XX_CALL getLibraryVersion(std::uint32_t* version);

    // The open unit behind a handle, or null.
    Unit* unitOf(link::D2xxHandle handle);
    bool present(const Unit& u);
    // A write or read: counts it and pulls the cable when told to.
    bool transferAllowed(Unit& u);
    // Moves the chip's waiting answers into the driver's queue.
    void collect(Unit& u);

    std::vector<std::unique_ptr<Unit>> units_;
    std::vector<Listed> listed_;
    std::recursive_mutex lock_;
};

}  // namespace drumlo::sim
