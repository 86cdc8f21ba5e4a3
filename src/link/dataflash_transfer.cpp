// DataFlash pages, erases and the keyfob's internal EEPROM through the
// programmer's firmware.

#include <algorithm>
#include <filesystem>

#include "files/file_loader.h"
#include "link/programmer_link.h"

namespace drumlo::link {

namespace {

// The byte the firmware answers with when a command has gone through; every success check below
// compares an answer with it.
constexpr std::uint8_t kBang = '!';
// readBlock sends three bytes for each byte it asks for, so this keeps 3 * n within kBufferSize
// less one; a 100-byte buffer would allow 33.
constexpr std::size_t kMaxReadBytes = (ProgrammerLink::kBufferSize - 1) / 3;

// Writes the low 24 bits least significant first, so 0x012345 goes as 45 23 01 and any higher bits
// are dropped.
void putAddress(std::uint8_t* at, std::int32_t address) {
    at[0] = static_cast<std::uint8_t>(address & 0xFF);
    at[1] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    at[2] = static_cast<std::uint8_t>((address >> 16) & 0xFF);
}

}  // namespace

// Page 3 becomes byte address 1536 for types 0 to 3 and 6, 768 for type 4, 768 or 3072 for type 5
// depending on isAt45db641, and stays 3 for any other type.
std::int32_t ProgrammerLink::storageAddress(std::int32_t page) const {
    switch (id_.type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
            return page * 512;
        case 4:
            return page * 256;
        case 5:
            return isAt45db641 ? page * 256 : page * 1024;
        default:
            return page;
    }
}

// Both 0xFF and 0x3F count as blank; the first other byte among the pageSize bytes from `from`
// gives false.
bool ProgrammerLink::pageIsBlank(const files::MemoryImage& image, std::uint32_t from) const {
    const auto size = static_cast<std::uint32_t>(id_.pageSize);
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t b = image.at(from + i);
        if (b != 0xFF && b != 0x3F) return false;
    }
    return true;
}

bool ProgrammerLink::writePage(const files::MemoryImage& zoqHex, std::int32_t addr,
                                    std::uint16_t len, std::uint32_t offset) {
    redLEDoff();
    const std::uint8_t type = id_.type;
    const std::int32_t address = storageAddress(addr);
    // A blank page is skipped and reported as written, except for keyfobs (type 4), a whole-slot
    // erase, or type 5 with isAt45db642.
    if (type != 4 && pageIsBlank(zoqHex, offset) && !eraseWholeSlot && !(type == 5 && isAt45db642)) {
        return true;
    }
    std::vector<std::uint8_t> payload(std::size_t{len} + 6);
    payload[0] = 'W';
    putAddress(&payload[1], address);
    if (type == 4) {
        // For keyfobs the two length bytes are the block count and the number of 256-byte units,
        // so len 256 with keyfobBlock 64 gives 4 and 1; max keeps a zero keyfobBlock from dividing
        // by zero.
        payload[4] = static_cast<std::uint8_t>(len / std::max(id_.keyfobBlock, 1));
        payload[5] = static_cast<std::uint8_t>(len / 256);
    } else {
        payload[4] = static_cast<std::uint8_t>(len & 0xFF);
        payload[5] = static_cast<std::uint8_t>(len >> 8);
    }
    for (std::uint32_t i = 0; i < len; ++i) payload[6 + i] = zoqHex.at(offset + i);
    frame(payload);
    settleQueue();

    pacer_.sleep(type == 4 ? 2 * pageDelayMs : pageDelayMs);
    pacer_.processEvents();
    const std::uint8_t status = readByte();
    // A status of 0xFF fails the page before the rest of the answer is read.
    if (status == 0xFF) return false;
    readByte();
    readOnly();
    redLEDon();
    // Keyfobs pass on any status but 0xFF; other types pass only with status bit 0x40 clear.
    return type == 4 || (status & 0x40) == 0;
}

// Used for types 2 and 3, where `len` is half a page: a framed header with the first half goes
// out, then the framed second half taken from offset + len.
bool ProgrammerLink::writePageInHalves(const files::MemoryImage& zoqHex, std::int32_t addr,
                                           std::uint16_t len, std::uint32_t offset) {
    redLEDoff();
    const std::int32_t address = addr * 512;
    // A blank page is erased instead, and its data is written only if that erase fails.
    if (pageIsBlank(zoqHex, offset)) {
        if (erasePage(address)) return true;
    }
    std::vector<std::uint8_t> payload(std::size_t{len} + 6);
    payload[0] = 'W';
    putAddress(&payload[1], address);
    payload[4] = static_cast<std::uint8_t>(len & 0xFF);
    payload[5] = static_cast<std::uint8_t>(len >> 8);
    for (std::uint32_t i = 0; i < len; ++i) payload[6 + i] = zoqHex.at(offset + i);
    frame(payload);
    settleQueue();
    pacer_.sleep(halfPageDelayMs);

    std::vector<std::uint8_t> second(len);
    for (std::uint32_t i = 0; i < len; ++i) second[i] = zoqHex.at(offset + len + i);
    frame(second);
    settleQueue();
    pacer_.sleep(pageDelayMs);
    pacer_.processEvents();

    const std::uint8_t status = readByte();
    readByte();
    redLEDon();
    return (status & 0x40) == 0;
}

