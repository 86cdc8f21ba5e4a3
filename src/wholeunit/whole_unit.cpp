#include "wholeunit/whole_unit.h"

#include <algorithm>
#include <filesystem>

#include "files/file_loader.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "wholeunit/prg_file.h"

namespace drumlo::wholeunit {

namespace {

using link::PromptButton;
using link::PromptKind;

constexpr const char* kNoProgrammer = "No Programmer Detected. Read Programmer First";
constexpr const char* kPrgFilter = "PRG|*.prg|All Files|*.*";
constexpr const char* kReadError = "Error Reading Programmer.\rPlease Retry";

void caption(WholeUnitContext& ctx, const std::string& text) {
    if (ctx.onCaption) ctx.onCaption(text);
}

void status(link::TReadProg& prog, const std::string& text) {
    if (prog.OnStatusMessage) prog.OnStatusMessage(text);
}

// Blocks, and where each lands, for one programmer type.
struct BlockRead {
    std::int32_t page;
    std::int32_t bytes;
    std::int32_t offset;  // ReadXDataFlashBlock's placement argument
};

std::int32_t blockCount(const link::ProgrammerIdentity& id, std::int32_t numSlots) {
    const std::uint8_t t = id.ProgrammerType;
    std::int32_t blocks =
        t == 5 ? (id.SlotSize / 2048) * numSlots : (id.SlotSize / id.PageSize) * numSlots;
    if ((t == 0 || t == 1) && id.IsV3Handheld) blocks /= 2;
    if (t == 6) blocks /= 4;
    return blocks;
}

bool readBlock(link::TReadProg& prog, std::int32_t b) {
    const auto& id = prog.identity();
    const std::uint8_t t = id.ProgrammerType;
    const std::int32_t page = id.PageSize;
    if (t == 2 || t == 3) {
        if (id.IsV3Handheld) return prog.ReadXDataFlashBlock(b, page, 0);
        return prog.ReadXDataFlashBlock(b, page / 2, 1) && prog.ReadXDataFlashBlock(b, page / 2, 2);
    }
    if (t == 4) return prog.ReadXDataFlashBlock(b, page, static_cast<std::int32_t>(kHeaderBytes));
    if (t == 5) return prog.ReadXDataFlashBlock((2048 / page) * b, 2048, 0);
    if ((t == 0 || t == 1) && id.IsV3Handheld) return prog.ReadXDataFlashBlock(2 * b, 2 * page, 0);
    if (t == 6) return prog.ReadXDataFlashBlock(4 * b, 4 * page, 0);
    return prog.ReadXDataFlashBlock(b, page, 0);
}

}  // namespace

bool DataFlashRead(storage::OperationRunner& runner, link::TReadProg& prog,
                   const std::string& filename, std::int32_t numSlots,
                   const std::optional<std::string>& password, bool lockTarget,
                   const std::string& keyText) {
    runner.canClose = false;
    // The buffer and the link are released whatever way the read ends.
    struct Finish {
        storage::OperationRunner& r;
        link::TReadProg& p;
        ~Finish() {
            r.canClose = true;
            p.readall = false;
            p.in_buffer.reset();
            p.HardwareClose(false);
        }
    } finish{runner, prog};

    try {
        prog.checkProgrammer();
    } catch (const std::exception&) {
        // Whatever kept the programmer from answering, the user retries.
        throw link::EISPException(kReadError);
    }
    const auto& id = prog.identity();
    const auto size = static_cast<std::uint32_t>(id.DataFlashSize) + kHeaderBytes;
    prog.in_buffer = std::make_unique<files::THexList>(size);
    prog.readall = true;
    const std::int32_t blocks = blockCount(id, numSlots);

    status(prog, "Reading Programmer....");
    bool allRead = true;
    if (id.ProgrammerType == 4 &&
        !prog.ReadInternalEeprom(static_cast<std::int32_t>(kHeaderBytes))) {
        return false;
    }
    prog.DoUpdateProgress(0, blocks);
    try {
        for (std::int32_t b = 0; b < blocks && allRead; ++b) {
            allRead = readBlock(prog, b);
            prog.DoUpdateProgress(b, blocks);
        }
    } catch (const std::exception&) {
        throw link::EISPException(kReadError);
    }
    prog.HardwareClose(false);
    if (!allRead) return false;

    files::THexList& image = *prog.in_buffer;
    const std::int32_t slots = id.SlotSize > 0 ? id.DataFlashSize / id.SlotSize : 0;
    for (std::int32_t s = numSlots; s < slots; ++s) {
        image.Fill(slotHeaderOffset(id.ProgrammerType, id.SlotSize, s),
                   slotHeaderOffset(id.ProgrammerType, id.SlotSize, s) + kHeaderBytes - 1, 0xFF);
    }
    if (lockTarget && numSlots > 0) {
        applyLockTarget(image, slotHeaderOffset(id.ProgrammerType, id.SlotSize, numSlots - 1));
    }
    try {
        writePrgFile(filename, image, password, keyText);
    } catch (const files::EFileLoader& e) {
        throw link::EISPException(e.what());
    } catch (const std::exception& e) {
        // The cipher failed: nothing was written, so the copy has failed.
        throw link::EISPException(std::string(e.what()) + "\rEncryption Error");
    }
    return true;
}

UnitResult CopyUnit(WholeUnitContext& ctx) {
    UnitResult result;
    const std::uint8_t t = ctx.prog.identity().ProgrammerType;
    if (ctx.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    if (ctx.locked) {
        ctx.prompt.tell(PromptKind::Error, "Programmer is Locked. Cannot copy it");
        return result;
    }
    if (ctx.myList.empty()) {
        ctx.prompt.tell(PromptKind::Information, "Cannot copy as the Programmer is empty");
        return result;
    }
    if (t == 2 || t == 3 || t == 5) {
        const std::string text = std::string("This Operation can take up to ") +
                                 (t == 5 ? "30 minutes" : "20 minutes") +
                                 "\r\rDo you want to continue?";
        if (ctx.prompt.ask(PromptKind::Warning, text, {PromptButton::Yes, PromptButton::No},
                           PromptButton::Yes) != PromptButton::Yes) {
            return result;
        }
    }
    ctx.passwordWindow.prepareCopy(t);
    const ModalResult choice =
        ctx.passwordHost ? ctx.passwordHost(ctx.passwordWindow) : ModalResult::Cancel;
    if (choice != ModalResult::Ok && choice != ModalResult::No) return result;
    std::optional<std::string> password;
    if (choice == ModalResult::Ok) password = ctx.passwordWindow.Thepassword;
    const bool lockTarget = ctx.passwordWindow.lockTarget;

    const auto file = ctx.prompt.chooseSaveFile("", kPrgFilter, ctx.dirStrFlash);
    if (!file || file->empty()) return result;
    ctx.dirStrFlash = std::filesystem::path(*file).parent_path().string();

    result.ran = true;
    result.file = *file;
    storage::OperationRunner runner(ctx.slot, ctx.prog, ctx.pacer);
    if (ctx.onRunner) ctx.onRunner(runner);
    caption(ctx, "Copying Programmer");
    status(ctx.prog, "Checking Programmer");
    std::string error;
    bool ok = false;
    try {
        ok = DataFlashRead(runner, ctx.prog, *file, ctx.myList.count(), password, lockTarget,
                           ctx.prgKeyText);
    } catch (const std::exception& e) {
        error = e.what();
    }
    result.ok = ok;
    result.message =
        ok ? "Programmer Copied successfully" : (error.empty() ? "Programmer Read Error" : error);
    runner.showEndMessage(result.message, "", ok ? *file : "", ok);
    ctx.prog.HardwareClose(false);
    return result;
}

namespace {

// A page write skips pages that are blank in the file, so on the 8-way the
// header of a slot the file leaves unused would keep an older program alive
// in the programmer: such headers are erased, so the programmer holds what
// the file holds and nothing else.
bool clearHeadersNotInFile(link::TReadProg& prog, const files::THexList& image,
                           std::int32_t pagesWritten) {
    const auto& id = prog.identity();
    const std::int32_t pagesPerSlot = id.SlotSize / id.PageSize;
    for (std::int32_t s = 0; s < id.NumSlots; ++s) {
        const std::int32_t page = s * pagesPerSlot;
        if (page < pagesWritten &&
            !prog.pageIsBlank(image, static_cast<std::uint32_t>(page * id.PageSize))) {
            continue;
        }
        if (!prog.EraseDFpage(prog.storageAddress(page))) return false;
    }
    return true;
}

// The portable's programs form a chain of headers, and its page writes
// skip pages that are blank in the file, as the memory is taken to be erased
// first. Loaded without erasing, that no longer holds: a blank page inside a
// loaded program would keep older bytes, and older programs behind the
// loaded chain would carry it on. So after such a load the blank pages of
// each loaded program and what the older chain covered behind the loaded one
// are erased.

// Calls `program(first page, pages)` for each program of the chain an image
// holds; answers the page after the last one.
template <typename F>
std::int32_t walkChain(const files::THexList& image, std::int32_t pageSize, std::int32_t numSlots,
                       F&& program) {
    std::int32_t page = 0;
    for (std::int32_t n = 0; n < numSlots; ++n) {
        const auto at = static_cast<std::uint32_t>(page) * static_cast<std::uint32_t>(pageSize);
        if (at + storage::THeader::kSize > image.Size()) break;
        const auto header =
            storage::THeader::fromBytes(image.HexData().subspan(at, storage::THeader::kSize));
        if (!header.isProgram() || header.nextSlotAddress() <= page) break;
        if (!program(page, static_cast<std::int32_t>(header.slotPages()))) break;
        page = header.nextSlotAddress();
    }
    return page;
}

// The page after the programmer's chain as it is now.
std::int32_t storedChainEnd(link::TReadProg& prog) {
    storage::TProgramEntryList old;
    std::int32_t family = 0;
    storage::getProgrammerList(prog, old, family);
    std::int32_t end = 0;
    for (std::int32_t i = 0; i < old.count(); ++i) {
        end = std::max({end, old[i].thisaddr() + old[i].blockSize(), old[i].nextAddr()});
    }
    return end;
}

bool erasePages(link::TReadProg& prog, std::int32_t from, std::int32_t to) {
    const auto& id = prog.identity();
    to = std::min(to, id.DataFlashSize / id.PageSize);
    for (std::int32_t page = std::max(from, 0); page < to; ++page) {
        if (!prog.EraseDFpage(prog.storageAddress(page))) return false;
    }
    return true;
}

bool cleanUpAfterLoad(link::TReadProg& prog, const files::THexList& image,
                      std::int32_t oldChainEnd) {
    const auto& id = prog.identity();
    bool ok = true;
    const std::int32_t end =
        walkChain(image, id.PageSize, id.NumSlots, [&](std::int32_t first, std::int32_t pages) {
            if (prog.is642) return true;  // every page was written
            for (std::int32_t p = first + 1; ok && p < first + pages; ++p) {
                const auto at =
                    static_cast<std::uint32_t>(p) * static_cast<std::uint32_t>(id.PageSize);
                if (at + static_cast<std::uint32_t>(id.PageSize) <= image.Size() &&
                    prog.pageIsBlank(image, at)) {
                    ok = erasePages(prog, p, p + 1);
                }
            }
            return ok;
        });
    return ok && erasePages(prog, end, oldChainEnd);
}

}  // namespace

UnitResult LoadUnit(WholeUnitContext& ctx, const std::optional<std::string>& cmdFile) {
    UnitResult result;
    auto& prog = ctx.prog;
    const auto& id = prog.identity();
    if (ctx.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    if (ctx.prompt.ask(PromptKind::Warning,
                       "Load Programmer.\rThis Operation will replace existing "
                       "program(s)\r\rDo you want to continue?",
                       {PromptButton::Yes, PromptButton::No},
                       PromptButton::Yes) != PromptButton::Yes) {
        return result;
    }
    std::optional<std::string> file = ctx.isCmdLoad ? cmdFile : std::nullopt;
    if (!file) file = ctx.prompt.chooseOpenFile("", kPrgFilter, ctx.dirStrFlash);
    if (!file || file->empty()) return result;
    result.file = *file;

    PrgTarget target;
    target.ProgrammerType = id.ProgrammerType;
    target.SuperV3 = prog.SuperV3;
    target.DataFlashSize = id.DataFlashSize;
    target.SlotSize = id.SlotSize;
    target.PageSize = id.PageSize;
    target.portableConversion = [&prog, &id](files::THexList& image) {
        return storage::Test641(image, prog.super641, static_cast<std::uint32_t>(id.SlotSize));
    };
    std::optional<LoadedPrg> loaded;
    try {
        loaded = readPrgFile(*file, target, ctx.passwordWindow, ctx.passwordHost, ctx.prgKeyText);
    } catch (const EPrgFile& e) {
        ctx.prompt.tell(PromptKind::Error, e.what());
        result.message = e.what();
        return result;
    }
    if (!loaded) return result;
    if (loaded->markWasSuperV3) prog.wasSuperV3 = true;
    ctx.zoqHex = std::move(loaded->image);

    storage::THeader header;
    if (loaded->eepromHeader) {
        header = storage::THeader::fromBytes(*loaded->eepromHeader);
        try {
            prog.checkProgrammer();
            if (!prog.WriteInternalEeprom(*loaded->eepromHeader,
                                          static_cast<std::int32_t>(kHeaderBytes))) {
                throw link::EISPException("Programmer Load Error");
            }
        } catch (const std::exception&) {
            prog.HardwareClose(false);
            ctx.prompt.tell(PromptKind::Error, "Programmer Load Error");
            result.message = "Programmer Load Error";
            return result;
        }
    }
    const storage::TProgramEntry entry(0, 0, loaded->pagesToWrite, "", "", "", header);

    result.ran = true;
    storage::OperationRunner runner(ctx.slot, prog, ctx.pacer);
    if (ctx.onRunner) ctx.onRunner(runner);
    caption(ctx, "Loading Programmer");
    status(prog, "Checking Programmer");
    std::string error;
    bool ok = false;
    bool erased = false;
    std::int32_t oldChainEnd = 0;
    try {
        if (id.ProgrammerType != 4) {
            prog.checkProgrammer();
            if (id.ProgrammerType == 5 &&
                ctx.prompt.ask(PromptKind::Information,
                               "Erase Programmer?\rErasing Programmer can take 3 minutes\r\rDo "
                               "you want to Erase Programmer first?",
                               {PromptButton::Yes, PromptButton::No},
                               PromptButton::Yes) == PromptButton::Yes) {
                runner.EraseDataFlash();
                erased = true;
            } else if (id.ProgrammerType == 5) {
                oldChainEnd = storedChainEnd(prog);
            }
            ctx.myList.Clear();
            if (ctx.onListChanged) ctx.onListChanged();
        }
        runner.isLoad = true;
        ok = runner.DataFlashProgram(ctx.zoqHex, entry, "");
        if (ok && (id.ProgrammerType == 2 || id.ProgrammerType == 3)) {
            prog.checkProgrammer();
            ok = clearHeadersNotInFile(prog, ctx.zoqHex, loaded->pagesToWrite);
            prog.HardwareClose(false);
        }
        if (ok && id.ProgrammerType == 5 && !erased) {
            prog.checkProgrammer();
            status(prog, "Erasing older programs");
            ok = cleanUpAfterLoad(prog, ctx.zoqHex, oldChainEnd);
            prog.HardwareClose(false);
        }
        if (ok && !ctx.isCmdLoad) {
            prog.checkProgrammer();
            ok = storage::getProgrammerList(prog, ctx.myList, ctx.family) == 1;
            prog.HardwareClose(false);
        }
    } catch (const std::exception& e) {
        prog.HardwareClose(false);
        error = e.what();
        ok = false;
    }
    result.ok = ok;
    if (ok) {
        if (ctx.onListChanged) ctx.onListChanged();
        result.message = "Programmer Loaded successfully";
        if (!ctx.isMultipleLoad) {
            runner.showEndMessage(result.message, "Use Show Slot Details to Update screen", *file,
                                  true);
        }
    } else {
        result.message = error.empty() ? "Programmer Load Error" : error;
        runner.showEndMessage(result.message, "", "", false);
    }
    return result;
}

UnitResult EraseUnit(WholeUnitContext& ctx) {
    UnitResult result;
    auto& prog = ctx.prog;
    // Whatever happens, the window forgets the programs and the lock.
    struct Reset {
        WholeUnitContext& c;
        ~Reset() {
            c.myList.Clear();
            c.lockprogrammer1 = false;
            c.locked = false;
            if (c.onListChanged) c.onListChanged();
        }
    };
    if (ctx.isDemo) {
        ctx.prompt.tell(PromptKind::Error, kNoProgrammer);
        return result;
    }
    const Reset reset{ctx};
    const std::uint8_t t = prog.identity().ProgrammerType;
    if (!prog.DoForceErase) {
        const char* text = (t == 2 || t == 3 || t == 5)
                               ? "Are you sure you want to erase ALL programs?"
                               : "Are you sure you want to erase programmer?";
        if (ctx.prompt.ask(PromptKind::Warning, text, {PromptButton::Yes, PromptButton::No},
                           PromptButton::No) != PromptButton::Yes) {
            return result;
        }
    }
    try {
        prog.checkProgrammer();
    } catch (const std::exception&) {
        prog.HardwareClose(false);
        ctx.prompt.tell(PromptKind::Error, "Programmer Not Detected, check battery on Handheld");
        result.message = "Programmer Not Detected, check battery on Handheld";
        return result;
    }
    result.ran = true;
    storage::OperationRunner runner(ctx.slot, prog, ctx.pacer);
    if (ctx.onRunner) ctx.onRunner(runner);
    status(prog, "Checking Programmer");
    try {
        const bool ok = runner.EraseDataFlash();
        ctx.myList.Clear();
        if (ctx.onListChanged) ctx.onListChanged();
        result.ok = ok;
        result.message = ok ? "Programmer Erased" : "Programmer Erase Error";
        runner.showEndMessage(result.message, "", "", ok);
    } catch (const std::exception& e) {
        result.message = e.what();
        runner.showEndMessage(result.message, "", "", false);
    }
    prog.HardwareClose(false);
    return result;
}

}  // namespace drumlo::wholeunit
