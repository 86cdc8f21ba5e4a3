/*
 * Registers the add, replace, details and delete subcommands and runs each one against a
 * programmer. Every run builds a ProgramWorkspace, whose session owns the link, the config, the
 * setup form, the program list and the upload context. attach identifies the programmer, prepare
 * fills the setup from a profile or from default settings plus the overrides, and readList reads
 * the slots and closes the link. The order matters: prepare needs the target that attach returns,
 * and the slot checks need the list. Writing goes through writeThrough, which lends the upload
 * context a slot writer, and failures reach the user as the prompt's last message.
 */
#include "cli/program_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/data_folder.h"
#include "app/session_parts.h"
#include "app/settings_file.h"
#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "cli/program_options.h"
#include "cli/programmer_commands.h"
#include "cli/progress.h"
#include "cli/setup_report.h"
#include "files/file_loader.h"
#include "files/hex_text.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "link/programmer.h"
#include "platform/environment.h"
#include "platform/utf8_path.h"
#include "program/elf_import.h"
#include "program/slot_details.h"
#include "program/slot_management.h"
#include "program/upload.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"

namespace drumlo::cli {

namespace {

// Parsed options of add, replace and delete, filled by CLI11 and read by the run functions after
// parsing; out, type, v3 and json matter only together with dryRun.
struct Options {
    std::optional<std::string> profile;
    std::optional<std::string> elf;  // ELF file, or MPLAB HEX file with fuse sections
    // Slot numbers count from 1, so the 0 default is rejected by the range checks of replace and
    // delete.
    int slot = 0;
    bool yes = false;
    bool no = false;
    bool dryRun = false;
    std::string out;
    std::optional<int> type;
    bool v3 = false;
    bool json = false;
    ProgramOverrides overrides;
};

// The firmware version a programmer type expects, as the shipped catalogue
// names it; used when no programmer is asked.
std::string cataloguedVersion(const program::SlotTarget& t) {
    // Keyfob, Portable and KeyfobV3 each have one catalogued version; any other type picks between
    // two by whether it is a third-version handheld.
    switch (t.type) {
        case ProgrammerType::Keyfob:
            return "$13";
        case ProgrammerType::Portable:
            return "$82";
        case ProgrammerType::KeyfobV3:
            return "$20";
        default:
            return t.isV3Handheld() ? "$B7" : "$C1";
    }
}

// One command's run: its prompt, the programmer session over it, and the
// main window's program side, which that session owns.
struct ProgramWorkspace {
    // Declared before programmer, which is given its address, and programmer is declared before
    // the references below, which are taken from its parts. Members are built in declaration
    // order, so reordering them would hand out references to objects not yet built.
    AnsweringPrompt prompt;
    ProgrammerSession programmer;
    app::SessionParts& parts;
    link::Programmer& prog;
    ProgramConfig& data;
    program::ProgramSettings& settings;
    forms::ProgramSetup& setup;
    storage::ProgramList& list;
    program::UploadContext& ctx;

    // Opens a session on the programmer that programmerTarget names; --yes or --no, of which the
    // parser lets through at most one, fixes the answer the prompt gives to every question.
    explicit ProgramWorkspace(const Options& o)
        : programmer(programmerTarget(), &prompt),
          parts(programmer.parts()),
          prog(parts.programmer),
          data(parts.config),
          settings(parts.settings),
          setup(parts.setup),
          list(parts.programs),
          ctx(parts.upload) {
        if (o.yes) prompt.answer = true;
        if (o.no) prompt.answer = false;
    }
    // Closes a link left open on any way out, including the exceptions the run functions throw
    // partway through a command.
    ~ProgramWorkspace() {
        if (prog.isOpen()) prog.close(false);
    }
    // A copy would keep references into this workspace's session and close the same link again in
    // its own destructor.
    ProgramWorkspace(const ProgramWorkspace&) = delete;
    ProgramWorkspace& operator=(const ProgramWorkspace&) = delete;

