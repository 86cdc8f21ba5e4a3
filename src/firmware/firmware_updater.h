#pragma once
// FirmwareUpdater: the update of the programmer's own firmware. Over the
// session's link it programs the programmer's microcontroller through its
// serial programming (ISP) port: chip erase, fuses, every flash page,
// read-back verification and, normally, the lock bits. Firmware files are
// enciphered like PRG files, under the firmware key text and with a version
// tag.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cipher/key_text.h"
#include "files/memory_image.h"
#include "link/programmer.h"

namespace drumlo::firmware {

// The updater's last status. Callers hold it back until the programmer
// answers with its new firmware: one that does not come back is not updated.
inline constexpr const char* kUpdateCompleted = "Firmware Programming... Completed!";

class FirmwareUpdater {
  public:
    static constexpr std::uint32_t kImageSize = 0x20000;  // the largest flash

    // Works on the session's programmer: its link, and the identity whose
    // microcontroller signature and required version the update checks.
    explicit FirmwareUpdater(link::Programmer& programmer) : programmer_(programmer) {}

    // Programs the firmware in fileName (full path). Answers 0; every failure
    // is raised as link::ProgrammerError with the text to show.
    std::int32_t update(const std::string& fileName);

    // Reads and deciphers the firmware file into lines and checks its
    // version against the required one; the tag and padding are removed.
    bool loadUpdateFile(const std::string& fileName, std::string& lines);
    // The firmware image of the file for this microcontroller's flash
    // (flashSize), after the file has been deciphered, its version checked
    // and every part of it read (see readFirmwareRecords). Anything amiss
    // raises link::ProgrammerError naming the file; nothing is sent to the
    // programmer.
    files::MemoryImage readUpdateFile(const std::string& fileName);
    void eraseDevice();
    bool programFuses();
    void programLockBits();
    void programFlash(const files::MemoryImage& image);
    void programPage(std::span<const std::uint8_t> data, std::int32_t address);
    void readFlash(std::int32_t address, files::MemoryImage& image, std::int32_t length);
    void verifyFlash(const files::MemoryImage& image);

    // Flash geometry of the programmer's microcontroller, by its signature.
    std::uint16_t pageSize = 64;
    std::int32_t flashSize = 0x2000;
    // Lock the microcontroller after the update; an update without it
    // switches it on again for the next one.
    bool lockChip = true;
    // The version tag of the last file read.
    std::string fileCheck;
    // The firmware key text (a setting; see wholeunit/key_text.h).
    std::string firmwareKeyText{cipher::kDefaultFirmwareKeyText};
    // An update is running.
    bool updating = false;

    // Status lines, progress (current, max), and the moment the operation
    // window may be closed again.
    std::function<void(const std::string&)> onStatus;
    std::function<void(std::int32_t, std::int32_t)> onProgress;
    std::function<void()> onCanClose;

  private:
    // The deciphered text after the version tag, padding included.
    std::string decipherUpdateFile(const std::string& fileName);
    void status(const std::string& text);
    void reportProgress(std::int32_t current, std::int32_t max);
    void chooseGeometry();
    // Enters the chip's programming mode and answers its signature.
    std::string enterIspMode();
    void eraseAfterFailedVerify();
    // The steps of an update, in order.
    void openAndCheckChip();
    void eraseAndSetFuses();
    void programAndVerify(const files::MemoryImage& image);
    void finishUpdate();
    link::MpsseLink& link() { return programmer_.link(); }
    link::Pacer& pacer() { return programmer_.pacer(); }
    const link::ProgrammerIdentity& identity() const { return programmer_.identity(); }

    link::Programmer& programmer_;
};

// The firmware file named by a catalogue entry ("FirmWare\zoqusb6.upd"),
// relative to the settings folder, as a path of this platform.
std::string firmwareFilePath(const std::string& settingsFolder, const std::string& entry);

}  // namespace drumlo::firmware
