/*
 * Builds one slot's byte image and fills in its header and program entry. buildSlotImage creates a
 * Builder whose run() calls a fixed series of steps. The steps share the loaded flash_ and eeprom_
 * images, the measured lengths, and offset_ and dataEnd_, so their order matters: lengths are
 * measured before they are written, data is placed after its offsets are known, and the header
 * checksum comes last. Any step can call fail, which shows its message and throws Shown;
 * buildSlotImage catches it and answers false.
 */
#include "program/slot_image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "devices/device.h"
#include "files/file_loader.h"
#include "files/memory_image.h"
#include "link/identification.h"
#include "link/programmer_identity.h"
#include "platform/utf8_path.h"
#include "program/path_text.h"
#include "prompt/user_prompt.h"
#include "storage/program_entry.h"
#include "storage/slot_header.h"

namespace drumlo::program {

namespace {

using devices::Device;
using storage::SlotHeader;

constexpr std::uint32_t kHeaderBytes = SlotHeader::kSize;
// The next-page value that placeSlot stores for the only slot of a single-slot programmer.
constexpr std::int32_t kSingleNextSlot = 0xFFFFF;

// A failure whose message has been shown already.
struct Shown {};

class Builder {
  public:
    Builder(const SlotBuild& in, SlotHeader& header, storage::ProgramEntry& entry,
            files::MemoryImage& slotImage)
        : in_(in), d_(in.data), t_(in.target), header_(header), entry_(entry), image_(slotImage) {}

    bool run();

  private:
    // Never returns. Throwing Shown ends run() at once, and buildSlotImage catches it without
    // showing a second message.
    [[noreturn]] void fail(const std::string& text) {
        in_.prompt.tell(PromptKind::Error, text);
        throw Shown{};
    }
    // Asks the device under the interface kind chosen in the settings. dev_ must already be set by
    // checkTarget, so flag, xmega and every step that uses them run only after it.
    bool flag(devices::DeviceFlag f) const {
        return dev_->hasFlag(devices::InterfaceSet{in_.settings.interfaceKind},
                             devices::DeviceFlags{f});
    }
    bool xmega() const { return flag(devices::DeviceFlag::Xmega); }
    bool tpi() const { return d_.family == Family::Tpi; }
    bool updi() const { return d_.family == Family::Updi; }
    bool fromElf() const { return d_.elfFileLoaded; }
    std::uint32_t dfPage() const { return static_cast<std::uint32_t>(t_.pageSize); }
    // Rounds up to a DataFlash page. With a 256-byte page, 300 becomes 512.
    std::uint32_t dfRound(std::uint32_t v) const { return roundUp(v, dfPage()); }
    // An offset in the unit of a field: bytes where `inBytes`, else pages.
    std::uint32_t offsetUnit(std::uint32_t offset, bool inBytes) const {
        // Division truncates, so callers round the offset to a page first. With a 256-byte page,
        // offset 1024 gives 4 in pages.
        return inBytes ? offset : offset / dfPage();
    }
    void copyInto(std::uint32_t to, const std::uint8_t* from, std::uint32_t n) {
        if (n == 0) return;
        // The sum is done in 64 bits so that a large offset cannot wrap past the check. The case n
        // == 0 returned earlier, so a zero-length copy is accepted even at the very end of the
        // image.
        if (std::uint64_t{to} + n > image_.size()) {
            fail("File Size Warning\rSpace needed is larger than slot Size - " +
                 std::to_string(t_.slotSize / 1024) + "KB");
        }
        std::memcpy(image_.dataAt(to), from, n);
    }

    void loadEeprom();
    void loadFlash();
    void checkTarget();
    void writeXmegaChecksums();
    void measureFlash();
    void writeDevicePageSizes();
    bool checkSizes();
    void writeFlashLength();
    void writeEepromLength();
    void placeSlot();
    void writeTexts();
    void copyFlashAndEeprom();
    void copyUserRow();
    void copyBootRow();
    void copyXmegaBootSection();
    void finishHeader();
    void countPagesToWrite();
    void keepImageForDiagnosis();

