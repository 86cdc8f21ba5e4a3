#pragma once
// The programmer behind the USB interface: its AVR microcontroller, which is
// either held in reset and speaks the AVR serial programming instructions, or
// runs the programmer firmware and speaks its byte protocol; the AT45
// DataFlash the firmware manages; the first keyfob's header EEPROM.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sim/paged_memory.h"
#include "sim/programmer_kinds.h"

namespace drumlo::sim {

// Faults the board can be told to show. Counters are 1-based; 0 is "never".
struct BoardFaults {
    bool noIspAnswer = false;
    bool oldFirmware = false;    // answers 'D' with '?'
    bool noFirmware = false;     // firmware does not run at all
    int statusFFAtWrite = 0;     // the Nth page write answers 0xFF
    int compareFailAtWrite = 0;  // the Nth page write sets the compare flag
    int readWithoutBangAt = 0;   // the Nth 'R' ends without '!'
    bool flashIdFF = false;      // 'D' gives DataFlash id FF FF
    int flashId = -1;            // 'D' gives this id (maker << 8 | device)
    int variant = -1;            // answer to 'v'
    bool notBinary = false;      // 8-way DataFlash not yet in binary-page mode
    bool closeNoStar = false;    // the 8-way answer to 'C' lacks its '*'
    int weakFlashByte = 0;       // microcontroller flash byte N-1 never clears bit 0
};

// Firmware the virtual microcontroller runs carries this tag followed by its
// version byte somewhere in its flash; after an ISP update the board reports
// that version. Tests make firmware files from virtualFirmwareImage.
inline constexpr std::string_view kVirtualFirmwareTag = "DRUMLO VIRTUAL FIRMWARE";
// A firmware image of `bytes` bytes (at least 64 + tag + 1) for `version`.
std::vector<std::uint8_t> virtualFirmwareImage(std::uint8_t version, std::size_t bytes);

// Everything a programmer keeps across power cycles.
struct BoardMemory {
    PagedMemory dataflash{0, 1};  // pages x page bytes
    std::array<std::uint8_t, 240> eeprom{};
    std::vector<std::uint8_t> avrFlash;
    std::uint8_t lowFuse = 0xFF, highFuse = 0xFF, extFuse = 0xFF, lockBits = 0xFF;
    std::uint8_t firmwareVersion = 0;  // 0: no firmware in the microcontroller
    bool binaryPages = true;           // DataFlash configured for binary pages
};

class ProgrammerBoard {
  public:
    explicit ProgrammerBoard(const BoardKind& kind);

    const BoardKind& kind() const { return kind_; }
    BoardMemory& memory() { return mem_; }
    BoardFaults faults;
    // Version the firmware reports after an ISP update wrote new flash that
    // carries no virtual firmware tag.
    std::uint8_t versionAfterUpdate = 0;

    // GPIO low byte of the interface as the board sees it.
    void setLowPins(std::uint8_t value, std::uint8_t direction);
    // One SPI byte clocked by the interface; answers MISO. sckDriven is
    // false when the clock pin is not an output (nothing reaches the board).
    std::uint8_t clockByte(std::uint8_t mosi, bool sckDriven);
    // The board lost and regained power (cable or battery).
    void powerCycle();

    // What the board saw: page writes, reads and erases, for tests.
    int pageWrites = 0;
    int blockReads = 0;
    int pageErases = 0;
    int blockErases = 0;
    int chipErases = 0;
    std::vector<std::uint32_t> writtenPages;  // DataFlash page numbers

  private:
    std::uint8_t ispByte(std::uint8_t in);
    void ispInstruction();
    std::uint8_t firmwareByte(std::uint8_t in);
    void firmwareCommand();
    // One handler per firmware command, called once its bytes are in cmd_.
    void answerFlashId();
    void writePage();
    void readBlock();
    void erasePages();
    void readEeprom();
    void readDebugRecord();
    void writeEepromByte();
    // The 24-bit DataFlash address in bytes 1 to 3 of the command.
    std::uint32_t commandAddress() const;
    // Queues bytes for the SPI data register to shift out.
    void answer(std::initializer_list<std::uint8_t> bytes);
    std::size_t argumentsNeeded() const;
    std::size_t linear(std::uint32_t address) const;
    std::uint8_t dataflashStatus() const;
    void holdReset();
    void releaseReset();

    const BoardKind& kind_;
    BoardMemory mem_;
    bool inReset_ = false;
    bool selected_ = false;

    // ISP engine.
    bool ispEnabled_ = false;
    std::array<std::uint8_t, 4> ispIn_{};
    std::size_t ispPos_ = 0;
    std::uint8_t ispLast_ = 0;
    std::vector<std::uint8_t> ispPageBuffer_;
    bool flashWritten_ = false;

    // Firmware.
    std::deque<std::uint8_t> out_;
    std::vector<std::uint8_t> cmd_;
    std::uint8_t spdr_ = 0xFF;
    bool pendingBinary_ = false;
    int eraseBusyPolls_ = 0;
    int writes_ = 0;
    int reads_ = 0;
};

}  // namespace drumlo::sim
