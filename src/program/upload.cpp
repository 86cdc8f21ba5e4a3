/*
 * Runs one add or replace as a fixed chain over the shared UploadContext: upload() runs the checks
 * first (uploadAllowed, demoTargetAllowed, then the duplicate questions), then refreshDevice, then
 * buildProgram. buildProgram fills ctx.header, ctx.newProgramEntry and ctx.slotImage through
 * makeProgramEntry, composeHeader and buildSlotImage. writeSlot hands these to ctx.writer, and
 * updateList finally moves the entry into the program list. ProgrammerSlotWriter makes one
 * OperationRunner per write, erases one-slot programmers first and reports every failure through
 * the prompt itself.
 */
#include "program/upload.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "forms/program_setup.h"
#include "link/programmer.h"
#include "platform/utf8_path.h"
#include "program/header_compose.h"
#include "program/path_text.h"
#include "prompt/user_prompt.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"

namespace drumlo::program {

namespace {

constexpr const char* kTypeChanged =
    "Programmer type has changed. Please use Read button before Programming";
constexpr const char* kNeedsUpdate =
    "Programmer needs Update or Flat Battery. Please use Read button before programming";
// The display text is padded and then cut, so it is always exactly this many characters long.
constexpr std::size_t kDisplayFieldWidth = 33;

// Zero-pads to at least three digits: 7 gives "007" and 1234 stays "1234".
std::string threeDigits(int n) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d", n);
    return t;
}

// Add, and any value the switch does not name, falls through to the "loaded" text.
const char* endMessage(SlotAction what) {
    switch (what) {
        case SlotAction::Replace:
            return "Program replaced successfully";
        case SlotAction::Delete:
            return "Program deleted successfully";
        case SlotAction::Add:
            break;
    }
    return "Program loaded successfully";
}

// No is the default, so a SilentPrompt, which answers with the default, always makes this false.
bool yes(UserPrompt& prompt, const std::string& question) {
    return prompt.ask(PromptKind::Warning, question, {PromptButton::Yes, PromptButton::No},
                      PromptButton::No) == PromptButton::Yes;
}

// The portable programmer keeps many programs: a file name or description
// already stored is most likely a mistake, so the user is asked. Answers
// false when the user declines.
bool duplicatesAccepted(UploadContext& ctx) {
    const auto& list = ctx.programs;
    // On Replace, the selected row's own index is skipped (row 1 is index 0), so rewriting a
    // program under its own name asks nothing; -1 matches no index.
    const int replaced =
        ctx.setup.settings().slotAction == SlotAction::Replace ? ctx.selectedRow - 1 : -1;
    const auto findOther = [&](const std::string& s, std::int32_t section) {
        // An empty text would match every entry.
        if (s.empty()) return -1;
        std::int32_t i = list.find(s, section, 0, true, false, true);
        while (i >= 0 && i == replaced) i = list.find(s, section, i + 1, true, false, true);
        return i;
    };
    // An empty slot's display text carries no number, so one is made from the index: index 4 gives
    // "005".
    const auto slotNumber = [&](std::int32_t i) {
        const auto& e = list[i];
        return e.isEmptySlot() ? threeDigits(i + 1) : e.displayText().substr(0, 3);
    };
    auto& prompt = ctx.setup.prompt();
    // The file name is checked before the description; declining either question stops the upload.
    std::int32_t i = findOther(ctx.setup.data().flashFile, storage::kFindFileName);
    if (i >= 0 && !yes(prompt, "This filename already exists\rSlot number " + slotNumber(i) +
                                   "\r\rDo you want to continue?")) {
        return false;
    }
    i = findOther(ctx.setup.filesBox.descriptionField.text, storage::kFindDescription);
    if (i >= 0 && !yes(prompt, "This Description already exists\rSlot number " + slotNumber(i) +
                                   "\r\rDo you want to continue?")) {
        return false;
    }
    return true;
}

// A new program ends the chain until it is written; a replaced or deleted
// one reads as an empty slot meanwhile.
storage::SlotGuard slotGuardFor(SlotAction what) {
    return what == SlotAction::Add ? storage::SlotGuard::EndOfChain : storage::SlotGuard::EmptySlot;
}

}  // namespace

