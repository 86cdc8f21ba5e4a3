#include "storage/operation_runner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "files/memory_image.h"
#include "link/programmer.h"
#include "platform/utf8_path.h"

namespace drumlo::storage {

namespace {

constexpr const char* kTypeChanged =
    "Programmer type has changed. Please use Read button before Programming";
constexpr const char* kNeedsUpdate =
    "Programmer needs Update or Flat Battery. Please use Read button before programming";

// Marks the runner busy for one operation, whatever way it ends.
class RunningScope {
  public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    bool& running_;
};

// One page holding the guard header that stands in the slot's header page
// while its data are written.
files::MemoryImage guardPage(const ProgramEntry& entry, SlotGuard guard, std::uint32_t pageSize,
                             std::uint8_t redFlashRepeats) {
    auto header =
        SlotHeader::emptySlot(static_cast<std::uint16_t>(entry.nextPage() & 0xFFFF),
                              static_cast<std::uint16_t>(entry.pageCount()), redFlashRepeats);
    if (guard == SlotGuard::EndOfChain) {
        // Not a program: the chain ends here. The "Empty" text stays, so the
        // page is not blank and is really written.
        header.setChainMarker(0xFF);
        header.recalcChecksum();
    }
    files::MemoryImage page(pageSize);
    page.fill(0, pageSize - 1, 0xFF);
    std::memcpy(page.dataAt(0), header.bytes().data(), SlotHeader::kSize);
    return page;
}

// The image from its second page on.
files::MemoryImage withoutFirstPage(const files::MemoryImage& image, std::uint32_t pageSize) {
    const std::uint32_t size = image.size() > pageSize ? image.size() - pageSize : 0;
    files::MemoryImage rest(size);
    if (size > 0) std::memcpy(rest.dataAt(0), image.dataAt(pageSize), size);
    return rest;
}

}  // namespace

EraseMethod eraseMethodFor(ProgrammerType programmerType, bool is642, bool is021b) {
    switch (programmerType) {
        case ProgrammerType::Keyfob:
            return EraseMethod::Nothing;
        case ProgrammerType::Portable:
            return is642 ? EraseMethod::BlockErase : EraseMethod::ChipErase;
        case ProgrammerType::SingleV1:
            return is021b ? EraseMethod::BlockErase : EraseMethod::ChipErase;
        case ProgrammerType::SingleV2:
        case ProgrammerType::KeyfobV3:
            return EraseMethod::ChipErase;
        default:
            return EraseMethod::BlockErase;
    }
}

OperationRunner::OperationRunner(OperationSlot& slot, link::Programmer& prog)
    : slot_(slot), prog_(prog) {
    if (slot_.busy_) throw OperationBusy();
    slot_.busy_ = true;
    savedProgress_ = std::move(prog_.storage().onProgress);
    savedStatus_ = std::move(prog_.storage().onStatus);
    prog_.storage().onProgress = [this](std::int32_t c, std::int32_t m) { updateProgress(c, m); };
    prog_.storage().onStatus = [this](const std::string& text) { setStatus(text); };
}

OperationRunner::~OperationRunner() {
    prog_.storage().onProgress = std::move(savedProgress_);
    prog_.storage().onStatus = std::move(savedStatus_);
    slot_.busy_ = false;
}

void OperationRunner::setStatus(const std::string& text) {
    status_ = text;
    if (onStatus) onStatus(status_);
}

void OperationRunner::setCaption(const std::string& text) {
    caption_ = text;
    if (onCaption) onCaption(caption_);
}

void OperationRunner::setBusy(bool busy) {
    busyCursor_ = busy;
    if (onBusy) onBusy(busy);
}

void OperationRunner::closeWindow() {
    closed_ = true;
    if (onClose) onClose();
}

void OperationRunner::updateProgress(std::int32_t current, std::int32_t max) {
    max_ = max;
    position_ = current;
    if (onProgress) onProgress(current, max);
}

bool OperationRunner::writeProgram(const files::MemoryImage& zoqHex,
                                   const ProgramEntry& newProgramEntry, std::string_view deviceName,
                                   SlotGuard guard) {
    if (running_) return false;
    RunningScope scope(running_);
    bool result = false;
    canClose = false;
    setStatus("Checking Programmer");
    setCaption("Loading Programmer - Device: " + std::string(deviceName));
    setBusy(true);

    // On the way out, whatever happened: the window may close and the link
    // is closed.
    struct Finish {
        OperationRunner& r;
        ~Finish() {
            r.setBusy(false);
            r.canClose = true;
            r.prog_.close(false);
        }
    } finish{*this};

    const auto fail = [this](const std::string& message) {
        setStatus(message);
        setBusy(false);
        canClose = true;
        // A program write's caller tells the error in a box of its own; a
        // whole-programmer load ends in this window with its end message.
        if (!isLoad) closeWindow();
        return link::ProgrammerError(message);
    };

    try {
        if (!prog_.isOpen()) prog_.identify();
        setStatus("Loading Programmer");
        const auto& id = prog_.identity();
        if (id.exchanged()) {
            throw link::ProgrammerError(kTypeChanged);
        }
        checkSlotInStorage(newProgramEntry);
        result = writeGuarded(zoqHex, newProgramEntry, guard);

        setStatus(" Updating Program List");
        if (isLoad) {
            // Restart the programmer so that it takes up what was loaded.
            if (prog_.isOpen()) prog_.close(false);
            prog_.open();
            prog_.link().initPins();
        }
        setBusy(false);
    } catch (const link::ProgrammerError& e) {
        throw fail(e.what());
    } catch (const link::FirmwareUpdateNeeded&) {
        throw fail(kNeedsUpdate);
    } catch (const std::exception& e) {
        // Anything else ends the write as not done; the status line keeps
        // the reason.
        setStatus(e.what());
        result = false;
    }
    return result;
}

void OperationRunner::checkSlotInStorage(const ProgramEntry& entry) const {
    const auto& id = prog_.identity();
    const std::int32_t first = entry.firstPage();
    const std::int32_t pages = std::max(entry.pageCount(), 1);
    // Page numbers count DataFlash pages, whatever address a page stands
    // for on the wire.
    const std::int64_t storagePages = id.pageSize > 0 ? id.dataFlashSize / id.pageSize : 0;
    const std::int64_t end = static_cast<std::int64_t>(first) + pages;
    const std::int32_t fixedSlotPages =
        isEightWay(id.type) && id.pageSize > 0 ? id.slotSize / id.pageSize : 0;
    if (first < 0 || end > storagePages || (fixedSlotPages > 0 && first % fixedSlotPages != 0)) {
        throw link::ProgrammerError("Pages " + std::to_string(first + 1) + "-" +
                                    std::to_string(first + pages) +
                                    " do not form a slot of the programmer's storage.\rThe "
                                    "programmer needs Erase Unit before it can be written.");
    }
}

// Writes the slot; with a guard, the header page goes last, after the guard
// has taken its place and the data are in.
bool OperationRunner::writeGuarded(const files::MemoryImage& image, const ProgramEntry& entry,
                                   SlotGuard guard) {
    auto& storage = prog_.storage();
    const auto& id = prog_.identity();
    link::SlotWrite write;
    write.firstPage = entry.firstPage();
    write.pageCount = entry.pageCount();
    write.header = entry.header().bytes();
    // The first keyfob keeps its header in its own EEPROM, written with
    // every slot write; its DataFlash has no header page to hold back.
    if (guard == SlotGuard::None || id.type == ProgrammerType::Keyfob || id.pageSize <= 0 ||
        entry.pageCount() < 1) {
        return storage.writeSlot(image, write);
    }
    const auto pageSize = static_cast<std::uint32_t>(id.pageSize);
    const std::int32_t pages = entry.pageCount();
    // One progress run over the three writes.
    auto progress = std::move(storage.onProgress);
    struct RestoreProgress {
        link::ProgrammerStorage& s;
        std::function<void(std::int32_t, std::int32_t)>& saved;
        ~RestoreProgress() { s.onProgress = std::move(saved); }
    } restore{storage, progress};
    std::int32_t done = 0;
    storage.onProgress = [&](std::int32_t current, std::int32_t) {
        if (progress) progress(std::min(done + current, pages), pages);
    };

    // The portable skips pages that are blank in the image, taking its
    // storage to be erased. In a replaced slot, or behind a load made
    // without the erase, it is not: blank pages inside the program are sent
    // as blank pages, or older bytes would stay under the flash checksum.
    // (A whole-unit load sees to its own blank pages.)
    const bool wholeSlotBefore = prog_.options.eraseWholeSlot;
    if (id.type == ProgrammerType::Portable && !isLoad) prog_.options.eraseWholeSlot = true;
    struct RestoreWholeSlot {
        link::Programmer& p;
        bool v;
        ~RestoreWholeSlot() { p.options.eraseWholeSlot = v; }
    } restoreWholeSlot{prog_, wholeSlotBefore};

    link::SlotWrite one = write;
    one.pageCount = 1;
    const std::uint8_t repeats = image.size() > 83 ? image.at(83) : 0;
    const files::MemoryImage guardImage = guardPage(entry, guard, pageSize, repeats);
    try {
        if (!storage.writeSlot(guardImage, one)) return false;
        if (pages > 1) {
            link::SlotWrite data = write;
            data.firstPage = entry.firstPage() + 1;
            data.pageCount = pages - 1;
            done = 1;
            if (!storage.writeSlot(withoutFirstPage(image, pageSize), data)) return false;
        }
        done = pages - 1;
        if (beforeHeaderPage && !beforeHeaderPage()) {
            throw link::ProgrammerError("Verify Failure During Load - Please Try Again");
        }
        return storage.writeSlot(image, one);
    } catch (const link::ProgrammerError&) {
        // A page that failed its compare may be the header page itself; as
        // long as the programmer still answers, the guard goes back in, so
        // the slot reads as before the write began.
        try {
            prog_.identify();
            storage.writeSlot(guardImage, one);
        } catch (const std::exception&) {
            // The programmer is gone; what the failed write left is caught
            // by the list's header checks. The write's own error is the one
            // to report.
        }
        throw;
    }
}

bool OperationRunner::eraseProgrammer() {
    if (running_) return false;
    RunningScope scope(running_);
    canClose = false;
    setStatus("Checking Programmer");
    setCaption("Erasing Programmer");
    setBusy(true);
    setStatus("Erasing Programmer");

    bool result = true;
    try {
        const link::ProgrammerIdentity& id = prog_.identity();
        switch (eraseMethodFor(id.type, id.isAt45db642, id.isAt45db021b)) {
            case EraseMethod::ChipErase:
                result = prog_.storage().chipErase();
                break;
            case EraseMethod::BlockErase:
                result = prog_.storage().eraseBlocks();
                break;
            case EraseMethod::Nothing:
                result = true;
                break;
        }
    } catch (const std::exception& e) {
        // Every failure is reported as one: an erase that did not finish must
        // never read as done.
        setStatus(e.what());
        setBusy(false);
        canClose = true;
        throw link::ProgrammerError(e.what());
    }
    setBusy(false);
    canClose = true;
    return result;
}

bool OperationRunner::updateFirmware() {
    if (running_) return false;
    RunningScope scope(running_);
    if (!firmwareUpdate) throw link::ProgrammerError("Firmware update is not available");
    canClose = false;
    const std::string file =
        platform::utf8FromPath(platform::pathFromUtf8(settingsFolder) / firmwareFile);
    try {
        firmwareUpdate(*this, file);
    } catch (const std::exception& e) {
        setStatus(e.what());
        canClose = true;
        throw link::ProgrammerError(e.what());
    }
    canClose = true;
    return false;
}

void OperationRunner::showEndMessage(const std::string& s, const std::string& str2,
                                     const std::string& filename, bool resultOk) {
    end_ = EndMessage{s, str2, filename, resultOk};
    status_ = s;
    setBusy(false);
    if (onEndMessage) onEndMessage(*end_);
}

}  // namespace drumlo::storage
