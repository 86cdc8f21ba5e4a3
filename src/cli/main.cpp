// drumlo-cli: the command-line face of drumlo.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/device_commands.h"
#include "cli/doctor_command.h"
#include "cli/firmware_commands.h"
#include "cli/fuse_commands.h"
#include "cli/hex_commands.h"
#include "cli/profile_commands.h"
#include "cli/program_commands.h"
#include "cli/programmer_commands.h"
#include "cli/storage_commands.h"
#include "cli/wholeunit_commands.h"
#include "platform/environment.h"
#include "platform/terminal.h"

// Command-line arguments are fetched as UTF-8 strings, and utf8Argv points into them with a null
// end marker. arguments must therefore stay alive until parse returns.
int main(int argc, char** argv) {
    // Kept alive for the whole run.
    const drumlo::platform::Utf8Terminal utf8Terminal;
    std::vector<std::string> arguments = drumlo::platform::commandLineArguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (auto& a : arguments) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    CLI::App app{"drumlo-cli: loader for stand-alone AVR programmers (command line)", "drumlo-cli"};
    app.set_help_all_flag("--help-all", "Print help for every command");
    app.set_version_flag(
        "--version", [] { return drumlo::cli::versionText(); },
        "Print the version and the firmware versions the catalogue asks for");
    // Exactly one top-level command is required.
    app.require_subcommand(1);
    drumlo::cli::addHexCommands(app);
    drumlo::cli::addProgrammerCommands(app);
    drumlo::cli::addDeviceCommands(app);
    drumlo::cli::addFuseCommands(app);
    drumlo::cli::addStorageCommands(app);
    drumlo::cli::addFirmwareCommands(app);
    drumlo::cli::addWholeUnitCommands(app);
    drumlo::cli::addProfileCommands(app);
    drumlo::cli::addProgramCommands(app);
    drumlo::cli::addDoctorCommand(app);

    // With no arguments, the help is printed to stderr and the exit code is 2, the same as a parse
    // error.
    if (argc <= 1) {
        // A command is required: the help goes where errors go.
        std::cerr << app.help();
        return 2;
    }
    // Exit codes: 0 on success, 2 for parse errors, 1 for CommandFailed or any other exception,
    // and kExitUpdateNeeded for UpdateNeeded. Help and version requests go through app.exit.
    try {
        app.parse(argc, utf8Argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    } catch (const drumlo::cli::UpdateNeeded& e) {
        // alreadyShown suppresses the message when the command has printed it itself.
        if (!e.alreadyShown()) std::cerr << "drumlo-cli: " << e.what() << '\n';
        return drumlo::cli::kExitUpdateNeeded;
    } catch (const drumlo::cli::CommandFailed& e) {
        if (!e.alreadyShown()) std::cerr << "drumlo-cli: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "drumlo-cli: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