    // Identifies the programmer; the list is read by readList.
    program::SlotTarget attach() {
        // A programmer that asks for a firmware update is closed first, then reported as
        // UpdateNeeded with its message made fit for the terminal.
        try {
            prog.identify();
        } catch (const link::FirmwareUpdateNeeded& e) {
            if (prog.isOpen()) prog.close(false);
            throw UpdateNeeded(forTerminal(e.what()));
        }
        // The slot target, such as its page size and whether it has one slot, comes from the
        // identity alone; the list is not read yet.
        return program::targetOf(prog.identity());
    }

    void readList() {
        // Reopens the link only when an earlier step closed it; after attach it is still open.
        if (!prog.isOpen()) prog.identify();
        // The read gets a copy of the family, so whatever it does with its argument, data.family
        // keeps the value prepare set.
        Family family = data.family;
        storage::readProgramList(prog, list, family);
        // The link is closed as soon as the list is read; the version texts, firmware file and
        // locked state are then copied from the identity and the list into the config.
        prog.close(false);
        const auto& id = prog.identity();
        data.firmwareVersionText = id.firmwareVersionText;
        data.hardwareVersionText = id.hardwareVersionText;
        data.firmwareFile = id.firmwareFile;
        data.locked = storage::listState(list, id).locked;
    }

    // The window set up for the target: from the profile, or as a first run
    // of the window shows it, then the overrides.
    void prepare(const Options& o, const program::SlotTarget& target) {
        // Adapting to the target comes first, so the families and devices the profile or the
        // overrides pick are the ones this programmer offers.
        setup.adaptToProgrammer(target);
        ctx.target = target;
        ctx.dataFolder = app::dataFolder();
        if (o.profile) {
            std::error_code ec;
            // A missing profile is caught here with a plain message; an error raised by exists
            // also counts as missing.
            if (!std::filesystem::exists(platform::pathFromUtf8(*o.profile), ec)) {
                throw CommandFailed(*o.profile + ": no such profile");
            }
            // A change in the prompt's last message across readProfile is how a file it could not
            // open shows up here; questions and other messages are let through.
            const std::string before = prompt.last();
            readProfile(*o.profile, setup);
            // A user-row or boot-row file the profile names that cannot be
            // read stops here: the program would be built without it.
            if (prompt.last() != before && !prompt.lastWasQuestion() &&
                prompt.last().starts_with("Error opening")) {
                failWithLastMessage(*o.profile + ": a file it names cannot be read");
            }
            // The profile's own ELF file, unless another one is given.
            if (!o.elf && !program::reimportRecordedElf(setup, importPlaces())) {
                failWithLastMessage(*o.profile + ": its ELF file cannot be imported");
            }
        } else {
            // Without a profile the setup starts from applySettings, given the current directory;
            // if that directory cannot be read, the path passed is empty.
            std::error_code ec;
            app::applySettings(nullptr, setup,
                               platform::utf8FromPath(std::filesystem::current_path(ec)));
        }
        // Overrides go before the --elf import, which can bring fuse values of its own; importElf
        // then applies --fuse a second time.
        applyOverrides(setup, o.overrides);
        if (o.elf) importElf(*o.elf, o.overrides);
        // The settings' description is used only when the field is still empty after the profile,
        // the overrides and the import.
        if (setup.filesBox.descriptionField.text.empty())
            setup.filesBox.descriptionField.text = settings.description;
    }

    // After the device is chosen, as the window's ELF button; a --fuse given
    // beside it still has the last word.
    static program::ElfImportPlaces importPlaces() {
        // The data folder and the executable's directory are the two places handed to the import;
        // an unknown executable path gives an empty second entry.
        const auto exe = platform::executableFile();
        return {app::ensureDataFolder(),
                exe.empty() ? std::string() : platform::utf8FromPath(exe.parent_path())};
    }

