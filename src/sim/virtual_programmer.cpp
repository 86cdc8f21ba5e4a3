/*
 * Emulates a USB driver over a modelled FT2232 chip wired to a programmer board, reached either
 * through a host-side FtdiChannel or, when throughUsb is set, through a ModelledInterface whose
 * driver and device sit in between. Each driver call first checks the cable and open state, then
 * forwards to the USB model or to the channel, and records traffic counts and protocol errors.
 * Board memory, fuses and product id can persist in a state file guarded by a ".lock" file. The
 * constructor takes the lock and loads the file, close and the destructor save it, and with
 * holdStateOnlyWhileOpen the lock is held only from an open to its close.
 */
#include "sim/virtual_programmer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "link/ftdi_eeprom.h"
#include "platform/utf8_path.h"
#include "sim/modelled_interface.h"

namespace drumlo::sim {

using link::UsbStatus;

namespace {

// First line of every state file; loadState compares the first line it reads, plus its newline,
// against this whole string.
constexpr const char* kStateMagic = "DRUMLO-VIRTUAL-PROGRAMMER 1\n";
// Written after the last stored page of a list; getPages stops on it instead of reading another
// page.
constexpr std::uint32_t kEndOfPages = 0xFFFFFFFF;
// Upper bound, 64 MiB, passed to readWholeFile for the state file.
constexpr std::uint64_t kMaxStateBytes = 64u << 20;

// Little-endian helpers for the state file.
void put32(std::string& out, std::uint32_t v) {
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Sequential cursor over a state file's bytes: any read that would run past the end throws through
// fail, naming the file. It keeps references, so the data and the file name must outlive it.
class Reader {
  public:
    Reader(const std::string& data, const std::string& file) : data_(data), file_(file) {}
    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // Assembles the value in the same little-endian order that put32 writes.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }
    void bytes(std::uint8_t* to, std::size_t n) {
        need(n);
        std::memcpy(to, data_.data() + pos_, n);
        pos_ += n;
    }
    // Returns the text up to the next newline and steps past that newline; text with no newline
    // left counts as damage.
    std::string line() {
        const auto end = data_.find('\n', pos_);
        if (end == std::string::npos) fail();
        std::string s = data_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return s;
    }
    [[noreturn]] void fail() const {
        throw std::runtime_error("virtual programmer state file " + file_ + " is damaged");
    }

  private:
    void need(std::size_t n) const {
        // Compares against the remaining count rather than computing pos_ + n, so a very large n
        // cannot wrap around.
        if (data_.size() - pos_ < n) fail();
    }
    const std::string& data_;
    const std::string& file_;
    std::size_t pos_ = 0;
};

// Layout: page size, page count, then an index and the bytes for each page that is not all 0xFF,
// then kEndOfPages. Bytes past the last whole page are not stored. Example: 256-byte pages, 4
// pages, only page 2 programmed gives 4 + 4 + (4 + 256) + 4 = 272 bytes.
void putPages(std::string& out, const std::vector<std::uint8_t>& memory, std::uint32_t page) {
    put32(out, page);
    put32(out, static_cast<std::uint32_t>(memory.size() / page));
    for (std::size_t p = 0; p < memory.size() / page; ++p) {
        const auto* first = memory.data() + p * page;
        bool blank = true;
        // The scan stops at the first byte that is not 0xFF.
        for (std::size_t i = 0; i < page && blank; ++i) blank = first[i] == 0xFF;
        if (blank) continue;
        put32(out, static_cast<std::uint32_t>(p));
        out.append(reinterpret_cast<const char*>(first), page);
    }
    put32(out, kEndOfPages);
}

// Same layout for a PagedMemory; a page that the memory returns as null counts as blank, like one
// that is all 0xFF.
void putPages(std::string& out, const PagedMemory& memory) {
    put32(out, static_cast<std::uint32_t>(memory.pageBytes()));
    put32(out, static_cast<std::uint32_t>(memory.pageCount()));
    for (std::size_t p = 0; p < memory.pageCount(); ++p) {
        const auto* first = memory.page(p);
        if (first == nullptr || std::all_of(first, first + memory.pageBytes(),
                                            [](std::uint8_t b) { return b == 0xFF; })) {
            continue;
        }
        put32(out, static_cast<std::uint32_t>(p));
        out.append(reinterpret_cast<const char*>(first), memory.pageBytes());
    }
    put32(out, kEndOfPages);
}

// Reads back a list written by putPages. The caller has already filled memory with 0xFF, so pages
// that were left out stay blank. A size or count that differs from this memory's geometry, or an
// index out of range, fails the load.
void getPages(Reader& in, std::vector<std::uint8_t>& memory, std::uint32_t page) {
    // The size is read before the count, matching the order putPages wrote them in.
    if (in.u32() != page || in.u32() != memory.size() / page) in.fail();
    for (;;) {
        const std::uint32_t p = in.u32();
        if (p == kEndOfPages) break;
        if (p >= memory.size() / page) in.fail();
        in.bytes(memory.data() + std::size_t{p} * page, page);
    }
}

// Stored pages are written through writablePage after the caller's erase.
void getPages(Reader& in, PagedMemory& memory) {
    if (in.u32() != memory.pageBytes() || in.u32() != memory.pageCount()) in.fail();
    for (;;) {
        const std::uint32_t p = in.u32();
        if (p == kEndOfPages) break;
        if (p >= memory.pageCount()) in.fail();
        in.bytes(memory.writablePage(p), memory.pageBytes());
    }
}

}  // namespace

// Without eepromWords, the EEPROM is 128 words for an FT2232H and 64 otherwise. Members are built
// in declaration order, so kind_ comes before board_, board_ before chip_, and chip_ before
// channel_, which each depend on the one before.
VirtualProgrammer::VirtualProgrammer(VirtualOptions options)
    : options_(std::move(options)),
      kind_(requireKind(options_.kind)),
      board_(kind_),
      chip_(options_.chip,
            options_.eepromWords != 0                  ? options_.eepromWords
            : options_.chip == link::FtdiChip::Ft2232h ? 128
                                                       : 64,
            options_.productId, board_),
      channel_(chip_) {
    board_.faults = options_.faults;
    chip_.faults = options_.chipFaults;
    present_ = !options_.unpluggedBefore;
    if (options_.faults.notBinary) board_.memory().binaryPages = false;
    // A state file loaded here replaces the binaryPages value set just above.
    takeStateFile();
}

// Holds the state file for the rest of this object's life, unless another
// virtual programmer holds it, and loads the memory kept there.
void VirtualProgrammer::takeStateFile() {
    if (!options_.stateFile.empty()) {
        stateLock_ = std::make_unique<platform::FileLock>(options_.stateFile + ".lock");
        // When another holder has the lock, nothing is loaded and stateTaken_ stays false, so the
        // option overrides below wait until a later open calls this again.
        stateBusy_ = stateLock_->state() == platform::FileLock::State::Busy;
        if (stateBusy_) {
            stateLock_.reset();
            return;
        }
        loadState();
        // With holdStateOnlyWhileOpen the lock is dropped right after loading; claimStateForOpen
        // takes it again for each open.
        if (options_.holdStateOnlyWhileOpen) stateLock_.reset();
    }
    stateTaken_ = true;
    // These overrides apply on top of the loaded state, so the next save differs from savedState_
    // and is written.
    if (options_.firmwareVersion) board_.memory().firmwareVersion = *options_.firmwareVersion;
    if (options_.noManufacturer || options_.noSerial) {
        // Rewrites the chip's strings, leaving empty whichever one is switched off.
        chip_.writeStrings(options_.noManufacturer ? "" : "FTDI", "Dual RS232",
                           options_.noSerial ? "" : "ZOQ");
    }
    if (options_.blankEeprom) {
        for (auto& w : chip_.eeprom()) w = 0xFFFF;
    }
    if (options_.throughUsb) {
        // cableIn_ starts true, so followCable unplugs the modelled device when the programmer
        // starts unplugged.
        usb_ = std::make_unique<ModelledInterface>(chip_, options_.usb);
        cableIn_ = true;
        followCable();
    }
}

VirtualProgrammer::~VirtualProgrammer() {
    try {
        if (!options_.countsFile.empty()) {
            std::ofstream counts(options_.countsFile);
            counts << "transfers=" << transfers_ << "\npage-writes=" << board_.pageWrites << '\n';
        }
        // Saves whatever the last close did not; saveState does nothing when the state is
        // unchanged or the lock is not held.
        saveState();
    } catch (const std::exception&) {
        // A destructor cannot report; close() already saved after each use.
    }
}

bool VirtualProgrammer::transferAllowed() {
    // Every read and write counts, refused ones too; with unplugAtTransfer N, the cable is pulled
    // at the Nth transfer and stays out.
    ++transfers_;
    if (options_.unplugAtTransfer > 0 &&
        transfers_ >= static_cast<std::uint64_t>(options_.unplugAtTransfer)) {
        present_ = false;
    }
    followCable();
    // Through the USB path a pulled cable shows as the driver sees it.
    return usb_ ? open_ : present_ && open_;
}

void VirtualProgrammer::followCable() {
    if (!usb_) return;
    FtdiUsbDevice& device = usb_->device();
    // The device can lose the cable by itself (a fault placed on a USB
    // transfer); a cable the programmer pulls or plugs goes to the device.
    if (cableIn_ && !device.present()) present_ = false;
    if (present_ != cableIn_) {
        if (present_) {
            device.plugIn();
        } else {
            device.unplug();
        }
    }
    cableIn_ = present_;
}

void VirtualProgrammer::unplug() {
    present_ = false;
    followCable();
}

void VirtualProgrammer::plugIn() {
    present_ = true;
    followCable();
}

// Records an error when bytes are still queued on the host side or answers still wait in the chip;
// when names the step.
void VirtualProgrammer::noteUnread(const char* when) {
    std::size_t queued = 0;
    if (usb_) {
        usb_->driver().queueStatus(queued);
    } else {
        channel_.queued(queued);
    }
    if (queued + chip_.answersWaiting() > 0) {
        errors_.push_back(std::to_string(queued + chip_.answersWaiting()) +
                          " answer bytes left unread " + when);
    }
}

UsbStatus VirtualProgrammer::deviceCount(int& count) {
    followCable();
    if (usb_) return usb_->driver().deviceCount(count);
    // Without the USB model, both FT2232 channels are listed while the cable is in.
    count = present_ ? 2 : 0;
    return UsbStatus::Ok;
}

UsbStatus VirtualProgrammer::description(int index, std::string& text) {
    if (usb_) return usb_->driver().description(index, text);
    // Indices 0 and 1 stand for channels A and B; anything else, or a pulled cable, is not found.
    if (!present_ || index < 0 || index > 1) return UsbStatus::DeviceNotFound;
    text = index == 0 ? "Dual RS232 A" : "Dual RS232 B";
    return UsbStatus::Ok;
}

UsbStatus VirtualProgrammer::serialNumber(int index, std::string& text) {
    if (usb_) return usb_->driver().serialNumber(index, text);
    if (!present_ || index < 0 || index > 1) return UsbStatus::DeviceNotFound;
    text = index == 0 ? "ZOQA" : "ZOQB";
    return UsbStatus::Ok;
}

bool VirtualProgrammer::claimStateForOpen() {
    // Returns true at once when the state is not held per open, or when there is no state file.
    if (!options_.holdStateOnlyWhileOpen || options_.stateFile.empty()) return true;
    if (stateLock_) return true;  // open already
    if (!stateTaken_) {
        // Another program held the file when this one started.
        takeStateFile();
        if (stateBusy_) return false;
    }
    // A takeover just done with holdStateOnlyWhileOpen has already released its lock, so the lock
    // for this open is taken afresh here.
    auto lock = std::make_unique<platform::FileLock>(options_.stateFile + ".lock");
    if (lock->state() == platform::FileLock::State::Busy) return false;
    stateLock_ = std::move(lock);
    std::error_code ec;
    // The file is read again only when its bytes differ from the copy last read or written, so an
    // unchanged file is not reloaded.
    if (std::filesystem::exists(platform::pathFromUtf8(options_.stateFile), ec) &&
        files::readWholeFile(options_.stateFile, kMaxStateBytes) != savedState_) {
        loadState();
    }
    return true;
}

void VirtualProgrammer::releaseStateAfterClose() {
    if (options_.holdStateOnlyWhileOpen) stateLock_.reset();
}

UsbStatus VirtualProgrammer::openBySerial(const std::string& serial) {
    if (!claimStateForOpen()) return UsbStatus::InterfaceBusy;
    const UsbStatus st = openInterface(serial);
    // A failed open gives back the lock taken for it.
    if (st != UsbStatus::Ok) releaseStateAfterClose();
    return st;
}

UsbStatus VirtualProgrammer::openInterface(const std::string& serial) {
    if (usb_) {
        followCable();
        if (present_) {
            // Opening follows a plug-in or a power cycle of the interface.
            board_.powerCycle();
            usb_->device().plugIn();
        }
        const UsbStatus st = usb_->driver().openBySerial(serial);
        open_ = st == UsbStatus::Ok;
        return st;
    }
    // Only channel A opens, and only by the serial ZOQA.
    if (!present_ || serial != "ZOQA") return UsbStatus::DeviceNotFound;
    // The state file is another program's programmer for as long as that
    // one runs; once it has gone, this one takes it over.
    if (stateBusy_) takeStateFile();
    if (stateBusy_) return UsbStatus::InterfaceBusy;
    open_ = true;
    // Opening follows a plug-in or a power cycle of the interface.
    board_.powerCycle();
    // Board, chip, host queue and timeout are all reset, so nothing from before the open reaches
    // the host.
    chip_.reset();
    channel_.clear();
    channel_.setTimeout(link::FtdiChannel::kDefaultTimeoutMs);
    return UsbStatus::Ok;
}

UsbStatus VirtualProgrammer::openByIndex(int index) {
    if (usb_) {
        if (!claimStateForOpen()) return UsbStatus::InterfaceBusy;
        followCable();
        const UsbStatus st = usb_->driver().openByIndex(index);
        open_ = st == UsbStatus::Ok;
        if (!open_) releaseStateAfterClose();
        return st;
    }
    // Without the USB model, only index 0 exists, and it goes through openBySerial, which claims
    // the state file.
    return index == 0 ? openBySerial("ZOQA") : UsbStatus::DeviceNotFound;
}

UsbStatus VirtualProgrammer::close() {
    if (usb_) usb_->driver().close();
    // Closing an interface that is not open does nothing beyond the USB driver's close.
    if (!open_) return UsbStatus::Ok;
    noteUnread("when the interface was closed");
    open_ = false;
    // The save comes before the lock is released, so the file is written while this programmer
    // still holds it.
    saveState();
    releaseStateAfterClose();
    return UsbStatus::Ok;
}

void VirtualProgrammer::setTimeout(std::int64_t ms) {
    if (usb_) {
        usb_->driver().setTimeout(ms);
    } else {
        channel_.setTimeout(ms);
    }
}

UsbStatus VirtualProgrammer::setLatencyTimer(std::uint8_t ms) {
    if (usb_) {
        followCable();
        // The latency is recorded even when the driver then refuses it.
        latency_ = ms;
        return usb_->driver().setLatencyTimer(ms);
    }
    if (!present_ || !open_) return UsbStatus::IoError;
    latency_ = ms;
    chip_.setLatency(ms);
    return UsbStatus::Ok;
}

UsbStatus VirtualProgrammer::setBitMode(std::uint8_t mask, std::uint8_t mode) {
    UsbStatus st = UsbStatus::Ok;
    if (usb_) {
        followCable();
        st = usb_->driver().setBitMode(mask, mode);
    } else {
        if (!present_ || !open_) return UsbStatus::IoError;
        chip_.setBitMode(mode);
        // Mode 2 needs the channel's synchronising exchange; a failure there is also logged as a
        // protocol error below.
        if (mode == 2) st = channel_.synchronise();
    }
    if (mode == 2 && st != UsbStatus::Ok) errors_.push_back("no echo to the synchronising command");
    return st;
}

UsbStatus VirtualProgrammer::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    // A refused transfer returns IoError when the handle is open but the cable is out, and
    // InvalidHandle when nothing is open.
    if (!transferAllowed()) return open_ ? UsbStatus::IoError : UsbStatus::InvalidHandle;
    ++counters_.writes;
    counters_.bytesOut += data.size();
    if (logWrites) writeLog.emplace_back(data.begin(), data.end());
    const UsbStatus st = usb_ ? usb_->driver().write(data, written) : channel_.write(data, written);
    if (st != UsbStatus::Ok) {
        errors_.push_back("write of " + std::to_string(data.size()) + " bytes stalled after " +
                          std::to_string(written));
    }
    return st;
}

UsbStatus VirtualProgrammer::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!transferAllowed()) return open_ ? UsbStatus::IoError : UsbStatus::InvalidHandle;
    ++counters_.reads;
    const UsbStatus st = usb_ ? usb_->driver().read(buffer, got) : channel_.read(buffer, got);
    // bytesIn counts what arrived even when the read came back short.
    counters_.bytesIn += got;
    if (st != UsbStatus::Ok) {
        // The driver waited for bytes the chip never sent.
        errors_.push_back("read of " + std::to_string(buffer.size()) + " bytes, only " +
                          std::to_string(got) + " sent");
    }
    return st;
}

