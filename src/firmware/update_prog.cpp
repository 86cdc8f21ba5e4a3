/*
 * Updates the programmer's own microcontroller over ISP, in a fixed order. Update_Flash runs every
 * step: reopen the hardware, enter ISP mode and check the signature, pick the flash geometry, load
 * and decipher the file, erase, set fuses, reset, program each page, read back, then lock. The
 * file is loaded and checked before anything is erased, so a bad file leaves the chip as it was.
 * Page writes and read-back go out as single large transfers under a raised thread priority, and
 * status() pumps events so the window stays live during blocking steps.
 */
#include "firmware/update_prog.h"

#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/hex_text.h"
#include "files/text_lines.h"
#include "firmware/thread_priority.h"
#include "wholeunit/prg_text.h"

namespace drumlo::firmware {

using link::EISPException;

namespace {

// Upper bound handed to readWholeFile: 16 << 20 = 16777216 bytes.
constexpr std::uint64_t kMaxFirmwareFileBytes = std::uint64_t{16} << 20;
// The verify read-back is split into image size / 64 bytes per transfer, e.g. 0x20000 / 64 = 2048.
constexpr std::int32_t kVerifyChunks = 64;

struct Geometry {
    const char* signature;
    std::uint16_t pageSize;
    std::int32_t flashSize;
};

// Signatures without an entry keep chooseGeometry's defaults of 64-byte pages and 0x2000 bytes of
// flash.
constexpr Geometry kGeometries[] = {
    {"1E9702", 256, 0x20000},  // ATmega128
    {"1E9404", 128, 0x4000},   // ATmega162
    {"1E9516", 128, 0x8000},   // ATmega328PB
    {"1E9306", 64, 0x2000},    // ATmega8515
};

}  // namespace

TUpdateProg::TUpdateProg(link::UsbDriver& usb, link::Pacer& pacer, link::UserPrompt& prompt,
                         link::ProgrammerIdentity& identity, link::LinkEnvironment environment)
    : TReadProg(usb, pacer, prompt, identity, std::move(environment)) {}

// Copies the signature and session settings only; no hardware is touched, so a link that already
// identified the programmer can hand over without identifying again.
void TUpdateProg::takeStateFrom(const link::TReadProg& identified) {
    DeviceSignature = identified.DeviceSignature;
    SuperV3 = identified.SuperV3;
    DoPIDUpdate = identified.DoPIDUpdate;
    dfPageDelay = identified.dfPageDelay;
    dfHalfPageDelay = identified.dfHalfPageDelay;
}

// Processing events after each message lets the window repaint between steps that otherwise block
// the thread.
void TUpdateProg::status(const std::string& text) {
    if (OnStatusMessage) OnStatusMessage(text);
    pacer_.processEvents();
}

void TUpdateProg::chooseGeometry() {
    pageSize = 64;
    FlashSize = 0x2000;
    for (const auto& g : kGeometries) {
        if (DeviceSignature == g.signature) {
            pageSize = g.pageSize;
            FlashSize = g.flashSize;
        }
    }
}

// The update flag is set for the whole run and cleared on both the normal and the exception path.
std::int32_t TUpdateProg::Update_Flash(const std::string& filename) {
    update = true;
    try {
        files::THexList image(kImageSize);
        std::string lines;
        status("Programming... New Configuration File");

        // A fresh open gives the update a known interface state; the 1750 ms wait follows the open
        // before any ISP traffic.
        if (hardwareIsOpen) HardwareClose(false);
        HardwareOpen();
        pacer_.sleep(1750);

        SetFrequency(2);
        // The signature recorded before ISP mode is compared with the one held afterwards; a
        // different chip means a different programmer type.
        const std::string identified = DeviceSignature;
        try {
            checkIspMode();
        } catch (const std::exception&) {
            // Whatever kept the chip from answering, the user gets one text.
            throw EISPException("Unable to enter ISP Mode");
        }
        if (DeviceSignature != identified) {
            throw EISPException("Programmer Type is Wrong. Unable to do firmware update");
        }
        if (!DeviceSignature.starts_with("1E")) {
            throw EISPException("Unable to read correct device signature\rClosing...");
        }
        // Geometry must be known before ProgramFlash and VerifyFlash, which both derive their
        // loops from pageSize and FlashSize.
        chooseGeometry();

        if (!loadUpdateFile(filename, lines)) {
            throw EISPException("Corrupt or Incorrect Firmware File");
        }

        status("Updating programmer... Opening Hardware\rNew Firmware version is 0x" +
               files::hextext::hexByte(id_.RequiredSVER));
        pacer_.sleep(1000);

        status("Updating programmer... Erasing Firmware File");
        try {
            eraseDevice();
        } catch (const std::exception&) {
            throw EISPException("Device Erase Failed\rClosing...");
        }

        status("Updating programmer... Programming Fuses");
        programFuses(true);
        // Let the new fuse values take effect before programming.
        setReset();
        pacer_.sleep(500);
        ClrReset();
        pacer_.sleep(500);
        // ISP mode is entered again after the reset pulse before any flash traffic.
        checkIspMode();

        // A damaged text leaves 0xFF where records are missing; the
        // read-back verification compares against the same image.
        files::TFileLoader::LoadFromString(image, files::TextLines(std::move(lines)),
                                           files::ft_auto);

        status("Updating programmer... Programming Firmware File");
        try {
            ProgramFlash(image);
        } catch (const std::exception&) {
            throw EISPException("Program Flash Failed\rClosing...");
        }

        status("Updating programmer... Verifying Firmware File");
        try {
            VerifyFlash(image, true);
        } catch (const std::exception&) {
            // Leave the chip blank rather than with firmware that did not
            // verify. After reopening the interface the chip has left its
            // programming mode, so it is entered again before the erase.
            try {
                // The interface is closed at the end of the recovery so the chip is not left in
                // programming mode.
                HardwareClose(false);
                HardwareOpen();
                checkIspMode();
                eraseDevice();
                HardwareClose(false);
            } catch (const std::exception&) {
                // The update has failed either way; its message says so.
                HardwareClose(false);
            }
            throw EISPException("Firmware Update failed - try again or contact Velto Support");
        }

        // Lock bits go on only after verification has passed.
        if (lockavr) {
            status("Updating programmer... Programming Lockbits");
            programlockbits();
        } else {
            // Unlocked this once; the next update locks again.
            lockavr = true;
        }

        status("Updating programmer... Closing Hardware");
        HardwareClose(false);
        status("Firmware Programming... Completed!");
        pacer_.sleep(500);
        if (OnCanClose) OnCanClose();
    } catch (...) {
        // Clear the flag on the way out, whatever failed; the error passes on.
        update = false;
        throw;
    }
    update = false;
    return 0;
}

// Answers true or raises; each failure carries its own text. The tag check needs the two-character
// hex text of RequiredSVER, e.g. 0x15 gives "15", at the start of the deciphered text.
bool TUpdateProg::loadUpdateFile(const std::string& filename, std::string& lines) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filename, ec)) {
        throw EISPException("Update File does not exist");
    }
    std::optional<std::string> text;
    try {
        // Lines are rejoined with CRLF so the cipher sees the text with uniform line ends,
        // whatever the file used.
        const files::TextLines fileLines(files::readWholeFile(filename, kMaxFirmwareFileBytes));
        std::string joined;
        for (std::size_t i = 0; i < fileLines.size(); ++i) {
            joined += fileLines[i];
            joined += "\r\n";
        }
        text = wholeunit::decipherText(joined, wholeunit::makeKey("", firmwareKeyText));
    } catch (const std::exception& e) {
        // Read or decipher errors keep their own message, with "Closing.." appended.
        throw EISPException(std::string(e.what()) + "\rClosing..");
    }
    if (!text) throw EISPException("Corrupt or Incorrect Firmware File");
    lines = std::move(*text);
    FileCheck = lines.substr(0, 2);
    if (FileCheck != files::hextext::hexByte(id_.RequiredSVER)) {
        throw EISPException("Update File version number mismatch");
    }
    // After the two-character tag is dropped, everything from the first space on is padding and is
    // cut off.
    lines.erase(0, 2);
    if (const auto space = lines.find(' '); space != std::string::npos) lines.resize(space);
    return true;
}