    void importElf(const std::string& file, const ProgramOverrides& overrides) {
        std::error_code ec;
        // The file is passed as an absolute, normalised path, so "build/../fw.elf" run from /work
        // becomes /work/fw.elf; if absolute fails, the text is passed as typed.
        const auto path = std::filesystem::absolute(platform::pathFromUtf8(file), ec);
        if (!program::elfFileChosen(setup, importPlaces(),
                                    ec ? file : platform::utf8FromPath(path.lexically_normal()))) {
            failWithLastMessage("--elf " + file + ": cannot be imported");
        }
        // Only --fuse is applied again, because the import may have replaced the fuse values that
        // the first pass set.
        if (overrides.fuse) {
            ProgramOverrides fuseOnly;
            fuseOnly.fuse = overrides.fuse;
            applyOverrides(setup, fuseOnly);
        }
    }

    // Picks the error from what the prompt showed last: a question as the last message counts as a
    // cancel, no message at all uses the fallback, and any other message is passed on in terminal
    // form.
    [[noreturn]] void failWithLastMessage(const std::string& fallback) {
        if (prompt.lastWasQuestion()) throw CommandFailed("cancelled: nothing was written");
        if (prompt.last().empty()) throw CommandFailed(fallback);
        throw CommandFailed(forTerminal(prompt.last()), true);
    }
};

void printEntry(const storage::ProgramEntry& e) {
    // The display text holds the slot number in its first three characters and the name from its
    // fifth on; trailing spaces are cut, and an all-blank text becomes empty, which leaves both
    // parts empty.
    std::string text = e.displayText();
    text.erase(text.find_last_not_of(' ') + 1);
    // The page range is inclusive: firstPage 10 with pageCount 4 prints "pages 10-13".
    std::cout << "Slot " << text.substr(0, 3) << ": "
              << text.substr(std::min<std::size_t>(4, text.size())) << " (pages " << e.firstPage()
              << "-" << e.firstPage() + e.pageCount() - 1 << " written)\n";
}

// Writes through the programmer with a progress bar and prints the end
// message.
void writeThrough(ProgramWorkspace& w,
                  const std::function<program::UploadResult(program::UploadContext&)>& command) {
    // The bar exists only once the writer hands over a runner, so a command that never starts one
    // prints no bar; ended keeps the runner's end status for the final line.
    program::ProgrammerSlotWriter writer(w.parts.operationSlot, w.prog, w.prompt, w.settings);
    std::unique_ptr<TerminalProgress> bar;
    std::string ended;
    writer.onRunner = [&](storage::OperationRunner& r) {
        bar = std::make_unique<TerminalProgress>("Loading Programmer");
        r.onProgress = bar->callback();
        r.onEndMessage = [&](const storage::EndMessage& m) { ended = m.status; };
    };
    // The context uses the writer only for this call; clearing it afterwards leaves no pointer to
    // this local object.
    w.ctx.writer = &writer;
    const auto result = command(w.ctx);
    w.ctx.writer = nullptr;
    // The bar is finished before any error is thrown, so the error line comes after it.
    if (bar) bar->finish();
    // Any result other than Written counts as a failure.
    if (result != program::UploadResult::Written) w.failWithLastMessage("nothing was written");
    std::cout << (ended.empty() ? "Done" : ended) << '\n';
}

// Builds the slot image that add would write and saves it to --out without writing the programmer.
// The target comes from --type, where --v3 counts only for handheld and Portable types, or from a
// virtual programmer; a real programmer is refused as a command-line error.
void runDryRun(const Options& o) {
    ProgramWorkspace w(o);
    program::SlotTarget target;
    if (o.type) {
        const auto type = static_cast<ProgrammerType>(*o.type);
        target = program::standardTarget(
            {type, o.v3 && (isHandheld(type) || type == ProgrammerType::Portable)});
    } else {
        if (!programmerTarget().starts_with("virtual:")) {
            throw CLI::ValidationError("--dry-run",
                                       "needs --type CODE or --programmer virtual:KIND");
        }
        target = w.attach();
        // No list is read in a dry run, so the link is closed at once.
        w.prog.close(false);
    }
    w.prepare(o, target);
    // With no list read there is no reported firmware version, so the catalogued one for this
    // target is used.
    w.data.firmwareVersionText = cataloguedVersion(target);
    // Built is the only success in a dry run; the entry and the image are read from the context
    // after it.
    if (program::addProgram(w.ctx) != program::UploadResult::Built) {
        w.failWithLastMessage("no slot image was built");
    }
    files::FileLoader::writeFile(o.out, w.ctx.slotImage, files::SaveFormat::Intel);
    const auto& e = *w.ctx.newProgramEntry;
    if (o.json) {
        JsonWriter j;
        j.beginObject();
        // thisaddr, nextAddr and blockSize carry the entry's first page, next page and page count
        // under these key names.
        j.key("ProgrammerType").value(programmerTypeCode(target.type));
        j.key("out").value(o.out);
        j.key("displayStr").value(e.displayText());
        j.key("device").value(e.device());
        j.key("thisaddr").value(e.firstPage());
        j.key("nextAddr").value(e.nextPage());
        j.key("blockSize").value(e.pageCount());
        j.key("checksumValid").value(e.header().checksumValid());
        j.key("header").value(files::hextext::hexBytes(e.header().bytes()));
        j.endObject();
        std::cout << j.str() << '\n';
        return;
    }
    std::cout << "Slot image for " << w.data.deviceName << " written to " << o.out << ": "
              << e.pageCount() << " pages of " << target.pageSize << " bytes\n";
}

void runAdd(const Options& o) {
    // A dry run is handed off whole; otherwise the programmer must have room before anything is
    // written, and the new entry is printed as the list's last.
    if (o.dryRun) {
        runDryRun(o);
        return;
    }
    ProgramWorkspace w(o);
    w.prepare(o, w.attach());
    w.readList();
    if (program::programmerFull(w.list, w.ctx.target))
        throw CommandFailed(program::kProgrammerFull);
    writeThrough(w, program::addProgram);
    printEntry(w.list.last());
}

void runReplace(const Options& o) {
    // Replaces the program in a 1-based slot, so slot 3 is list[2]; the range check comes after
    // readList because it needs the slot count.
    ProgramWorkspace w(o);
    w.prepare(o, w.attach());
    w.readList();
    if (w.ctx.target.singleSlot()) {
        throw CommandFailed("replace: a one-slot programmer has no slots to choose; use add");
    }
    if (o.slot < 1 || o.slot > w.list.count()) {
        throw CommandFailed("replace: slot " + std::to_string(o.slot) + " is not listed (" +
                            std::to_string(w.list.count()) + " programs)");
    }
    // The context takes the row number and that row's display text, as a row chosen in the
    // window's list.
    w.ctx.selectedRow = o.slot;
    w.ctx.slotField = w.list[o.slot - 1].displayText();
    writeThrough(w, program::replaceProgram);
    printEntry(w.list[o.slot - 1]);
}

void runDelete(const Options& o) {
    // Only the answers are carried over, so prepare runs with no profile, overrides or ELF and
    // only adapts the setup to the target.
    Options plain;
    plain.yes = o.yes;
    plain.no = o.no;
    ProgramWorkspace w(plain);
    w.prepare(plain, w.attach());
    w.readList();
    // A one-slot programmer is sent to erase instead; the slot range check is the same as for
    // replace.
    if (w.ctx.target.singleSlot()) {
        throw CommandFailed("delete: a one-slot programmer keeps one program; use erase");
    }
    if (o.slot < 1 || o.slot > w.list.count()) {
        throw CommandFailed("delete: slot " + std::to_string(o.slot) + " is not listed (" +
                            std::to_string(w.list.count()) + " programs)");
    }
    w.ctx.selectedRow = o.slot;
    writeThrough(w, program::deleteProgram);
}

struct DetailsOptions {
    int slot = 0;
    std::optional<std::string> profile;
    std::optional<std::string> saveProfile;
    bool json = false;
};

// A "read" label's file name without its caption.
std::string readName(const forms::Label& label) {
    // kFilenameRead is dropped from the front when present and trailing spaces are cut, so a label
    // holding only the prefix gives an empty name.
    const std::string prefix = program::kFilenameRead;
    std::string name =
        label.caption.starts_with(prefix) ? label.caption.substr(prefix.size()) : label.caption;
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void runDetails(const DetailsOptions& o) {
    // Reads back how a stored program was built: the selected slot's details fill the setup, which
    // is printed with the file names that were read and, when asked, saved as a profile.
    Options base;
    base.profile = o.profile;
    ProgramWorkspace w(base);
    w.prepare(base, w.attach());
    w.readList();
    if (w.list.empty()) throw CommandFailed("details: the programmer holds no program");
    if (o.slot < 1 || o.slot > w.list.count()) {
        throw CommandFailed("details: slot " + std::to_string(o.slot) + " is not listed (" +
                            std::to_string(w.list.count()) + " programs)");
    }
    std::string shown = w.list[o.slot - 1].displayText();
    shown.erase(shown.find_last_not_of(' ') + 1);
    // A slot is empty when its trimmed display text is exactly "Empty"; an all-blank text is not
    // taken as empty.
    if (shown.find_first_not_of(' ') != std::string::npos &&
        shown.substr(shown.find_first_not_of(' ')) == "Empty") {
        throw CommandFailed("details: slot " + std::to_string(o.slot) + " is empty");
    }
    w.ctx.selectedRow = o.slot;
    if (!program::showSelectedSlotDetails(w.ctx)) w.failWithLastMessage("details: nothing to show");

    const auto& s = w.setup;
    ReportFields extra{{"slot", "Slot", std::to_string(o.slot)}};
    const auto addRead = [&](const char* key, const char* label, const forms::Label& l) {
        if (const std::string name = readName(l); !name.empty())
            extra.push_back({key, label, name});
    };
    // The read labels are indexed 0 EEPROM, 1 flash, 2 ELF and 3 user row; names that are empty
    // after readName are left out of the report.
    addRead("flashRead", "Flash read", s.filesBox.fileReadLabels[1]);
    addRead("eepromRead", "EEPROM read", s.filesBox.fileReadLabels[0]);
    addRead("elfRead", "ELF read", s.filesBox.fileReadLabels[2]);
    addRead("userRowRead", "User row read", s.filesBox.fileReadLabels[3]);
    // The count left is reported only when limiting is on and its label is visible; the value is
    // the caption from its eleventh character on.
    if (s.optionsBox.limitProgramsBox.checked && s.optionsBox.programsLeftLabel.visible) {
        extra.push_back(
            {"countLeft", "Count left", s.optionsBox.programsLeftLabel.caption.substr(10)});
    }
    // The profile is saved before printing, so a failed save throws and nothing is printed.
    if (o.saveProfile) {
        if (!app::saveSettingsFile(*o.saveProfile, w.setup)) {
            throw CommandFailed("cannot write " + *o.saveProfile);
        }
        extra.push_back({"savedProfile", "Saved profile", *o.saveProfile});
    }
    printSetup(w.setup, o.json, extra);
}

void addAnswers(CLI::App& cmd, Options& o) {
    // --no excludes --yes, so at most one answer is fixed.
    auto* yes = cmd.add_flag("--yes,-y", o.yes, "Answer yes to every question");
    cmd.add_flag("--no", o.no, "Answer no to every question")->excludes(yes);
}

void addBuildOptions(CLI::App& cmd, Options& o) {
    cmd.add_option("--profile", o.profile, "Program profile (.prj) to start from");
    // The overrides are added first, because the excludes on --elf look up --flash and --eeprom by
    // name, and CLI11's get_option throws when an option does not exist yet.
    addProgramOverrides(cmd, o.overrides);
    cmd.add_option("--elf", o.elf,
                   "ELF file, or MPLAB HEX file with fuse sections: flash, EEPROM, fuses, lock, "
                   "user and boot row from one build output (needs avr-objcopy for ELF)")
        ->excludes(cmd.get_option("--flash"))
        ->excludes(cmd.get_option("--eeprom"));
    addAnswers(cmd, o);
}

}  // namespace

void addProgramCommands(CLI::App& app) {
    // Each command's options live in a shared_ptr held by its callback, since CLI11 writes into
    // them during parsing and the callback runs after this function has returned. fallthrough lets
    // options of the parent command follow the subcommand's own.
    auto add = std::make_shared<Options>();
    auto* addCmd = app.add_subcommand(
        "add", "Build a program from a profile and overrides and write it into the next slot");
    addCmd->fallthrough();
    addBuildOptions(*addCmd, *add);
    auto* dryRun = addCmd->add_flag("--dry-run", add->dryRun,
                                    "Compose the slot image without writing it (needs --out)");
    auto* out =
        addCmd->add_option("--out", add->out, "With --dry-run: the slot image as Intel HEX");
    auto* type = addCmd->add_option("--type", add->type, "With --dry-run: programmer type code 0-6")
                     ->check(CLI::Range(0, 6));
    auto* v3 = addCmd->add_flag("--v3", add->v3, "With --type: a third-version programmer");
    auto* json =
        addCmd->add_flag("--json", add->json, "With --dry-run: print the entry and header as JSON");
    // Options of the dry run alone are refused without it, so that nothing is
    // written to the programmer that the user meant only to look at.
    dryRun->needs(out);
    // --dry-run and --out each need the other; --type and --json need --dry-run, and --v3 needs
    // --type, so it needs the dry run too.
    out->needs(dryRun);
    type->needs(dryRun);
    json->needs(dryRun);
    v3->needs(type);
    // The callback captures the shared options by value and runs the command inside
    // runProgrammerCommand.
    addCmd->callback([add] { runProgrammerCommand([&] { runAdd(*add); }); });

    auto replace = std::make_shared<Options>();
    auto* replaceCmd =
        app.add_subcommand("replace", "Write a program into a listed slot (also an emptied one)");
    replaceCmd->fallthrough();
    // SLOT is a required positional; its range is checked only after the list is read.
    replaceCmd->add_option("SLOT", replace->slot, "Slot number (1 = first)")->required();
    addBuildOptions(*replaceCmd, *replace);
    replaceCmd->callback([replace] { runProgrammerCommand([&] { runReplace(*replace); }); });

    auto details = std::make_shared<DetailsOptions>();
    auto* detailsCmd = app.add_subcommand(
        "details",
        "Show the settings a stored program was built with (family, device, fuses, options, "
        "serial number); --save-profile keeps them so that add --profile builds the next "
        "program the same way");
    detailsCmd->fallthrough();
    detailsCmd->add_option("SLOT", details->slot, "Slot number (1 = first)")->required();
    detailsCmd->add_option("--profile", details->profile,
                           "Profile (.prj) to start from: its file names are kept");
    detailsCmd->add_option("--save-profile", details->saveProfile,
                           "Save the recovered settings as a profile (.prj)");
    detailsCmd->add_flag("--json", details->json, "Print JSON");
    detailsCmd->callback([details] { runProgrammerCommand([&] { runDetails(*details); }); });

    auto del = std::make_shared<Options>();
    auto* deleteCmd =
        app.add_subcommand("delete", "Delete the program in a slot; the slot stays as Empty");
    deleteCmd->fallthrough();
    // delete takes only a slot and the answers, and runDelete passes nothing else on.
    deleteCmd->add_option("SLOT", del->slot, "Slot number (1 = first)")->required();
    addAnswers(*deleteCmd, *del);
    deleteCmd->callback([del] { runProgrammerCommand([&] { runDelete(*del); }); });
}

}  // namespace drumlo::cli
