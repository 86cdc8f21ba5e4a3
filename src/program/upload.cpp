#include "program/upload.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "link/read_prog.h"
#include "link/user_prompt.h"
#include "program/header_compose.h"
#include "program/path_text.h"
#include "program/program_setup.h"
#include "storage/operation_runner.h"

namespace drumlo::program {

namespace {

using link::PromptButton;
using link::PromptKind;

constexpr const char* kTypeChanged =
    "Programmer type has changed. Please use Read button before Programming";
constexpr const char* kNeedsUpdate =
    "Programmer needs Update or Flat Battery. Please use Read button before programming";
constexpr std::size_t kDisplayFieldWidth = 33;

std::string threeDigits(int n) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d", n);
    return t;
}

const char* endMessage(TNewProgram what) {
    switch (what) {
        case np_replace:
            return "Program replaced successfully";
        case np_delete:
            return "Program deleted successfully";
        case np_add:
            break;
    }
    return "Program loaded successfully";
}

bool yes(link::UserPrompt& prompt, const std::string& question) {
    return prompt.ask(PromptKind::Warning, question, {PromptButton::Yes, PromptButton::No},
                      PromptButton::No) == PromptButton::Yes;
}

// The portable programmer keeps many programs: a file name or description
// already stored is most likely a mistake, so the user is asked. Answers
// false when the user declines.
bool duplicatesAccepted(UploadContext& ctx) {
    const auto& list = ctx.myList;
    const int replaced = ctx.setup.settings().NewProgram == np_replace ? ctx.selectedRow - 1 : -1;
    const auto findOther = [&](const std::string& s, std::int32_t section) {
        // An empty text would match every entry.
        if (s.empty()) return -1;
        std::int32_t i = list.find(s, section, 0, true, false, true);
        while (i >= 0 && i == replaced) i = list.find(s, section, i + 1, true, false, true);
        return i;
    };
    const auto slotNumber = [&](std::int32_t i) {
        const auto& e = list[i];
        return e.isEmptySlot() ? threeDigits(i + 1) : e.displayStr().substr(0, 3);
    };
    auto& prompt = ctx.setup.prompt();
    std::int32_t i = findOther(ctx.setup.data().filename, storage::kFindFileName);
    if (i >= 0 && !yes(prompt, "This filename already exists\rSlot number " + slotNumber(i) +
                                   "\r\rDo you want to continue?")) {
        return false;
    }
    i = findOther(ctx.setup.description.text, storage::kFindDescription);
    if (i >= 0 && !yes(prompt, "This Description already exists\rSlot number " + slotNumber(i) +
                                   "\r\rDo you want to continue?")) {
        return false;
    }
    return true;
}

}  // namespace

ProgrammerSlotWriter::ProgrammerSlotWriter(storage::OperationSlot& slot, link::TReadProg& prog,
                                           link::Pacer& pacer, link::UserPrompt& prompt,
                                           const ProgramSettings& settings)
    : slot_(slot), prog_(prog), pacer_(pacer), prompt_(prompt), settings_(settings) {}

bool ProgrammerSlotWriter::busy() const {
    return slot_.busy();
}

bool ProgrammerSlotWriter::writeSlot(const files::THexList& zoqHex,
                                     const storage::TProgramEntry& entry, TNewProgram what,
                                     bool quiet) {
    if (slot_.busy()) return false;
    storage::OperationRunner runner(slot_, prog_, pacer_);
    if (onRunner) onRunner(runner);
    prog_.EraseWholeSlot = settings_.EraseWholeSlot;
    bool ok = false;
    try {
        const std::uint8_t type = prog_.identity().ProgrammerType;
        if (type == 0 || type == 1 || type == 6) {
            // A one-slot programmer is erased before its program is written;
            // the programmer must still be the one the list was read from.
            prog_.checkProgrammer();
            const auto& id = prog_.identity();
            if (id.LastProgrammerType != link::kUnknownProgrammer &&
                (id.ProgrammerType != id.LastProgrammerType ||
                 id.IsV3Handheld != id.LastIsV3Handheld || prog_.SuperV3 != prog_.wasSuperV3)) {
                throw link::EISPException(kTypeChanged);
            }
            if (!runner.EraseDataFlash()) throw link::EISPException("Erase Failed");
        }
        ok = runner.DataFlashProgram(zoqHex, entry, entry.device());
    } catch (const link::EFirmwareUpdate&) {
        if (prog_.hardwareIsOpen) prog_.HardwareClose(false);
        prompt_.tell(PromptKind::Error, kNeedsUpdate);
        return false;
    } catch (const std::exception& e) {
        if (prog_.hardwareIsOpen) prog_.HardwareClose(false);
        prompt_.tell(PromptKind::Error, e.what());
        return false;
    }
    if (!ok) {
        runner.showEndMessage(kProgrammingError, "", "", false);
        return false;
    }
    if (!quiet) runner.showEndMessage(endMessage(what), "", "", true);
    return true;
}

