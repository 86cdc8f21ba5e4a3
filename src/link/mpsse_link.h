#pragma once
// MpsseLink: the byte link to the programmer. It finds and opens the
// programmer's USB interface, drives its first channel as an SPI master
// through the MPSSE engine, and sets the pins: the two LEDs and the reset of
// the programmer's microcontroller. Everything above it speaks in bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "link/pacer.h"
#include "link/usb_driver.h"
#include "prompt/user_prompt.h"

namespace drumlo::link {

class ProductIdUpkeep;

class MpsseLink {
  public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr const char* kDescription = "Dual RS232 A";
    static constexpr const char* kSerial = "ZOQA";
    // Clock choice of the link's normal speed.
    static constexpr std::int32_t kNormalClock = 1;

    MpsseLink(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt);
    MpsseLink(const MpsseLink&) = delete;
    MpsseLink& operator=(const MpsseLink&) = delete;

    // Finds the interface by its description and serial, opens it, lets
    // `upkeep` (when given) renew its product ID, and enters MPSSE mode at
    // clockChoice. Raises ProgrammerError with the text to show.
    void open(std::int32_t clockChoice, ProductIdUpkeep* upkeep);
    // Powers the target down and releases the interface; cyclePower also
    // restarts the programmer through a USB port cycle.
    void close(bool cyclePower = false);
    bool isOpen() const { return open_; }
    // The interface was found during the last open.
    bool connected() const { return connected_; }
    // Driver index of the interface, and the serials seen at each index.
    int interfaceIndex() const { return interfaceIndex_; }
    const std::array<std::string, 127>& serialNumbers() const { return serialNumbers_; }
    // Set during open when the user says a dongle is attached but none is listed.
    bool dongleMissing() const { return dongleMissing_; }
    // Whether an open that finds no USB device at all asks the user if a
    // dongle is attached (on by default). The window asks only when its Read
    // opens the link: a cable pulled during an operation is that
    // operation's own failure.
    void setAskForDongle(bool ask) { askForDongle_ = ask; }

    // Releases the programmer's microcontroller and sets the pins for the
    // firmware protocol.
    void initPins();

    // One byte out and one in, full duplex.
    std::uint8_t transfer(std::uint8_t data);
    void writeByte(std::uint8_t data) { transfer(data); }
    std::uint8_t readByte() { return transfer(0xFF); }
    // Clocks one byte in without sending one.
    std::uint8_t readOnly();
    // One full-duplex exchange with the red LED lit; the answer has
    // bytes.size() bytes.
    std::span<const std::uint8_t> exchange(std::span<const std::uint8_t> bytes);

    // The SPI clock: choice 0 to 7 of the clock list, anything else the
    // slowest divisor.
    void setClock(std::int32_t choice);
    std::int32_t clockDivisor() const { return clockDivisor_; }

    void setRedLed(bool on);
    void setGreenLed(bool on);
    // Holds the programmer's microcontroller in reset (true) or lets it run.
    void holdReset(bool hold);

    // --- Raw MPSSE traffic, for the storage transfers ---
    // Commands that answer nothing; they go out as they are.
    void send(std::span<const std::uint8_t> bytes);
    void send(std::initializer_list<std::uint8_t> bytes);
    // Reads n bytes: the answers of the frame or clock-ins started last, or
    // of what was sent. Bytes the driver did not deliver read as 0xFF, as an
    // idle bus would, so a lost device can never leave an earlier answer in
    // place.
    std::span<const std::uint8_t> receive(std::size_t n);
    // Lets the driver's queue settle after a stream.
    void settle();
    // A full-duplex stream of payload bytes, its answers read with
    // receive(payload.size()).
    std::span<const std::uint8_t> frame(std::span<const std::uint8_t> payload);
    void sendFrame(std::span<const std::uint8_t> payload);
    // Starts n clock-in commands; their answers are read with receive(n).
    void clockIn(std::size_t n);

    // The last status other than Ok the driver reported; clearStatus starts
    // a new watch.
    UsbStatus lastStatus() const { return lastStatus_; }
    void clearStatus() { lastStatus_ = UsbStatus::Ok; }

    Pacer& pacer() { return pacer_; }

  private:
    // A command stream in outBuf_ whose answers are read as the rest of it
    // goes out. The chip holds only so much: no more is written than its
    // command buffer takes at once and its answer buffer keeps, so a write
    // never waits for answers the link has not read yet. Each answer comes
    // from one byte of the stream, perAnswer bytes apart after the header.
    struct Stream {
        std::size_t bytes = 0;
        std::size_t header = 0;
        std::size_t perAnswer = 1;
        std::size_t answers = 0;
        std::size_t written = 0;
        std::size_t read = 0;
        bool open = false;
    };
    void startStream(std::size_t bytes, std::size_t header, std::size_t perAnswer,
                     std::size_t answers);
    void writeAhead();
    void finishStream();
    std::size_t answersWritten() const;
    void findInterface(ProductIdUpkeep* upkeep);
    // Offers to finish a product-ID change that an unplug cut short, on an
    // interface whose EEPROM now gives it no serial number.
    void offerProductIdRepair();
    // Gives the driver time for a transfer of this many bytes.
    void allowFor(std::size_t bytes);
    void writeLed(std::uint8_t setMask, std::uint8_t clearMask);
    void note(UsbStatus status);

    UsbDriver& usb_;
    Pacer& pacer_;
    UserPrompt& prompt_;
    bool open_ = false;
    bool connected_ = false;
    bool dongleMissing_ = false;
    bool askForDongle_ = true;
    int interfaceIndex_ = 0;
    std::array<std::string, 127> serialNumbers_;
    std::int32_t clockDivisor_ = 23;
    UsbStatus lastStatus_ = UsbStatus::Ok;
    std::vector<std::uint8_t> outBuf_;
    std::vector<std::uint8_t> inBuf_;
    Stream stream_;
};

// The power and LED pins of the high byte.
inline constexpr std::uint8_t kStatusLedPin = 2;
inline constexpr std::uint8_t kProgramLedPin = 3;
inline constexpr std::uint8_t kPowerPin = 1;

}  // namespace drumlo::link
