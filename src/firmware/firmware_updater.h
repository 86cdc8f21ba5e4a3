#pragma once
// FirmwareUpdater: the link extended by the update of the programmer's own
// firmware. It programs the programmer's microcontroller over its serial
// programming (ISP) port: chip erase, fuses, every flash page, read-back
// verification and, normally, the lock bits. Firmware files are enciphered
// like PRG files, under the firmware key text and with a version tag.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/memory_image.h"
#include "link/programmer_link.h"
#include "wholeunit/key_text.h"

namespace drumlo::firmware {

class FirmwareUpdater : public link::ProgrammerLink {
  public:
    static constexpr std::uint32_t kImageSize = 0x20000;  // the largest flash

    FirmwareUpdater(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt,
                link::ProgrammerIdentity& identity, link::LinkEnvironment environment);

    // Carries over what the last identification learnt on another link
    // object: the microcontroller's signature and the session's choices.
    void takeStateFrom(const link::ProgrammerLink& identified);

    // Programs the firmware in filename (full path). Answers 0; every failure
    // is raised as link::ProgrammerError with the text to show.
    std::int32_t update(const std::string& filename);

    // Reads and deciphers the firmware file into lines and checks its
    // version against RequiredSVER; the tag and padding are removed.
    bool loadUpdateFile(const std::string& filename, std::string& lines);
    void eraseDevice();
    bool programFuses(bool verify);
    void programLockBits();
    void programFlash(const files::MemoryImage& image);
    void programPage(std::span<const std::uint8_t> data, std::int32_t address);
    void readFlash(std::int32_t address, files::MemoryImage& image, std::int32_t length);
    void verifyFlash(const files::MemoryImage& image, bool isFull);

    std::uint16_t pageSize = 64;
    std::int32_t flashSize = 0x2000;
    bool lockavr = true;
    std::vector<std::string> fileList;  // kept for callers; the update does not use it
    std::string fileCheck;
    // The firmware key text (a setting; see wholeunit/key_text.h).
    std::string firmwareKeyText{wholeunit::kDefaultFirmwareKeyText};
    // Called when the operation window may be closed again.
    std::function<void()> onCanClose;

  private:
    void status(const std::string& text);
    void chooseGeometry();
};

// The firmware file named by a catalogue entry ("FirmWare\zoqusb6.upd"),
// relative to the settings folder, as a path of this platform.
std::string firmwareFilePath(const std::string& settingsFolder, const std::string& entry);

}  // namespace drumlo::firmware
