#pragma once
// ProgrammerLink: the programmer link. It opens the programmer's USB interface,
// drives its first channel as an SPI master through the MPSSE engine, talks
// to the programmer's firmware and to its microcontroller's ISP port,
// identifies the programmer and moves DataFlash pages.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/memory_image.h"
#include "link/link_errors.h"
#include "link/pacer.h"
#include "link/programmer_identity.h"
#include "link/usb_driver.h"
#include "prompt/user_prompt.h"

namespace drumlo::link {

// Where the link finds its files and whom the user is told to contact.
struct LinkEnvironment {
    // Folder of progsetting.ini and the firmware files.
    std::string settingsFolder;
    // Folder for diagnostic dumps ("dferror.hex").
    std::string dataFolder;
    std::string supportEmail = "support@velto.com";
};

// The part of a stored program that a whole-program write needs: where it
// goes, how many pages it has and, for the first-version keyfob, the header
// that lives in the internal EEPROM.
struct SlotWrite {
    std::int32_t firstPage = 0;   // first DataFlash page
    std::int32_t pageCount = 1;  // length in pages
    std::array<std::uint8_t, 240> header{};
};

class ProgrammerLink {
  public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr const char* kDescription = "Dual RS232 A";
    static constexpr const char* kSerial = "ZOQA";

    ProgrammerLink(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt, ProgrammerIdentity& identity,
              LinkEnvironment environment);
    virtual ~ProgrammerLink() = default;
    ProgrammerLink(const ProgrammerLink&) = delete;
    ProgrammerLink& operator=(const ProgrammerLink&) = delete;

    // --- USB link and I/O ---
    bool open();
    void close(bool cyclePower = false);
    void initPins();
    std::uint8_t spiTransfer(std::uint8_t data, bool rw = true);
    void writeByte(std::uint8_t data);
    std::uint8_t readByte();
    std::uint8_t readOnly();
    // One full-duplex exchange; the answer has pData.size() bytes.
    std::span<const std::uint8_t> exchange(std::span<const std::uint8_t> pData);
    void setClockDivisor(std::int32_t divisor);
    void redLEDon();
    void redLEDoff();
    void greenLEDon();
    void greenLEDoff();
    void setReset();
    void clearReset();
    void reportProgress(std::int32_t i, std::int32_t size);

    // --- Identification ---
    void checkProgrammer();
    void checkIspMode();
    std::string readDeviceSignature();
    bool setFirmwareVersion();

    // --- USB interface EEPROM ---
    std::uint16_t updateProductId();
    void restoreProductId();

    // --- DataFlash and internal EEPROM ---
    bool writeSlot(const files::MemoryImage& zoqHex, const SlotWrite& entry);
    bool writePage(const files::MemoryImage& zoqHex, std::int32_t addr, std::uint16_t len,
                             std::uint32_t offset);
    bool writePageInHalves(const files::MemoryImage& zoqHex, std::int32_t addr,
                                    std::uint16_t len, std::uint32_t offset);
    // Reads into in_buffer, which the caller creates with the size it needs.
    bool readBlock(std::int32_t addr, std::int32_t numbytes, std::int32_t offset);
    bool erasePage(std::int32_t addr);
    bool eraseBlocks();
    bool chipErase();
    bool readInternalEeprom(std::int32_t numBytes);
    bool writeInternalEeprom(std::span<const std::uint8_t> header, std::int32_t numbytes);
    bool readDebugHeader(std::int32_t numbytes, const std::string& filename);

    // Storage address of a DataFlash page for the identified type.
    std::int32_t storageAddress(std::int32_t page) const;
    // A page of only 0xFF and 0x3F bytes.
    bool pageIsBlank(const files::MemoryImage& image, std::uint32_t from) const;

    ProgrammerIdentity& identity() { return id_; }
    const ProgrammerIdentity& identity() const { return id_; }
    UsbStatus lastStatus() const { return lastStatus_; }

    // --- Link state ---
    std::int32_t clockDivisor = 23;
    std::int32_t pageDelayMs = 40;
    std::int32_t halfPageDelayMs = 15;
    std::uint8_t statusLedPin = 2;
    std::uint8_t programLedPin = 3;
    std::uint8_t powerPin = 1;
    bool connected = false;
    std::int32_t sckSlowDown = 1;
    std::array<std::string, 127> serialNumbers;
    std::int32_t basePort = 0;
    std::function<void(std::int32_t, std::int32_t)> onProgress;
    bool isOpen = false;
    bool updating = false;

    // --- Identification state ---
    bool isAt45db641 = false;
    bool isAt45db642 = false;
    bool isAt45db021b = false;
    bool isPortableV3 = false;
    bool wasPortableV3 = false;
    bool forceErase = false;
    std::string deviceSignature;
    std::uint8_t loadedFirmwareVersion = 0;
    bool clearStoredType = false;

    // --- Storage transfer state ---
    std::unique_ptr<files::MemoryImage> readBuffer;
    bool readAll = false;

    // --- Main-window state the link consults ---
    // The product-ID question may still be asked in this run.
    bool mayUpdateProductId = true;
    // Set when the user says a dongle is attached but none is listed.
    bool productIdWrong = false;
    // Force Update switch; identification switches it off through
    // OnForceUpdateToggle (or clears it when no toggle is set).
    bool forceUpdate = false;
    std::function<void()> onForceUpdateOff;
    bool eraseWholeSlot = false;
    // The operation window's message line.
    std::function<void(const std::string&)> onStatus;

  protected:
    void send(std::span<const std::uint8_t> bytes);
    void send(std::initializer_list<std::uint8_t> bytes);
    // Reads n bytes into the input buffer. Bytes the driver did not deliver
    // read as 0xFF, as an idle bus would, so a lost device can never leave
    // an earlier answer in place.
    std::span<const std::uint8_t> receive(std::size_t n);
    void settleQueue();
    // 0x31 full-duplex stream of payload bytes: one write, one read.
    std::span<const std::uint8_t> frame(std::span<const std::uint8_t> payload);
    void sendFrameOnly(std::span<const std::uint8_t> payload);
    void writeLed(std::uint8_t setMask, std::uint8_t clearMask);
    void note(UsbStatus status);
    void handshakeAndGeometry(bool& gotStar, std::uint8_t& versionRead);
    void binaryPageCheck(std::uint8_t argument);
    std::uint8_t variantQuery();
    void saveDfError();

    UsbDriver& usb_;
    Pacer& pacer_;
    UserPrompt& prompt_;
    ProgrammerIdentity& id_;
    LinkEnvironment env_;
    UsbStatus lastStatus_ = UsbStatus::Ok;
    std::vector<std::uint8_t> outBuf_;
    std::vector<std::uint8_t> inBuf_;
};

}  // namespace drumlo::link