    bool keyfob() const { return t_.type == ProgrammerType::Keyfob; }
    bool multiSlot() const { return !t_.singleSlot(); }
    // Offsets of the user and boot rows count bytes on these programmers.
    bool rowOffsetsInBytes() const {
        return t_.type == ProgrammerType::SingleV2 || t_.type == ProgrammerType::KeyfobV3;
    }

    const SlotBuild& in_;
    const ProgramConfig& d_;
    const SlotTarget& t_;
    SlotHeader& header_;
    storage::ProgramEntry& entry_;
    files::MemoryImage& image_;
    // Stays null until checkTarget copies the device from the settings.
    const Device* dev_ = nullptr;

    files::MemoryImage flash_;
    files::MemoryImage eeprom_;
    // True when the EEPROM data goes into the slot, either from a file or as the whole erased
    // EEPROM; hasEepromFile_ is true only for the first case.
    bool hasEeprom_ = false;
    bool hasFlashFile_ = false;
    bool hasEepromFile_ = false;

    // Bytes of flash data (rounded to device pages) and of EEPROM data.
    std::uint32_t flashLength_ = 0;
    std::uint32_t eepromLength_ = 0;
    // Where the next part of the slot goes, the end of the data written so
    // far, and the rounded length of the Xmega boot section.
    std::uint32_t offset_ = 0;
    std::uint32_t dataEnd_ = 0;
    std::uint32_t bootRounded_ = 0;
};

// A flash or EEPROM file: hex text of any dialect, or raw binary bytes from
// address 0 when it is not text (or is named .bin) and fits in maxBytes.
int loadDataFile(const std::string& fileName, files::MemoryImage& into, std::uint64_t maxBytes) {
    // The raw-binary path clears the image first. Both loaders answer nonzero on data that does
    // not fit, and the callers treat that as a failure.
    if (files::FileLoader::isRawBinary(fileName)) {
        into.clear();
        return files::FileLoader::loadRawBinary(fileName, into, maxBytes);
    }
    return files::FileLoader::loadFile(fileName, into, files::Dialect::Auto);
}

void Builder::loadEeprom() {
    // A file is used only when the device has EEPROM and a file name is set.
    hasEepromFile_ = d_.eepromSize > 0 && !fileNameOf(d_.eepromFile).empty();
    if (hasEepromFile_) {
        const std::string size = std::to_string(d_.eepromSize);
        eeprom_.setSize(static_cast<std::uint32_t>(d_.eepromSize) + 1);
        int result = 0;
        try {
            result =
                loadDataFile(d_.eepromFile, eeprom_, static_cast<std::uint64_t>(d_.eepromSize));
        } catch (const files::FileLoadError& e) {
            fail(std::string("Error opening EEPROM File\r") + e.what());
        } catch (const std::exception&) {
            fail("Error opening EEPROM File\r" + d_.eepromFile);
        }
        // An ELF source gets its own message. Otherwise the message names both causes, size and
        // corruption, because the result does not say which one it was.
        if (result != 0) {
            if (fromElf()) {
                fail("EEPROM data in ELF file is too large for device EEPROM (" + size + " bytes)");
            }
            fail("Error opening EEPROM File\rFile too large for device EEPROM (" + size +
                 " bytes) or corrupted" + "\r" + d_.eepromFile);
        }
        hasEeprom_ = true;
    } else if (d_.xmegaEraseEeprom && d_.eepromSize > 0) {
        // The EEPROM is erased on its own, so the whole of it is stored.
        eeprom_.setSize(static_cast<std::uint32_t>(d_.eepromSize) + 1);
        // The EEPROM counts as present without a file, so checkSizes still needs a flash file
        // before it lets this program through.
        hasEeprom_ = true;
    }
}

void Builder::loadFlash() {
    // The image covers the application and boot sections together. This lets Xmega boot data load,
    // and the loader refuses anything larger.
    const auto size = static_cast<std::uint32_t>(dev_->flashSize() + dev_->bootSize());
    flash_.setSize(size);
    hasFlashFile_ = !fileNameOf(d_.flashFile).empty();
    // Without a flash file the image keeps its size but holds no data, and flashLength_ stays 0.
    if (!hasFlashFile_) return;
    int result = 0;
    try {
        result = loadDataFile(d_.flashFile, flash_, size);
    } catch (const files::FileLoadError& e) {
        fail(std::string("Error opening Flash File\r") + e.what());
    } catch (const std::exception&) {
        fail("Error opening Flash File\r" + d_.flashFile);
    }
    if (result != 0) {
        fail("Error opening Flash File\rFile too large for device Flash size (" +
             std::to_string(size) + " bytes) or file is corrupted" + "\r" + d_.flashFile + "\r" +
             d_.deviceName);
    }
}

void Builder::checkTarget() {
    // Later steps divide by the page size and use slotPages, so the geometry must be known and
    // positive before anything else runs.
    if (!t_.known() || t_.pageSize <= 0 || t_.slotSize <= 0) fail(kNoProgrammerType);
    dev_ = in_.settings.device;
    if (dev_ == nullptr) fail("No Device Selected");
}

// The two section checksums are taken over whatever flash_ holds, split at the device's flash
// size, before measureFlash looks at it.
void Builder::writeXmegaChecksums() {
    if (!xmega()) return;
    const auto fs = static_cast<std::size_t>(dev_->flashSize());
    const auto bs = static_cast<std::size_t>(dev_->bootSize());
    const auto all = flash_.bytes();
    header_.setXmegaSectionChecksums(storage::xmegaSectionChecksum(all.subspan(0, fs)),
                                     storage::xmegaSectionChecksum(all.subspan(fs, bs)));
}

void Builder::measureFlash() {
    if (!hasFlashFile_) return;
    // A negative configured flash size counts as 0. Boot-section data above the limit is not
    // counted here; copyXmegaBootSection handles it.
    const auto limit = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::max(d_.flashSize, 0)), flash_.size());
    flashLength_ = lengthToLastData(flash_, limit);
    const std::int32_t devPage = dev_->pageSize();
    // Last data byte at 0x1234: lengthToLastData gives 0x1240 (4672), and a 128-byte device page
    // makes it 4736.
    if (devPage > 0) flashLength_ = roundUp(flashLength_, static_cast<std::uint32_t>(devPage));
}

