// DataFlash pages, erases and the keyfob's internal EEPROM through the
// programmer's firmware.

#include <algorithm>
#include <filesystem>

#include "files/file_loader.h"
#include "link/read_prog.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kBang = '!';
constexpr std::size_t kMaxReadBytes = (TReadProg::kBufferSize - 1) / 3;

void putAddress(std::uint8_t* at, std::int32_t address) {
    at[0] = static_cast<std::uint8_t>(address & 0xFF);
    at[1] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    at[2] = static_cast<std::uint8_t>((address >> 16) & 0xFF);
}

}  // namespace

std::int32_t TReadProg::storageAddress(std::int32_t page) const {
    switch (id_.ProgrammerType) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
            return page * 512;
        case 4:
            return page * 256;
        case 5:
            return super641 ? page * 256 : page * 1024;
        default:
            return page;
    }
}

bool TReadProg::pageIsBlank(const files::THexList& image, std::uint32_t from) const {
    const auto size = static_cast<std::uint32_t>(id_.PageSize);
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t b = image.GetValue(from + i);
        if (b != 0xFF && b != 0x3F) return false;
    }
    return true;
}

bool TReadProg::WriteXDataFlashPage(const files::THexList& zoqHex, std::int32_t Addr,
                                    std::uint16_t len, std::uint32_t PTR) {
    redLEDoff();
    const std::uint8_t type = id_.ProgrammerType;
    const std::int32_t address = storageAddress(Addr);
    if (type != 4 && pageIsBlank(zoqHex, PTR) && !EraseWholeSlot && !(type == 5 && is642)) {
        return true;
    }
    std::vector<std::uint8_t> payload(std::size_t{len} + 6);
    payload[0] = 'W';
    putAddress(&payload[1], address);
    if (type == 4) {
        payload[4] = static_cast<std::uint8_t>(len / std::max(id_.KeyfobBlock, 1));
        payload[5] = static_cast<std::uint8_t>(len / 256);
    } else {
        payload[4] = static_cast<std::uint8_t>(len & 0xFF);
        payload[5] = static_cast<std::uint8_t>(len >> 8);
    }
    for (std::uint32_t i = 0; i < len; ++i) payload[6 + i] = zoqHex.GetValue(PTR + i);
    frame(payload);
    settleQueue();

    pacer_.sleep(type == 4 ? 2 * dfPageDelay : dfPageDelay);
    pacer_.processEvents();
    const std::uint8_t status = ReadData();
    if (status == 0xFF) return false;
    ReadData();
    readOnly();
    redLEDon();
    return type == 4 || (status & 0x40) == 0;
}

bool TReadProg::WriteXDataFlashPage2halves(const files::THexList& zoqHex, std::int32_t Addr,
                                           std::uint16_t len, std::uint32_t PTR) {
    redLEDoff();
    const std::int32_t address = Addr * 512;
    if (pageIsBlank(zoqHex, PTR)) {
        if (EraseDFpage(address)) return true;
    }
    std::vector<std::uint8_t> payload(std::size_t{len} + 6);
    payload[0] = 'W';
    putAddress(&payload[1], address);
    payload[4] = static_cast<std::uint8_t>(len & 0xFF);
    payload[5] = static_cast<std::uint8_t>(len >> 8);
    for (std::uint32_t i = 0; i < len; ++i) payload[6 + i] = zoqHex.GetValue(PTR + i);
    frame(payload);
    settleQueue();
    pacer_.sleep(dfHalfPageDelay);

    std::vector<std::uint8_t> second(len);
    for (std::uint32_t i = 0; i < len; ++i) second[i] = zoqHex.GetValue(PTR + len + i);
    frame(second);
    settleQueue();
    pacer_.sleep(dfPageDelay);
    pacer_.processEvents();

    const std::uint8_t status = ReadData();
    ReadData();
    redLEDon();
    return (status & 0x40) == 0;
}

bool TReadProg::ProgramXDataflash(const files::THexList& zoqHex, const SlotWrite& entry) {
    try {
        writeData('V');
        ReadData();
        const std::uint8_t version = ReadData();
        const std::uint8_t last = ReadData();
        if (!(version == id_.RequiredSVER || last == kBang)) {
            throw EISPException("Programmer not detected");
        }
        const std::int32_t first = entry.thisaddr;
        const std::int32_t pages = std::max(entry.blockSize, 1);
        const std::uint8_t type = id_.ProgrammerType;
        if (type == 4) WriteInternalEeprom(entry.header, 240);

        DoUpdateProgress(0, pages);
        if (OnStatusMessage) OnStatusMessage("Loading Programmer");
        const auto pageSize = static_cast<std::uint32_t>(id_.PageSize);
        for (std::int32_t b = 0; b < pages; ++b) {
            const std::uint32_t ptr = static_cast<std::uint32_t>(b) * pageSize;
            const bool ok =
                (type == 2 || type == 3)
                    ? WriteXDataFlashPage2halves(zoqHex, first + b,
                                                 static_cast<std::uint16_t>(pageSize / 2), ptr)
                    : WriteXDataFlashPage(zoqHex, first + b, static_cast<std::uint16_t>(pageSize),
                                          ptr);
            if (!ok) throw EISPException("Verify Failure During Load - Please Try Again");
            DoUpdateProgress(b, pages - 1);
        }
        readOnly();
        return true;
    } catch (const std::exception& e) {
        // Every failure, whatever raised it, ends the write with the link
        // closed and the message as the link's error.
        HardwareClose(false);
        throw EISPException(e.what());
    }
}

void TReadProg::saveDfError() {
    if (!in_buffer) return;
    const auto file = (std::filesystem::path(env_.dataFolder) / "dferror.hex").string();
    files::TFileLoader::SaveFile(file, *in_buffer, files::save_intel);
}

