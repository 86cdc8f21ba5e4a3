/*
 * Moves data between the host and the programmer's DataFlash and internal EEPROM through
 * single-letter firmware commands over the MPSSE link, several of them ending with a '!' when they
 * succeed. storageAddress turns page numbers into byte addresses according to the identified type
 * and DataFlash chip. writeSlot runs the page writes. For the keyfob, it clears the header's
 * program mark first, verifies the pages by reading them back through pagesMatch into a temporary
 * buffer, and writes the header last. Reads land in readBuffer, which the caller must create
 * beforehand.
 */
#include "link/programmer_storage.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "files/file_loader.h"
#include "link/link_errors.h"
#include "platform/utf8_path.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kBang = '!';
// (65536 - 1) / 3 = 21845 is the largest byte count readBlock accepts.
constexpr std::size_t kMaxReadBytes = (MpsseLink::kBufferSize - 1) / 3;
constexpr const char* kWriteFailed = "Verify Failure During Load - Please Try Again";
// The keyfob header byte that is 0 only in a program's header.
constexpr std::uint8_t kProgramMarkByte = 2;
constexpr std::uint8_t kNoProgram = 0xFF;

// Three bytes, low first: 0x012345 is stored as 0x45 0x23 0x01; bits above the 24th are dropped.
void putAddress(std::uint8_t* at, std::int32_t address) {
    at[0] = static_cast<std::uint8_t>(address & 0xFF);
    at[1] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    at[2] = static_cast<std::uint8_t>((address >> 16) & 0xFF);
}

// 'W', the address and the length field, then the data.
std::vector<std::uint8_t> writeCommand(std::int32_t address, std::uint8_t lengthLow,
                                       std::uint8_t lengthHigh, const files::MemoryImage& image,
                                       std::uint32_t offset, std::uint16_t length) {
    std::vector<std::uint8_t> payload(std::size_t{length} + 6);
    payload[0] = 'W';
    putAddress(&payload[1], address);
    payload[4] = lengthLow;
    payload[5] = lengthHigh;
    for (std::uint32_t i = 0; i < length; ++i) payload[6 + i] = image.at(offset + i);
    return payload;
}

}  // namespace

void ProgrammerStorage::reportProgress(std::int32_t current, std::int32_t max) {
    if (onProgress) onProgress(current, max);
}

// On a portable with the AT45DB641, page 10 becomes address 2560, and with the other chip 10240.
// An unknown type keeps the page number, and every other type multiplies by its traits' address
// unit.
std::int32_t ProgrammerStorage::storageAddress(std::int32_t page) const {
    if (id_.type == ProgrammerType::Portable) return id_.isAt45db641 ? page * 256 : page * 1024;
    if (!isKnown(id_.type)) return page;
    return page * traitsOf(id_.type).addressUnit;
}

bool ProgrammerStorage::pageIsBlank(const files::MemoryImage& image, std::uint32_t from) const {
    const auto size = static_cast<std::uint32_t>(id_.pageSize);
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t b = image.at(from + i);
        if (b != 0xFF && b != 0x3F) return false;
    }
    return true;
}

bool ProgrammerStorage::writePage(const files::MemoryImage& image, std::int32_t page,
                                  std::uint16_t length, std::uint32_t offset) {
    link_.setRedLed(false);
    const bool keyfob = id_.type == ProgrammerType::Keyfob;
    // Keyfobs, the whole-slot option and portables with the AT45DB642 write every page; otherwise
    // a blank page is skipped and reported as written.
    const bool writeBlanks = keyfob || options_.eraseWholeSlot ||
                             (id_.type == ProgrammerType::Portable && id_.isAt45db642);
    if (!writeBlanks && pageIsBlank(image, offset)) return true;
    const std::int32_t address = storageAddress(page);
    // The first keyfob counts its length in EEPROM blocks and 256-byte pages.
    const auto lengthLow =
        static_cast<std::uint8_t>(keyfob ? length / std::max(id_.keyfobBlock, 1) : length & 0xFF);
    // For length 256 and keyfobBlock 16 the keyfob fields are 16 and 1; on other types 528 goes
    // out as 0x10 0x02. The max keeps a keyfob block of 0 from dividing by zero.
    const auto lengthHigh = static_cast<std::uint8_t>(keyfob ? length / 256 : length >> 8);
    link_.frame(writeCommand(address, lengthLow, lengthHigh, image, offset, length));
    link_.settle();

    link_.pacer().sleep(keyfob ? 2 * options_.pageDelayMs : options_.pageDelayMs);
    const std::uint8_t status = link_.readByte();
    // A status of 0xFF means no answer arrived. Bit 0x40 counts as failure on every type but the
    // keyfob, whose pages writeSlot checks by reading them back.
    if (status == 0xFF) return false;
    link_.readByte();
    link_.readOnly();
    link_.setRedLed(true);
    return keyfob || (status & 0x40) == 0;
}