ProgrammerSlotWriter::ProgrammerSlotWriter(storage::OperationSlot& slot, link::Programmer& prog,
                                           UserPrompt& prompt, const ProgramSettings& settings)
    : slot_(slot), prog_(prog), prompt_(prompt), settings_(settings) {}

bool ProgrammerSlotWriter::busy() const {
    return slot_.busy();
}

bool ProgrammerSlotWriter::writeSlot(const files::MemoryImage& slotImage,
                                     const storage::ProgramEntry& entry, SlotAction what,
                                     bool quiet) {
    // A running operation refuses the write with no message.
    if (slot_.busy()) return false;
    // The runner is created for this write only, and onRunner sees it before any step runs, so
    // observers get all of its events.
    storage::OperationRunner runner(slot_, prog_);
    if (onRunner) onRunner(runner);
    // Copied again on each write, so a changed setting takes effect on the next write.
    prog_.options.eraseWholeSlot = settings_.eraseWholeSlot;
    bool ok = false;
    try {
        const ProgrammerType type = prog_.identity().type;
        // Only these three types are identified again and erased whole; every other type has its
        // pages written straight into the slot.
        if (type == ProgrammerType::SingleV1 || type == ProgrammerType::SingleV2 ||
            type == ProgrammerType::KeyfobV3) {
            // A one-slot programmer is erased before its program is written;
            // the programmer must still be the one the list was read from.
            prog_.identify();
            const auto& id = prog_.identity();
            if (id.exchanged()) {
                throw link::ProgrammerError(kTypeChanged);
            }
            if (!runner.eraseProgrammer()) throw link::ProgrammerError("Erase Failed");
        }
        // An empty deviceName falls back to the entry's own device for the caption.
        ok = runner.writeProgram(slotImage, entry, deviceName.empty() ? entry.device() : deviceName,
                                 slotGuardFor(what));
    } catch (const link::FirmwareUpdateNeeded&) {
        if (prog_.isOpen()) prog_.close(false);
        prompt_.tell(PromptKind::Error, kNeedsUpdate);
        return false;
    } catch (const std::exception& e) {
        if (prog_.isOpen()) prog_.close(false);
        prompt_.tell(PromptKind::Error, e.what());
        return false;
    }
    // A write that returns false without throwing still gets the runner's error end message.
    if (!ok) {
        runner.showEndMessage(kProgrammingError, "", "", false);
        return false;
    }
    // quiet suppresses only the success message; every failure is still shown.
    if (!quiet) runner.showEndMessage(endMessage(what), "", "", true);
    return true;
}

