#pragma once
// TUpdateProg: the link extended by the update of the programmer's own
// firmware. It programs the programmer's microcontroller over its serial
// programming (ISP) port: chip erase, fuses, every flash page, read-back
// verification and, normally, the lock bits. Firmware files are enciphered
// like PRG files, under the firmware key text and with a version tag.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/hex_list.h"
#include "link/read_prog.h"
#include "wholeunit/key_text.h"

namespace drumlo::firmware {

class TUpdateProg : public link::TReadProg {
  public:
    static constexpr std::uint32_t kImageSize = 0x20000;  // the largest flash

    TUpdateProg(link::UsbDriver& usb, link::Pacer& pacer, link::UserPrompt& prompt,
                link::ProgrammerIdentity& identity, link::LinkEnvironment environment);

    // Carries over what the last identification learnt on another link
    // object: the microcontroller's signature and the session's choices.
    void takeStateFrom(const link::TReadProg& identified);

    // Programs the firmware in filename (full path). Answers 0; every failure
    // is raised as link::EISPException with the text to show.
    std::int32_t Update_Flash(const std::string& filename);

    // Reads and deciphers the firmware file into lines and checks its
    // version against RequiredSVER; the tag and padding are removed.
    bool loadUpdateFile(const std::string& filename, std::string& lines);
    void eraseDevice();
    bool programFuses(bool verify);
    void programlockbits();
    void ProgramFlash(const files::THexList& Afile);
    void ProgramPage(std::span<const std::uint8_t> Data, std::int32_t Address);
    void ReadLocation(std::int32_t ALocation, files::THexList& Afile, std::int32_t length);
    void VerifyFlash(const files::THexList& Afile, bool IsFull);

    std::uint16_t pageSize = 64;
    std::int32_t FlashSize = 0x2000;
    bool lockavr = true;
    std::vector<std::string> fileList;  // kept for callers; the update does not use it
    std::string FileCheck;
    // The firmware key text (a setting; see wholeunit/key_text.h).
    std::string firmwareKeyText{wholeunit::kDefaultFirmwareKeyText};
    // Called when the operation window may be closed again.
    std::function<void()> OnCanClose;

  private:
    void status(const std::string& text);
    void chooseGeometry();
};

// The firmware file named by a catalogue entry ("FirmWare\zoqusb6.upd"),
// relative to the settings folder, as a path of this platform.
std::string firmwareFilePath(const std::string& settingsFolder, const std::string& entry);

}  // namespace drumlo::firmware