// The same instruction is sent twice, with 45 ms after each.
void TUpdateProg::eraseDevice() {
    static constexpr std::array<std::uint8_t, 4> kChipErase{0xAC, 0x80, 0xFF, 0xFF};
    WR_String(kChipErase);
    pacer_.sleep(45);
    WR_String(kChipErase);
    pacer_.sleep(45);
}

bool TUpdateProg::programFuses(bool /*verify*/) {
    const std::uint8_t type = id_.ProgrammerType;
    const bool v3 = DeviceSignature == "1E9404" || DeviceSignature == "1E9516";
    // Low fuse: 0xEF for the two signatures tested in v3, else 0xAF for programmer type 4, else
    // 0x2F.
    const std::uint8_t lowWanted = v3 ? 0xEF : type == 4 ? 0xAF : 0x2F;
    const std::uint8_t highWanted = DeviceSignature == "1E9702" ? 0x99 : 0xD9;

    // The chip's answer to a read is byte 3 of the four echoed back.
    const auto readFuse = [this](std::uint8_t b0, std::uint8_t b1) {
        const std::array<std::uint8_t, 4> instruction{b0, b1, 0xFF, 0xFF};
        const std::uint8_t value = WR_String(instruction)[3];
        pacer_.sleep(45);
        return value;
    };
    const auto writeFuse = [this](std::uint8_t b1, std::uint8_t value) {
        const std::array<std::uint8_t, 4> instruction{0xAC, b1, 0xFF, value};
        WR_String(instruction);
        pacer_.sleep(100);
    };

    // Low and high fuses are written only when the read value differs; the third write below
    // happens on every run for its three signatures, and 1E9306 gets none.
    if (readFuse(0x50, 0x00) != lowWanted) writeFuse(0xA0, lowWanted);
    // The firmware expects 0xD9 whenever the high fuse is not what it wants.
    if (readFuse(0x58, 0x08) != highWanted) writeFuse(0xA8, 0xD9);
    if (DeviceSignature == "1E9404") {
        writeFuse(0xA4, 0xF9);
    } else if (DeviceSignature == "1E9516") {
        writeFuse(0xA4, 0xFD);
    } else if (DeviceSignature == "1E9702") {
        writeFuse(0xA4, 0xFF);
    }
    // ISP clock is dropped to sckSlowDown for the flash steps that follow; the function always
    // answers true.
    SetFrequency(sckSlowDown);
    return true;
}

