#pragma once
// The virtual programmer: a UsbDriver whose "hardware" is an emulated FT2232
// channel A wired to an emulated programmer board. Used by the tests and
// offered to users as --programmer virtual:KIND[,OPTION...][:STATEFILE].

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ftdi_channel.h"
#include "link/usb_driver.h"
#include "platform/file_lock.h"
#include "sim/ftdi_usb_device.h"
#include "sim/mpsse_engine.h"
#include "sim/programmer_board.h"
#include "sim/virtual_ft2232.h"
#include "sim/virtual_options.h"

namespace drumlo::sim {

class ModelledInterface;

class VirtualProgrammer : public link::UsbDriver {
  public:
    explicit VirtualProgrammer(VirtualOptions options);
    ~VirtualProgrammer() override;
    VirtualProgrammer(const VirtualProgrammer&) = delete;
    VirtualProgrammer& operator=(const VirtualProgrammer&) = delete;

    link::UsbStatus deviceCount(int& count) override;
    link::UsbStatus description(int index, std::string& text) override;
    link::UsbStatus serialNumber(int index, std::string& text) override;
    link::UsbStatus openBySerial(const std::string& serial) override;
    link::UsbStatus openByIndex(int index) override;
    link::UsbStatus close() override;
    link::UsbStatus setLatencyTimer(std::uint8_t ms) override;
    link::UsbStatus setBitMode(std::uint8_t mask, std::uint8_t mode) override;
    link::UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written) override;
    link::UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got) override;
    link::UsbStatus queueStatus(std::size_t& waiting) override;
    link::UsbStatus cyclePort() override;
    void setTimeout(std::int64_t ms) override;
    link::UsbStatus readProductId(std::uint16_t& productId) override;
    link::UsbStatus programProductId(std::uint16_t productId) override;
    link::UsbStatus readEepromImage(link::EepromImage& image) override;
    link::UsbStatus finishProductIdChange() override;
    link::FtdiChip interfaceChip() const override { return chip_.chip(); }

    ProgrammerBoard& board() { return board_; }
    MpsseEngine& engine() { return chip_.engine(); }
    VirtualFt2232& chip() { return chip_; }
    std::uint16_t productId() const { return chip_.productId(); }
    bool isOpen() const { return open_; }
    std::uint8_t latencyTimer() const { return latency_; }
    // The real USB path when the programmer runs through it, else null.
    ModelledInterface* usbPath() { return usb_.get(); }

    // USB traffic since construction (or the last resetCounters).
    struct Counters {
        std::uint64_t writes = 0;
        std::uint64_t reads = 0;
        std::uint64_t bytesOut = 0;
        std::uint64_t bytesIn = 0;
    };
    const Counters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }

    // Exchanges the real chip would not have served: reads of bytes it never
    // sent, answers left unread before the next command. Empty when the host
    // kept to the protocol.
    const std::vector<std::string>& protocolErrors() const { return errors_; }

    // Every buffer the host wrote, when logWrites is set.
    bool logWrites = false;
    std::vector<std::vector<std::uint8_t>> writeLog;

    // Pulls or plugs the cable.
    void unplug();
    void plugIn();

    // Writes the memory to the state file now (also done on close).
    void saveState();

  private:
    void takeStateFile();
    void loadState();
    // With holdStateOnlyWhileOpen: takes the lock for one open and reads the
    // file again when another program changed it. False when it is held.
    bool claimStateForOpen();
    void releaseStateAfterClose();
    link::UsbStatus openInterface(const std::string& serial);
    bool transferAllowed();
    // The USB model's device follows the cable.
    void followCable();
    void noteUnread(const char* when);

    VirtualOptions options_;
    std::unique_ptr<platform::FileLock> stateLock_;
    bool stateBusy_ = false;   // another virtual programmer holds the state file
    bool stateTaken_ = false;  // the state file was read and the options applied
    const BoardKind& kind_;
    ProgrammerBoard board_;
    VirtualFt2232 chip_;
    // The same host-side channel the real backend keeps, so every test on
    // the virtual programmer goes through it.
    link::FtdiChannel channel_;
    Counters counters_;
    std::vector<std::string> errors_;
    // The state file's contents as last read or written: an unchanged
    // programmer is not written again.
    std::string savedState_;
    std::uint64_t transfers_ = 0;
    bool present_ = true;
    bool open_ = false;
    std::uint8_t latency_ = 16;
    std::unique_ptr<ModelledInterface> usb_;
    bool cableIn_ = false;  // as the USB model's device last saw it
};

}  // namespace drumlo::sim