bool makeProgramEntry(UploadContext& ctx) {
    auto& setup = ctx.setup;
    const TData& data = setup.data();
    const std::string& desc = setup.description.text;
    if (desc.empty() || desc == kDescriptionPlaceholder ||
        desc.find("Empty") != std::string::npos) {
        setup.prompt().tell(PromptKind::Error, kEnterDescription);
        return false;
    }
    auto& list = ctx.myList;
    const bool replace = setup.settings().NewProgram == np_replace;
    if (replace && (ctx.selectedRow < 1 || ctx.selectedRow > list.count())) return false;

    // 2. Slot number.
    int slot = list.count() + 1;
    if (ctx.target.singleSlot()) {
        slot = 1;
    } else if (replace) {
        slot = ctx.selectedRow;
        list.ItemsIndex = ctx.selectedRow - 1;
    }

    // 3. Display text, shown in the slot field.
    const std::string display = padded(storage::slotDisplayText(slot, desc), kDisplayFieldWidth)
                                    .substr(0, kDisplayFieldWidth);
    ctx.slotField = display;

    // 4. Addresses; image assembly completes them.
    std::int32_t at = 0;
    std::int32_t next = 0;
    std::int32_t pages = 0;
    if (replace) {
        const auto& old = list[ctx.selectedRow - 1];
        at = old.thisaddr();
        next = old.nextAddr();
        pages = old.blockSize();
    } else if (!list.empty()) {
        at = next = list.last().nextAddr();
    }

    // 5-6.
    const std::string file =
        padded(fileNameOf(data.elfFileLoaded ? data.elfFilename : data.filename), 20);
    ctx.newProgramEntry = std::make_unique<storage::TProgramEntry>(at, next, pages, display, file,
                                                                   data.device, storage::THeader());
    return true;
}

bool writeSlot(UploadContext& ctx) {
    if (ctx.writer == nullptr || !ctx.newProgramEntry) return false;
    return ctx.writer->writeSlot(ctx.zoqHex, *ctx.newProgramEntry, ctx.setup.settings().NewProgram,
                                 ctx.isMultipleLoad);
}

UploadResult uploadClick(UploadContext& ctx) {
    auto& setup = ctx.setup;
    TData& data = setup.data();
    ProgramSettings& settings = setup.settings();
    auto& prompt = setup.prompt();
    const bool replace = settings.NewProgram == np_replace;

    // 1-3.
    if (ctx.writer != nullptr && ctx.writer->busy()) return UploadResult::NotRun;
    if (data.locked) {
        prompt.tell(PromptKind::Error, kProgrammerLockedReload);
        return UploadResult::NotRun;
    }
    if (data.device.empty()) return UploadResult::NotRun;

    // 4. A flash file or an ELF file.
    const bool noFlash =
        data.filename.empty() || data.filename.find("kf_flash.hex") != std::string::npos;
    if (noFlash && data.elfFilename.empty()) {
        prompt.tell(PromptKind::Error, kNoFlashOrElf);
        return UploadResult::NotRun;
    }

    // 5. An emptied slot is filled by Replace only.
    if (ctx.slotField.find("Empty") != std::string::npos && !replace) {
        prompt.tell(PromptKind::Error, kEmptySlotUseReplace);
        return UploadResult::NotRun;
    }

    // 6. Demo mode: only a one-slot program can be prepared.
    if (ctx.isDemo) {
        const std::uint8_t type = ctx.target.ProgrammerType;
        if (type == 2 || type == 3 || type == 5) {
            prompt.tell(PromptKind::Error, kNoProgrammerData);
            return UploadResult::NotRun;
        }
        const SlotTarget single = standardTarget(0);
        ctx.target.DataFlashSize = single.DataFlashSize;
        ctx.target.SlotSize = single.SlotSize;
        ctx.target.PageSize = single.PageSize;
        ctx.target.NumSlots = single.NumSlots;
    }

    // 7. Duplicates on the portable programmer.
    if (ctx.target.ProgrammerType == 5 && !ctx.isMultipleLoad && !duplicatesAccepted(ctx)) {
        return UploadResult::NotRun;
    }

    // 8. Current sizes and fuse display, file fields kept.
    if (!data.elfFileLoaded) {
        struct ReadSlot {
            bool& flag;
            ~ReadSlot() { flag = false; }
        } scope{settings.readslot};
        settings.readslot = true;
        setup.deviceList1Change();
    }

    // 9-10.
    if (!ctx.dataFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(ctx.dataFolder, ec);
    }
    data.MatchDeviceID = setup.matchDeviceID.checked;
    ctx.header = storage::THeader();

    // 11.
    if (!makeProgramEntry(ctx)) return UploadResult::NotRun;
    try {
        if (!composeHeader(setup, ctx.header)) return UploadResult::NotRun;
    } catch (const std::exception& e) {
        prompt.tell(PromptKind::Error, e.what());
        return UploadResult::NotRun;
    }
    const SlotBuild build{data, settings, ctx.target, prompt, ctx.dataFolder};
    if (!buildSlotImage(build, ctx.header, *ctx.newProgramEntry, ctx.zoqHex)) {
        return UploadResult::NotRun;
    }
    if (ctx.writer == nullptr) return UploadResult::Built;
    if (!writeSlot(ctx)) return UploadResult::WriteFailed;

    // 12. The list follows the programmer.
    auto& list = ctx.myList;
    if (ctx.target.singleSlot()) list.Clear();
    const std::int32_t pos = ctx.selectedRow - 1;
    if (replace && pos >= 0 && pos < list.count()) {
        list.Delete(pos);
        list.Insert(pos, std::move(ctx.newProgramEntry));
    } else {
        list.Add(std::move(ctx.newProgramEntry));
    }
    if (ctx.onListChanged) ctx.onListChanged();
    return UploadResult::Written;
}

}  // namespace drumlo::program
