/*
 * Registers "update-firmware" and runs a firmware update for one programmer or, with --each, for
 * several at once. runFirmwareUpdate works in a fixed order: identify (forced if asked), stop when
 * the firmware is current and no --file was given, choose the file, confirm, write over ISP,
 * identify again, then report. Where a step fails, the link is closed before CommandFailed is
 * thrown. In batch mode each unit gets its own session and a quiet AnsweringPrompt that says yes.
 * A non-null request.summary makes a run quiet and collects its result line.
 */
#include "cli/firmware_commands.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "cli/existing_file.h"
#include "cli/programmer_commands.h"
#include "cli/progress.h"
#include "cli/wholeunit_commands.h"
#include "files/hex_text.h"
#include "firmware/firmware_updater.h"
#include "platform/terminal.h"
#include "sim/virtual_programmer.h"

namespace drumlo::cli {

namespace {

// The type the user names for a programmer whose firmware cannot tell it,
// as the window's programmer-type choice sets it.
void applyTypeChoice(link::ProgrammerIdentity& id, int code, bool v3) {
    // A code with no type throws. thirdVersion is set only for handheld and Portable types, and
    // Keyfob with --v3 becomes KeyfobV3. Clearing firmwareFile makes chooseFirmwarePath pick a
    // catalogue file for the new type.
    const auto type = programmerTypeFromCode(code);
    if (!type) throw CommandFailed("--type " + std::to_string(code) + " names no programmer type");
    id.type = *type;
    id.thirdVersion = v3 && (isHandheld(*type) || *type == ProgrammerType::Portable);
    if (v3 && *type == ProgrammerType::Keyfob) id.type = ProgrammerType::KeyfobV3;
    id.firmwareFile.clear();
}

// The firmware's version check, or why the firmware must be updated. A
// forced update asks identification to stop once the programmer's
// microcontroller answers in ISP mode, before its firmware is asked.
std::optional<std::string> identifyForUpdate(link::Programmer& programmer, bool force) {
    // Only FirmwareUpdateNeeded is caught, and its message becomes the reason. An empty result
    // means the firmware passed the check.
    std::optional<std::string> reason;
    programmer.options.forceUpdate = force;
    try {
        programmer.identify();
    } catch (const link::FirmwareUpdateNeeded& e) {
        reason = e.what();
    }
    programmer.options.forceUpdate = false;
    return reason;
}

// The result line: into the batch's summary, or printed.
void reportLine(const FirmwareUpdateRequest& request, const std::string& line) {
    // In batch mode the line goes into the unit's result and nothing is printed.
    if (request.summary != nullptr) {
        *request.summary = line;
    } else {
        std::cout << line << '\n';
    }
}

// The firmware file that belongs to the programmer, or to the type the user
// names for it; the link is closed when there is none.
std::string chooseFirmwarePath(ProgrammerSession& session, const FirmwareUpdateRequest& request) {
    // The type must be known even with --file. Example: --file given while the type is Unknown
    // still throws, because that check runs before request.file is used.
    link::Programmer& programmer = session.link();
    auto& id = programmer.identity();
    if (request.typeCode) applyTypeChoice(id, *request.typeCode, request.v3);
    if (id.type != ProgrammerType::Unknown && id.firmwareFile.empty()) {
        link::chooseFirmware(id, programmer.environment(), session.prompt());
    }
    if (id.type == ProgrammerType::Unknown || id.firmwareFile.empty()) {
        programmer.close(false);
        throw CommandFailed(
            "the programmer type is not known, so no firmware can be chosen; name it with "
            "--force --type CODE [--v3]");
    }
    return request.file.empty() ? firmware::firmwareFilePath(settingsFolder(), id.firmwareFile)
                                : request.file;
}

// The window's offer of the update; without --yes the user confirms it.
void confirmUpdate(ProgrammerSession& session, const FirmwareUpdateRequest& request,
                   const std::string& path) {
    // A loaded version of 0 is shown as "Unknown Firmware". The offer uses CR line breaks, like
    // the core's messages.
    const auto& id = session.link().identity();
    const std::string loaded = id.loadedFirmwareVersion == 0
                                   ? "Unknown Firmware"
                                   : "$" + files::hextext::hexByte(id.loadedFirmwareVersion) + " " +
                                         link::programmerName(id);
    const std::string offer = "Programmer Type: " + link::programmerName(id) +
                              "\r\rNew Firmware Version:" + id.firmwareVersionText +
                              "\rFirmware Loaded: " + loaded + "\rNew Firmware File: " + path +
                              "\r\rClick Cancel to Exit or OK to do Update";
    // With --yes the prompt is skipped. Otherwise any answer but Ok, and Cancel is the default,
    // closes the link and ends the command.
    if (!request.yes && session.prompt().ask(PromptKind::Information, offer,
                                             {PromptButton::Ok, PromptButton::Cancel},
                                             PromptButton::Cancel) != PromptButton::Ok) {
        session.link().close(false);
        throw CommandFailed("firmware update cancelled");
    }
}

// Writes the firmware over ISP with progress. Answers whether the updater
// said it completed: that last word is held back until the programmer
// answers with its new firmware, since a programmer that does not come back
// has not been updated, whatever the verification said.
bool writeFirmware(ProgrammerSession& session, const FirmwareUpdateRequest& request,
                   const std::string& path) {
    auto& upd = session.updater();
    // Quiet mode sends progress to the batch's callback and leaves stdout and stderr alone.
    const bool quiet = request.summary != nullptr;
    bool completed = false;
    upd.onStatus = [&completed, quiet](const std::string& s) {
        // The completion status is held back here and printed by runFirmwareUpdate only after the
        // programmer has identified again.
        if (s == firmware::kUpdateCompleted) {
            completed = true;
            return;
        }
        if (!quiet) std::cerr << forTerminal(s) << '\n';
    };
    TerminalProgress bar("Updating Firmware", std::cout,
                         !quiet && platform::isTerminal(platform::StandardStream::Output));
    upd.onProgress = quiet ? request.progress : bar.callback();
    try {
        upd.update(path);
    } catch (const link::ProgrammerError& e) {
        // The progress callback is dropped before closing, as on the success path.
        upd.onProgress = nullptr;
        session.link().close(false);
        throw CommandFailed(forTerminal(e.what()));
    }
    upd.onProgress = nullptr;
    bar.finish();
    return completed;
}

// Identify again: the programmer now runs the new firmware.
void identifyAfterUpdate(link::Programmer& programmer) {
    // Any exception counts as the programmer not coming back. The link is closed on both paths.
    try {
        programmer.identify();
    } catch (const std::exception& e) {
        programmer.close(false);
        throw CommandFailed("the programmer did not come back after the update: " +
                            forTerminal(e.what()));
    }
    programmer.close(false);
}

}  // namespace

int runFirmwareUpdate(ProgrammerSession& session, const FirmwareUpdateRequest& request) {
    link::Programmer& programmer = session.link();
    const auto& id = programmer.identity();
    const bool quiet = request.summary != nullptr;
    // id is a reference to the identity, so the final line shows the version read by the second
    // identification.
    const std::optional<std::string> reason = identifyForUpdate(programmer, request.force);
    // Example: firmware that passes the check with no --file gives "Firmware is up to date (0x..)"
    // and exit 0. With --file the update goes ahead even then.
    if (!reason && request.file.empty()) {
        reportLine(request, "Firmware is up to date (0x" +
                                files::hextext::hexByte(id.loadedFirmwareVersion) + ")");
        programmer.close(false);
        return 0;
    }
    const std::string path = chooseFirmwarePath(session, request);
    // The reason the update is needed goes to stderr only when not quiet.
    if (reason && !quiet) std::cerr << forTerminal(*reason) << '\n';
    confirmUpdate(session, request, path);
    const bool completed = writeFirmware(session, request, path);
    identifyAfterUpdate(programmer);
    const std::string line =
        "Firmware updated to 0x" + files::hextext::hexByte(id.loadedFirmwareVersion);
    // Quiet runs return after the result line, without the completion notice or protocol time.
    if (quiet) {
        reportLine(request, line);
        return 0;
    }
    if (completed) std::cerr << firmware::kUpdateCompleted << '\n';
    reportLine(request, line);
    if (session.isVirtual()) {
        std::cout << "Protocol time: " << session.virtualMilliseconds() << " ms (virtual clock)\n";
    }
    return 0;
}

void runFirmwareUpdateEach(const FirmwareUpdateRequest& request) {
    if (!request.yes) {
        // Batch units cannot be asked questions, so --each is refused without --yes as a CLI11
        // validation error.
        throw CLI::ValidationError("--each",
                                   "needs --yes: the units run at once and nobody "
                                   "can answer their questions one by one");
    }
    const auto units = chosenUnits(request.addresses);
    // Each unit works on its own copy of the request, with summary and progress pointing at its
    // BatchResult. The inner catch records a failed update and still names the programmer from its
    // identity. The outer catch covers a session that could not be opened.
    const bool allOk = runBatch(units, [&](const ProgrammerUnit& u, const BatchProgress& progress) {
        BatchResult done;
        AnsweringPrompt prompt;
        prompt.quiet = true;
        prompt.answer = true;
        FirmwareUpdateRequest one = request;
        one.summary = &done.result;
        one.progress = progress;
        try {
            ProgrammerSession session(u.target, &prompt);
            try {
                runFirmwareUpdate(session, one);
                done.ok = true;
            } catch (const std::exception& e) {
                done.result = e.what();
            }
            const auto& id = session.link().identity();
            if (id.type != ProgrammerType::Unknown) {
                done.programmer = link::programmerName(id);
            }
        } catch (const std::exception& e) {
            done.result = e.what();
        }
        return done;
    });
    // The second argument tells main() that the failure has already been shown, so it prints
    // nothing more.
    if (!allOk) throw CommandFailed("not every programmer succeeded", true);
}

void addFirmwareCommands(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "update-firmware",
        "Identify the programmer and update its firmware when it needs it (or from --file)");
    cmd->fallthrough();
    auto request = std::make_shared<FirmwareUpdateRequest>();
    // -1 means --type was not given, since the option's range is 0 to 6. The callback moves a set
    // value into request->typeCode.
    auto typeCode = std::make_shared<int>(-1);
    cmd->add_option("--file", request->file, "Firmware file (.upd) instead of the catalogue's")
        ->check(existingFile());
    cmd->add_flag("--yes", request->yes, "Do not ask before updating");
    auto* force = cmd->add_flag(
        "--force", request->force,
        "Update even when the firmware does not answer (an interrupted update): the window's "
        "Force Update");
    cmd->add_option("--type", *typeCode,
                    "With --force: the programmer type code (0-6) when it cannot be told")
        ->check(CLI::Range(0, 6))
        ->needs(force);
    cmd->add_flag("--v3", request->v3, "With --type: a version 3 programmer")->needs(force);
    CLI::Option* each = addEachOption(*cmd, request->addresses);
    cmd->callback([request, typeCode, each] {
        if (*typeCode >= 0) request->typeCode = *typeCode;
        request->each = each->count() > 0;
        // Both the single and the batch path run inside runProgrammerCommand. The single path
        // opens one session on programmerTarget().
        runProgrammerCommand([&] {
            if (request->each) {
                runFirmwareUpdateEach(*request);
                return;
            }
            ProgrammerSession session(programmerTarget());
            runFirmwareUpdate(session, *request);
        });
    });
}

}  // namespace drumlo::cli