void TUpdateProg::programlockbits() {
    static constexpr std::array<std::uint8_t, 4> kWriteLock{0xAC, 0xFF, 0xFF, 0xFC};
    WR_String(kWriteLock);
    pacer_.sleep(45);
}

// pages = FlashSize / pageSize, e.g. 0x2000 / 64 = 128 or 0x20000 / 256 = 512; progress runs from
// 0 to that count.
void TUpdateProg::ProgramFlash(const files::THexList& Afile) {
    const ThreadPriorityBoost boost;
    const std::int32_t pages = FlashSize / pageSize;
    std::vector<std::uint8_t> page(pageSize);
    DoUpdateProgress(0, pages);
    for (std::int32_t p = 0; p < pages; ++p) {
        const auto address = static_cast<std::uint32_t>(p) * pageSize;
        for (std::uint32_t i = 0; i < pageSize; ++i) page[i] = Afile.GetValue(address + i);
        ProgramPage(page, static_cast<std::int32_t>(address));
        DoUpdateProgress(p + 1, pages);
    }
}

// Builds one buffer of four bytes per page byte plus the four-byte page write, so a whole page
// goes out in one transfer. Data shorter than pageSize is padded with 0xFF.
void TUpdateProg::ProgramPage(std::span<const std::uint8_t> Data, std::int32_t Address) {
    // Mask for word indexes within a page, e.g. 64-byte pages hold 32 words, so the mask is 31.
    const std::uint32_t wordMask = pageSize / 2u - 1u;
    std::vector<std::uint8_t> out;
    out.reserve(4u * pageSize + 4u);
    for (std::uint32_t p = 0; p < pageSize; ++p) {
        // Even bytes of a word use 0x40, odd bytes 0x48; byte p lands at word p/2, e.g. p = 5 goes
        // with 0x48 to word 2.
        out.push_back((p & 1u) == 0 ? 0x40 : 0x48);
        out.push_back(0xFF);
        out.push_back(static_cast<std::uint8_t>((p / 2u) & wordMask));
        out.push_back(p < Data.size() ? Data[p] : 0xFF);
    }
    const auto address = static_cast<std::uint32_t>(Address);
    // Page write addressed by word: address 0x1FC0 gives 0x1FC0 >> 9 = 0x0F, and (0xFE0 & ~31) &
    // 0xFF = 0xE0.
    out.push_back(0x4C);
    out.push_back(static_cast<std::uint8_t>(address >> 9));
    out.push_back(static_cast<std::uint8_t>(((address >> 1) & ~wordMask) & 0xFF));
    out.push_back(0xFF);
    WR_String(out);
    pacer_.sleep(50);
}