void Builder::writeDevicePageSizes() {
    const std::int32_t devPage = dev_->pageSize();
    // Only Xmega, UPDI and TPI headers carry the device page size and flash page count. A page
    // size of 0 stores 0 pages rather than dividing.
    if (!(xmega() || updi() || tpi())) return;
    header_.setDevicePageSize(static_cast<std::uint16_t>(devPage));
    header_.setFlashPages(static_cast<std::uint16_t>(devPage > 0 ? flashLength_ / devPage : 0));
    if (xmega() || updi()) {
        header_.setDeviceEepromPageSize(static_cast<std::uint8_t>(dev_->eepromPageSize() & 0xFF));
    }
}

// Refuses a program without data, asks about a flash file larger than the
// device, and refuses data that does not fit the slot. False when the user
// declines.
bool Builder::checkSizes() {
    // The message depends on whether an ELF file is named.
    if (!hasEepromFile_ && !hasFlashFile_) {
        fail(!d_.elfFile.empty() ? kElfWithoutData : kNeedFileName);
    }
    const auto deviceFlash = static_cast<std::uint32_t>(std::max(d_.flashSize, 0));
    if (flashLength_ > deviceFlash) {
        const auto answer = in_.prompt.ask(PromptKind::Warning, kFileSizeQuestion,
                                           {PromptButton::Yes, PromptButton::No}, PromptButton::No);
        if (answer != PromptButton::Yes) return false;
    }
    // offset_ becomes the page-rounded end of the header and flash, where the EEPROM goes. The
    // first keyfob keeps no header in the slot. For example, 1000 bytes of flash with 256-byte
    // pages give 1024.
    offset_ = dfRound(flashLength_ + (keyfob() ? 0 : kHeaderBytes));
    std::uint64_t needed = offset_;
    // The budget counts the device's full EEPROM and boot sizes, not the measured EEPROM length.
    if (hasEeprom_) {
        needed += static_cast<std::uint64_t>(dev_->eepromSize()) +
                  static_cast<std::uint64_t>(dev_->bootSize());
    }
    std::string problem;
    if (flashLength_ > deviceFlash) {
        problem = "Code Size (" + std::to_string(flashLength_) +
                  ") is greater than Device code size (" + std::to_string(d_.flashSize) + ")";
    }
    // Either problem fails. When both apply, only the slot-size text is shown.
    if (static_cast<std::uint64_t>(t_.slotSize) < needed) {
        problem = "Space needed is larger than slot Size - " + std::to_string(t_.slotSize / 1024) +
                  "KB" + "\r" + "Programmer needs " + std::to_string(dev_->eepromSize()) +
                  "B overhead for EEPROM";
    }
    if (!problem.empty()) fail("File Size Warning\r" + problem);
    return true;
}