bool ProgrammerStorage::writePageInHalves(const files::MemoryImage& image, std::int32_t page,
                                          std::uint16_t halfLength, std::uint32_t offset) {
    link_.setRedLed(false);
    // Halves always address 512 bytes per page, whatever storageAddress would give.
    const std::int32_t address = page * 512;
    // A blank page is erased instead of written; only if that erase fails is it written like any
    // other page.
    if (pageIsBlank(image, offset)) {
        if (erasePage(address)) return true;
    }
    link_.frame(writeCommand(address, static_cast<std::uint8_t>(halfLength & 0xFF),
                             static_cast<std::uint8_t>(halfLength >> 8), image, offset,
                             halfLength));
    link_.settle();
    link_.pacer().sleep(options_.halfPageDelayMs);

    // The second half goes out as a bare frame without a command header, taken from offset plus
    // halfLength: for a 1024-byte page, bytes 512 to 1023.
    std::vector<std::uint8_t> second(halfLength);
    for (std::uint32_t i = 0; i < halfLength; ++i) second[i] = image.at(offset + halfLength + i);
    link_.frame(second);
    link_.settle();
    link_.pacer().sleep(options_.pageDelayMs);

    const std::uint8_t status = link_.readByte();
    link_.readByte();
    link_.setRedLed(true);
    return (status & 0x40) == 0;
}

bool ProgrammerStorage::writeSlot(const files::MemoryImage& image, const SlotWrite& entry) {
    try {
        // After 'V' one byte is dropped, then the firmware version and a last byte are read. A
        // version equal to the required one, or a final '!', lets the write go on.
        link_.writeByte('V');
        link_.readByte();
        const std::uint8_t version = link_.readByte();
        const std::uint8_t last = link_.readByte();
        if (!(version == id_.requiredFirmwareVersion || last == kBang)) {
            throw ProgrammerError("Programmer not detected");
        }
        const std::int32_t first = entry.firstPage;
        const std::int32_t pages = std::max(entry.pageCount, 1);
        // The first keyfob's header lives apart from its data: until the data
        // are in and checked, it must not read as a program, neither to the
        // list nor to the keyfob in the field.
        const bool keyfob = id_.type == ProgrammerType::Keyfob;
        if (keyfob) markKeyfobHeaderEmpty();

        reportProgress(0, pages);
        if (onStatus) onStatus("Loading Programmer");
        const auto pageSize = static_cast<std::uint32_t>(id_.pageSize);
        for (std::int32_t b = 0; b < pages; ++b) {
            const std::uint32_t from = static_cast<std::uint32_t>(b) * pageSize;
            // Eight-way programmers write in halves and the others write whole pages; each page
            // starts at b times pageSize in the image.
            const bool ok =
                isEightWay(id_.type)
                    ? writePageInHalves(image, first + b, static_cast<std::uint16_t>(pageSize / 2),
                                        from)
                    : writePage(image, first + b, static_cast<std::uint16_t>(pageSize), from);
            if (!ok) throw ProgrammerError(kWriteFailed);
            reportProgress(b, pages - 1);
        }
        link_.readOnly();
        if (keyfob) {
            // Its page writes report no compare result that can be trusted.
            if (onStatus) onStatus("Verifying Programmer");
            if (!pagesMatch(image, first, pages)) throw ProgrammerError(kWriteFailed);
            // The header is written only after the read-back matched, so a failed verify leaves
            // the mark byte at 0xFF.
            writeKeyfobHeader(entry.header);
        }
        return true;
    } catch (const std::exception& e) {
        // Every failure, whatever raised it, ends the write with the link
        // closed and the message as the link's error.
        link_.close(false);
        // Any exception, a ProgrammerError included, is rethrown as a ProgrammerError that carries
        // only its message.
        throw ProgrammerError(e.what());
    }
}

void ProgrammerStorage::saveReadError() {
    if (!readBuffer) return;
    const auto file =
        platform::utf8FromPath(platform::pathFromUtf8(env_.dataFolder) / "dferror.hex");
    files::FileLoader::saveFile(file, *readBuffer, files::SaveFormat::Intel);
}