// Page b of the slot is taken from b * pageSize in the image, whatever entry.firstPage is; a
// failure throws rather than returning false.
bool ProgrammerLink::writeSlot(const files::MemoryImage& zoqHex, const SlotWrite& entry) {
    try {
        writeByte('V');
        readByte();
        const std::uint8_t version = readByte();
        const std::uint8_t last = readByte();
        // Of the three bytes answering 'V' the first is dropped; a version equal to the required
        // one, or a final '!', accepts the programmer.
        if (!(version == id_.requiredFirmwareVersion || last == kBang)) {
            throw ProgrammerError("Programmer not detected");
        }
        const std::int32_t first = entry.firstPage;
        const std::int32_t pages = std::max(entry.pageCount, 1);
        const std::uint8_t type = id_.type;
        // Keyfobs first get 240 header bytes in their internal EEPROM.
        if (type == 4) writeInternalEeprom(entry.header, 240);

        reportProgress(0, pages);
        if (onStatus) onStatus("Loading Programmer");
        const auto pageSize = static_cast<std::uint32_t>(id_.pageSize);
        for (std::int32_t b = 0; b < pages; ++b) {
            const std::uint32_t ptr = static_cast<std::uint32_t>(b) * pageSize;
            const bool ok =
                (type == 2 || type == 3)
                    ? writePageInHalves(zoqHex, first + b,
                                                 static_cast<std::uint16_t>(pageSize / 2), ptr)
                    : writePage(zoqHex, first + b, static_cast<std::uint16_t>(pageSize),
                                          ptr);
            if (!ok) throw ProgrammerError("Verify Failure During Load - Please Try Again");
            // Reported against pages - 1 so the last page shows as complete; a single page reports
            // (0, 0).
            reportProgress(b, pages - 1);
        }
        readOnly();
        return true;
    } catch (const std::exception& e) {
        // Every failure, whatever raised it, ends the write with the link
        // closed and the message as the link's error.
        close(false);
        throw ProgrammerError(e.what());
    }
}

// Keeps what a failed read left in the buffer, as Intel hex in the data folder; without a buffer
// nothing is written.
void ProgrammerLink::saveDfError() {
    if (!readBuffer) return;
    const auto file = (std::filesystem::path(env_.dataFolder) / "dferror.hex").string();
    files::FileLoader::saveFile(file, *readBuffer, files::SaveFormat::Intel);
}

bool ProgrammerLink::readBlock(std::int32_t addr, std::int32_t numbytes, std::int32_t offset) {
    if (!readBuffer) throw ProgrammerError("No buffer for the read");
    if (numbytes < 0 || static_cast<std::size_t>(numbytes) > kMaxReadBytes) {
        throw ProgrammerError("Read request larger than the link buffer");
    }
    redLEDoff();
    std::int32_t address = id_.type <= 6 ? storageAddress(addr) : addr;
    // Offset 2 reads the second half of the page: with pageSize 528 the address moves up by 264.
    if (offset == 2) address += id_.pageSize / 2;

    writeByte('R');
    std::array<std::uint8_t, 8> request{0x11,
                                        0x04,
                                        0x00,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint8_t>(numbytes & 0xFF),
                                        static_cast<std::uint8_t>((numbytes >> 8) & 0xFF)};
    putAddress(&request[3], address);
    send(request);
    pacer_.sleep(50);

    const auto n = static_cast<std::size_t>(numbytes);
    // One group 20 00 00 is sent for each byte wanted, after which the n answer bytes are
    // received.
    for (std::size_t i = 0; i < n; ++i) {
        outBuf_[3 * i] = 0x20;
        outBuf_[3 * i + 1] = 0x00;
        outBuf_[3 * i + 2] = 0x00;
    }
    send(std::span<const std::uint8_t>(outBuf_.data(), 3 * n));
    pacer_.sleep(readAll ? 10 : 5);
    const auto bytes = receive(n);

    // With readAll, offsets 0 and 1 place byte i at addr * pageSize + i, offset 2 half a page
    // further, and any other offset is added as it stands; addr 3, pageSize 512, offset 2 puts
    // byte i at 1792 + i. Without readAll byte i goes to position i.
    const auto pageBase = static_cast<std::int64_t>(addr) * id_.pageSize;
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t pos = static_cast<std::int64_t>(i);
        if (readAll) {
            if (offset == 1) {
                pos += pageBase;
            } else if (offset == 2) {
                pos += pageBase + id_.pageSize / 2;
            } else {
                pos += offset + pageBase;
            }
        }
        readBuffer->set(static_cast<std::uint32_t>(pos), bytes[i]);
    }

    // Without a final '!' three more bytes are drained and the buffer is saved to dferror.hex
    // before false is returned.
    if (readOnly() == kBang) {
        redLEDon();
        return true;
    }
    readOnly();
    readOnly();
    readOnly();
    saveDfError();
    return false;
}

