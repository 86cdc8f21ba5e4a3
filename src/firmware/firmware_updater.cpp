/*
 * Updates a programmer's own microcontroller over its link. update() opens the interface and
 * checks the chip signature, deciphers and fully parses the update file, then erases the chip,
 * sets fuses, writes flash page by page, reads it back to verify, and either sets lock bits or
 * clears lockChip. chooseGeometry sets pageSize and flashSize from the signature; readUpdateFile,
 * programFlash and verifyFlash use them, so the chip must be checked first. Status and progress go
 * out through the optional onStatus and onProgress callbacks.
 */
#include "firmware/firmware_updater.h"

#include <filesystem>

#include "cipher/prg_text.h"
#include "files/file_io.h"
#include "files/hex_text.h"
#include "files/text_lines.h"
#include "firmware/firmware_file.h"
#include "firmware/thread_priority.h"
#include "platform/utf8_path.h"

namespace drumlo::firmware {

using link::ProgrammerError;

namespace {

// 16 MiB, the cap passed to readWholeFile.
constexpr std::uint64_t kMaxFirmwareFileBytes = std::uint64_t{16} << 20;
// The read-back is split into image.size() / 64 byte chunks.
constexpr std::int32_t kVerifyChunks = 64;

struct Geometry {
    const char* signature;
    std::uint16_t pageSize;
    std::int32_t flashSize;
};

constexpr Geometry kGeometries[] = {
    {"1E9702", 256, 0x20000},  // ATmega128
    {"1E9404", 128, 0x4000},   // ATmega162
    {"1E9516", 128, 0x8000},   // ATmega328PB
    {"1E9306", 64, 0x2000},    // ATmega8515
};

}  // namespace

void FirmwareUpdater::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

void FirmwareUpdater::reportProgress(std::int32_t current, std::int32_t max) {
    if (onProgress) onProgress(current, max);
}

std::string FirmwareUpdater::enterIspMode() {
    return link::enterIspMode(link(), programmer_.options.clockChoice, true);
}

// Leaves the chip blank rather than with firmware that did not verify. After
// reopening the interface the chip has left its programming mode, so it is
// entered again before the erase.
void FirmwareUpdater::eraseAfterFailedVerify() {
    try {
        programmer_.close(false);
        programmer_.open();
        enterIspMode();
        eraseDevice();
        programmer_.close(false);
    } catch (const std::exception&) {
        // The update has failed either way; its message says so.
        programmer_.close(false);
    }
}

// A signature missing from kGeometries keeps 64-byte pages and 0x2000 bytes of flash.
void FirmwareUpdater::chooseGeometry() {
    pageSize = 64;
    flashSize = 0x2000;
    for (const auto& g : kGeometries) {
        if (identity().deviceSignature == g.signature) {
            pageSize = g.pageSize;
            flashSize = g.flashSize;
        }
    }
}

// Returns 0 on success; every failure leaves as an exception, with updating cleared.
std::int32_t FirmwareUpdater::update(const std::string& fileName) {
    updating = true;
    try {
        status("Programming... New Configuration File");
        openAndCheckChip();
        // The whole file is read and checked before the chip is erased: a
        // damaged or cut-short file is refused while the old firmware still
        // runs.
        const files::MemoryImage image = readUpdateFile(fileName);
        eraseAndSetFuses();
        programAndVerify(image);
        finishUpdate();
    } catch (...) {
        // Clear the flag on the way out, whatever failed; the error passes on.
        updating = false;
        throw;
    }
    updating = false;
    return 0;
}

// Opens the interface afresh and makes sure the chip in programming mode is
// the microcontroller identification found.
void FirmwareUpdater::openAndCheckChip() {
    if (programmer_.isOpen()) programmer_.close(false);
    programmer_.open();
    pacer().sleep(1750);

    link().setClock(2);
    std::string signature;
    try {
        signature = enterIspMode();
    } catch (const std::exception&) {
        // Whatever kept the chip from answering, the user gets one text.
        throw ProgrammerError("Unable to enter ISP Mode");
    }
    // The signature must match the one identification reported, and after that it must start with
    // "1E".
    if (signature != identity().deviceSignature) {
        throw ProgrammerError("Programmer Type is Wrong. Unable to do firmware update");
    }
    if (!signature.starts_with("1E")) {
        throw ProgrammerError("Unable to read correct device signature\rClosing...");
    }
    chooseGeometry();
}

void FirmwareUpdater::eraseAndSetFuses() {
    status("Updating programmer... Opening Hardware\rNew Firmware version is 0x" +
           files::hextext::hexByte(identity().requiredFirmwareVersion));
    pacer().sleep(1000);

    status("Updating programmer... Erasing Firmware File");
    try {
        eraseDevice();
    } catch (const std::exception&) {
        throw ProgrammerError("Device Erase Failed\rClosing...");
    }

    status("Updating programmer... Programming Fuses");
    programFuses();
    // Let the new fuse values take effect before programming.
    link().holdReset(true);
    pacer().sleep(500);
    link().holdReset(false);
    pacer().sleep(500);
    // Programming mode is entered again after the reset pulse, before flash is written.
    enterIspMode();
}

void FirmwareUpdater::programAndVerify(const files::MemoryImage& image) {
    status("Updating programmer... Programming Firmware File");
    try {
        programFlash(image);
    } catch (const std::exception&) {
        throw ProgrammerError("Program Flash Failed\rClosing...");
    }

    status("Updating programmer... Verifying Firmware File");
    try {
        verifyFlash(image);
    } catch (const std::exception&) {
        eraseAfterFailedVerify();
        throw ProgrammerError("Firmware Update failed - try again or contact Velto Support");
    }
}

void FirmwareUpdater::finishUpdate() {
    // When lockChip is false, no lock bits are written, and the flag is set again for the next
    // update.
    if (lockChip) {
        status("Updating programmer... Programming Lockbits");
        programLockBits();
    } else {
        // Unlocked this once; the next update locks again.
        lockChip = true;
    }

    status("Updating programmer... Closing Hardware");
    programmer_.close(false);
    // The firmware hook holds back this exact text and shows it only after the programmer
    // identifies again.
    status(kUpdateCompleted);
    pacer().sleep(500);
    if (onCanClose) onCanClose();
}

std::string FirmwareUpdater::decipherUpdateFile(const std::string& fileName) {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing, so an unreadable
    // path is also refused as missing.
    if (!std::filesystem::exists(platform::pathFromUtf8(fileName), ec)) {
        throw ProgrammerError("Update File does not exist");
    }
    std::optional<std::string> text;
    try {
        const files::TextLines fileLines(files::readWholeFile(fileName, kMaxFirmwareFileBytes));
        std::string joined;
        // Rejoining the lines with CR LF means the file's own line endings do not change what is
        // deciphered.
        for (std::size_t i = 0; i < fileLines.size(); ++i) {
            joined += fileLines[i];
            joined += "\r\n";
        }
        text = cipher::decipherText(joined, cipher::makeKey("", firmwareKeyText));
    } catch (const std::exception& e) {
        throw ProgrammerError(std::string(e.what()) + "\rClosing..");
    }
    // decipherText gives no value for a file it cannot decipher.
    if (!text) throw ProgrammerError("Corrupt or Incorrect Firmware File");
    // The first two characters are a version tag, which must equal the hexByte text of the
    // required version. The tag is removed before the records are read.
    fileCheck = text->substr(0, 2);
    if (fileCheck != files::hextext::hexByte(identity().requiredFirmwareVersion)) {
        throw ProgrammerError("Update File version number mismatch");
    }
    text->erase(0, 2);
    return std::move(*text);
}

bool FirmwareUpdater::loadUpdateFile(const std::string& fileName, std::string& lines) {
    lines = decipherUpdateFile(fileName);
    // Keeps only the text before the first space, and the result is always true.
    if (const auto space = lines.find(' '); space != std::string::npos) lines.resize(space);
    return true;
}

files::MemoryImage FirmwareUpdater::readUpdateFile(const std::string& fileName) {
    const std::string text = decipherUpdateFile(fileName);
    // The image has kImageSize bytes; readFirmwareRecords stores only below flashSize.
    files::MemoryImage image(kImageSize);
    try {
        readFirmwareRecords(text, static_cast<std::uint32_t>(flashSize), image);
    } catch (const FirmwareFileError& e) {
        throw ProgrammerError(std::string("Corrupt or Incorrect Firmware File\r") + fileName +
                              ": " + e.what());
    }
    return image;
}

void FirmwareUpdater::eraseDevice() {
    static constexpr std::array<std::uint8_t, 4> kChipErase{0xAC, 0x80, 0xFF, 0xFF};
    // The same four-byte erase instruction is sent twice, with a 45 ms wait after each.
    link().exchange(kChipErase);
    pacer().sleep(45);
    link().exchange(kChipErase);
    pacer().sleep(45);
}

bool FirmwareUpdater::programFuses() {
    const std::string& signature = identity().deviceSignature;
    // The low fuse value depends on the signature and the programmer type. The high fuse depends
    // only on the signature.
    const bool v3 = signature == "1E9404" || signature == "1E9516";
    const std::uint8_t lowWanted = v3                                          ? 0xEF
                                   : identity().type == ProgrammerType::Keyfob ? 0xAF
                                                                               : 0x2F;
    const std::uint8_t highWanted = signature == "1E9702" ? 0x99 : 0xD9;

    const auto readFuse = [this](std::uint8_t b0, std::uint8_t b1) {
        const std::array<std::uint8_t, 4> instruction{b0, b1, 0xFF, 0xFF};
        // The fuse value comes back in byte 3 of the four-byte answer.
        const std::uint8_t value = link().exchange(instruction)[3];
        pacer().sleep(45);
        return value;
    };
    const auto writeFuse = [this](std::uint8_t b1, std::uint8_t value) {
        const std::array<std::uint8_t, 4> instruction{0xAC, b1, 0xFF, value};
        link().exchange(instruction);
        pacer().sleep(100);
    };

    if (readFuse(0x50, 0x00) != lowWanted) writeFuse(0xA0, lowWanted);
    // The firmware expects 0xD9 whenever the high fuse is not what it wants.
    if (readFuse(0x58, 0x08) != highWanted) writeFuse(0xA8, 0xD9);
    // This third fuse write is unconditional, and is made only for these three signatures.
    if (signature == "1E9404") {
        writeFuse(0xA4, 0xF9);
    } else if (signature == "1E9516") {
        writeFuse(0xA4, 0xFD);
    } else if (signature == "1E9702") {
        writeFuse(0xA4, 0xFF);
    }
    // The clock goes back to the configured choice after running at 2 since openAndCheckChip.
    link().setClock(programmer_.options.clockChoice);
    return true;
}

void FirmwareUpdater::programLockBits() {
    static constexpr std::array<std::uint8_t, 4> kWriteLock{0xAC, 0xFF, 0xFF, 0xFC};
    link().exchange(kWriteLock);
    pacer().sleep(45);
}

void FirmwareUpdater::programFlash(const files::MemoryImage& image) {
    const ThreadPriorityBoost boost;
    // Example: 0x2000 bytes in 64-byte pages gives 128 pages, and progress counts pages.
    const std::int32_t pages = flashSize / pageSize;
    std::vector<std::uint8_t> page(pageSize);
    reportProgress(0, pages);
    for (std::int32_t p = 0; p < pages; ++p) {
        const auto address = static_cast<std::uint32_t>(p) * pageSize;
        for (std::uint32_t i = 0; i < pageSize; ++i) page[i] = image.at(address + i);
        programPage(page, static_cast<std::int32_t>(address));
        reportProgress(p + 1, pages);
    }
}

void FirmwareUpdater::programPage(std::span<const std::uint8_t> data, std::int32_t address) {
    // Example: 64-byte pages hold 32 words, so the mask is 31.
    const std::uint32_t wordMask = pageSize / 2u - 1u;
    std::vector<std::uint8_t> out;
    out.reserve(4u * pageSize + 4u);
    // Each page byte becomes a four-byte instruction. The first byte depends on whether the byte
    // offset is even or odd, and the third is the byte's word index within the page. Offsets past
    // data.size() send 0xFF.
    for (std::uint32_t p = 0; p < pageSize; ++p) {
        out.push_back((p & 1u) == 0 ? 0x40 : 0x48);
        out.push_back(0xFF);
        out.push_back(static_cast<std::uint8_t>((p / 2u) & wordMask));
        out.push_back(p < data.size() ? data[p] : 0xFF);
    }
    const auto byteAddress = static_cast<std::uint32_t>(address);
    out.push_back(0x4C);
    // The page address is sent as a word address, masked to its page. Example: 0x1FC0 is word
    // 0xFE0, giving 0x0F and then 0xE0 & ~31 = 0xE0.
    out.push_back(static_cast<std::uint8_t>(byteAddress >> 9));
    out.push_back(static_cast<std::uint8_t>(((byteAddress >> 1) & ~wordMask) & 0xFF));
    out.push_back(0xFF);
    link().exchange(out);
    // Waits 50 ms after every page.
    pacer().sleep(50);
}

void FirmwareUpdater::readFlash(std::int32_t address, files::MemoryImage& image,
                                std::int32_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(4u * static_cast<std::size_t>(length));
    for (std::int32_t k = 0; k < length; ++k) {
        const auto at = static_cast<std::uint32_t>(address + k);
        const std::uint32_t word = at / 2;
        // The odd or even byte chooses the first instruction byte, and the word index follows,
        // high byte then low.
        out.push_back((at & 1u) != 0 ? 0x28 : 0x20);
        out.push_back(static_cast<std::uint8_t>(word >> 8));
        out.push_back(static_cast<std::uint8_t>(word & 0xFF));
        out.push_back(0xFF);
    }
    // One exchange carries the whole chunk; each read byte is in byte 3 of its four-byte answer.
    const auto answer = link().exchange(out);
    for (std::int32_t k = 0; k < length; ++k) {
        image.set(static_cast<std::uint32_t>(address + k),
                  answer[4 * static_cast<std::size_t>(k) + 3]);
    }
}

void FirmwareUpdater::verifyFlash(const files::MemoryImage& image) {
    files::MemoryImage readBack(image.size());
    std::int32_t differences = 0;
    {
        const ThreadPriorityBoost boost;
        // Example: with an image of 0x20000 bytes the chunk is 2048, so a 0x2000-byte flash takes
        // 4 reads.
        const auto chunk = static_cast<std::int32_t>(image.size()) / kVerifyChunks;
        reportProgress(0, flashSize);
        for (std::int32_t address = 0; address + chunk <= flashSize; address += chunk) {
            readFlash(address, readBack, chunk);
            reportProgress(address + chunk, flashSize);
        }
        // Only the first flashSize bytes are compared, and every mismatched byte counts.
        for (std::int32_t i = 0; i < flashSize; ++i) {
            const auto a = static_cast<std::uint32_t>(i);
            if (readBack.at(a) != image.at(a)) ++differences;
        }
    }
    if (differences != 0) {
        throw ProgrammerError("Flash Failed Verify - " + std::to_string(differences) +
                              " errors found : Check Setup button for options");
    }
}

// Backslashes in the entry become slashes, and the result is joined to the settings folder.
std::string firmwareFilePath(const std::string& settingsFolder, const std::string& entry) {
    std::string relative = entry;
    for (auto& c : relative) {
        if (c == '\\') c = '/';
    }
    return platform::utf8FromPath(platform::pathFromUtf8(settingsFolder) / relative);
}

}  // namespace drumlo::firmware