bool makeProgramEntry(UploadContext& ctx) {
    auto& setup = ctx.setup;
    const ProgramConfig& data = setup.data();
    const std::string& desc = setup.filesBox.descriptionField.text;
    // A description that contains "Empty" anywhere is refused, as is "Not Empty", along with an
    // empty one or the placeholder.
    if (desc.empty() || desc == kDescriptionPlaceholder ||
        desc.find("Empty") != std::string::npos) {
        setup.prompt().tell(PromptKind::Error, kEnterDescription);
        return false;
    }
    auto& list = ctx.programs;
    const bool replace = setup.settings().slotAction == SlotAction::Replace;
    // A Replace without a valid row (from 1 to count) is refused with no message.
    if (replace && (ctx.selectedRow < 1 || ctx.selectedRow > list.count())) return false;

    // The slot number: a new program goes after the last one.
    int slot = list.count() + 1;
    // For example, with 3 listed programs a new one gets slot 4; a one-slot programmer always gets
    // 1; Replace on row 2 gives slot 2 and sets currentIndex to 1.
    if (ctx.target.singleSlot()) {
        slot = 1;
    } else if (replace) {
        slot = ctx.selectedRow;
        list.currentIndex = ctx.selectedRow - 1;
    }

    // The display text, shown in the slot field.
    const std::string display = padded(storage::slotDisplayText(slot, desc), kDisplayFieldWidth)
                                    .substr(0, kDisplayFieldWidth);
    // Stored in the context: the next uploadAllowed looks for "Empty" in this text.
    ctx.slotField = display;

    // Addresses; image assembly completes them.
    std::int32_t at = 0;
    std::int32_t next = 0;
    std::int32_t pages = 0;
    // Replace keeps the old slot's first page, next page and page count. An add starts at the last
    // program's next page, and an empty list leaves all three at 0.
    if (replace) {
        const auto& old = list[ctx.selectedRow - 1];
        at = old.firstPage();
        next = old.nextPage();
        pages = old.pageCount();
    } else if (!list.empty()) {
        at = next = list.last().nextPage();
    }

    // The ELF file's name wins when one is loaded; the name is padded to 20 characters.
    const std::string file =
        padded(fileNameOf(data.elfFileLoaded ? data.elfFile : data.flashFile), 20);
    // The context owns the entry until updateList moves it into the list.
    ctx.newProgramEntry = std::make_unique<storage::ProgramEntry>(
        at, next, pages, display, file, data.deviceName, storage::SlotHeader());
    return true;
}

bool writeSlot(UploadContext& ctx) {
    // Without a writer, or before makeProgramEntry has made an entry, nothing is written. A
    // multiple load runs quiet.
    if (ctx.writer == nullptr || !ctx.newProgramEntry) return false;
    return ctx.writer->writeSlot(ctx.slotImage, *ctx.newProgramEntry,
                                 ctx.setup.settings().slotAction, ctx.flags.isMultipleLoad);
}