// Takes a byte address, not a page. The frame is 'E', the address and 0x81; as many bytes as were
// sent are read back and dropped before the '!' that confirms the erase.
bool ProgrammerLink::erasePage(std::int32_t addr) {
    redLEDoff();
    std::array<std::uint8_t, 5> payload{'E', 0, 0, 0, 0x81};
    putAddress(&payload[1], addr);
    sendFrameOnly(payload);
    pacer_.sleep(35);
    receive(payload.size());
    settleQueue();
    pacer_.processEvents();
    const bool ok = readByte() == kBang;
    redLEDon();
    return ok;
}

bool ProgrammerLink::eraseBlocks() {
    const std::int32_t pages = id_.pageSize > 0 ? id_.dataFlashSize / id_.pageSize : 0;
    reportProgress(0, pages);
    // One command covers eight pages: 'E', the address of the first and 0x50; 4096 pages take 512
    // commands, each of which must be answered with '!'.
    for (std::int32_t page = 0; page < pages; page += 8) {
        std::array<std::uint8_t, 3> a{};
        putAddress(a.data(), storageAddress(page));
        writeByte('E');
        writeByte(a[0]);
        writeByte(a[1]);
        writeByte(a[2]);
        writeByte(0x50);
        pacer_.sleep(100);
        if (readByte() != kBang) throw ProgrammerError("Erase Failed");
        reportProgress(page + 8, pages);
    }
    return true;
}

bool ProgrammerLink::chipErase() {
    // Type 5 is polled up to 200 times, every other type 6, about a second apart.
    const std::int32_t polls = id_.type == 5 ? 200 : 6;
    reportProgress(0, polls);
    // A lost device reads as an idle bus, all ones, which would look like
    // the ready flag: only a status that really arrived counts.
    lastStatus_ = UsbStatus::Ok;
    writeByte('e');
    readByte();
    pacer_.sleep(1000);
    bool ready = false;
    std::int32_t i = 0;
    // A ready flag counts only before the last poll: with polls 6, i runs from 0 to 9, and ready
    // seen at i 9 still fails.
    const std::int32_t lastPoll = polls + 3;
    for (; i <= lastPoll; ++i) {
        writeByte('S');
        writeByte(0x00);
        const std::uint8_t status = readByte();
        readByte();
        if (lastStatus_ != UsbStatus::Ok) break;
        if ((status & 0x80) != 0) {
            ready = true;
            break;
        }
        reportProgress(i, polls);
        pacer_.sleep(1000);
    }
    reportProgress(0, polls);
    return ready && i < lastPoll;
}

// The count goes as one byte; the answer fills readBuffer from position 0 and must end in '!',
// otherwise three more bytes are drained and dferror.hex is written.
bool ProgrammerLink::readInternalEeprom(std::int32_t numBytes) {
    if (!readBuffer) throw ProgrammerError("No buffer for the read");
    writeByte('x');
    writeByte(static_cast<std::uint8_t>(numBytes));
    for (std::int32_t i = 0; i < numBytes; ++i) {
        readBuffer->set(static_cast<std::uint32_t>(i), readOnly());
    }
    if (readOnly() == kBang) return true;
    readOnly();
    readOnly();
    readOnly();
    saveDfError();
    return false;
}

// `header` must hold at least numbytes bytes; each goes with the low byte of its address, and the
// first one not acknowledged throws, leaving earlier ones written.
bool ProgrammerLink::writeInternalEeprom(std::span<const std::uint8_t> header, std::int32_t numbytes) {
    for (std::int32_t a = 0; a < numbytes; ++a) {
        writeByte('X');
        writeByte(header[static_cast<std::size_t>(a)]);
        writeByte(static_cast<std::uint8_t>(a));
        if (readByte() != kBang) throw ProgrammerError("Error Writing EEPROM");
    }
    return true;
}

// Reads numbytes bytes with 'x' and a two-byte count and saves them as Intel hex only after a
// final '!'; the link is closed on every path, and true means the file was saved.
bool ProgrammerLink::readDebugHeader(std::int32_t numbytes, const std::string& filename) {
    try {
        if (!isOpen) checkProgrammer();
    } catch (const std::exception&) {
        // Any failure to reach the programmer simply means no record.
        close(false);
        return false;
    }
    bool ok = false;
    try {
        writeByte('x');
        writeByte(static_cast<std::uint8_t>(numbytes & 0xFF));
        writeByte(static_cast<std::uint8_t>((numbytes >> 8) & 0xFF));
        files::MemoryImage image(static_cast<std::uint32_t>(numbytes));
        for (std::int32_t i = 0; i < numbytes; ++i) {
            image.set(static_cast<std::uint32_t>(i), readByte());
        }
        if (readOnly() == kBang) {
            ok = files::FileLoader::saveFile(filename, image, files::SaveFormat::Intel) == 0;
        } else {
            readOnly();
            readOnly();
            readOnly();
        }
    } catch (...) {
        // Close the link on the way out whatever failed, then let it pass.
        close(false);
        throw;
    }
    close(false);
    return ok;
}

}  // namespace drumlo::link
