#include "wholeunit/whole_unit.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "files/file_loader.h"
#include "platform/utf8_path.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "wholeunit/prg_file.h"

namespace drumlo::wholeunit {

namespace {

constexpr const char* kNoProgrammer = "No Programmer Detected. Read Programmer First";
constexpr const char* kPrgFilter = "PRG|*.prg|All Files|*.*";
constexpr const char* kReadError = "Error Reading Programmer.\rPlease Retry";

void status(link::Programmer& prog, const std::string& text) {
    if (prog.storage().onStatus) prog.storage().onStatus(text);
}

std::int32_t blockCount(const link::ProgrammerIdentity& id, std::int32_t numSlots) {
    const ProgrammerType t = id.type;
    std::int32_t blocks = t == ProgrammerType::Portable ? (id.slotSize / 2048) * numSlots
                                                        : (id.slotSize / id.pageSize) * numSlots;
    if (isSingleHandheld(t) && id.isV3Handheld()) blocks /= 2;
    if (t == ProgrammerType::KeyfobV3) blocks /= 4;
    return blocks;
}

bool readBlock(link::Programmer& prog, std::int32_t b) {
    const auto& id = prog.identity();
    const ProgrammerType t = id.type;
    const std::int32_t page = id.pageSize;
    if (isEightWay(t)) {
        if (id.isV3Handheld()) return prog.storage().readBlock(b, page, 0);
        return prog.storage().readBlock(b, page / 2, 1) && prog.storage().readBlock(b, page / 2, 2);
    }
    if (t == ProgrammerType::Keyfob)
        return prog.storage().readBlock(b, page, static_cast<std::int32_t>(kHeaderBytes));
    if (t == ProgrammerType::Portable) return prog.storage().readBlock((2048 / page) * b, 2048, 0);
    if (isSingleHandheld(t) && id.isV3Handheld())
        return prog.storage().readBlock(2 * b, 2 * page, 0);
    if (t == ProgrammerType::KeyfobV3) return prog.storage().readBlock(4 * b, 4 * page, 0);
    return prog.storage().readBlock(b, page, 0);
}

}  // namespace

bool dataFlashRead(storage::OperationRunner& runner, link::Programmer& prog,
                   const std::string& filename, std::int32_t numSlots,
                   const std::optional<std::string>& password, bool lockTarget,
                   const std::string& keyText, bool sealed) {
    runner.canClose = false;
    // The buffer and the link are released whatever way the read ends.
    struct Finish {
        storage::OperationRunner& r;
        link::Programmer& p;
        ~Finish() {
            r.canClose = true;
            p.storage().readAll = false;
            p.storage().readBuffer.reset();
            p.close(false);
        }
    } finish{runner, prog};

    try {
        prog.identify();
    } catch (const std::exception&) {
        // Whatever kept the programmer from answering, the user retries.
        throw link::ProgrammerError(kReadError);
    }
    const auto& id = prog.identity();
    const auto size = static_cast<std::uint32_t>(id.dataFlashSize) + kHeaderBytes;
    prog.storage().readBuffer = std::make_unique<files::MemoryImage>(size);
    prog.storage().readAll = true;
    const std::int32_t blocks = blockCount(id, numSlots);

    status(prog, "Reading Programmer....");
    bool allRead = true;
    if (id.type == ProgrammerType::Keyfob &&
        !prog.storage().readInternalEeprom(static_cast<std::int32_t>(kHeaderBytes))) {
        return false;
    }
    prog.storage().reportProgress(0, blocks);
    try {
        for (std::int32_t b = 0; b < blocks && allRead; ++b) {
            allRead = readBlock(prog, b);
            prog.storage().reportProgress(b, blocks);
        }
    } catch (const std::exception&) {
        throw link::ProgrammerError(kReadError);
    }
    prog.close(false);
    if (!allRead) return false;

    files::MemoryImage& image = *prog.storage().readBuffer;
    const std::int32_t slots = id.slotSize > 0 ? id.dataFlashSize / id.slotSize : 0;
    for (std::int32_t s = numSlots; s < slots; ++s) {
        image.fill(slotHeaderOffset(id.type, id.slotSize, s),
                   slotHeaderOffset(id.type, id.slotSize, s) + kHeaderBytes - 1, 0xFF);
    }
    if (lockTarget && numSlots > 0) {
        applyLockTarget(image, slotHeaderOffset(id.type, id.slotSize, numSlots - 1));
    }
    try {
        writePrgFile(filename, image, password, keyText, sealed);
    } catch (const files::FileLoadError& e) {
        throw link::ProgrammerError(e.what());
    } catch (const std::exception& e) {
        // The cipher failed: nothing was written, so the copy has failed.
        throw link::ProgrammerError(std::string(e.what()) + "\rEncryption Error");
    }
    return true;
}

UnitResult copyUnit(WholeUnitContext& ctx) {
    UnitResult result;
    const ProgrammerType t = ctx.prog.identity().type;
    if (ctx.flags.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    if (ctx.locked) {
        ctx.prompt.tell(PromptKind::Error, "Programmer is Locked. Cannot copy it");
        return result;
    }
    if (ctx.programs.empty()) {
        ctx.prompt.tell(PromptKind::Information, "Cannot copy as the Programmer is empty");
        return result;
    }
    if (t == ProgrammerType::EightWayV1 || t == ProgrammerType::EightWayV2 ||
        t == ProgrammerType::Portable) {
        const std::string text = std::string("This Operation can take up to ") +
                                 (t == ProgrammerType::Portable ? "30 minutes" : "20 minutes") +
                                 "\r\rDo you want to continue?";
        if (ctx.prompt.ask(PromptKind::Warning, text, {PromptButton::Yes, PromptButton::No},
                           PromptButton::Yes) != PromptButton::Yes) {
            return result;
        }
    }
    ctx.passwordWindow.prepareCopy(t);
    const forms::DialogResult choice =
        ctx.passwordHost ? ctx.passwordHost(ctx.passwordWindow) : forms::DialogResult::Cancel;
    if (choice != forms::DialogResult::Ok && choice != forms::DialogResult::No) return result;
    std::optional<std::string> password;
    if (choice == forms::DialogResult::Ok) password = ctx.passwordWindow.password;
    const bool lockTarget = ctx.passwordWindow.lockTarget;

    const auto file = ctx.prompt.chooseSaveFile("", kPrgFilter, ctx.flashFolder);
    if (!file || file->empty()) return result;
    ctx.flashFolder = platform::utf8FromPath(platform::pathFromUtf8(*file).parent_path());

    result.ran = true;
    result.file = *file;
    storage::OperationRunner runner(ctx.slot, ctx.prog);
    if (ctx.onRunner) ctx.onRunner(runner);
    runner.setCaption("Copying Programmer");
    status(ctx.prog, "Checking Programmer");
    std::string error;
    bool ok = false;
    try {
        ok = dataFlashRead(runner, ctx.prog, *file, ctx.programs.count(), password, lockTarget,
                           ctx.prgKeyText, ctx.sealPrg);
    } catch (const std::exception& e) {
        error = e.what();
    }
    result.ok = ok;
    result.message =
        ok ? "Programmer Copied successfully" : (error.empty() ? "Programmer Read Error" : error);
    runner.showEndMessage(result.message, "", ok ? *file : "", ok);
    ctx.prog.close(false);
    return result;
}

namespace {

// A page write skips pages that are blank in the file, so on the 8-way the
// header of a slot the file leaves unused would keep an older program alive
// in the programmer: such headers are erased, so the programmer holds what
// the file holds and nothing else.
bool clearHeadersNotInFile(link::Programmer& prog, const files::MemoryImage& image,
                           std::int32_t pagesWritten) {
    const auto& id = prog.identity();
    const std::int32_t pagesPerSlot = id.slotSize / id.pageSize;
    for (std::int32_t s = 0; s < id.slotCount; ++s) {
        const std::int32_t page = s * pagesPerSlot;
        if (page < pagesWritten &&
            !prog.storage().pageIsBlank(image, static_cast<std::uint32_t>(page * id.pageSize))) {
            continue;
        }
        if (!prog.storage().erasePage(prog.storage().storageAddress(page))) return false;
    }
    return true;
}

// The portable's programs form a chain of headers, and its page writes
// skip pages that are blank in the file, as the memory is taken to be erased
// first. Loaded without erasing, that no longer holds: a blank page inside a
// loaded program would keep older bytes, and older programs behind the
// loaded chain would come back once a new program is added after it. So,
// before the first header goes in, the blank pages inside each loaded
// program are written as blank pages (the frame the portable takes for
// "Erase Whole Slot"), and the header page of every older program behind
// the loaded ones is blanked: data without a header is unreachable.

// Calls `program(first page, pages)` for each program of the chain an image
// holds; answers the page after the last one.
template <typename F>
std::int32_t walkChain(const files::MemoryImage& image, std::int32_t pageSize,
                       std::int32_t numSlots, F&& program) {
    std::int32_t page = 0;
    for (std::int32_t n = 0; n < numSlots; ++n) {
        const auto at = static_cast<std::uint32_t>(page) * static_cast<std::uint32_t>(pageSize);
        if (at + storage::SlotHeader::kSize > image.size()) break;
        const auto header =
            storage::SlotHeader::fromBytes(image.bytes().subspan(at, storage::SlotHeader::kSize));
        if (!header.isProgram() || header.nextSlotAddress() <= page) break;
        if (!program(page, header)) break;
        page = header.nextSlotAddress();
    }
    return page;
}

// Header pages of the programs the programmer holds now.
std::vector<std::int32_t> storedHeaderPages(link::Programmer& prog) {
    storage::ProgramList old;
    Family family = Family::Isp;
    storage::readProgramList(prog, old, family);
    std::vector<std::int32_t> pages;
    for (std::int32_t i = 0; i < old.count(); ++i) pages.push_back(old[i].firstPage());
    return pages;
}

// Pages from a program's header page to the end of its data: its flash
// data (padding included, which the flash checksum covers), EEPROM data,
// user and boot rows, and whatever else of its slot is not blank.
std::int32_t programExtent(const files::MemoryImage& image, std::uint32_t start,
                           const storage::SlotHeader& h, std::int32_t pageSize) {
    const auto page = static_cast<std::uint32_t>(pageSize);
    const std::uint32_t slotEnd = std::min<std::uint32_t>(
        image.size(), start + static_cast<std::uint32_t>(h.slotPages()) * page);
    std::uint32_t end = storage::SlotHeader::kSize + h.flashLength();
    if (h.eepromLength() > 0) {
        const std::uint32_t bytes =
            h.eepromPageSize() == 0xFF ? h.eepromLength() : h.eepromLength() * h.eepromPageSize();
        end = std::max(end, (h.eepromOffset() & 0xFFFF) * page + bytes);
    }
    if (h.isExtended() && h.hasOption(storage::option_flags::kUserRow)) {
        end = std::max(end, (h.userRowOffset() & 0xFFFF) * page + 1);
    }
    if (h.bootRowMarker() == 0x40) end = std::max(end, (h.bootRowOffset() & 0xFFFF) * page + 1);
    for (std::uint32_t at = slotEnd; at > start + end; --at) {
        if (image.at(at - 1) != 0xFF) {
            end = at - start;
            break;
        }
    }
    const std::uint32_t pages = (end + page - 1) / page;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(pages, h.slotPages()));
}

// Writes every page in [from, to) that is blank in the image as a blank page.
bool writeBlankPages(link::Programmer& prog, const files::MemoryImage& image, std::int32_t from,
                     std::int32_t to) {
    const auto& id = prog.identity();
    const auto pageSize = static_cast<std::uint32_t>(id.pageSize);
    for (std::int32_t p = std::max(from, 0); p < to; ++p) {
        const auto at = static_cast<std::uint32_t>(p) * pageSize;
        if (at + pageSize > image.size() || !prog.storage().pageIsBlank(image, at)) continue;
        if (!prog.storage().writePage(image, p, static_cast<std::uint16_t>(pageSize), at)) {
            return false;
        }
    }
    return true;
}

bool blankStaleStorage(link::Programmer& prog, const files::MemoryImage& image,
                       const std::vector<std::int32_t>& oldHeaders) {
    const auto& id = prog.identity();
    // Blank pages go out as written pages, as "Erase Whole Slot" sends them.
    const bool wasWholeSlot = prog.options.eraseWholeSlot;
    prog.options.eraseWholeSlot = true;
    struct Restore {
        link::Programmer& p;
        bool v;
        ~Restore() { p.options.eraseWholeSlot = v; }
    } restore{prog, wasWholeSlot};
    bool ok = true;
    std::vector<std::int32_t> loadedHeaders;
    const std::int32_t end = walkChain(
        image, id.pageSize, id.slotCount, [&](std::int32_t first, const storage::SlotHeader& h) {
            loadedHeaders.push_back(first);
            // The 642 variant was sent every page of the image already.
            if (prog.identity().isAt45db642) return true;
            const auto start =
                static_cast<std::uint32_t>(first) * static_cast<std::uint32_t>(id.pageSize);
            ok = writeBlankPages(prog, image, first + 1,
                                 first + programExtent(image, start, h, id.pageSize));
            return ok;
        });
    const std::int32_t pages = id.pageSize > 0 ? id.dataFlashSize / id.pageSize : 0;
    for (const std::int32_t page : oldHeaders) {
        if (!ok) break;
        if (page < end || page >= pages) continue;
        ok = writeBlankPages(prog, image, page, page + 1);
    }
    return ok;
}

bool confirmLoad(WholeUnitContext& ctx) {
    return ctx.prompt.ask(PromptKind::Warning,
                          "Load Programmer.\rThis Operation will replace existing "
                          "program(s)\r\rDo you want to continue?",
                          {PromptButton::Yes, PromptButton::No},
                          PromptButton::Yes) == PromptButton::Yes;
}

// The file named on the command line in command-line load mode, otherwise
// the user's choice; nothing when none was chosen.
std::optional<std::string> chooseLoadFile(WholeUnitContext& ctx,
                                          const std::optional<std::string>& cmdFile) {
    std::optional<std::string> file = ctx.flags.isCmdLoad ? cmdFile : std::nullopt;
    if (!file) file = ctx.prompt.chooseOpenFile("", kPrgFilter, ctx.flashFolder);
    if (!file || file->empty()) return std::nullopt;
    return file;
}

// The identified programmer as the file checks see it.
PrgTarget loadTarget(link::Programmer& prog) {
    const auto& id = prog.identity();
    PrgTarget target;
    target.setKind(id);
    target.dataFlashSize = id.dataFlashSize;
    target.slotSize = id.slotSize;
    target.pageSize = id.pageSize;
    target.portableConversion = [&prog, &id](files::MemoryImage& image) {
        return storage::convertPortablePageUnits(image, prog.identity().isAt45db641,
                                                 static_cast<std::uint32_t>(id.slotSize));
    };
    return target;
}

// The first keyfob keeps its program header in the microcontroller's EEPROM.
// Before the DataFlash is touched that header is marked as no program; the
// file's header goes in once the data are written and read back. False,
// with the error shown, when the keyfob does not take the mark.
bool markKeyfobEmpty(WholeUnitContext& ctx) {
    auto& prog = ctx.prog;
    try {
        prog.identify();
        prog.storage().markKeyfobHeaderEmpty();
    } catch (const std::exception&) {
        prog.close(false);
        ctx.prompt.tell(PromptKind::Error, "Programmer Load Error");
        return false;
    }
    return true;
}

// What is in the programmer before the image goes in: the portable may be
// erased first, at the user's choice; otherwise the header pages of its
// present programs are noted, to be blanked behind the loaded ones.
struct LoadStart {
    bool erased = false;
    std::vector<std::int32_t> oldHeaders;
};

LoadStart prepareForLoad(WholeUnitContext& ctx, storage::OperationRunner& runner) {
    auto& prog = ctx.prog;
    const auto& id = prog.identity();
    LoadStart start;
    if (id.type == ProgrammerType::Keyfob) return start;
    prog.identify();
    if (id.type == ProgrammerType::Portable &&
        ctx.prompt.ask(PromptKind::Information,
                       "Erase Programmer?\rErasing Programmer can take 3 minutes\r\rDo "
                       "you want to Erase Programmer first?",
                       {PromptButton::Yes, PromptButton::No},
                       PromptButton::Yes) == PromptButton::Yes) {
        runner.eraseProgrammer();
        start.erased = true;
    } else if (id.type == ProgrammerType::Portable) {
        start.oldHeaders = storedHeaderPages(prog);
    }
    ctx.programs.clear();
    if (ctx.onListChanged) ctx.onListChanged();
    return start;
}

// After the image is written, outside command-line load mode, the list is
// read again.
bool tidyAfterLoad(WholeUnitContext& ctx) {
    auto& prog = ctx.prog;
    if (ctx.flags.isCmdLoad) return true;
    prog.identify();
    const bool ok = storage::readProgramList(prog, ctx.programs, ctx.family) == 1;
    prog.close(false);
    return ok;
}

bool writeUnitImage(WholeUnitContext& ctx, storage::OperationRunner& runner,
                    const storage::ProgramEntry& entry, std::int32_t pagesToWrite) {
    const LoadStart start = prepareForLoad(ctx, runner);
    runner.isLoad = true;
    // Older programs go before the first header of the file makes its chain
    // reachable: a load cut short after it must not list them behind the
    // loaded ones.
    const ProgrammerType type = ctx.prog.identity().type;
    if (type == ProgrammerType::Portable && !start.erased) {
        runner.beforeHeaderPage = [&ctx, &start] {
            status(ctx.prog, "Clearing older programs");
            return blankStaleStorage(ctx.prog, ctx.unitImage, start.oldHeaders);
        };
    } else if (isEightWay(type)) {
        runner.beforeHeaderPage = [&ctx, pagesToWrite] {
            status(ctx.prog, "Clearing older programs");
            return clearHeadersNotInFile(ctx.prog, ctx.unitImage, pagesToWrite);
        };
    }
    // The first header goes in last: a load that stops part way leaves a
    // programmer that reads as empty, not one whose programs lack data.
    const bool ok =
        runner.writeProgram(ctx.unitImage, entry, ctx.deviceName, storage::SlotGuard::EndOfChain);
    return ok && tidyAfterLoad(ctx);
}

}  // namespace

UnitResult loadUnit(WholeUnitContext& ctx, const std::optional<std::string>& cmdFile) {
    UnitResult result;
    auto& prog = ctx.prog;
    if (ctx.flags.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    if (!confirmLoad(ctx)) return result;
    const std::optional<std::string> file = chooseLoadFile(ctx, cmdFile);
    if (!file) return result;
    result.file = *file;

    std::optional<LoadedPrg> loaded;
    try {
        loaded = readPrgFile(*file, loadTarget(prog), ctx.passwordWindow, ctx.passwordHost,
                             ctx.prgKeyText);
    } catch (const PrgFileError& e) {
        ctx.prompt.tell(PromptKind::Error, e.what());
        result.message = e.what();
        return result;
    }
    if (!loaded) return result;
    if (loaded->markWasPortableV3) prog.identity().lastKind.thirdVersion = true;
    ctx.unitImage = std::move(loaded->image);

    storage::SlotHeader header;
    if (loaded->eepromHeader) {
        header = storage::SlotHeader::fromBytes(*loaded->eepromHeader);
        if (!markKeyfobEmpty(ctx)) {
            result.message = "Programmer Load Error";
            return result;
        }
    }
    const storage::ProgramEntry entry(0, 0, loaded->pagesToWrite, "", "", "", header);

    result.ran = true;
    storage::OperationRunner runner(ctx.slot, prog);
    if (ctx.onRunner) ctx.onRunner(runner);
    runner.setCaption("Loading Programmer");
    status(prog, "Checking Programmer");
    std::string error;
    bool ok = false;
    try {
        ok = writeUnitImage(ctx, runner, entry, loaded->pagesToWrite);
    } catch (const std::exception& e) {
        prog.close(false);
        error = e.what();
        ok = false;
    }
    result.ok = ok;
    if (ok) {
        if (ctx.onListChanged) ctx.onListChanged();
        result.message = "Programmer Loaded successfully";
        if (!ctx.flags.isMultipleLoad) {
            runner.showEndMessage(result.message, "Use Show Slot Details to Update screen", *file,
                                  true);
        }
    } else {
        result.message = error.empty() ? "Programmer Load Error" : error;
        runner.showEndMessage(result.message, "", "", false);
    }
    return result;
}

UnitResult eraseUnit(WholeUnitContext& ctx) {
    UnitResult result;
    auto& prog = ctx.prog;
    // Whatever happens, the window forgets the programs and the lock.
    struct Reset {
        WholeUnitContext& c;
        ~Reset() {
            c.programs.clear();
            c.lockProgrammer = false;
            c.locked = false;
            if (c.onListChanged) c.onListChanged();
        }
    };
    if (ctx.flags.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    const Reset reset{ctx};
    const ProgrammerType t = prog.identity().type;
    if (!prog.identity().forceErase) {
        const char* text = (t == ProgrammerType::EightWayV1 || t == ProgrammerType::EightWayV2 ||
                            t == ProgrammerType::Portable)
                               ? "Are you sure you want to erase ALL programs?"
                               : "Are you sure you want to erase programmer?";
        if (ctx.prompt.ask(PromptKind::Warning, text, {PromptButton::Yes, PromptButton::No},
                           PromptButton::No) != PromptButton::Yes) {
            return result;
        }
    }
    try {
        prog.identify();
    } catch (const std::exception&) {
        prog.close(false);
        ctx.prompt.tell(PromptKind::Error, "Programmer Not Detected, check battery on Handheld");
        result.message = "Programmer Not Detected, check battery on Handheld";
        return result;
    }
    result.ran = true;
    storage::OperationRunner runner(ctx.slot, prog);
    if (ctx.onRunner) ctx.onRunner(runner);
    status(prog, "Checking Programmer");
    try {
        const bool ok = runner.eraseProgrammer();
        ctx.programs.clear();
        if (ctx.onListChanged) ctx.onListChanged();
        result.ok = ok;
        result.message = ok ? "Programmer Erased" : "Programmer Erase Error";
        runner.showEndMessage(result.message, "", "", ok);
    } catch (const std::exception& e) {
        result.message = e.what();
        runner.showEndMessage(result.message, "", "", false);
    }
    prog.close(false);
    return result;
}

}  // namespace drumlo::wholeunit
