#include "cli/firmware_commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli/cli_support.h"
#include "cli/programmer_commands.h"
#include "cli/progress.h"
#include "files/hex_text.h"
#include "firmware/firmware_updater.h"
#include "link/libftdi_driver.h"
#include "sim/virtual_programmer.h"

namespace drumlo::cli {

namespace {}  // namespace

int runFirmwareUpdate(ProgrammerSession& session, const std::string& file, bool yes) {
    auto& upd = session.updater();
    link::Programmer& programmer = session.link();
    const auto& id = programmer.identity();
    std::optional<std::string> reason;
    try {
        programmer.identify();
    } catch (const link::FirmwareUpdateNeeded& e) {
        reason = e.what();
    }
    if (!reason && file.empty()) {
        std::cout << "Firmware is up to date (0x"
                  << files::hextext::hexByte(id.loadedFirmwareVersion) << ")\n";
        programmer.close(false);
        return 0;
    }
    if (id.type == ProgrammerType::Unknown || id.firmwareFile.empty()) {
        programmer.close(false);
        throw CommandFailed("the programmer type is not known, so no firmware can be chosen");
    }
    const std::string path =
        file.empty() ? firmware::firmwareFilePath(settingsFolder(), id.firmwareFile) : file;
    const std::string loaded = id.loadedFirmwareVersion == 0
                                   ? "Unknown Firmware"
                                   : "$" + files::hextext::hexByte(id.loadedFirmwareVersion) + " " +
                                         link::programmerName(id.type, id.isV3Handheld);
    const std::string offer =
        "Programmer Type: " + link::programmerName(id.type, id.isV3Handheld) +
        "\r\rNew Firmware Version:" + id.firmwareVersionText + "\rFirmware Loaded: " + loaded +
        "\rNew Firmware File: " + path + "\r\rClick Cancel to Exit or OK to do Update";
    if (reason) std::cerr << forTerminal(*reason) << '\n';
    if (!yes && session.prompt().ask(PromptKind::Information, offer,
                                     {PromptButton::Ok, PromptButton::Cancel},
                                     PromptButton::Cancel) != PromptButton::Ok) {
        programmer.close(false);
        throw CommandFailed("firmware update cancelled");
    }
    upd.onStatus = [](const std::string& s) { std::cerr << forTerminal(s) << '\n'; };
    {
        TerminalProgress bar("Updating Firmware");
        upd.onProgress = bar.callback();
        try {
            upd.update(path);
        } catch (const link::ProgrammerError& e) {
            upd.onProgress = nullptr;
            programmer.close(false);
            throw CommandFailed(forTerminal(e.what()));
        }
        upd.onProgress = nullptr;
        bar.finish();
    }
    // Identify again: the programmer now runs the new firmware.
    try {
        programmer.identify();
    } catch (const std::exception& e) {
        programmer.close(false);
        throw CommandFailed("the programmer did not come back after the update: " +
                            forTerminal(e.what()));
    }
    programmer.close(false);
    std::cout << "Firmware updated to 0x" << files::hextext::hexByte(id.loadedFirmwareVersion)
              << '\n';
    if (session.isVirtual()) {
        std::cout << "Protocol time: " << session.virtualMilliseconds() << " ms (virtual clock)\n";
    }
    return 0;
}

void addFirmwareCommands(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "update-firmware",
        "Identify the programmer and update its firmware when it needs it (or from --file)");
    cmd->fallthrough();
    auto file = std::make_shared<std::string>();
    auto yes = std::make_shared<bool>(false);
    cmd->add_option("--file", *file, "Firmware file (.upd) instead of the catalogue's")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--yes", *yes, "Do not ask before updating");
    cmd->callback([file, yes] {
        runProgrammerCommand([&] {
            ProgrammerSession session(programmerTarget());
            runFirmwareUpdate(session, *file, *yes);
        });
    });
}

}  // namespace drumlo::cli