// Reads length bytes from ALocation in one transfer of 4 * length bytes and stores each byte in
// Afile at its own address.
void TUpdateProg::ReadLocation(std::int32_t ALocation, files::THexList& Afile,
                               std::int32_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(4u * static_cast<std::size_t>(length));
    for (std::int32_t k = 0; k < length; ++k) {
        const auto address = static_cast<std::uint32_t>(ALocation + k);
        const std::uint32_t word = address / 2;
        // Odd addresses use 0x28, even ones 0x20, with the word address split high/low, e.g. 0x101
        // gives 0x28, 0x00, 0x80.
        out.push_back((address & 1u) != 0 ? 0x28 : 0x20);
        out.push_back(static_cast<std::uint8_t>(word >> 8));
        out.push_back(static_cast<std::uint8_t>(word & 0xFF));
        out.push_back(0xFF);
    }
    const auto answer = WR_String(out);
    for (std::int32_t k = 0; k < length; ++k) {
        // The data byte for read k is the last of its four answer bytes.
        Afile.SetValue(static_cast<std::uint32_t>(ALocation + k),
                       answer[4 * static_cast<std::size_t>(k) + 3]);
    }
}

// IsFull is not consulted. Only the first FlashSize bytes are compared, and every mismatch is
// counted before one error is raised.
void TUpdateProg::VerifyFlash(const files::THexList& Afile, bool /*IsFull*/) {
    files::THexList readBack(Afile.Size());
    std::int32_t differences = 0;
    {
        const ThreadPriorityBoost boost;
        const auto chunk = static_cast<std::int32_t>(Afile.Size()) / kVerifyChunks;
        DoUpdateProgress(0, FlashSize);
        // Whole chunks only: with chunk 2048 and FlashSize 0x2000 there are four reads, at 0,
        // 0x800, 0x1000 and 0x1800.
        for (std::int32_t address = 0; address + chunk <= FlashSize; address += chunk) {
            ReadLocation(address, readBack, chunk);
            DoUpdateProgress(address + chunk, FlashSize);
        }
        for (std::int32_t i = 0; i < FlashSize; ++i) {
            const auto a = static_cast<std::uint32_t>(i);
            if (readBack.GetValue(a) != Afile.GetValue(a)) ++differences;
        }
    }
    // The priority boost has already ended by the time the error is raised.
    if (differences != 0) {
        throw EISPException("Flash Failed Verify - " + std::to_string(differences) +
                            " errors found : Check Setup button for options");
    }
}

// Backslashes become forward slashes before joining, so "FirmWare\zoqusb6.upd" becomes
// FirmWare/zoqusb6.upd under the settings folder.
std::string firmwareFilePath(const std::string& settingsFolder, const std::string& entry) {
    std::string relative = entry;
    for (auto& c : relative) {
        if (c == '\\') c = '/';
    }
    return (std::filesystem::path(settingsFolder) / relative).string();
}

}  // namespace drumlo::firmware