bool TReadProg::ReadXDataFlashBlock(std::int32_t Addr, std::int32_t numbytes, std::int32_t offset) {
    if (!in_buffer) throw EISPException("No buffer for the read");
    if (numbytes < 0 || static_cast<std::size_t>(numbytes) > kMaxReadBytes) {
        throw EISPException("Read request larger than the link buffer");
    }
    redLEDoff();
    std::int32_t address = id_.ProgrammerType <= 6 ? storageAddress(Addr) : Addr;
    if (offset == 2) address += id_.PageSize / 2;

    writeData('R');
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
    for (std::size_t i = 0; i < n; ++i) {
        outBuf_[3 * i] = 0x20;
        outBuf_[3 * i + 1] = 0x00;
        outBuf_[3 * i + 2] = 0x00;
    }
    send(std::span<const std::uint8_t>(outBuf_.data(), 3 * n));
    pacer_.sleep(readall ? 10 : 5);
    const auto bytes = receive(n);

    const auto pageBase = static_cast<std::int64_t>(Addr) * id_.PageSize;
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t pos = static_cast<std::int64_t>(i);
        if (readall) {
            if (offset == 1) {
                pos += pageBase;
            } else if (offset == 2) {
                pos += pageBase + id_.PageSize / 2;
            } else {
                pos += offset + pageBase;
            }
        }
        in_buffer->SetValue(static_cast<std::uint32_t>(pos), bytes[i]);
    }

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

bool TReadProg::EraseDFpage(std::int32_t addr) {
    redLEDoff();
    std::array<std::uint8_t, 5> payload{'E', 0, 0, 0, 0x81};
    putAddress(&payload[1], addr);
    sendFrameOnly(payload);
    pacer_.sleep(35);
    receive(payload.size());
    settleQueue();
    pacer_.processEvents();
    const bool ok = ReadData() == kBang;
    redLEDon();
    return ok;
}

bool TReadProg::EraseXDataflash() {
    const std::int32_t pages = id_.PageSize > 0 ? id_.DataFlashSize / id_.PageSize : 0;
    DoUpdateProgress(0, pages);
    for (std::int32_t page = 0; page < pages; page += 8) {
        std::array<std::uint8_t, 3> a{};
        putAddress(a.data(), storageAddress(page));
        writeData('E');
        writeData(a[0]);
        writeData(a[1]);
        writeData(a[2]);
        writeData(0x50);
        pacer_.sleep(100);
        if (ReadData() != kBang) throw EISPException("Erase Failed");
        DoUpdateProgress(page + 8, pages);
    }
    return true;
}

bool TReadProg::DFchipErase() {
    const std::int32_t polls = id_.ProgrammerType == 5 ? 200 : 6;
    DoUpdateProgress(0, polls);
    // A lost device reads as an idle bus, all ones, which would look like
    // the ready flag: only a status that really arrived counts.
    lastStatus_ = UsbStatus::Ok;
    writeData('e');
    ReadData();
    pacer_.sleep(1000);
    bool ready = false;
    std::int32_t i = 0;
    const std::int32_t lastPoll = polls + 3;
    for (; i <= lastPoll; ++i) {
        writeData('S');
        writeData(0x00);
        const std::uint8_t status = ReadData();
        ReadData();
        if (lastStatus_ != UsbStatus::Ok) break;
        if ((status & 0x80) != 0) {
            ready = true;
            break;
        }
        DoUpdateProgress(i, polls);
        pacer_.sleep(1000);
    }
    DoUpdateProgress(0, polls);
    return ready && i < lastPoll;
}

bool TReadProg::ReadInternalEeprom(std::int32_t numBytes) {
    if (!in_buffer) throw EISPException("No buffer for the read");
    writeData('x');
    writeData(static_cast<std::uint8_t>(numBytes));
    for (std::int32_t i = 0; i < numBytes; ++i) {
        in_buffer->SetValue(static_cast<std::uint32_t>(i), readOnly());
    }
    if (readOnly() == kBang) return true;
    readOnly();
    readOnly();
    readOnly();
    saveDfError();
    return false;
}

bool TReadProg::WriteInternalEeprom(std::span<const std::uint8_t> header, std::int32_t numbytes) {
    for (std::int32_t a = 0; a < numbytes; ++a) {
        writeData('X');
        writeData(header[static_cast<std::size_t>(a)]);
        writeData(static_cast<std::uint8_t>(a));
        if (ReadData() != kBang) throw EISPException("Error Writing EEPROM");
    }
    return true;
}

bool TReadProg::readDebugHeader(std::int32_t numbytes, const std::string& filename) {
    try {
        if (!hardwareIsOpen) checkProgrammer();
    } catch (const std::exception&) {
        // Any failure to reach the programmer simply means no record.
        HardwareClose(false);
        return false;
    }
    bool ok = false;
    try {
        writeData('x');
        writeData(static_cast<std::uint8_t>(numbytes & 0xFF));
        writeData(static_cast<std::uint8_t>((numbytes >> 8) & 0xFF));
        files::THexList image(static_cast<std::uint32_t>(numbytes));
        for (std::int32_t i = 0; i < numbytes; ++i) {
            image.SetValue(static_cast<std::uint32_t>(i), ReadData());
        }
        if (readOnly() == kBang) {
            ok = files::TFileLoader::SaveFile(filename, image, files::save_intel) == 0;
        } else {
            readOnly();
            readOnly();
            readOnly();
        }
    } catch (...) {
        // Close the link on the way out whatever failed, then let it pass.
        HardwareClose(false);
        throw;
    }
    HardwareClose(false);
    return ok;
}

}  // namespace drumlo::link