bool ProgrammerStorage::readBlock(std::int32_t page, std::int32_t count, std::int32_t part) {
    if (!readBuffer) throw ProgrammerError("No buffer for the read");
    if (count < 0 || static_cast<std::size_t>(count) > kMaxReadBytes) {
        throw ProgrammerError("Read request larger than the link buffer");
    }
    link_.setRedLed(false);
    std::int32_t address = isKnown(id_.type) ? storageAddress(page) : page;
    if (part == 2) address += id_.pageSize / 2;

    link_.writeByte('R');
    // After 'R', a raw MPSSE bytes-out command with length field 4 sends five bytes: the three
    // address bytes filled in below and the count, low byte first.
    std::array<std::uint8_t, 8> request{0x11,
                                        0x04,
                                        0x00,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint8_t>(count & 0xFF),
                                        static_cast<std::uint8_t>((count >> 8) & 0xFF)};
    putAddress(&request[3], address);
    link_.send(request);
    link_.pacer().sleep(50);

    const auto n = static_cast<std::size_t>(count);
    link_.clockIn(n);
    link_.pacer().sleep(readAll ? 10 : 5);
    const auto bytes = link_.receive(n);

    const auto pageBase = static_cast<std::int64_t>(page) * id_.pageSize;
    // With readAll off, bytes land from 0. With it on, part 1 starts at page times pageSize, part
    // 2 half a page later, and any other part is added to that base as an offset: page 3 of 256
    // bytes with part 2 starts at 896.
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t pos = static_cast<std::int64_t>(i);
        if (readAll) {
            if (part == 1) {
                pos += pageBase;
            } else if (part == 2) {
                pos += pageBase + id_.pageSize / 2;
            } else {
                pos += part + pageBase;
            }
        }
        readBuffer->set(static_cast<std::uint32_t>(pos), bytes[i]);
    }

    // A trailing '!' means the block arrived whole; otherwise three more bytes are drained and the
    // buffer is dumped to dferror.hex.
    if (link_.readOnly() == kBang) {
        link_.setRedLed(true);
        return true;
    }
    link_.readOnly();
    link_.readOnly();
    link_.readOnly();
    saveReadError();
    return false;
}

bool ProgrammerStorage::erasePage(std::int32_t address) {
    link_.setRedLed(false);
    // 'E', the address and 0x81 go out in one frame. The five echoed bytes are read back after 35
    // ms only to empty the input, and the '!' that follows decides the result.
    std::array<std::uint8_t, 5> payload{'E', 0, 0, 0, 0x81};
    putAddress(&payload[1], address);
    link_.sendFrame(payload);
    link_.pacer().sleep(35);
    link_.receive(payload.size());
    link_.settle();
    const bool ok = link_.readByte() == kBang;
    link_.setRedLed(true);
    return ok;
}

bool ProgrammerStorage::eraseBlocks() {
    // One erase per 8 pages: 8192 pages of 256 bytes take 1024 commands, 100 ms each. With no page
    // size nothing is erased and true is returned.
    const std::int32_t pages = id_.pageSize > 0 ? id_.dataFlashSize / id_.pageSize : 0;
    reportProgress(0, pages);
    for (std::int32_t page = 0; page < pages; page += 8) {
        std::array<std::uint8_t, 3> a{};
        putAddress(a.data(), storageAddress(page));
        link_.writeByte('E');
        link_.writeByte(a[0]);
        link_.writeByte(a[1]);
        link_.writeByte(a[2]);
        link_.writeByte(0x50);
        link_.pacer().sleep(100);
        if (link_.readByte() != kBang) throw ProgrammerError("Erase Failed");
        reportProgress(page + 8, pages);
    }
    return true;
}

bool ProgrammerStorage::chipErase() {
    // Portables allow 200 polls and other types 6, about one second apart; a failed USB call ends
    // the polling as not ready.
    const std::int32_t polls = id_.type == ProgrammerType::Portable ? 200 : 6;
    reportProgress(0, polls);
    // A lost device reads as an idle bus, all ones, which would look like
    // the ready flag: only a status that really arrived counts.
    link_.clearStatus();
    link_.writeByte('e');
    link_.readByte();
    link_.pacer().sleep(1000);
    bool ready = false;
    std::int32_t i = 0;
    // Polls i = 0 to polls + 3, but readiness counts only before the last one: with 6 polls, ready
    // at i = 9 still returns false.
    const std::int32_t lastPoll = polls + 3;
    for (; i <= lastPoll; ++i) {
        link_.writeByte('S');
        link_.writeByte(0x00);
        const std::uint8_t status = link_.readByte();
        link_.readByte();
        if (link_.lastStatus() != UsbStatus::Ok) break;
        if ((status & 0x80) != 0) {
            ready = true;
            break;
        }
        reportProgress(i, polls);
        link_.pacer().sleep(1000);
    }
    reportProgress(0, polls);
    return ready && i < lastPoll;
}