// Bytes on the first keyfob and the portable, device pages elsewhere.
void Builder::writeFlashLength() {
    if (keyfob() || t_.type == ProgrammerType::Portable) {
        header_.setFlashLength(flashLength_);
        return;
    }
    const std::int32_t devPage = dev_->pageSize();
    // A length in pages needs a positive page size, so the step fails rather than divide by it.
    // For example, 4736 bytes with 128-byte pages store 37.
    if (devPage <= 0) {
        fail("Device " + d_.deviceName +
             " has no flash page size: its flash length cannot be stored in pages");
    }
    header_.setFlashLength(flashLength_ / static_cast<std::uint32_t>(devPage));
}

void Builder::writeEepromLength() {
    const std::int32_t eePage = dev_->eepromPageSize();
    if (hasEeprom_) {
        // With the separate erase, the whole EEPROM size is stored. Otherwise the length runs to
        // the last non-0xFF byte within the device's EEPROM, rounded up to 16.
        if (d_.xmegaEraseEeprom) {
            eepromLength_ = static_cast<std::uint32_t>(d_.eepromSize);
        } else {
            eepromLength_ = lengthToLastData(
                eeprom_, std::min<std::uint32_t>(static_cast<std::uint32_t>(dev_->eepromSize()),
                                                 eeprom_.size()));
        }
        // Third-version programmers write ISP EEPROM by pages.
        if (d_.family == Family::Isp && eePage > 1 && t_.isV3()) {
            const std::uint32_t rounded =
                roundUp(eepromLength_, static_cast<std::uint32_t>(eePage));
            header_.setEepromLength(static_cast<std::uint16_t>(rounded / eePage));
            header_.setEepromPageSize(static_cast<std::uint8_t>(eePage & 0xFF));
        } else {
            header_.setEepromLength(static_cast<std::uint16_t>(eepromLength_));
            header_.setEepromPageSize(0xFF);
        }
    } else {
        header_.setEepromLength(0);
    }
    if (xmega() || updi()) {
        // Rounds up to whole EEPROM pages, and stores 0 when there is no EEPROM or no page size.
        header_.setEepromPages(static_cast<std::uint8_t>(
            hasEeprom_ && eePage > 0 ? (eepromLength_ + eePage - 1) / eePage : 0));
    }
    // offset_ is still the page-rounded end of the header and flash from checkSizes. It is stored
    // in bytes on single-slot programmers and in pages on multi-slot ones.
    header_.setEepromOffset(offsetUnit(offset_, !multiSlot()));
}

