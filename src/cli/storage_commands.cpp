/*
 * Registers the "list" and "erase" subcommands. list opens a session on the chosen programmer,
 * identifies it, reads its program list and closes the link, then prints the list as a table or as
 * one JSON object from what it read. erase hands over to runEraseUnit from the whole-unit
 * commands. LinkCloser and identifyOrExit close the link on the error paths, including the case of
 * a firmware that must be updated.
 */
#include "cli/storage_commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>

#include "app/session_parts.h"
#include "cli/cli_support.h"
#include "cli/programmer_commands.h"
#include "cli/progress.h"
#include "cli/wholeunit_commands.h"
#include "files/hex_text.h"
#include "link/programmer.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"

namespace drumlo::cli {

namespace {

// Message texts keep "\r" as their line break; the terminal wants newlines.
std::string trimRight(std::string s) {
    // Removes trailing spaces only. When the string is all spaces, npos + 1 wraps to 0 and
    // everything is erased, so "   " gives "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The description part of a display text ("001 Blink" -> "Blink").
std::string description(const storage::ProgramEntry& e) {
    // Empty slots report "Empty" whatever their text holds. Otherwise the first four characters,
    // which are the three-digit number and its space, are dropped. A text of four characters or
    // fewer gives an empty description.
    if (e.isEmptySlot()) return "Empty";
    const std::string& d = e.displayText();
    return trimRight(d.size() > 4 ? d.substr(4) : std::string());
}

std::string slotNumber(int i) {
    char t[16];
    // Zero-pads to three digits to match the display texts: 7 gives "007", and numbers above 999
    // simply grow longer.
    std::snprintf(t, sizeof t, "%03d", i);
    return t;
}

// The state line the list view shows for the list.
std::string stateText(const storage::ProgramList& list, const storage::ListState& state,
                      const link::ProgrammerIdentity& id) {
    // An empty list wins over every other state. A single-slot programmer reads "Loaded", a full
    // one reads "Programmer is full", and any other reads a count such as "3 of 8 slots used". A
    // lock then appends " and Locked".
    if (state.empty) return "Empty";
    std::string text;
    if (isSingleSlot(id.type)) {
        text = "Loaded";
    } else if (state.full) {
        text = "Programmer is full";
    } else {
        text = std::to_string(list.count()) + " of " + std::to_string(id.slotCount) + " slots used";
    }
    if (state.locked) text += " and Locked";
    return text;
}

// Closes the link however the command ends.
struct LinkCloser {
    link::Programmer& prog;
    // Runs on every exit from the scope, exceptions included. The isOpen test makes it harmless
    // after runList has already closed the link itself.
    ~LinkCloser() {
        if (prog.isOpen()) prog.close(false);
    }
};

// Identifies the programmer; a programmer whose firmware must be updated
// ends the command with exit code 3.
void identifyOrExit(link::Programmer& prog) {
    try {
        prog.identify();
    } catch (const link::FirmwareUpdateNeeded& e) {
        // Closes the link before converting the error, so leaving through UpdateNeeded never
        // leaves the link open. The message is also reworded for the terminal.
        if (prog.isOpen()) prog.close(false);
        throw UpdateNeeded(forTerminal(e.what()));
    }
}

void printList(const storage::ProgramList& list, const link::Programmer& prog, bool json) {
    const auto& id = prog.identity();
    const auto state = storage::listState(list, id);
    const std::string name = link::programmerName(id);
    const std::string stateLine = stateText(list, state, id);
    // A damaged chain is reported on stderr before either form is printed, so stdout in JSON mode
    // still holds one parseable object.
    if (!list.chainFault.empty()) {
        std::cerr << forTerminal(storage::damagedChainRefusal(list, id.type)) << '\n';
    }
    if (json) {
        JsonWriter w;
        w.beginObject();
        w.key("ProgrammerType").value(programmerTypeCode(id.type));
        w.key("name").value(name);
        w.key("NumSlots").value(id.slotCount);
        w.key("state").value(stateLine);
        w.key("empty").value(state.empty);
        w.key("full").value(state.full);
        w.key("locked").value(state.locked);
        w.key("oldKeyfobProgram").value(state.oldKeyfobProgram);
        w.key("chainFault").value(list.chainFault);
        w.key("slots").beginArray();
        for (int i = 0; i < list.count(); ++i) {
            const auto& e = list[i];
            w.beginObject();
            // Slots are numbered from 1 in the output, while list indices start at 0; the text
            // table below uses the same offset.
            w.key("slot").value(i + 1);
            w.key("description").value(description(e));
            w.key("displayStr").value(trimRight(e.displayText()));
            w.key("filename").value(trimRight(e.fileName()));
            w.key("device").value(e.device());
            // Lock status comes from storage::entryLocked with the programmer type, the same test
            // the text table uses.
            w.key("locked").value(storage::entryLocked(e, id.type));
            w.key("emptySlot").value(e.isEmptySlot());
            w.key("thisaddr").value(e.firstPage());
            w.key("nextAddr").value(e.nextPage());
            w.key("blockSize").value(e.pageCount());
            w.key("header").value(files::hextext::hexBytes(e.header().bytes()));
            w.endObject();
        }
        w.endArray();
        w.endObject();
        std::cout << w.str() << '\n';
        return;
    }
    // Prints "slot" for exactly one slot and "slots" otherwise.
    std::cout << "Programmer: " << name << " (type " << int{programmerTypeCode(id.type)} << "), "
              << id.slotCount << (id.slotCount == 1 ? " slot\n" : " slots\n");
    if (!list.empty()) {
        // std::left pads each column on its right. Widths of 6, 30, 22 and 18 line up the header
        // with the rows; a longer value pushes the later columns over instead of being cut.
        std::cout << std::left << std::setw(6) << "Slot" << std::setw(30) << "Description"
                  << std::setw(22) << "File" << std::setw(18) << "Device"
                  << "Locked\n";
        for (int i = 0; i < list.count(); ++i) {
            const auto& e = list[i];
            std::cout << std::setw(6) << slotNumber(i + 1) << std::setw(30) << description(e)
                      << std::setw(22) << trimRight(e.fileName()) << std::setw(18) << e.device()
                      << (storage::entryLocked(e, id.type) ? "yes" : "no") << '\n';
        }
        // Restores right alignment, because std::left stays set on std::cout for whatever prints
        // later.
        std::cout << std::right;
    }
    std::cout << "State: " << stateLine << '\n';
    if (state.oldKeyfobProgram) {
        std::cout << forTerminal(storage::kKeyfobOldSoftwareWarning) << '\n';
    }
}

// The order matters: identify, read the list with the family from the session's config, close the
// link, then print from the stored identity. The closer covers a throw from either identify or the
// read.
int runList(bool json) {
    ProgrammerSession session(programmerTarget());
    auto& prog = session.link();
    LinkCloser closer{prog};
    identifyOrExit(prog);
    auto& list = session.parts().programs;
    storage::readProgramList(prog, list, session.parts().config.family);
    prog.close(false);
    printList(list, prog, json);
    return 0;
}

// Runs a command and turns the errors of the layers below into the
// command line's: link and other failures exit with 1, a wrong
// --programmer value is a usage error.
}  // namespace

void addStorageCommands(CLI::App& app) {
    auto* list = app.add_subcommand(
        "list", "Read the programs stored in the programmer: one row per slot and its state");
    list->fallthrough();
    // The flag values live in shared_ptrs because the callback runs after this function returns,
    // when CLI11 parses the command line and fires it.
    auto json = std::make_shared<bool>(false);
    list->add_flag("--json", *json,
                   "Print one JSON object, with each slot's addresses and raw header");
    list->callback([json] { runProgrammerCommand([&] { runList(*json); }); });

    auto* erase = app.add_subcommand("erase", "Erase every program in the programmer");
    erase->fallthrough();
    auto yes = std::make_shared<bool>(false);
    erase->add_flag("--yes,-y", *yes, "Erase without asking");
    auto addresses = std::make_shared<std::vector<std::string>>();
    CLI::Option* each = addEachOption(*erase, *addresses);
    // each->count() > 0 means --each was given, even with no addresses. In that case the address
    // list, possibly empty, is passed on; otherwise nullopt selects the single programmer.
    erase->callback([yes, addresses, each] {
        runProgrammerCommand([&] {
            runEraseUnit(*yes, each->count() > 0
                                   ? std::optional<std::vector<std::string>>(*addresses)
                                   : std::nullopt);
        });
    });
}

}  // namespace drumlo::cli
