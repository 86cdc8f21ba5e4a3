#include "cli/profile_commands.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "cli/cli_support.h"
#include "cli/program_options.h"
#include "fuses/form_holder.h"
#include "program/program_setup.h"

namespace drumlo::cli {

namespace {

// Messages of the model go to the terminal; questions take their default.
class StderrPrompt : public link::UserPrompt {
  public:
    link::PromptButton ask(link::PromptKind, const std::string& text,
                           const std::vector<link::PromptButton>&,
                           link::PromptButton defaultButton) override {
        print(text);
        return defaultButton;
    }
    void tell(link::PromptKind, const std::string& text) override { print(text); }
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }

  private:
    static void print(std::string text) {
        for (auto& c : text) {
            if (c == '\r') c = '\n';
        }
        std::cerr << text << '\n';
    }
};

struct ProfileOptions {
    std::string file;
    std::optional<int> type;
    bool v3 = false;
    bool json = false;
    ProgramOverrides overrides;
};

// The window the profile is read into, adapted to the programmer type given
// with --type, else the one the profile was saved for.
struct Workspace {
    program::TData data;
    program::ProgramSettings settings;
    StderrPrompt prompt;
    fuses::TFormHolder editor{data, prompt};
    program::ProgramSetup setup{data, settings, editor, prompt};

    Workspace(const ProfileOptions& o, bool fileMustExist) {
        std::error_code ec;
        const bool exists = std::filesystem::exists(o.file, ec);
        if (fileMustExist && !exists) throw CommandFailed(o.file + ": no such profile");
        int type = 3;
        if (o.type) {
            type = *o.type;
        } else if (exists) {
            const auto stored =
                app::IniFile::load(o.file).readInteger(app::kSettingsSection, "ProgType", 3);
            if (stored >= 0 && stored <= 6) type = static_cast<int>(stored);
        }
        program::ProgrammerKind kind;
        kind.ProgrammerType = static_cast<std::uint8_t>(type);
        kind.IsV3Handheld = o.v3 && type <= 3;
        kind.SuperV3 = o.v3 && type == 5;
        setup.adaptToProgrammer(kind);
        app::LoadSettingsFile(o.file, setup);
    }
};

const char* familyName(std::int32_t f) {
    static constexpr const char* kNames[] = {"isp", "jtag", "tpi", "updi", "pdi"};
    return f >= 0 && f <= 4 ? kNames[f] : "isp";
}

void show(const Workspace& w, bool json) {
    const auto& d = w.data;
    const auto& s = w.setup;
    const bool updi = d.family == program::fam_updi;
    if (json) {
        JsonWriter j;
        j.beginObject();
        j.key("ProgrammerType").value(s.programmer().ProgrammerType);
        j.key("family").value(familyName(d.family));
        j.key("device").value(d.device);
        j.key("flash").value(d.filename);
        j.key("eeprom").value(d.eepromfilename);
        j.key("description").value(w.settings.ProgCaption);
        j.key("fuses").beginObject();
        if (updi) {
            const std::string* f[] = {&d.fuse0, &d.fuse1, &d.fuse2, &d.fuse3, &d.fuse4,
                                      &d.fuse5, &d.fuse6, &d.fuse7, &d.fuse8, &d.fuse9};
            for (int i = 0; i < 10; ++i) j.key("fuse" + std::to_string(i)).value(*f[i]);
        } else {
            j.key("low").value(d.lowfuse).key("high").value(d.highfuse).key("ext").value(d.extfuse);
            j.key("ext2").value(d.extfuse2).key("ext3").value(d.extfuse3);
        }
        j.key("lock").value(d.lockbits);
        j.endObject();
        j.key("speedIndex")
            .value(d.family == program::fam_isp    ? d.programmerSpeed
                   : d.family == program::fam_jtag ? s.jtagspeed.itemIndex
                   : updi                          ? s.updiBaudRate.itemIndex
                                                   : s.baudrate.itemIndex);
        j.key("vcc").value(s.TrackBar1.position);
        j.key("limit").value(s.limitPrograms.checked ? s.ProgCount.value : 0);
        j.key("repeat").value(s.SpinEdit1.value);
        j.key("matchDeviceId").value(d.MatchDeviceID);
        j.key("skipFF").value(d.skipFF);
        j.key("programFuses").value(d.programFuses);
        j.key("fusesFirst").value(d.programFusesFirst);
        j.key("eraseWholeSlot").value(w.settings.EraseWholeSlot);
        j.key("lockProgrammer").value(s.lockprogrammer1.checked);
        j.key("resetPulse").value(s.Rst_Pulse.checked);
        j.key("verifyFlash").value(d.VerifyFlash);
        j.key("pulse12v").value(d.pulse12v);
        j.key("separateEepromErase").value(d.xmegaEraseE2);
        j.endObject();
        std::cout << j.str() << '\n';
        return;
    }
    auto yes = [](bool b) { return b ? "yes" : "no"; };
    std::cout << "Family:       " << s.family.selectedText() << '\n'
              << "Device:       " << d.device << '\n'
              << "Flash file:   " << d.filename << '\n'
              << "EEPROM file:  " << d.eepromfilename << '\n'
              << "Description:  " << w.settings.ProgCaption << '\n';
    for (const auto& l : s.fuseLabel) {
        if (l.visible) std::cout << "  " << l.caption << '\n';
    }
    if (s.lockLabel.visible) std::cout << "  " << s.lockLabel.caption << '\n';
    if (s.updiLockLabel.visible) std::cout << "  " << s.updiLockLabel.caption << '\n';
    const program::TChoice& speed = d.family == program::fam_isp    ? s.RadioGroup1
                                    : d.family == program::fam_jtag ? s.jtagspeed
                                    : updi                          ? s.updiBaudRate
                                                                    : s.baudrate;
    std::cout << "Speed:        " << speed.selectedText() << '\n'
              << "VCC:          " << s.Vcc.text << " V (position " << s.TrackBar1.position << ")\n"
              << "Limit:        "
              << (s.limitPrograms.checked ? std::to_string(s.ProgCount.value) : std::string("none"))
              << '\n'
              << "Repeat count: " << s.SpinEdit1.value << '\n'
              << "Match device ID: " << yes(d.MatchDeviceID) << ", skip 0xFF: " << yes(d.skipFF)
              << ", program fuses: " << yes(d.programFuses)
              << ", fuses first: " << yes(d.programFusesFirst) << '\n'
              << "Erase whole slot: " << yes(w.settings.EraseWholeSlot)
              << ", lock programmer: " << yes(s.lockprogrammer1.checked)
              << ", reset pulse: " << yes(s.Rst_Pulse.checked) << '\n';
}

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
        const Workspace w(*showOptions, true);
        show(w, showOptions->json);
    });

    auto saveOptions = std::make_shared<ProfileOptions>();
    auto* saveCmd = profile->add_subcommand(
        "save", "Save a profile: the existing one (or a fresh setup) with the overrides applied");
    addCommonOptions(*saveCmd, *saveOptions);
    addProgramOverrides(*saveCmd, saveOptions->overrides);
    saveCmd->callback([saveOptions] {
        Workspace w(*saveOptions, false);
        applyOverrides(w.setup, saveOptions->overrides);
        if (!app::SaveSettingsFile(saveOptions->file, w.setup)) {
            throw CommandFailed("cannot write " + saveOptions->file);
        }
        std::cout << "Saved " << saveOptions->file << ": " << w.data.device << " ("
                  << w.setup.family.selectedText() << ")\n";
    });
}

}  // namespace drumlo::cli