UsbStatus VirtualProgrammer::queueStatus(std::size_t& waiting) {
    waiting = 0;
    if (usb_) {
        followCable();
        if (!open_) return UsbStatus::IoError;
    } else if (!present_ || !open_) {
        return UsbStatus::IoError;
    }
    // The link reads exactly what its commands answer: once it lets the
    // queue settle nothing may be left.
    noteUnread("when the queue settled");
    return usb_ ? usb_->driver().queueStatus(waiting) : channel_.queued(waiting);
}

UsbStatus VirtualProgrammer::cyclePort() {
    if (usb_) {
        followCable();
        // The board is power cycled only while the cable is in; the driver reports the rest.
        if (present_) board_.powerCycle();
        return usb_->driver().cyclePort();
    }
    if (!present_ || !open_) return UsbStatus::IoError;
    board_.powerCycle();
    return UsbStatus::Ok;
}

UsbStatus VirtualProgrammer::readProductId(std::uint16_t& productId) {
    if (usb_) return usb_->driver().readProductId(productId);
    if (!present_ || !open_) return UsbStatus::EepromReadFailed;
    return channel_.readProductId(productId);
}

UsbStatus VirtualProgrammer::programProductId(std::uint16_t productId) {
    if (usb_) return usb_->driver().programProductId(productId);
    if (!present_ || !open_) return UsbStatus::EepromWriteFailed;
    return channel_.programProductId(productId);
}

