/*
 * Registers "profile show" and "profile save". Both build a ProfileWorkspace, a ProgrammerSession
 * whose program setup is adapted to a programmer type. The setup is then filled from the profile
 * file when it exists, or from default settings when it does not. show requires the file and
 * prints the setup. save applies the override options and writes the setup back to the file. Each
 * command's options live in a shared ProfileOptions captured by its callback.
 */
#include "cli/profile_commands.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/session_parts.h"
#include "app/settings_file.h"
#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "cli/program_options.h"
#include "cli/programmer_commands.h"
#include "cli/setup_report.h"
#include "files/ini_file.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "platform/utf8_path.h"

namespace drumlo::cli {

namespace {

struct ProfileOptions {
    std::string file;
    std::optional<int> type;
    bool v3 = false;
    bool json = false;
    ProgramOverrides overrides;
};

// The window the profile is read into, adapted to the programmer type given
// with --type, else the one the profile was saved for.
struct ProfileWorkspace {
    // Declaration order matters: prompt must exist before programmer takes its address, and data
    // and setup refer into the programmer's parts, so they come after it.
    TerminalPrompt prompt;
    ProgrammerSession programmer{programmerTarget(), &prompt};
    ProgramConfig& data = programmer.parts().config;
    forms::ProgramSetup& setup = programmer.parts().setup;

    // The type comes from --type, else from ProgType in the file when it is 0 to 6, else 3. For
    // example, a stored 9 gives 3. --v3 counts only for handheld or Portable types. The setup is
    // adapted before the profile is read into it.
    ProfileWorkspace(const ProfileOptions& o, bool fileMustExist) {
        std::error_code ec;
        // The error_code overload makes a filesystem error count as no file rather than throwing.
        const bool exists = std::filesystem::exists(platform::pathFromUtf8(o.file), ec);
        if (fileMustExist && !exists) throw CommandFailed(o.file + ": no such profile");
        int type = 3;
        if (o.type) {
            type = *o.type;
        } else if (exists) {
            const auto stored =
                files::IniFile::load(o.file).readInteger(app::kSettingsSection, "ProgType", 3);
            if (stored >= 0 && stored <= 6) type = static_cast<int>(stored);
        }
        ProgrammerKind kind;
        kind.type = static_cast<ProgrammerType>(type);
        kind.thirdVersion =
            o.v3 && (isHandheld(kind.type) || kind.type == ProgrammerType::Portable);
        setup.adaptToProgrammer(kind);
        if (exists) {
            readProfile(o.file, setup);
        } else {
            // Without a file, the setup starts from the settings defaults, with the current
            // directory.
            app::applySettings(nullptr, setup,
                               platform::utf8FromPath(std::filesystem::current_path(ec)));
        }
    }
};

void addCommonOptions(CLI::App& cmd, ProfileOptions& o) {
    cmd.add_option("FILE", o.file, "Profile file (.prj)")->required();
    cmd.add_option("--type", o.type,
                   "Programmer type code 0-6 the profile is for (default: the one it was saved "
                   "for, else 3)")
        ->check(CLI::Range(0, 6));
    cmd.add_flag("--v3", o.v3, "Third-version programmer (handheld or portable)");
}

}  // namespace

void addProfileCommands(CLI::App& app) {
    auto* profile = app.add_subcommand("profile", "Show or save program profiles (.prj)");
    profile->require_subcommand(1);

    auto showOptions = std::make_shared<ProfileOptions>();
    auto* showCmd = profile->add_subcommand("show", "Show the program setup a profile holds");
    addCommonOptions(*showCmd, *showOptions);
    showCmd->add_flag("--json", showOptions->json, "Print JSON");
    showCmd->callback([showOptions] {
        // true: show fails when the profile does not exist.
        const ProfileWorkspace w(*showOptions, true);
        printSetup(w.setup, showOptions->json);
    });

    auto saveOptions = std::make_shared<ProfileOptions>();
    auto* saveCmd = profile->add_subcommand(
        "save", "Save a profile: the existing one (or a fresh setup) with the overrides applied");
    addCommonOptions(*saveCmd, *saveOptions);
    addProgramOverrides(*saveCmd, saveOptions->overrides);
    saveCmd->callback([saveOptions] {
        // false: a missing profile is created from a fresh setup.
        ProfileWorkspace w(*saveOptions, false);
        applyOverrides(w.setup, saveOptions->overrides);
        if (!app::saveSettingsFile(saveOptions->file, w.setup)) {
            throw CommandFailed("cannot write " + saveOptions->file);
        }
        std::cout << "Saved " << saveOptions->file << ": " << w.data.deviceName << " ("
                  << w.setup.deviceBox.familyChoice.selectedText() << ")\n";
    });
}

}  // namespace drumlo::cli