// The slot's pages and the chain: a replaced program keeps its place, a new
// one goes after the last on a multi-slot programmer.
void Builder::placeSlot() {
    const std::int32_t slotPages = t_.slotPages();
    // Replace keeps the entry's first and next pages, so the chain is unchanged.
    if (in_.settings.slotAction == SlotAction::Replace) {
        entry_.setPageCount(slotPages);
    } else if (!multiSlot()) {
        entry_.setNextPage(kSingleNextSlot);
        entry_.setPageCount(slotPages);
        entry_.setFirstPage(0);
    } else {
        // The entry's incoming next page becomes the new slot's first page. For example, at 40
        // with 16 slot pages gives first page 40 and next page 56.
        const std::int32_t at = entry_.nextPage();
        entry_.setFirstPage(at);
        entry_.setNextPage(at + slotPages);
        entry_.setPageCount(slotPages);
    }
    // Only the low 16 bits of the next page fit in the header.
    header_.setNextSlotAddress(static_cast<std::uint16_t>(entry_.nextPage() & 0xFFFF));
    header_.setChainMarker(0);
    header_.setSlotPages(static_cast<std::uint16_t>(slotPages));
    header_.setSlotMarker(0);
}

void Builder::writeTexts() {
    // Each text is padded to a fixed length, then cut to its header field width. The source name
    // comes from the ELF file when one was loaded.
    header_.setDisplayText(entry_.displayText().substr(0, SlotHeader::kDisplayWidth));
    const std::string source = fileNameOf(fromElf() ? d_.elfFile : d_.flashFile);
    header_.setSourceFileName(padded(source, 20).substr(0, SlotHeader::kFileNameWidth));
    const std::string name = padded(d_.deviceName, 15);
    if (xmega() || tpi() || updi()) {
        header_.setExtendedDeviceName(name.substr(0, SlotHeader::kExtendedDeviceNameWidth));
    } else {
        header_.setClassicDeviceName(name.substr(0, SlotHeader::kClassicDeviceNameWidth));
    }
    if (hasEeprom_) {
        // EEPROM data taken from an ELF file stores a blank EEPROM file name.
        const std::string ee = fromElf() ? std::string() : fileNameOf(d_.eepromFile);
        header_.setEepromFileName(padded(ee, 12).substr(0, SlotHeader::kEepromFileNameWidth));
    }
    if ((xmega() || updi()) && d_.programUserRow) {
        const std::string u = fileNameOf(fromElf() ? d_.elfFile : d_.userRowFile);
        header_.setUserRowFileName(padded(u, 15).substr(0, SlotHeader::kUserRowFileNameWidth));
    }
}

// The flash data after the header (the first keyfob keeps its header in
// the EEPROM), then the EEPROM data at its page boundary.
void Builder::copyFlashAndEeprom() {
    // The checksum covers exactly the measured flash length. It is taken before the image is
    // resized.
    header_.setFlashChecksumFor(flash_.bytes().subspan(0, flashLength_));
    image_.setSize(static_cast<std::uint32_t>(t_.slotSize));
    // The whole slot starts as 0xFF, so gaps between the parts read as erased memory.
    image_.fill(0, image_.size() - 1, 0xFF);
    const std::uint32_t flashAt = keyfob() ? 0 : kHeaderBytes;
    copyInto(flashAt, flash_.dataAt(0), flashLength_);
    dataEnd_ = flashAt + flashLength_;
    if (hasEeprom_) {
        copyInto(offset_, eeprom_.dataAt(0), eepromLength_);
        dataEnd_ = std::max(dataEnd_, offset_ + eepromLength_);
        // offset_ moves past the page-rounded EEPROM. For example, 104 bytes with 256-byte pages
        // moves it 256 bytes.
        offset_ += dfRound(eepromLength_);
    }
}

void Builder::copyUserRow() {
    if (!((xmega() || updi()) && d_.programUserRow)) return;
    offset_ = dfRound(offset_);
    // The copy is clamped to the loaded user row, so it never reads past it. offset_ still
    // advances by the configured size, so the next part's place does not depend on the loaded
    // length.
    const auto n = static_cast<std::uint32_t>(
        std::clamp<std::int32_t>(d_.userRowSize, 0, static_cast<std::int32_t>(d_.userRow.size())));
    copyInto(offset_, d_.userRow.dataAt(0), n);
    dataEnd_ = std::max(dataEnd_, offset_ + n);
    header_.setUserRowOffset(offsetUnit(offset_, rowOffsetsInBytes()));
    offset_ += static_cast<std::uint32_t>(std::max(d_.userRowSize, 0));
    header_.setUserRowMarker(flag(devices::DeviceFlag::UserRow64) ? 0x40 : 0xFF);
}