UsbStatus VirtualProgrammer::readEepromImage(link::EepromImage& image) {
    if (usb_) return usb_->driver().readEepromImage(image);
    if (!present_ || !open_) return UsbStatus::EepromReadFailed;
    return channel_.readEepromImage(image);
}

UsbStatus VirtualProgrammer::finishProductIdChange() {
    if (usb_) return usb_->driver().finishProductIdChange();
    if (!present_ || !open_) return UsbStatus::EepromWriteFailed;
    return channel_.finishProductIdChange();
}

void VirtualProgrammer::saveState() {
    // Never writes while another programmer holds the file.
    if (options_.stateFile.empty() || stateBusy_) return;
    // Between opens the file is another program's to change.
    if (options_.holdStateOnlyWhileOpen && !stateLock_) return;
    const BoardMemory& m = board_.memory();
    std::string out = kStateMagic;
    out += kind_.name + "\n";
    // After the magic and kind lines come the firmware version, the binary flag, the product id
    // low then high byte, four fuse and lock bytes, then the raw EEPROM; loadState reads them back
    // in the same order.
    out.push_back(static_cast<char>(m.firmwareVersion));
    out.push_back(static_cast<char>(m.binaryPages ? 1 : 0));
    out.push_back(static_cast<char>(productId() & 0xFF));
    out.push_back(static_cast<char>(productId() >> 8));
    for (const std::uint8_t f : {m.lowFuse, m.highFuse, m.extFuse, m.lockBits}) {
        out.push_back(static_cast<char>(f));
    }
    out.append(reinterpret_cast<const char*>(m.eeprom.data()), m.eeprom.size());
    putPages(out, m.avrFlash, kind_.avrPageBytes);
    putPages(out, m.dataflash);
    // An unchanged state is not written again.
    if (out == savedState_) return;
    files::writeFileAtomically(options_.stateFile, out);
    // savedState_ is updated only after the write returns without throwing.
    savedState_ = std::move(out);
}

