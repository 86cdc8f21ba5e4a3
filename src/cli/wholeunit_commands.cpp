/*
 * Implements the whole-programmer commands: copy (programmer to PRG file), load (PRG file to
 * programmer), erase, and prg info. Copy, load and erase go through runUnitCommand, which runs one
 * unit with a progress bar (runUnit) or several at once through runBatch (runEach). Both paths
 * call runUnitOn, which opens a session, reads the programmer and its list first, answers the
 * prompts and the password window from UnitOptions, and then calls the wholeunit layer. prg info
 * never touches a programmer: it reads the file, deciphers it when needed, loads the Intel HEX
 * into a memory image and reads each slot header. Failures leave as CommandFailed or UpdateNeeded.
 */
#include "cli/wholeunit_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/session_parts.h"
#include "cipher/aes_ctr.h"
#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "cli/existing_file.h"
#include "cli/firmware_commands.h"
#include "cli/programmer_commands.h"
#include "cli/progress.h"
#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/hex_text.h"
#include "firmware/firmware_updater.h"
#include "link/link_errors.h"
#include "link/programmer_identity.h"
#include "platform/terminal.h"
#include "storage/program_list.h"
#include "wholeunit/prg_file.h"
#include "wholeunit/sealed_prg.h"
#include "wholeunit/whole_unit.h"