void Builder::copyBootRow() {
    // Without the BootSave flag or the option, only the 0xFF marker is stored and offset_ does not
    // move.
    if (!(flag(devices::DeviceFlag::BootSave) && d_.programBootRow)) {
        header_.setBootRowMarker(0xFF);
        return;
    }
    offset_ = dfRound(offset_);
    const std::uint32_t n = d_.bootRow.size();
    copyInto(offset_, d_.bootRow.dataAt(0), n);
    dataEnd_ = std::max(dataEnd_, offset_ + n);
    header_.setBootRowOffset(offsetUnit(offset_, rowOffsetsInBytes()));
    offset_ += n;
    header_.setBootRowMarker(0x40);
}

// The Xmega boot section: the flash data beyond the application section.
void Builder::copyXmegaBootSection() {
    if (!xmega()) return;
    offset_ = dfRound(offset_);
    const auto fs = static_cast<std::uint32_t>(dev_->flashSize());
    // The whole image is measured. The boot part is whatever lies past the application section;
    // without it, bootRounded_ stays 0.
    const std::uint32_t whole = lengthToLastData(flash_, flash_.size());
    const std::uint32_t bootLength = whole > fs ? whole - fs : 0;
    if (bootLength == 0) {
        header_.setXmegaBootPages(0);
        return;
    }
    copyInto(offset_, flash_.dataAt(fs), bootLength);
    dataEnd_ = std::max(dataEnd_, offset_ + bootLength);
    bootRounded_ = dfRound(bootLength);
    // Unlike the user and boot rows, only SingleV2 stores this offset in bytes. KeyfobV3 stores it
    // in pages.
    header_.setXmegaBootOffset(offsetUnit(offset_, t_.type == ProgrammerType::SingleV2));
    const std::int32_t devPage = dev_->pageSize();
    header_.setXmegaBootPages(static_cast<std::uint8_t>(
        devPage > 0 ? (bootRounded_ + devPage - 1) / static_cast<std::uint32_t>(devPage) : 0));
}

// Firmware version, programmer type and the header checksum (byte 233,
// covering the bytes before it, with a serial number, else byte 237), then
// the header into the image (not on the first keyfob) and the entry.
void Builder::finishHeader() {
    // A version text that is not a number stores 0.
    header_.setFirmwareVersion(firmwareVersionByte(d_.firmwareVersionText));
    header_.setProgrammerType(t_.type == ProgrammerType::Portable && t_.isPortableV3()
                                  ? storage::kPortableV3HeaderType
                                  : programmerTypeCode(t_.type));
    auto bytes = header_.bytes();
    const std::size_t at = in_.settings.serialNumberUsed ? 233 : 237;
    // The balancing byte covers every byte before its own position. The header is then rebuilt
    // from the bytes so that header_ and the entry hold it.
    bytes[at] = storage::balancingByte(std::span<const std::uint8_t>(bytes.data(), at));
    header_ = SlotHeader(bytes);
    // The first keyfob keeps its header outside the slot, so its image has only data.
    if (!keyfob()) std::memcpy(image_.dataAt(0), header_.bytes().data(), kHeaderBytes);
    entry_.setHeader(header_);
}