void VirtualProgrammer::loadState() {
    if (options_.stateFile.empty() || stateBusy_) return;
    std::error_code ec;
    if (!std::filesystem::exists(platform::pathFromUtf8(options_.stateFile), ec)) return;
    std::string data;
    try {
        data = files::readWholeFile(options_.stateFile, kMaxStateBytes);
    } catch (const files::FileLoadError& e) {
        throw std::runtime_error(e.what());
    }
    Reader in(data, options_.stateFile);
    if (in.line() + "\n" != kStateMagic) in.fail();
    // Options such as fw=N change the state after loading; those differ from
    // this copy and are written at the first save, as before.
    savedState_ = data;
    const std::string kind = in.line();
    // A file made for another board kind is refused rather than loaded into this board's memory.
    if (kind != kind_.name) {
        throw std::runtime_error("virtual programmer state file " + options_.stateFile +
                                 " holds a " + kind + ", not a " + kind_.name);
    }
    BoardMemory& m = board_.memory();
    m.firmwareVersion = in.byte();
    m.binaryPages = in.byte() != 0;
    const std::uint8_t productLow = in.byte();
    // The low byte is read into its own variable first: two byte() calls in one expression would
    // run in an unspecified order.
    chip_.setProductId(static_cast<std::uint16_t>(productLow | (in.byte() << 8)));
    m.lowFuse = in.byte();
    m.highFuse = in.byte();
    m.extFuse = in.byte();
    m.lockBits = in.byte();
    in.bytes(m.eeprom.data(), m.eeprom.size());
    // Flash and DataFlash are blanked before their pages are read, so pages left out of the file
    // come out as 0xFF.
    std::fill(m.avrFlash.begin(), m.avrFlash.end(), 0xFF);
    getPages(in, m.avrFlash, kind_.avrPageBytes);
    m.dataflash.erase();
    getPages(in, m.dataflash);
}

}  // namespace drumlo::sim
