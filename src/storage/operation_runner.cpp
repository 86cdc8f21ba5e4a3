#include "storage/operation_runner.h"

#include <filesystem>

#include "files/memory_image.h"
#include "link/programmer.h"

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

OperationRunner::OperationRunner(OperationSlot& slot, link::Programmer& prog, link::Pacer& pacer)
    : slot_(slot), prog_(prog), pacer_(pacer) {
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
    pacer_.processEvents();
}

bool OperationRunner::writeProgram(const files::MemoryImage& zoqHex,
                                       const ProgramEntry& newProgramEntry,
                                       std::string_view deviceName) {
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
        closeWindow();
        return link::ProgrammerError(message);
    };

    try {
        if (!prog_.isOpen()) prog_.identify();
        setStatus("Loading Programmer");
        const auto& id = prog_.identity();
        if (id.lastType != ProgrammerType::Unknown &&
            (id.type != id.lastType || id.isV3Handheld != id.lastIsV3Handheld ||
             prog_.identity().isPortableV3 != prog_.identity().wasPortableV3)) {
            throw link::ProgrammerError(kTypeChanged);
        }
        link::SlotWrite write;
        write.firstPage = newProgramEntry.firstPage();
        write.pageCount = newProgramEntry.pageCount();
        write.header = newProgramEntry.header().bytes();
        result = prog_.storage().writeSlot(zoqHex, write);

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
    const std::string file = (std::filesystem::path(settingsFolder) / firmwareFile).string();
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