namespace {

// Whether a program can be made at all: no operation running, an unlocked
// programmer, a device, a flash or ELF file, and Replace for an emptied slot.
bool uploadAllowed(UploadContext& ctx) {
    ProgramConfig& data = ctx.setup.data();
    auto& prompt = ctx.setup.prompt();
    // Busy and a missing device refuse silently; the other refusals show a message.
    if (ctx.writer != nullptr && ctx.writer->busy()) return false;
    if (data.locked) {
        prompt.tell(PromptKind::Error, kProgrammerLockedReload);
        return false;
    }
    if (data.deviceName.empty()) return false;
    // The first keyfob cannot be erased; its one program is replaced whole.
    if (!ctx.programs.chainFault.empty() && ctx.target.type != ProgrammerType::Keyfob) {
        prompt.tell(PromptKind::Error, storage::damagedChainRefusal(ctx.programs));
        return false;
    }
    // A flash file name containing "kf_flash.hex" counts as no flash file, so an ELF file is then
    // required.
    const bool noFlash =
        data.flashFile.empty() || data.flashFile.find("kf_flash.hex") != std::string::npos;
    if (noFlash && data.elfFile.empty()) {
        prompt.tell(PromptKind::Error, kNoFlashOrElf);
        return false;
    }
    const bool replace = ctx.setup.settings().slotAction == SlotAction::Replace;
    // Without Replace, a selected slot whose text reads "Empty" cannot be loaded.
    if (ctx.slotField.find("Empty") != std::string::npos && !replace) {
        prompt.tell(PromptKind::Error, kEmptySlotUseReplace);
        return false;
    }
    return true;
}

// In demo mode only a one-slot program can be prepared, for the layout of
// the first single programmer.
bool demoTargetAllowed(UploadContext& ctx) {
    // Outside demo mode the target stays as read.
    if (!ctx.flags.isDemo) return true;
    if (isMultiSlot(ctx.target.type)) {
        ctx.setup.prompt().tell(PromptKind::Error, kNoProgrammerData);
        return false;
    }
    // Only the geometry is copied: the target's type stays what was chosen.
    const SlotTarget single = standardTarget({ProgrammerType::SingleV1, false});
    ctx.target.dataFlashSize = single.dataFlashSize;
    ctx.target.slotSize = single.slotSize;
    ctx.target.pageSize = single.pageSize;
    ctx.target.slotCount = single.slotCount;
    return true;
}

// Current sizes and fuse display for the device, the file fields kept.
void refreshDevice(forms::ProgramSetup& setup) {
    // With an ELF file loaded, the device is not refreshed.
    if (setup.data().elfFileLoaded) return;
    ProgramSettings& settings = setup.settings();
    // The guard sets the flag back to false when the scope ends, even if onDeviceChosen throws.
    struct ApplyingStored {
        bool& flag;
        ~ApplyingStored() { flag = false; }
    } scope{settings.applyingStoredSettings};
    settings.applyingStoredSettings = true;
    setup.onDeviceChosen();
}

// Header and slot image of the new program.
UploadResult buildProgram(UploadContext& ctx) {
    auto& setup = ctx.setup;
    auto& prompt = setup.prompt();
    if (!ctx.dataFolder.empty()) {
        // A folder that cannot be created is ignored here; the error code is dropped.
        std::error_code ec;
        std::filesystem::create_directories(platform::pathFromUtf8(ctx.dataFolder), ec);
    }
    // Copied from the checkbox before the header is composed, so the header follows the box as it
    // is now.
    setup.data().matchDeviceId = setup.optionsBox.matchDeviceIdBox.checked;
    // Reset so nothing from a previous upload's header carries over.
    ctx.header = storage::SlotHeader();
    if (!makeProgramEntry(ctx)) return UploadResult::NotRun;
    try {
        // An exception while composing is shown as a message and ends the upload with NotRun, like
        // a false result.
        if (!composeHeader(setup, ctx.header)) return UploadResult::NotRun;
    } catch (const std::exception& e) {
        prompt.tell(PromptKind::Error, e.what());
        return UploadResult::NotRun;
    }
    const SlotBuild build{setup.data(), setup.settings(), ctx.target, prompt, ctx.dataFolder};
    if (!buildSlotImage(build, ctx.header, *ctx.newProgramEntry, ctx.slotImage)) {
        return UploadResult::NotRun;
    }
    return UploadResult::Built;
}

// The list follows the programmer.
void updateList(UploadContext& ctx) {
    const bool replace = ctx.setup.settings().slotAction == SlotAction::Replace;
    auto& list = ctx.programs;
    // On a one-slot programmer the list is emptied first, so the position check below fails and
    // the new entry is added as the only one.
    if (ctx.target.singleSlot()) list.clear();
    const std::int32_t pos = ctx.selectedRow - 1;
    // A Replace whose row lies outside the list adds at the end instead.
    if (replace && pos >= 0 && pos < list.count()) {
        list.erase(pos);
        // After this move ctx.newProgramEntry is empty, so writeSlot(ctx) fails until the next
        // makeProgramEntry.
        list.insert(pos, std::move(ctx.newProgramEntry));
    } else {
        list.add(std::move(ctx.newProgramEntry));
    }
    if (ctx.onListChanged) ctx.onListChanged();
}

}  // namespace

UploadResult upload(UploadContext& ctx) {
    // Checks run in this order, and the first refusal stops the upload.
    if (!uploadAllowed(ctx) || !demoTargetAllowed(ctx)) return UploadResult::NotRun;
    // Duplicates are only asked about on the portable programmer, and never during a multiple
    // load.
    if (ctx.target.type == ProgrammerType::Portable && !ctx.flags.isMultipleLoad &&
        !duplicatesAccepted(ctx)) {
        return UploadResult::NotRun;
    }
    refreshDevice(ctx.setup);
    if (const UploadResult built = buildProgram(ctx); built != UploadResult::Built) return built;
    // A dry run stops here, with the image built and the list unchanged.
    if (ctx.writer == nullptr) return UploadResult::Built;
    // After a failed write the list is left as it was.
    if (!writeSlot(ctx)) return UploadResult::WriteFailed;
    updateList(ctx);
    return UploadResult::Written;
}

}  // namespace drumlo::program