bool ProgrammerStorage::readInternalEeprom(std::int32_t count) {
    if (!readBuffer) throw ProgrammerError("No buffer for the read");
    link_.writeByte('x');
    // The count goes out as one byte, so values above 255 wrap; the bytes are stored from index 0.
    link_.writeByte(static_cast<std::uint8_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        readBuffer->set(static_cast<std::uint32_t>(i), link_.readOnly());
    }
    if (link_.readOnly() == kBang) return true;
    link_.readOnly();
    link_.readOnly();
    link_.readOnly();
    saveReadError();
    return false;
}

bool ProgrammerStorage::writeInternalEeprom(std::span<const std::uint8_t> header,
                                            std::int32_t count) {
    for (std::int32_t a = 0; a < count; ++a) {
        // header must hold at least count bytes, and each address keeps only its low 8 bits. A
        // failing byte throws, so the result is either true or an exception.
        writeEepromByte(static_cast<std::uint8_t>(a), header[static_cast<std::size_t>(a)]);
    }
    return true;
}

void ProgrammerStorage::writeEepromByte(std::uint8_t address, std::uint8_t value) {
    link_.writeByte('X');
    link_.writeByte(value);
    link_.writeByte(address);
    if (link_.readByte() != kBang) throw ProgrammerError("Error Writing EEPROM");
}

void ProgrammerStorage::markKeyfobHeaderEmpty() {
    writeEepromByte(kProgramMarkByte, kNoProgram);
}

void ProgrammerStorage::writeKeyfobHeader(std::span<const std::uint8_t> header) {
    // At most 240 bytes. The mark byte is skipped in the loop and written last, so the header
    // reads as a program only once every other byte is in.
    const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(header.size(), 240));
    for (std::uint8_t a = 0; a < count; ++a) {
        if (a != kProgramMarkByte) writeEepromByte(a, header[a]);
    }
    if (count > kProgramMarkByte) writeEepromByte(kProgramMarkByte, header[kProgramMarkByte]);
}

bool ProgrammerStorage::pagesMatch(const files::MemoryImage& image, std::int32_t firstPage,
                                   std::int32_t pages) {
    const auto pageSize = static_cast<std::uint32_t>(id_.pageSize);
    // The read goes to a buffer of its own; the caller's comes back after.
    struct Swap {
        ProgrammerStorage& s;
        std::unique_ptr<files::MemoryImage> saved;
        bool savedAll;
        ~Swap() {
            s.readBuffer = std::move(saved);
            s.readAll = savedAll;
        }
    } swap{*this, std::move(readBuffer), readAll};
    // One page of buffer with readAll off, so each block lands at index 0 and is compared with the
    // image at b times pageSize.
    readBuffer = std::make_unique<files::MemoryImage>(pageSize);
    readAll = false;
    reportProgress(0, pages);
    for (std::int32_t b = 0; b < pages; ++b) {
        if (!readBlock(firstPage + b, static_cast<std::int32_t>(pageSize), 0)) return false;
        const std::uint32_t from = static_cast<std::uint32_t>(b) * pageSize;
        for (std::uint32_t i = 0; i < pageSize; ++i) {
            if (readBuffer->at(i) != image.at(from + i)) return false;
        }
        reportProgress(b, pages - 1);
    }
    return true;
}

bool ProgrammerStorage::readDebugRecord(std::int32_t count, const std::string& fileName) {
    link_.writeByte('x');
    // Here the count takes two bytes, low first: 300 goes out as 0x2C 0x01. The bytes are then
    // read with readByte, which sends 0xFF for each one.
    link_.writeByte(static_cast<std::uint8_t>(count & 0xFF));
    link_.writeByte(static_cast<std::uint8_t>((count >> 8) & 0xFF));
    files::MemoryImage image(static_cast<std::uint32_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        image.set(static_cast<std::uint32_t>(i), link_.readByte());
    }
    if (link_.readOnly() == kBang) {
        // The record counts as good only if the final '!' arrived and saveFile returned 0;
        // otherwise three bytes are drained and no file is written.
        return files::FileLoader::saveFile(fileName, image, files::SaveFormat::Intel) == 0;
    }
    link_.readOnly();
    link_.readOnly();
    link_.readOnly();
    return false;
}

}  // namespace drumlo::link
