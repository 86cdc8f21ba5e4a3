/*
 * Adds, replaces and deletes programs in the slot list, and reports when the programmer is full.
 * Add and replace only set the slot action in the settings and hand off to upload. Delete builds
 * an empty-slot image itself and writes it through writeSlot. Only after a successful write does
 * it swap the list entry for an "Empty" one, so the list always matches the programmer.
 */
#include "program/slot_management.h"

#include <cstring>
#include <string>

#include "forms/program_setup.h"
#include "prompt/user_prompt.h"
#include "storage/program_list.h"

namespace drumlo::program {

namespace {

// "Empty" and 27 spaces: the display text of a deleted program's slot.
const std::string& emptyText() {
    static const std::string kText = std::string("Empty") + std::string(27, ' ');
    return kText;
}

}  // namespace

UploadResult addProgram(UploadContext& ctx) {
    ctx.setup.settings().slotAction = SlotAction::Add;
    return upload(ctx);
}

UploadResult replaceProgram(UploadContext& ctx) {
    // Refused when the description still contains "Empty", so a replaced slot gets a new
    // description.
    if (ctx.setup.filesBox.descriptionField.text.find("Empty") != std::string::npos) {
        ctx.setup.prompt().tell(PromptKind::Error, kNewDescription);
        return UploadResult::NotRun;
    }
    ctx.setup.settings().slotAction = SlotAction::Replace;
    return upload(ctx);
}

UploadResult deleteProgram(UploadContext& ctx) {
    auto& setup = ctx.setup;
    auto& prompt = setup.prompt();
    auto& list = ctx.programs;
    const ProgrammerType type = ctx.target.type;

    // The refusals run in order: a busy writer silently, then a locked programmer, demo mode on a
    // multi-slot type, an empty list or bad slot size silently, and then a damaged chain.
    if (ctx.writer != nullptr && ctx.writer->busy()) return UploadResult::NotRun;
    if (setup.data().locked) {
        prompt.tell(PromptKind::Error, kLockedWholeErase);
        return UploadResult::NotRun;
    }
    if (ctx.flags.isDemo && isMultiSlot(type)) {
        prompt.tell(PromptKind::Error, kNoProgrammerData);
        return UploadResult::NotRun;
    }
    if (list.empty() || ctx.target.slotSize <= 0) return UploadResult::NotRun;
    if (!list.chainFault.empty()) {
        prompt.tell(PromptKind::Error, storage::damagedChainRefusal(list));
        return UploadResult::NotRun;
    }

    setup.settings().slotAction = SlotAction::Delete;
    // selectedRow is 1-based, so row 1 is list index 0.
    const std::int32_t pos = ctx.selectedRow - 1;
    if (pos < 0 || pos >= list.count()) return UploadResult::NotRun;
    list.currentIndex = pos;
    const auto& old = list[pos];
    // The old first, next and page values are kept, so the chain through this slot is unchanged.
    const std::int32_t at = old.firstPage();
    const std::int32_t next = old.nextPage();
    const std::int32_t pages = old.pageCount();

    if (prompt.ask(PromptKind::Warning,
                   "Are you sure you want to delete entry " + std::to_string(ctx.selectedRow),
                   {PromptButton::Yes, PromptButton::No}, PromptButton::No) != PromptButton::Yes) {
        return UploadResult::NotRun;
    }

    // The entry the list keeps for the slot.
    storage::SlotHeader::Bytes zeros{};
    // The kept entry has the "Empty" display text and an all-zero header.
    ctx.newProgramEntry = std::make_unique<storage::ProgramEntry>(at, next, pages, emptyText(), "",
                                                                  "", storage::SlotHeader(zeros));

    // The slot image: the empty-slot header, the rest erased, so the
    // whole slot is rewritten.
    const auto header =
        storage::SlotHeader::emptySlot(static_cast<std::uint16_t>(next & 0xFFFF),
                                       static_cast<std::uint16_t>(pages), setup.repeatCount());
    ctx.slotImage.setSize(static_cast<std::uint32_t>(ctx.target.slotSize));
    ctx.slotImage.fill(0, ctx.slotImage.size() - 1, 0xFF);
    std::memcpy(ctx.slotImage.dataAt(0), header.bytes().data(), storage::SlotHeader::kSize);
    ctx.header = header;

    // Without a writer the image is only built, and the list is left as it was.
    if (ctx.writer == nullptr) return UploadResult::Built;
    // A failed write leaves the list unchanged.
    if (!writeSlot(ctx)) return UploadResult::WriteFailed;
    // The replacement takes the same position, so row numbers stay the same.
    list.erase(pos);
    list.insert(pos, std::move(ctx.newProgramEntry));
    if (ctx.onListChanged) ctx.onListChanged();
    return UploadResult::Written;
}

bool programmerFull(const storage::ProgramList& list, const SlotTarget& target) {
    // An empty list, a single-slot programmer or a page size of 0 or less never counts as full.
    if (list.empty() || target.singleSlot() || target.pageSize <= 0) return false;
    // This is the last DataFlash page index. With 1,048,576 bytes and 256-byte pages it is 4095,
    // and the programmer is full once the last entry's next page passes it or the slot count is
    // reached.
    const std::int32_t lastPage = target.dataFlashSize / target.pageSize - 1;
    return list.last().nextPage() > lastPage || list.count() == target.slotCount;
}

}  // namespace drumlo::program