void Builder::countPagesToWrite() {
    const std::int32_t slotPages = t_.slotPages();
    std::uint32_t pages = 0;
    // offset_ was page-rounded but not advanced past the boot section, so bootRounded_ is added.
    // For example, offset_ 1500 and 512 boot bytes with 256-byte pages give (1536 + 512) / 256 =
    // 8.
    if (isSingleHandheld(t_.type) || t_.type == ProgrammerType::KeyfobV3) {
        pages = (dfRound(offset_) + bootRounded_) / dfPage();
    } else if (multiSlot() && !in_.settings.eraseWholeSlot) {
        if (xmega()) {
            const auto sizes = static_cast<std::uint32_t>(dev_->flashSize() + dev_->eepromSize() +
                                                          dev_->bootSize());
            // The device sizes leave out the header, the user row and the
            // page padding, so a nearly full device with a boot section can
            // hold data beyond them: every page with data is written.
            pages = std::max(dfRound(sizes), dfRound(dataEnd_)) / dfPage();
        } else {
            pages = dfRound(offset_) / dfPage();
        }
    } else {
        // A whole-slot erase and the remaining types write every page of the slot.
        pages = static_cast<std::uint32_t>(slotPages);
    }
    // Clamped to at least 1 and at most the slot's pages.
    entry_.setPageCount(static_cast<std::int32_t>(std::min<std::uint32_t>(
        std::max<std::uint32_t>(pages, 1), static_cast<std::uint32_t>(slotPages))));
}

void Builder::keepImageForDiagnosis() {
    // An empty folder skips saving. A failure to create the directory is ignored through ec, and
    // saveFile is still called.
    if (in_.dataFolder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(platform::pathFromUtf8(in_.dataFolder), ec);
    files::FileLoader::saveFile(
        platform::utf8FromPath(platform::pathFromUtf8(in_.dataFolder) / kSlotImageFile), image_,
        files::SaveFormat::Intel);
}

bool Builder::run() {
    checkTarget();
    loadEeprom();
    loadFlash();
    writeXmegaChecksums();
    measureFlash();
    writeDevicePageSizes();
    if (!checkSizes()) return false;
    writeFlashLength();
    writeEepromLength();
    placeSlot();
    writeTexts();
    copyFlashAndEeprom();
    copyUserRow();
    copyBootRow();
    copyXmegaBootSection();
    finishHeader();
    countPagesToWrite();
    keepImageForDiagnosis();
    return true;
}

}  // namespace

// An unknown type copies whatever the traits give, and the target reports not known().
SlotTarget standardTarget(ProgrammerKind kind) {
    SlotTarget t;
    t.setKind(kind);
    const ProgrammerTraits& traits = traitsOf(kind.type);
    t.dataFlashSize = traits.dataFlashSize;
    t.slotSize = traits.slotSize;
    t.pageSize = traits.pageSize;
    t.slotCount = traits.slotCount;
    return t;
}

SlotTarget targetOf(const link::ProgrammerIdentity& id) {
    SlotTarget t;
    t.setKind(id);
    t.dataFlashSize = id.dataFlashSize;
    t.slotSize = id.slotSize;
    t.pageSize = id.pageSize;
    t.slotCount = id.slotCount;
    return t;
}

std::uint32_t lengthToLastData(const files::MemoryImage& image, std::uint32_t limit) {
    limit = std::min(limit, image.size());
    const auto data = image.bytes();
    for (std::uint32_t i = limit; i > 0; --i) {
        // OR 15 plus 1 rounds to the next 16-byte boundary. For example, last data at 0x1234 gives
        // 0x1240. All 0xFF or a limit of 0 gives 0.
        if (data[i - 1] != 0xFF) return ((i - 1) | 15u) + 1;
    }
    return 0;
}

std::uint32_t roundUp(std::uint32_t v, std::uint32_t m) {
    // m of 0 returns v unchanged instead of dividing by zero.
    if (m == 0) return v;
    return (v + m - 1) / m * m;
}

std::uint8_t firmwareVersionByte(const std::string& svers) {
    return link::parseVersionByte(svers).value_or(0);
}

bool buildSlotImage(const SlotBuild& in, SlotHeader& header, storage::ProgramEntry& newProgramEntry,
                    files::MemoryImage& slotImage) {
    Builder builder(in, header, newProgramEntry, slotImage);
    try {
        return builder.run();
    } catch (const Shown&) {
        return false;
    } catch (const std::exception& e) {
        // Anything the steps do not name is shown with its own text.
        in.prompt.tell(PromptKind::Error, e.what());
        return false;
    }
}

}  // namespace drumlo::program