namespace drumlo::cli {

namespace {

// Size cap handed to readSmallFileOrPipe when the password comes from --password-file.
constexpr std::uint64_t kMaxPasswordFileBytes = 4096;
// Time a password manager behind a pipe gets to ask for its own passphrase.
constexpr std::chrono::seconds kPasswordPipeWait{60};

// Slot size and count of each header type code.
struct CodeGeometry {
    // slot is the size of one slot and slots is their number, both copied from the programmer
    // type's traits by geometryOf.
    std::int32_t slot;
    std::int32_t slots;
};

// The programmer a PRG file's type code names; a third-version portable's
// file has a code of its own.
ProgrammerType typeOfCode(std::uint8_t code) {
    // The third-version portable code is tested before the general table. A code that the table
    // does not know gives ProgrammerType::Unknown.
    if (code == storage::kPortableV3HeaderType) return ProgrammerType::Portable;
    return programmerTypeFromCode(code).value_or(ProgrammerType::Unknown);
}

// readPrgInfo treats a type whose traits give zero slots as unknown, and slotsOf then reads no
// header.
CodeGeometry geometryOf(ProgrammerType type) {
    const ProgrammerTraits& t = traitsOf(type);
    return {t.slotSize, t.slotCount};
}

// A type code as PRG headers store it; 7 marks a third-version portable.
std::string typeName(std::uint8_t code) {
    // This code is named here; every other name comes from link::programmerName.
    if (code == storage::kPortableV3HeaderType) return "Portable Programmer V3";
    const auto type = programmerTypeFromCode(code);
    return link::programmerName(ProgrammerKind{type.value_or(ProgrammerType::Unknown), false});
}

// Reads length bytes, starting at from, as text. Bytes outside printable ASCII (0x20 to 0x7E)
// become spaces, and trailing spaces are then cut. "Blink" followed by zero bytes gives "Blink",
// and an all-blank field gives an empty string.
std::string headerText(const files::MemoryImage& image, std::uint32_t from, std::uint32_t length) {
    std::string s;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t c = image.at(from + i);
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ';
    }
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// One slot header as prg info reports it. description and device are trimmed header text, and
// signature is three header bytes as hex.
struct SlotInfo {
    int slot;  // 1 = first, as every other command counts
    std::string description;
    std::string device;
    std::string signature;
    bool locked;
};

// What a PRG file holds, as "prg info" shows it.
struct PrgInfo {
    bool encrypted = false;
    bool sealed = false;
    // typeCode is the raw header byte and is kept even when it names no known programmer, so both
    // reports can still print it.
    std::uint8_t typeCode = 0;
    bool knownType = false;  // the code names a programmer with slots
    std::vector<SlotInfo> slots;
    bool locked = false;  // any slot locked
};

// The file's Intel HEX text, deciphered when it is encrypted.
std::string prgFileText(const std::string& file, const std::string& passwordFile,
                        const std::string& prgKey, bool& encrypted, bool& sealed) {
    // The file is read whole, up to the PRG size limit; a read failure becomes CommandFailed
    // carrying the loader's text.
    std::string text;
    try {
        text = files::readWholeFile(file, wholeunit::kMaxPrgFileBytes);
    } catch (const files::FileLoadError& e) {
        throw CommandFailed(e.what());
    }
    // Both flags are worked out from the text alone. A plain file returns here without any
    // password being asked.
    encrypted = cipher::isEncryptedText(text);
    sealed = wholeunit::isSealedText(text);
    if (!encrypted) return text;
    // With no password file and no terminal the result is nullopt, which is tried below as the
    // empty password.
    const auto password = readPassword(passwordFile, "PRG password: ");
    std::optional<std::string> plain;
    try {
        // A nullopt result is reported below as a failed decrypt. A CipherError is passed on with
        // the file name in front.
        plain = wholeunit::plainPrgText(text, password.value_or(""), prgKey);
    } catch (const cipher::CipherError& e) {
        throw CommandFailed(file + ": " + e.what());
    }
    // A sealed file also refuses any changed byte, so its message names that cause as well.
    if (!plain && sealed) {
        throw CommandFailed(file +
                            ": File failed to Decrypt - Please Check Password (or the "
                            "sealed file was changed)");
    }
    if (!plain) throw CommandFailed(file + ": File failed to Decrypt - Please Check Password");
    return std::move(*plain);
}

// The slots a header is written for, up to the first one the image does not
// hold.
std::vector<SlotInfo> slotsOf(const files::MemoryImage& image, ProgrammerType type,
                              const CodeGeometry& geometry) {
    std::vector<SlotInfo> slots;
    for (std::int32_t s = 0; s < geometry.slots; ++s) {
        // Stops at the first header that lies past the image or whose byte at offset 2 is not
        // zero, so no slot after that point is listed.
        const std::uint32_t at = wholeunit::slotHeaderOffset(type, geometry.slot, s);
        if (at + wholeunit::kHeaderBytes > image.size() || image.at(at + 2) != 0) break;
        // Bit 0x40 of header byte 131 selects the extended layout. In that layout the device name
        // is 14 bytes at offset 110, instead of 12 bytes at offset 59.
        const bool extended = (image.at(at + 131) & 0x40) != 0;
        // The description is the 32 bytes starting at header offset 6.
        std::string description = headerText(image, at + 6, 32);
        // As the program list reads it: a deleted program's slot keeps its
        // flag byte erased, which is no lock, and the first keyfob's flag
        // marks a program of older software.
        const bool locked = type != ProgrammerType::Keyfob &&
                            description.find("Empty") == std::string::npos &&
                            (image.at(at + wholeunit::kFlagsByte) & wholeunit::kLockBit) != 0;
        // The signature is header bytes 84, 85 and 86 as hex text, joined in that order. Slot
        // numbers start at 1.
        slots.push_back({s + 1, std::move(description),
                         headerText(image, at + (extended ? 110u : 59u), extended ? 14u : 12u),
                         files::hextext::hexByte(image.at(at + 84)) +
                             files::hextext::hexByte(image.at(at + 85)) +
                             files::hextext::hexByte(image.at(at + 86)),
                         locked});
    }
    return slots;
}

PrgInfo readPrgInfo(const std::string& file, const std::string& passwordFile) {
    // Key texts come from the settings folder; the prg key is passed on for deciphering an
    // encrypted file.
    const auto keys = cipher::readKeyTexts(settingsFolder());
    PrgInfo info;
    std::string plain = prgFileText(file, passwordFile, keys.prg, info.encrypted, info.sealed);
    // Checked on the text before parsing, so a file that was cut short gets its own message
    // instead of a parse error.
    if (!wholeunit::endsWithEndRecord(plain)) {
        throw CommandFailed(file + ": the file ends before its end record (it is cut short)");
    }
    // The image spans 0x800000 bytes plus one header, and slotsOf stops at any header that would
    // lie past this size.
    files::MemoryImage image(0x800000 + wholeunit::kHeaderBytes);
    try {
        // Dialect::Auto lets the loader pick the HEX form. Any nonzero result is taken to mean the
        // file is not a PRG file, and a bad record checksum keeps its own message.
        if (files::FileLoader::loadFromString(image, files::TextLines(std::move(plain)),
                                              files::Dialect::Auto) != 0) {
            throw CommandFailed(file + ": not a PRG file");
        }
    } catch (const files::RecordChecksumError& e) {
        throw CommandFailed(file + ": " + e.what());
    }
    // The programmer type is the byte at kTypeByte of the loaded image.
    info.typeCode = image.at(wholeunit::kTypeByte);
    const ProgrammerType type = typeOfCode(info.typeCode);
    const auto geometry = geometryOf(type);
    info.knownType = geometry.slots > 0;
    // Only a known type is checked for a damaged chain, using its data flash size, slot size and
    // page size. Any fault refuses the file.
    if (info.knownType) {
        const ProgrammerTraits& t = traitsOf(type);
        const std::string fault =
            wholeunit::prgChainFault(image, type, t.dataFlashSize, t.slotSize, t.pageSize);
        if (!fault.empty())
            throw CommandFailed(file + ": " + fault + " (no programmer can load it)");
    }
    // For an unknown type geometry.slots is not positive, so the loop in slotsOf never runs and
    // the file reports no slots and no lock.
    info.slots = slotsOf(image, type, geometry);
    // The programmer is locked as its last program is, as "list" says.
    info.locked = !info.slots.empty() && info.slots.back().locked;
    return info;
}

// programmerType is always written as the raw code. programmer is its name, or null when the type
// is unknown.
void printPrgInfoJson(const std::string& file, const PrgInfo& info) {
    JsonWriter w;
    w.beginObject();
    w.key("file").value(file);
    w.key("encrypted").value(info.encrypted);
    w.key("sealed").value(info.sealed);
    w.key("programmerType").value(info.typeCode);
    w.key("programmer");
    if (info.knownType) {
        w.value(typeName(info.typeCode));
    } else {
        w.null();
    }
    w.key("locked").value(info.locked);
    w.key("slots").beginArray();
    for (const auto& s : info.slots) {
        w.beginObject();
        w.key("slot").value(s.slot);
        w.key("description").value(s.description);
        w.key("device").value(s.device);
        w.key("signature").value(s.signature);
        w.key("locked").value(s.locked);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    std::cout << w.str() << '\n';
}

void printPrgInfoText(const std::string& file, const PrgInfo& info) {
    // sealed is tested first, so it wins when both flags are set. int{} prints the uint8_t code as
    // a number rather than as a character.
    std::cout << "File:        " << file << '\n'
              << "Form:        "
              << (info.sealed      ? "sealed (scrypt, AES-256-GCM)"
                  : info.encrypted ? "encrypted (AES-256-CTR)"
                                   : "plain Intel HEX")
              << '\n'
              << "Programmer:  "
              << (info.knownType ? typeName(info.typeCode) : std::string("unknown")) << " (type "
              << int{info.typeCode} << ")\n"
              << "Locked:      " << (info.locked ? "yes" : "no") << '\n'
              << "Slots:       " << info.slots.size() << '\n';
    // Each slot prints as "  1: Blink  [device, signature, locked]", with the lock part only when
    // it is set.
    for (const auto& s : info.slots) {
        std::cout << "  " << s.slot << ": " << s.description << "  [" << s.device << ", "
                  << s.signature << (s.locked ? ", locked" : "") << "]\n";
    }
}

// The whole file is read and checked before anything prints, so a failure leaves no partial
// report.
int runPrgInfo(const std::string& file, const std::string& passwordFile, bool json) {
    const PrgInfo info = readPrgInfo(file, passwordFile);
    if (json) {
        printPrgInfoJson(file, info);
    } else {
        printPrgInfoText(file, info);
    }
    return 0;
}

// CLI11 fills these for copy and load, and runEraseUnit fills them for erase. On load, eraseFirst
// and noErase exclude each other.
struct UnitOptions {
    std::string file;
    std::string passwordFile;
    bool encrypt = false;
    bool sealed = false;
    bool lockTarget = false;
    bool yes = false;
    bool eraseFirst = false;
    bool noErase = false;
    // --each: every unit --programmer names, or those at these addresses.
    bool each = false;
    std::vector<std::string> addresses;
    // The password, asked once before the units of a batch start.
    std::optional<std::string> password;
};

// Selects which operation runUnitOn performs, as well as the progress label and the output lines.
enum class Unit { Copy, Load, Erase };

// Reads the programmer and its program list first, as the window would have.
void readProgrammerFirst(link::Programmer& prog, wholeunit::WholeUnitContext& ctx) {
    // The link is closed on every path: after success and before each rethrow. A need for a
    // firmware update becomes UpdateNeeded with a hint, and any other error becomes CommandFailed.
    // ctx.locked records the list's lock state for the operation that follows.
    auto& list = ctx.programs;
    try {
        prog.identify();
        storage::readProgramList(prog, list, ctx.family);
        ctx.locked = storage::listState(list, prog.identity()).locked;
    } catch (const link::FirmwareUpdateNeeded& e) {
        prog.close(false);
        throw UpdateNeeded(forTerminal(e.what()) + " (run drumlo-cli update-firmware)");
    } catch (const std::exception& e) {
        prog.close(false);
        throw CommandFailed(forTerminal(e.what()));
    }
    prog.close(false);
}

// The password window answered from the options; `o` must outlive the command.
forms::PasswordWindowHost passwordAnswers(Unit unit, const UnitOptions& o) {
    return [unit, &o](forms::PasswordDialogModel& w) {
        // The returned host keeps o by reference and runs when the operation opens its password
        // window. The lock-target box is set, and its click handler run, before anything else.
        if (w.offersLockTarget()) {
            w.lockTargetBoxChecked = o.lockTarget;
            w.onLockTargetClicked();
        }
        // A copy without --encrypt declines the window, so the copy writes a plain file and no
        // password is asked.
        if (unit == Unit::Copy && !o.encrypt) {
            w.decline();
            return w.dialogResult;
        }
        // The batch password asked by runEach is used when it is set; otherwise one is read now. A
        // copy that still has none fails, while a load goes on with the empty password.
        auto password = o.password ? o.password : readPassword(o.passwordFile, "PRG password: ");
        if (!password && unit == Unit::Copy) {
            throw CommandFailed("--encrypt needs --password-file or a terminal to type it on");
        }
        // A file enciphered without a password opens with the empty one.
        w.setPassword(password.value_or(""));
        w.accept();
        return w.dialogResult;
    };
}

// How one run of a whole-unit command reports, and what it leaves.
struct UnitRun {
    // progress and status are installed on each OperationRunner through ctx.onRunner. programs and
    // virtualMs stay at -1 unless a load finishes or the session is virtual, and runUnit prints
    // them only when they have been set.
    AnsweringPrompt prompt;
    std::function<void(std::int32_t, std::int32_t)> progress;
    std::function<void(const std::string&)> status;
    std::string programmer;  // the name of the programmer it found
    std::string message;     // the end message of a success
    int programs = -1;       // after a load
    long long virtualMs = -1;
};

// Runs the command on the programmer `target` opens; a failure throws
// CommandFailed (or UpdateNeeded) with the reason.
void runUnitOn(Unit unit, const UnitOptions& o, const std::string& target, UnitRun& run) {
    AnsweringPrompt& prompt = run.prompt;
    // The prompt answers the operation's questions. --yes answers every one with yes, and
    // --erase-first or --no-erase fix the portable's erase question to yes or no.
    prompt.file = o.file;
    if (o.yes) prompt.answer = true;
    // The portable's erase question has options of its own.
    if (o.eraseFirst || o.noErase) prompt.preset("Erase Programmer?", o.eraseFirst);
    // The session is opened with the prompt so the operation's questions go to it. The key text
    // and the seal choice are set on the context before the operation reads them.
    ProgrammerSession session(target, &prompt);
    auto& prog = session.link();
    auto& ctx = session.parts().unit;
    ctx.prgKeyText = cipher::readKeyTexts(settingsFolder()).prg;
    ctx.sealPrg = o.sealed;
    const auto& list = ctx.programs;

    // Reading first fills ctx.programs and ctx.locked and closes the link again, and the operation
    // then works from that state.
    readProgrammerFirst(prog, ctx);
    run.programmer = link::programmerName(prog.identity());
    if (unit == Unit::Erase && prog.identity().type == ProgrammerType::Keyfob) {
        // The first keyfob keeps its program header in its own EEPROM and has
        // no erase; the window does not offer one either.
        throw CommandFailed(
            "This keyfob cannot be erased: writing a new program replaces the stored one");
    }

    // onRunner hooks the run's progress and status into each OperationRunner the operation hands
    // it.
    ctx.passwordHost = passwordAnswers(unit, o);
    ctx.onRunner = [&run](storage::OperationRunner& r) {
        r.onProgress = run.progress;
        r.onStatus = run.status;
    };

    // Copy, load and erase all run on the same prepared context; only the wholeunit call differs.
    const auto result = unit == Unit::Copy   ? wholeunit::copyUnit(ctx)
                        : unit == Unit::Load ? wholeunit::loadUnit(ctx)
                                             : wholeunit::eraseUnit(ctx);
    if (!result.ok) {
        // The reason was shown already; the exit line repeats it for logs.
        std::string why = result.message;
        // When the result carries no message and the prompt's last text was a message rather than
        // a question, that text becomes the reason. shown is true only when the reason is exactly
        // what a non-quiet prompt last showed. If a question came last, such as one answered no,
        // the reason stays empty and is reported as "cancelled".
        if (why.empty() && !prompt.lastWasQuestion()) why = prompt.last();
        const bool shown =
            !why.empty() && why == prompt.last() && !prompt.lastWasQuestion() && !prompt.quiet;
        throw CommandFailed(forTerminal(why.empty() ? "cancelled" : why), shown);
    }
    run.message = forTerminal(result.message);
    // A load reports how many programs the list holds afterwards, and a virtual session also
    // reports its clock time.
    if (unit == Unit::Load) run.programs = list.count();
    if (session.isVirtual()) run.virtualMs = session.virtualMilliseconds();
}

int runUnit(Unit unit, const UnitOptions& o) {
    UnitRun run;
    // The bar draws only on a terminal. finish clears its line before the result prints, and
    // status texts go to stderr so they never mix with stdout.
    TerminalProgress bar(unit == Unit::Copy   ? "Copying Programmer"
                         : unit == Unit::Load ? "Loading Programmer"
                                              : "Erasing Programmer");
    run.progress = bar.callback();
    run.status = [](const std::string& s) { std::cerr << forTerminal(s) << '\n'; };
    runUnitOn(unit, o, programmerTarget(), run);
    bar.finish();
    // The output is the end message, then ": FILE" for copy and load. A load adds a Programs line,
    // and a virtual session adds protocol time except on erase.
    std::cout << run.message;
    if (unit != Unit::Erase) std::cout << ": " << o.file;
    std::cout << '\n';
    if (unit == Unit::Load) std::cout << "Programs: " << run.programs << '\n';
    if (run.virtualMs >= 0 && unit != Unit::Erase) {
        std::cout << "Protocol time: " << run.virtualMs << " ms (virtual clock)\n";
    }
    return 0;
}

// The command on several programmers at once (see runBatch).
int runEach(Unit unit, UnitOptions o) {
    // Without --yes the units could stop on questions that nobody answers, so this is a usage
    // error raised before any unit is touched.
    if (!o.yes) {
        throw CLI::ValidationError("--each",
                                   "needs --yes: the units run at once and nobody "
                                   "can answer their questions one by one");
    }
    const std::vector<ProgrammerUnit> units = chosenUnits(o.addresses);
    // o is a copy, so a password asked here stays in it for every unit. A plain file is read only
    // to see that it is plain, and a missing terminal gives the empty password.
    if (unit == Unit::Load && !o.password) {
        // Asked once for all of them (nothing is asked for a plain file).
        std::string text;
        try {
            text = files::readWholeFile(o.file, wholeunit::kMaxPrgFileBytes);
        } catch (const files::FileLoadError& e) {
            throw CommandFailed(e.what());
        }
        if (cipher::isEncryptedText(text)) {
            o.password = readPassword(o.passwordFile, "PRG password: ").value_or("");
        }
    }
    // Each unit gets its own UnitRun with a quiet prompt, the batch's progress and no status
    // lines. Any exception becomes that unit's result text, so one failure does not stop the
    // others, and runBatch reports the overall outcome.
    const bool allOk = runBatch(units, [&](const ProgrammerUnit& u, const BatchProgress& progress) {
        UnitRun run;
        run.prompt.quiet = true;
        run.progress = progress;
        run.status = [](const std::string&) {};
        BatchResult done;
        try {
            runUnitOn(unit, o, u.target, run);
            done.ok = true;
            done.result = run.message;
            if (run.programs >= 0) done.result += ", " + std::to_string(run.programs) + " programs";
        } catch (const std::exception& e) {
            done.result = e.what();
        }
        done.programmer = run.programmer;
        return done;
    });
    if (!allOk) throw CommandFailed("not every programmer succeeded", true);
    return 0;
}

int runUnitCommand(Unit unit, const UnitOptions& o) {
    // --each routes to the batch path; everything else runs a single unit with a progress bar.
    return o.each ? runEach(unit, o) : runUnit(unit, o);
}

void addUnitCommand(CLI::App& app, Unit unit) {
    // The options live in a shared UnitOptions that the callback keeps alive, because CLI11 fills
    // it and fires the callback after this function returns.
    auto o = std::make_shared<UnitOptions>();
    auto* cmd = app.add_subcommand(
        unit == Unit::Copy ? "copy" : "load",
        unit == Unit::Copy ? "Copy the whole programmer into a PRG file"
                           : "Load a PRG file into the programmer, replacing its programs");
    cmd->fallthrough();
    cmd->add_option("FILE", o->file, "PRG file")->required();
    cmd->add_option("--password-file", o->passwordFile,
                    "File whose first line is the password (else it is asked without echo)")
        ->check(existingFile());
    cmd->add_flag("--yes", o->yes, "Answer yes to the questions");
    if (unit == Unit::Copy) {
        auto* encrypt = cmd->add_flag("--encrypt", o->encrypt, "Encrypt the file (AES-256-CTR)");
        // CLI11 accepts --sealed only together with --encrypt, through needs().
        cmd->add_flag("--sealed", o->sealed,
                      "With --encrypt: a sealed PRG (scrypt key, AES-256-GCM) that refuses a "
                      "wrong password or any changed byte; other loaders cannot read it")
            ->needs(encrypt);
        cmd->add_flag("--lock-target", o->lockTarget,
                      "Lock the programmer that is loaded from the file");
    } else {
        // --erase-first and --no-erase exclude each other. When neither is given, the portable's
        // erase question is left to the prompt.
        auto* erase = cmd->add_flag("--erase-first", o->eraseFirst,
                                    "Portable programmer: erase it before loading");
        cmd->add_flag("--no-erase", o->noErase, "Portable programmer: do not erase first")
            ->excludes(erase);
    }
    // --each is offered only on load, and copy keeps a null option. o->each is set inside the
    // callback because the option count is known only after parsing.
    CLI::Option* each = unit == Unit::Load ? addEachOption(*cmd, o->addresses) : nullptr;
    cmd->callback([unit, o, each] {
        o->each = each != nullptr && each->count() > 0;
        runProgrammerCommand([&] { runUnitCommand(unit, *o); });
    });
}

}  // namespace

CLI::Option* addEachOption(CLI::App& cmd, std::vector<std::string>& addresses) {
    // expected(0, -1) lets --each stand alone or take any number of addresses, which go into the
    // bound vector.
    return cmd
        .add_option("--each", addresses,
                    "Do it on every programmer --programmer names (usb: each one attached), or "
                    "on those at the addresses given (see `programmers`), all at once; needs "
                    "--yes")
        ->expected(0, -1)
        ->type_name("[ADDRESS...]");
}

// Called by the storage "erase" command. A present optional, even an empty one, means --each;
// erase takes no file or password options.
int runEraseUnit(bool yes, const std::optional<std::vector<std::string>>& each) {
    UnitOptions o;
    o.yes = yes;
    o.each = each.has_value();
    if (each) o.addresses = *each;
    return runUnitCommand(Unit::Erase, o);
}

std::optional<std::string> readPassword(const std::string& passwordFile, const char* question) {
    std::string password;
    // A password file gives its first line only, cut at the first CR or LF: "secret\r\nrest" gives
    // "secret".
    if (!passwordFile.empty()) {
        try {
            // A pipe (a shell's <(...) or a named one) is taken when it ends
            // soon with a small text; it is never waited on for ever.
            password =
                files::readSmallFileOrPipe(passwordFile, kMaxPasswordFileBytes, kPasswordPipeWait);
        } catch (const files::FileLoadError& e) {
            throw CommandFailed("cannot read the password file: " + std::string(e.what()));
        }
        password = password.substr(0, password.find_first_of("\r\n"));
    } else {
        // Without a file, a stdin that is not a terminal yields nullopt instead of blocking. The
        // question goes to stderr so stdout stays clean.
        if (!platform::isTerminal(platform::StandardStream::Input)) return std::nullopt;
        std::cerr << question << std::flush;
        // A failed terminal read counts as the empty password, not as nullopt.
        password = platform::readTerminalLine(true).value_or(std::string());
        std::cerr << '\n';
    }
    // The length limit is checked after conversion by cipher::toAnsi, so it counts the converted
    // characters.
    password = cipher::toAnsi(password);
    if (password.size() > cipher::kMaxPasswordLength) {
        throw CommandFailed("the password is longer than 32 characters");
    }
    return password;
}

// prg requires exactly one subcommand. info's values sit in shared_ptrs for its callback, which
// turns key-text and cipher errors into CommandFailed.
void addWholeUnitCommands(CLI::App& app) {
    addUnitCommand(app, Unit::Copy);
    addUnitCommand(app, Unit::Load);
    auto* prg = app.add_subcommand("prg", "PRG files (whole-programmer images)");
    prg->require_subcommand(1);
    auto* info = prg->add_subcommand(
        "info", "Show a PRG file: plain or encrypted, programmer type, slots, lock flag");
    auto file = std::make_shared<std::string>();
    auto passwordFile = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    info->add_option("FILE", *file, "PRG file")->required();
    info->add_option("--password-file", *passwordFile,
                     "File whose first line is the password of an encrypted PRG file")
        ->check(existingFile());
    info->add_flag("--json", *json, "Print one JSON object");
    info->callback([file, passwordFile, json] {
        try {
            runPrgInfo(*file, *passwordFile, *json);
        } catch (const cipher::KeyTextError& e) {
            throw CommandFailed(e.what());
        } catch (const cipher::CipherError& e) {
            throw CommandFailed(e.what());
        }
    });
}

}  // namespace drumlo::cli
