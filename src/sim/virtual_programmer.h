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

namespace drumlo::sim {

class ModelledInterface;

struct VirtualOptions {
    std::string kind;
    // Empty: memory lives only as long as the object. Otherwise the object
    // holds STATEFILE.lock for its life, and a second virtual programmer on
    // the same state file finds its interface busy.
    std::string stateFile;
    // A program that keeps its programmer for hours (the desktop window)
    // holds the state file only while its link is open, as a real interface
    // is busy only while a program has it open; each open takes up what
    // another program left in the file meanwhile.
    bool holdStateOnlyWhileOpen = false;
    BoardFaults faults;
    std::optional<std::uint8_t> firmwareVersion;
    bool unpluggedBefore = false;
    int unplugAtTransfer = 0;  // the Nth USB read or write finds the cable pulled
    std::uint16_t productId = 0x6010;
    // The interface chip; without chip=D or chip=H, DRUMLO_VIRTUAL_CHIP
    // (D or H) chooses, else the FT2232D.
    link::FtdiChip chip = link::FtdiChip::Ft2232d;
    // EEPROM words: 64 (93C46) or 128; 0 takes the chip's usual part (64 on
    // the D, 128 on the H).
    std::size_t eepromWords = 0;
    ChipFaults chipFaults;
    // Where the programmer notes, when it goes, how many USB transfers and
    // DataFlash page writes it served (to place faults in tests).
    std::string countsFile;
    // Through the real USB path: LibFtdiDriver and Debian's libftdi on the
    // USB model (option usb, or DRUMLO_VIRTUAL_USB=libftdi), with what the
    // USB side shows and does wrong.
    bool throughUsb = false;
    FtdiUsbOptions usb;
    // The interface's EEPROM strings: without a manufacturer or a serial,
    // or blank (the chip's defaults).
    bool noManufacturer = false;
    bool noSerial = false;
    bool blankEeprom = false;
};

// Parses "KIND[,OPTION...][:STATEFILE]". Options: fw=N, old-firmware,
// no-firmware, no-isp, unplugged, unplug-at=N, status-ff-at=N,
// compare-fail-at=N, read-no-bang-at=N, flash-id=MMDD, flash-id-ff,
// variant=N, not-binary, c-no-star, weak-flash-byte=ADDR (that byte of the
// microcontroller flash never clears bit 0), pid=6001, chip=D|H,
// eeprom=64|128, pid-write-fails, stray-byte, counts=FILE; through the USB
// model (each implies usb): usb, full-speed, no-serial, no-manufacturer,
// blank-eeprom, sio, sio-stuck, no-access, busy, silent, cancel-at=N
// (the Nth bulk transfer), cut-eeprom-write=N, flip-in=N (every Nth byte
// to the host has bit 0 flipped). Throws std::invalid_argument.
VirtualOptions parseVirtualTarget(std::string_view text);

// Names of the kinds, for help texts.
std::string virtualKindList();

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
