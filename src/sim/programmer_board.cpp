/*
 * Models a programmer board that is clocked one SPI byte at a time. setLowPins decides from the
 * GPIO lines whether the microcontroller is held in reset or selected, and clockByte routes each
 * byte accordingly. The ISP engine gathers four-byte serial programming instructions that read and
 * change fuses and microcontroller flash. The firmware engine gathers a command in cmd_, runs its
 * handler once argumentsNeeded() bytes are in, and queues the answer in out_ for later bytes to
 * clock out. Leaving reset after an ISP page write rereads the firmware version from the flash.
 */
#include "sim/programmer_board.h"

#include <algorithm>
#include <optional>

namespace drumlo::sim {

namespace {

// Protocol markers: '*' opens an answer, '!' acknowledges and '?' refuses.
constexpr std::uint8_t kStar = '*';
constexpr std::uint8_t kBang = '!';
constexpr std::uint8_t kQuestion = '?';
// Status bits: ready is set while no chip erase is pending, and compare is set when a written page
// differs.
constexpr std::uint8_t kReady = 0x80;
constexpr std::uint8_t kCompare = 0x40;

// The version after the tag, or nothing when the flash carries no tag.
std::optional<std::uint8_t> taggedVersion(const std::vector<std::uint8_t>& flash) {
    // The version is the byte right after the first tag found, so a tag ending the flash gives no
    // version.
    const auto at = std::search(flash.begin(), flash.end(), kVirtualFirmwareTag.begin(),
                                kVirtualFirmwareTag.end());
    const auto version = at + static_cast<std::ptrdiff_t>(kVirtualFirmwareTag.size());
    if (at == flash.end() || version >= flash.end()) return std::nullopt;
    return *version;
}

}  // namespace

std::vector<std::uint8_t> virtualFirmwareImage(std::uint8_t version, std::size_t bytes) {
    constexpr std::size_t kTagAt = 64;  // after the interrupt vectors
    // The image always has room for the tag and the version byte; for example, bytes 0 with the
    // 23-character tag gives 88 bytes.
    std::vector<std::uint8_t> image(std::max(bytes, kTagAt + kVirtualFirmwareTag.size() + 1));
    // The filler comes from a linear congruential generator seeded from the version, so each
    // version repeats its own bytes; each byte is the top 8 bits of the state.
    std::uint32_t x = 0x2545F491u ^ version;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    std::copy(kVirtualFirmwareTag.begin(), kVirtualFirmwareTag.end(),
              image.begin() + static_cast<std::ptrdiff_t>(kTagAt));
    image[kTagAt + kVirtualFirmwareTag.size()] = version;
    return image;
}

ProgrammerBoard::ProgrammerBoard(const BoardKind& kind) : kind_(kind) {
    mem_.dataflash = PagedMemory(kind.pages, kind.pageBytes);
    mem_.eeprom.fill(0xFF);
    mem_.avrFlash.assign(kind.avrFlashBytes, 0xFF);
    mem_.firmwareVersion = kind.firmwareVersion;
    // The third signature byte picks the microcontroller, and the starting fuses follow from it.
    const std::uint8_t sig = kind.signature[2];
    const bool v3 = sig == 0x04 || sig == 0x16;
    mem_.lowFuse = v3 ? 0xEF : kind.keyfobEeprom ? 0xAF : 0x2F;
    mem_.highFuse = sig == 0x02 ? 0x99 : 0xD9;
    mem_.extFuse = sig == 0x04 ? 0xF9 : sig == 0x16 ? 0xFD : 0xFF;
    mem_.lockBits = 0xFC;
    versionAfterUpdate = kind.firmwareVersion;
    // The ISP page buffer is one microcontroller flash page and starts erased.
    ispPageBuffer_.assign(kind.avrPageBytes, 0xFF);
}

void ProgrammerBoard::setLowPins(std::uint8_t value, std::uint8_t direction) {
    // Reset is held only while both reset lines are driven low.
    const bool reset = (direction & 0x30) == 0x30 && (value & 0x30) == 0;
    // Only edges act, so repeating the same pin state changes nothing.
    if (reset && !inReset_) holdReset();
    if (!reset && inReset_) releaseReset();
    // The firmware listens while the chip-select line is driven low.
    selected_ = (direction & 0x08) != 0 && (value & 0x08) == 0;
}

void ProgrammerBoard::holdReset() {
    inReset_ = true;
    // Each reset disables ISP again, so the host must resend programming enable.
    ispEnabled_ = false;
    ispPos_ = 0;
    out_.clear();
    cmd_.clear();
}

void ProgrammerBoard::releaseReset() {
    inReset_ = false;
    // The version changes only after an ISP page write: blank flash gives 0, tagged flash gives
    // its tag's version, and other flash gives versionAfterUpdate.
    if (flashWritten_) {
        const bool blank = std::all_of(mem_.avrFlash.begin(), mem_.avrFlash.end(),
                                       [](std::uint8_t b) { return b == 0xFF; });
        mem_.firmwareVersion =
            blank ? 0 : taggedVersion(mem_.avrFlash).value_or(versionAfterUpdate);
        flashWritten_ = false;
    }
    out_.clear();
    cmd_.clear();
    spdr_ = 0xFF;
    eraseBusyPolls_ = 0;
}

void ProgrammerBoard::powerCycle() {
    // The binary-page mode asked for by 'B' reaches the stored memory only here, when power
    // returns.
    if (pendingBinary_) mem_.binaryPages = true;
    pendingBinary_ = false;
    out_.clear();
    cmd_.clear();
}

std::uint8_t ProgrammerBoard::clockByte(std::uint8_t mosi, bool sckDriven) {
    if (!sckDriven) return 0xFF;
    // Reset takes priority, so bytes go to ISP even while chip-select is low.
    if (inReset_) return ispByte(mosi);
    if (selected_ && mem_.firmwareVersion != 0 && !faults.noFirmware) return firmwareByte(mosi);
    return 0xFF;  // MISO floats high
}

// --- AVR serial programming -----------------------------------------------

std::uint8_t ProgrammerBoard::ispByte(std::uint8_t in) {
    if (faults.noIspAnswer) return 0xFF;
    ispIn_[ispPos_] = in;
    std::uint8_t out = 0xFF;
    if (!ispEnabled_) {
        // Before enabling, only AC 53 is recognised, and 0x53 comes back on the third byte; any
        // other bytes leave ISP disabled.
        if (ispPos_ == 2 && ispIn_[0] == 0xAC && ispIn_[1] == 0x53) {
            out = 0x53;
            ispEnabled_ = true;
        }
    } else if (ispPos_ == 0) {
        // Once ISP is enabled, the first byte returns the previous result and bytes 2 and 3 echo
        // the byte before them.
        out = ispLast_;
    } else if (ispPos_ < 3) {
        out = ispIn_[ispPos_ - 1];
    } else {
        out = 0x00;
    }
    // The fourth byte completes the instruction, which runs at once, and its result goes out on
    // that same byte.
    if (ispPos_ == 3) {
        if (ispEnabled_) ispInstruction();
        out = ispEnabled_ ? ispLast_ : out;
        ispPos_ = 0;
    } else {
        ++ispPos_;
    }
    return out;
}

void ProgrammerBoard::ispInstruction() {
    const auto [b0, b1, b2, b3] = ispIn_;
    // Unmatched instructions, programming enable among them, answer their third byte.
    std::uint8_t result = b2;
    const std::size_t flashSize = mem_.avrFlash.size();
    const std::size_t pageWords = kind_.avrPageBytes / 2u;
    if (b0 == 0x30) {
        // Signature index is the low two bits of the third byte; index 3 reads 0xFF.
        result = (b2 & 3) < 3 ? kind_.signature[b2 & 3] : 0xFF;
    } else if (b0 == 0x50 && b1 == 0x00) {
        result = mem_.lowFuse;
    } else if (b0 == 0x58 && b1 == 0x08) {
        result = mem_.highFuse;
    } else if (b0 == 0x50 && b1 == 0x08) {
        result = mem_.extFuse;
    } else if (b0 == 0x58 && b1 == 0x00) {
        result = mem_.lockBits;
    } else if (b0 == 0x38) {
        result = 0x9A;
    } else if (b0 == 0x20 || b0 == 0x28) {
        // Example: reading the high byte (0x28) of word 0x0010 reads flash byte 0x21; the modulo
        // wraps past the flash end.
        const std::size_t word = (std::size_t{b1} << 8) | b2;
        result = mem_.avrFlash[(2 * word + (b0 == 0x28 ? 1 : 0)) % flashSize];
    } else if (b0 == 0xF0) {
        // Busy poll answers 0, so the host never waits.
        result = 0x00;
    } else if (b0 == 0xAC && b1 == 0x80) {
        // Chip erase also clears the firmware version and cancels a pending version reread.
        std::fill(mem_.avrFlash.begin(), mem_.avrFlash.end(), 0xFF);
        mem_.lockBits = 0xFF;
        mem_.firmwareVersion = 0;
        flashWritten_ = false;
    } else if (b0 == 0xAC && b1 == 0xA0) {
        mem_.lowFuse = b3;
    } else if (b0 == 0xAC && b1 == 0xA8) {
        mem_.highFuse = b3;
    } else if (b0 == 0xAC && b1 == 0xA4) {
        if (kind_.signature[2] != 0x06) mem_.extFuse = b3;  // the 8515 has none
    } else if (b0 == 0xAC && (b1 == 0xE0 || b1 == 0xFF)) {
        // Lock bits can only clear; only a chip erase sets them again.
        mem_.lockBits &= b3;
    } else if (b0 == 0x40 || b0 == 0x48) {
        const std::size_t word = b2 % pageWords;
        ispPageBuffer_[2 * word + (b0 == 0x48 ? 1 : 0)] = b3;
    } else if (b0 == 0x4C) {
        // Aligns down to a page start, since pageWords is 32, 64 or 128. Example: word 0x0123 with
        // 32-word pages starts at flash byte 0x240.
        const std::size_t word = ((std::size_t{b1} << 8) | b2) & ~(pageWords - 1);
        const std::size_t start = (2 * word) % flashSize;
        for (std::size_t i = 0; i < ispPageBuffer_.size(); ++i) {
            std::uint8_t value = ispPageBuffer_[i];
            // The fault is 1-based: N targets flash byte N-1, whose bit 0 then never clears.
            if (faults.weakFlashByte > 0 &&
                start + i == static_cast<std::size_t>(faults.weakFlashByte - 1)) {
                value |= 0x01;
            }
            mem_.avrFlash[start + i] &= value;  // flash bits only ever clear
        }
        std::fill(ispPageBuffer_.begin(), ispPageBuffer_.end(), 0xFF);
        flashWritten_ = true;
    }
    ispLast_ = result;
}

// --- Programmer firmware --------------------------------------------------

std::uint8_t ProgrammerBoard::firmwareByte(std::uint8_t in) {
    // The SPI data register shifts out what the firmware loaded into it, or
    // else the byte it received last. While an answer is pending, incoming
    // bytes only clock it out.
    if (!out_.empty()) {
        // While an answer drains, incoming bytes only reach the data register and never cmd_.
        const std::uint8_t o = out_.front();
        out_.pop_front();
        spdr_ = in;
        return o;
    }
    const std::uint8_t o = spdr_;
    spdr_ = in;
    cmd_.push_back(in);
    // The handler runs once the full count is in, and its answer starts on the next byte.
    if (cmd_.size() >= argumentsNeeded()) {
        firmwareCommand();
        cmd_.clear();
    }
    return o;
}

std::size_t ProgrammerBoard::argumentsNeeded() const {
    // Counts include the command byte; 'W' first needs its six-byte header so that it can read its
    // length.
    switch (cmd_[0]) {
        case 'S':
            return 2;
        case 'R':
            return 6;
        case 'E':
            return 5;
        case 'X':
            return 3;
        case 'x':
            return kind_.keyfobEeprom ? 2 : 3;
        case 'W': {
            if (cmd_.size() < 6) return 6;
            const std::size_t l0 = cmd_[4];
            const std::size_t l1 = cmd_[5];
            // On the first keyfob the length is one byte of 64-byte units; for example, l0 = 2
            // needs 6 + 128 bytes.
            if (kind_.keyfobEeprom) return 6 + l0 * 64;
            const std::size_t len = l0 | (l1 << 8);
            // Otherwise the length is 16-bit little-endian, doubled on 8-way boards; for example,
            // 256 needs 6 + 512 bytes.
            return 6 + (kind_.halfPageWrites ? 2 * len : len);
        }
        default:
            return 1;
    }
}

std::size_t ProgrammerBoard::linear(std::uint32_t address) const {
    std::size_t pos = address;
    // Example: address 0x0403 is page 2, offset 3, which is linear byte 531.
    if (kind_.pageAndOffsetAddress) pos = std::size_t{address >> 9} * 264 + (address & 0x1FF);
    return pos % mem_.dataflash.size();
}

std::uint8_t ProgrammerBoard::dataflashStatus() const {
    std::uint8_t status = kind_.densityBits;
    if (eraseBusyPolls_ == 0) status |= kReady;
    if (mem_.binaryPages) status |= 0x01;
    return status;
}

std::uint32_t ProgrammerBoard::commandAddress() const {
    return static_cast<std::uint32_t>(cmd_[1] | (cmd_[2] << 8) | (cmd_[3] << 16));
}

void ProgrammerBoard::answer(std::initializer_list<std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void ProgrammerBoard::firmwareCommand() {
    switch (cmd_[0]) {
        case 'D':
            answerFlashId();
            break;
        case 'V':
            answer({kStar, mem_.firmwareVersion, 0x00});
            break;
        case 'v':
            answer({kStar,
                    static_cast<std::uint8_t>(faults.variant >= 0 ? faults.variant : kind_.variant),
                    0x00});
            break;
        case 'S':
            answer({dataflashStatus(), 0x00});
            // Each poll counts a chip erase down, so ready returns on the poll after
            // chipErasePolls busy ones.
            if (eraseBusyPolls_ > 0) --eraseBusyPolls_;
            break;
        case 'B':
            pendingBinary_ = true;
            answer({kBang});
            break;
        case 'W':
            writePage();
            break;
        case 'R':
            readBlock();
            break;
        case 'E':
            erasePages();
            break;
        case 'e':
            ++chipErases;
            // The erase itself is immediate; only the busy time is modelled.
            mem_.dataflash.erase();
            eraseBusyPolls_ = kind_.chipErasePolls;
            answer({0x00});
            break;
        case 'x':
            if (kind_.keyfobEeprom) {
                readEeprom();
            } else {
                readDebugRecord();
            }
            answer({kBang});
            break;
        case 'X':
            writeEepromByte();
            break;
        case 'C':
            // Only the 8-way firmware knows 'C'; the host reads it after a
            // list read and checks the '*' alone.
            if (kind_.halfPageWrites) answer({faults.closeNoStar ? kQuestion : kStar, 0x00, 0x00});
            break;
        default:
            break;  // unknown bytes are ignored, as the firmware does
    }
}

void ProgrammerBoard::answerFlashId() {
    if (faults.oldFirmware) {
        answer({kQuestion});
        return;
    }
    std::uint8_t m = kind_.flashMaker;
    std::uint8_t d = kind_.flashDevice;
    if (faults.flashIdFF) m = d = 0xFF;
    // The flashId fault overrides flashIdFF; for example, 0x1F27 answers maker 0x1F, device 0x27.
    if (faults.flashId >= 0) {
        m = static_cast<std::uint8_t>(faults.flashId >> 8);
        d = static_cast<std::uint8_t>(faults.flashId & 0xFF);
    }
    answer({kStar, m, d, 0x00});
}

void ProgrammerBoard::writePage() {
    ++writes_;
    ++pageWrites;
    const std::size_t start = linear(commandAddress());
    const std::size_t n = cmd_.size() - 6;
    for (std::size_t i = 0; i < n; ++i) {
        mem_.dataflash.write((start + i) % mem_.dataflash.size(), cmd_[6 + i]);
    }
    // Records only the page the write started in.
    writtenPages.push_back(static_cast<std::uint32_t>(start / kind_.pageBytes));
    std::uint8_t status = dataflashStatus();
    // writes_ counts from 1, so a fault value of 0 never matches.
    if (faults.compareFailAtWrite == writes_) {
        // Flips bit 0 of the first written byte so that a verify read sees the mismatch.
        mem_.dataflash.write(
            start, mem_.dataflash.read(start) ^ 0x01);  // the page now differs from what was sent
        status |= kCompare;
    }
    if (faults.statusFFAtWrite == writes_) {
        if (kind_.halfPageWrites) {
            answer({0xFF, 0xFF});
        } else {
            answer({0xFF});
        }
    } else if (kind_.halfPageWrites) {
        answer({status, 0x00});
    } else {
        answer({status, 0x00, 0x00});
    }
}

void ProgrammerBoard::readBlock() {
    ++reads_;
    ++blockReads;
    const std::size_t start = linear(commandAddress());
    const std::size_t n = cmd_[4] | (cmd_[5] << 8);
    for (std::size_t i = 0; i < n; ++i) {
        out_.push_back(mem_.dataflash.read((start + i) % mem_.dataflash.size()));
    }
    // The fault replaces '!' with four zeros.
    if (faults.readWithoutBangAt == reads_) {
        answer({0x00, 0x00, 0x00, 0x00});
    } else {
        answer({kBang});
    }
}

void ProgrammerBoard::erasePages() {
    const std::size_t page = linear(commandAddress()) / kind_.pageBytes;
    std::size_t count = 0;
    std::size_t first = page;
    // Byte 4 chooses 0x81 for one page or 0x50 for its aligned eight-page block; for example, page
    // 13 erases pages 8 to 15. Other values get '?' and erase nothing.
    if (cmd_[4] == 0x81) {
        count = 1;
        ++pageErases;
    } else if (cmd_[4] == 0x50) {
        first = page & ~std::size_t{7};
        count = 8;
        ++blockErases;
    }
    if (count == 0) {
        answer({kQuestion});
        return;
    }
    // Pages past the last are skipped.
    for (std::size_t p = first; p < first + count && p < kind_.pages; ++p) {
        mem_.dataflash.erasePage(p);
    }
    answer({kBang});
}

void ProgrammerBoard::readEeprom() {
    const std::size_t n = cmd_[1];
    for (std::size_t i = 0; i < n; ++i) {
        // The count is one byte, so reads past the 240-byte EEPROM give 0xFF.
        out_.push_back(i < mem_.eeprom.size() ? mem_.eeprom[i] : 0xFF);
    }
}

// The debug record: a short text, then the board's counters.
void ProgrammerBoard::readDebugRecord() {
    const std::size_t n = cmd_[1] | (cmd_[2] << 8);
    std::vector<std::uint8_t> record(n, 0xFF);
    const std::string tag = "VIRTUAL " + kind_.name;
    std::copy_n(tag.begin(), std::min(tag.size(), n), record.begin());
    // Bytes 32 and 33 hold the low bytes of the write and read counts, only in records of at least
    // 40 bytes.
    if (n >= 40) {
        record[32] = static_cast<std::uint8_t>(writes_ & 0xFF);
        record[33] = static_cast<std::uint8_t>(reads_ & 0xFF);
    }
    out_.insert(out_.end(), record.begin(), record.end());
}

void ProgrammerBoard::writeEepromByte() {
    // Byte 1 is the value and byte 2 the offset; boards other than the first keyfob, or offsets of
    // 240 and up, get '?'.
    if (kind_.keyfobEeprom && cmd_[2] < mem_.eeprom.size()) {
        mem_.eeprom[cmd_[2]] = cmd_[1];
        answer({kBang});
    } else {
        answer({kQuestion});
    }
}

}  // namespace drumlo::sim
