/*
 * Registers the "fuses" subcommand. It looks up a device and picks a programming family, then
 * loads the given fuse and lock bytes (or the device defaults) into the matching fuse editor. It
 * applies each --set NAME=VALUE through the editor's setChoice or setCheck and prints the options,
 * the summary lines, the resulting bytes and any warnings, as text or JSON. runFuses sends the
 * work to runUpdi or runClassic, and each of them fills a Result that print renders. CLI11 writes
 * the options into a shared FuseArgs before the callback runs. Warnings are the texts a
 * CollectingPrompt gathers while the editor works.
 */
#include "cli/fuse_commands.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "common/text_lists.h"
#include "devices/device_list.h"
#include "fuses/fuse_editor.h"
#include "fuses/updi_fuse_editor.h"

namespace drumlo::cli {

namespace {

using devices::Interface;
using fuses::FuseByte;
using fuses::PageOption;

// Pairs the spelling accepted by --family with the interface it selects.
struct NamedFamily {
    const char* name;
    Interface member;
};
// In the order a family is chosen when none is named.
constexpr std::array<NamedFamily, 5> kFamilies = {{{"isp", devices::Interface::Eisp},
                                                   {"jtag", devices::Interface::Jtag},
                                                   {"tpi", devices::Interface::Tpi},
                                                   {"pdi", devices::Interface::Pdi},
                                                   {"updi", devices::Interface::Updi}}};

// The "updi" family covers both Updi and UpdiAvr, so a device that offers only UpdiAvr still
// counts for it; every other family is a single interface test.
bool supports(const devices::Device& d, Interface m) {
    if (m == devices::Interface::Updi) {
        return d.interfaces().has(devices::Interface::Updi) ||
               d.interfaces().has(devices::Interface::UpdiAvr);
    }
    return d.interfaces().has(m);
}

// An empty string means the option was not given. By the time runFuses sees the values, the
// hexByte validator has already normalised them to two upper-case hex digits. Index i of classic
// belongs to --low … --lock in kClassicNames order, and index i of updi belongs to --fuseI.
struct FuseArgs {
    std::string device;
    std::string family;
    std::array<std::string, 6> classic;  // low, high, ext, ext2, ext3, lock
    std::array<std::string, 10> updi;
    std::vector<std::string> sets;
    bool json = false;
};

// kClassicNames and kClassicBytes are parallel arrays. The option names, the help texts in
// addFuseCommands and the fields array in runClassic all rely on this shared index order.
constexpr std::array<const char*, 6> kClassicNames = {"low", "high", "ext", "ext2", "ext3", "lock"};
constexpr std::array<FuseByte, 6> kClassicBytes = {FuseByte::Low,  FuseByte::High, FuseByte::Ext,
                                                   FuseByte::Ext2, FuseByte::Ext3, FuseByte::Lock};

// "e2", "0xE2", "7" -> "E2", "07"; empty when not one byte in hex.
std::string normaliseHex(std::string text) {
    // The prefix is stripped only when at least one character follows it. "0x" alone keeps its 'x'
    // and fails the digit test, so it gives empty. Examples: "0xE2" -> "E2", "7" -> "07", "123" ->
    // empty.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
    }
    if (text.empty() || text.size() > 2) return {};
    for (char& c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text.size() == 1 ? "0" + text : text;
}

// Returns a copy without leading and trailing whitespace; an all-space string gives empty.
std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// A line by its whole text, by its code (the text before ':'), or by a
// prefix no other line shares; any case.
int findLine(const std::vector<std::string>& items, const std::string& wanted) {
    // Three passes in priority order: exact whole text, then the code before ':', then a prefix.
    // An earlier pass wins even if a later one would also match. Case is folded on both sides, but
    // only the wanted text is trimmed for the prefix pass. An empty wanted text is a prefix of
    // every line, so it resolves only when there is exactly one line.
    const std::string w = lowerCase(trim(wanted));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lowerCase(trim(items[i])) == w) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto colon = items[i].find(':');
        if (colon != std::string::npos && lowerCase(trim(items[i].substr(0, colon))) == w) {
            return static_cast<int>(i);
        }
    }
    // The first prefix hit is remembered, and a second hit makes the prefix ambiguous, which
    // answers -1. For example, "ext" among "Ext Crystal" and "Ext Clock" gives -1.
    int found = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lowerCase(items[i]).rfind(w, 0) == 0) {
            if (found >= 0) return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Words are matched after trimming and case folding. Anything else yields nullopt so the caller
// can report the bad value.
std::optional<bool> parseOnOff(const std::string& text) {
    const std::string t = lowerCase(trim(text));
    if (t == "on" || t == "yes" || t == "true" || t == "1" || t == "checked") return true;
    if (t == "off" || t == "no" || t == "false" || t == "0" || t == "unchecked") return false;
    return std::nullopt;
}

// Applies one NAME=VALUE through the editor's own click handlers.
template <class Editor>
void applySet(Editor& editor, const std::string& assignment) {
    // A missing '=' or an empty name ("=on") is rejected. Only the name is trimmed here, because
    // findLine and parseOnOff trim the value themselves.
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw CommandFailed("--set needs NAME=VALUE, got \"" + assignment + "\"");
    }
    const std::string name = trim(assignment.substr(0, eq));
    const std::string value = assignment.substr(eq + 1);
    // A local copy of the options, so the option pointer found below stays valid for the rest of
    // this call.
    const std::vector<PageOption> options = editor.options();
    const PageOption* option = nullptr;
    for (const auto& o : options) {
        if (sameText(o.name, name)) {
            option = &o;
            break;
        }
    }
    // The error lists only settable options, since naming the others would lead to the next error.
    if (option == nullptr) {
        std::string names;
        for (const auto& o : options) {
            if (o.settable) names += (names.empty() ? "" : ", ") + o.name;
        }
        throw CommandFailed("No option \"" + name + "\" for this device; options: " + names);
    }
    // Options that are not settable are the ones derived from the clock source, so the message
    // points there.
    if (!option->settable) {
        throw CommandFailed("\"" + option->name + "\" follows the clock source; set ClockSource");
    }
    // A choice takes a line chosen by findLine, given as its index; any other option is a check
    // box that takes on or off.
    if (option->choice) {
        const int line = findLine(option->items, value);
        if (line < 0) {
            std::string lines;
            for (const auto& i : option->items) lines += "\n    " + i;
            throw CommandFailed("\"" + value + "\" is not one line of " + option->name + ":" +
                                lines);
        }
        editor.setChoice(option->name, line);
        return;
    }
    const auto on = parseOnOff(value);
    if (!on) throw CommandFailed(option->name + " takes on or off, got \"" + value + "\"");
    editor.setCheck(option->name, *on);
}

// What print renders. values holds pairs of byte name and hex text in the order they are printed.
// warnings holds the prompt texts the editor produced.
struct Result {
    std::string device;
    std::string family;
    std::string page;
    std::vector<PageOption> options;
    std::vector<std::string> summary;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> warnings;
};

// Turns CR and LF into spaces so a multi-line warning prints on one text line; JSON output keeps
// the original text.
std::string spacedLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Both forms walk the same Result in the same order. A choice with a negative selectedIndex prints
// null in JSON and "(none)" in text.
void print(const Result& r, bool json) {
    if (json) {
        JsonWriter w;
        w.beginObject();
        w.key("device").value(r.device);
        w.key("family").value(r.family);
        w.key("page").value(r.page);
        w.key("options").beginArray();
        for (const auto& o : r.options) {
            w.beginObject().key("name").value(o.name).key("caption").value(o.caption);
            if (o.choice) {
                w.key("kind").value("choice");
                w.key("selected");
                if (o.selectedIndex >= 0) {
                    w.value(o.items[static_cast<std::size_t>(o.selectedIndex)]);
                } else {
                    w.null();
                }
                w.key("items").beginArray();
                for (const auto& i : o.items) w.value(i);
                w.endArray();
            } else {
                w.key("kind").value("check").key("checked").value(o.checked);
            }
            w.key("settable").value(o.settable).endObject();
        }
        w.endArray();
        w.key("summary").beginArray();
        for (const auto& s : r.summary) w.value(s);
        w.endArray();
        w.key("values").beginObject();
        for (const auto& [k, v] : r.values) w.key(k).value(v);
        w.endObject();
        w.key("warnings").beginArray();
        for (const auto& s : r.warnings) w.value(s);
        w.endArray();
        w.endObject();
        std::cout << w.str() << '\n';
        return;
    }
    std::cout << "device: " << r.device << " (" << r.family << ", page " << r.page << ")\n";
    std::cout << "options:\n";
    for (const auto& o : r.options) {
        if (o.choice) {
            std::cout << "  " << o.name << ": "
                      << (o.selectedIndex >= 0 ? o.items[static_cast<std::size_t>(o.selectedIndex)]
                                               : std::string("(none)"))
                      << '\n';
        } else {
            // Check boxes print as [x] or [ ], and options that follow the clock source are
            // marked.
            std::cout << "  [" << (o.checked ? 'x' : ' ') << "] " << o.name << "  " << o.caption
                      << (o.settable ? "" : "  (from the clock source)") << '\n';
        }
    }
    std::cout << "summary:\n";
    for (const auto& s : r.summary) std::cout << "  " << s << '\n';
    std::cout << "values:\n";
    for (const auto& [k, v] : r.values) std::cout << "  " << k << ' ' << v << '\n';
    if (!r.warnings.empty()) {
        std::cout << "warnings:\n";
        for (const auto& s : r.warnings) std::cout << "  " << spacedLine(s) << '\n';
    }
}

// The order matters. deviceChanged sets the editor up for the device and family before hasByte is
// asked. The given bytes go into data before loadFuseValues. The --set changes are applied between
// open and close. Then copyPageValues and updateSummary run before the bytes and summary lines are
// read back.
Result runClassic(const devices::Device& device, const NamedFamily& family, const FuseArgs& args) {
    ProgramConfig data;
    CollectingPrompt prompt;
    fuses::FuseEditor holder(data, prompt);
    holder.deviceChanged(device, family.member);
    // Must stay in kClassicBytes order; the same pointers are read again when the values are
    // reported.
    FuseValue* fields[] = {&data.lowFuse,  &data.highFuse, &data.extFuse,
                           &data.extFuse2, &data.extFuse3, &data.lockBits};
    for (std::size_t i = 0; i < kClassicBytes.size(); ++i) {
        if (args.classic[i].empty()) continue;
        // A byte given on the command line but absent from this device and family is an error, not
        // ignored.
        if (!holder.hasByte(kClassicBytes[i])) {
            throw CommandFailed(device.name() + " has no " + kClassicNames[i] + " byte in the " +
                                family.name + " family");
        }
        *fields[i] = fuseFromText(args.classic[i]);
    }
    holder.loadFuseValues();
    holder.open();
    // The page that open made current; --set changes are applied to it, and its options are
    // reported.
    auto& page = *holder.page();
    for (const auto& s : args.sets) applySet(page, s);
    holder.close();
    holder.copyPageValues();
    holder.updateSummary();

    Result r;
    r.device = device.name();
    r.family = family.name;
    r.page = std::string(devices::fusePageName(device.fusePage()));
    r.options = page.options();
    r.summary = {holder.summaryLine1.caption, holder.summaryLine2.caption};
    for (std::size_t i = 0; i < kClassicBytes.size(); ++i) {
        // The lock byte is always reported; the other bytes only when the editor has them for this
        // device.
        if (holder.hasByte(kClassicBytes[i]) || kClassicBytes[i] == FuseByte::Lock) {
            r.values.emplace_back(kClassicNames[i], fuseText(*fields[i]));
        }
    }
    r.warnings = prompt.texts;
    return r;
}

// Only --lock (index 5) of the classic options is allowed here. Defaults are set from the device
// first, and only then are the given --fuseN and --lock bytes written over them. This happens
// before the editor is built and shown, so it shows the merged values.
Result runUpdi(const devices::Device& device, const FuseArgs& args) {
    for (std::size_t i = 0; i < 6; ++i) {
        if (i != 5 && !args.classic[i].empty()) {
            throw CommandFailed(std::string("UPDI devices have no ") + kClassicNames[i] +
                                " byte; use --fuse0 to --fuse9 and --lock");
        }
    }
    ProgramConfig data;
    CollectingPrompt prompt;
    fuses::setUpdiDefaults(data, device);
    for (std::size_t i = 0; i < data.updiFuses.size(); ++i) {
        if (!args.updi[i].empty()) data.updiFuses[i] = fuseFromText(args.updi[i]);
    }
    if (!args.classic[5].empty()) data.lockBits = fuseFromText(args.classic[5]);
    fuses::UpdiFuseEditor form(data, prompt);
    form.show(device);
    for (const auto& s : args.sets) applySet(form, s);
    form.close();

    Result r;
    r.device = device.name();
    r.family = "updi";
    r.page = form.caption;
    r.options = form.options();
    // Labels paired by index with the editor's summary lines, each label followed by the line's
    // caption.
    static constexpr const char* kSummary[] = {"WDTCFG ",  "BODCFG ",  "OSCCFG ",  "TCD0CFG ",
                                               "SYSCFG0 ", "SYSCFG1 ", "LOCKBITS "};
    for (std::size_t i = 0; i < form.summary.size(); ++i) {
        r.summary.push_back(kSummary[i] + form.summary[i].caption);
    }
    // Reports fuse0 up to the last UPDI fuse the data holds, then lock.
    for (std::size_t i = 0; i < data.updiFuses.size(); ++i) {
        r.values.emplace_back("fuse" + std::to_string(i), fuseText(data.updiFuses[i]));
    }
    r.values.emplace_back("lock", fuseText(data.lockBits));
    r.warnings = prompt.texts;
    return r;
}

// A device not in the list is an error. The family loop goes through kFamilies in order and keeps
// the first supported family that matches --family, or the first supported one when none is named.
// offered collects every supported name for the error. Example: a device with isp and jtag and no
// --family gets isp; with --family tpi it fails and lists "isp, jtag".
void runFuses(FuseArgs args) {
    const devices::Device* device = devices::deviceList().byName(args.device);
    if (device == nullptr) {
        throw CommandFailed("Unknown device \"" + args.device + "\"; see drumlo-cli devices");
    }
    const NamedFamily* family = nullptr;
    std::string offered;
    for (const auto& f : kFamilies) {
        if (!supports(*device, f.member)) continue;
        offered += std::string(offered.empty() ? "" : ", ") + f.name;
        if (family == nullptr && (args.family.empty() || args.family == f.name)) family = &f;
    }
    if (family == nullptr) {
        throw CommandFailed(device->name() + " is not offered in the " +
                            (args.family.empty() ? std::string("any") : args.family) + " family" +
                            (offered.empty() ? "" : "; families: " + offered));
    }
    // The options for the chosen family are looked up. For the updi family, both UPDI interfaces
    // are searched.
    const auto* options = device->options(
        family->member == devices::Interface::Updi
            ? devices::InterfaceSet{devices::Interface::Updi, devices::Interface::UpdiAvr}
            : devices::InterfaceSet{family->member});
    // The UPDI editor is used only when those options exist and carry the Updi flag. Otherwise,
    // even the updi family goes through runClassic.
    const bool updi = options != nullptr && options->flags.has(devices::DeviceFlag::Updi);
    print(updi ? runUpdi(*device, args) : runClassic(*device, *family, args), args.json);
}

}  // namespace

// args is shared with the callback so it outlives this function; CLI11 fills its fields during
// parsing, before the callback reads them.
void addFuseCommands(CLI::App& app) {
    auto args = std::make_shared<FuseArgs>();
    CLI::App* cmd = app.add_subcommand(
        "fuses",
        "Show what the fuse editor shows for a device's fuse and lock bytes (the given values "
        "or the device defaults), change options by name, and print the bytes it would store");
    cmd->add_option("DEVICE", args->device, "Device name, any case")->required();
    std::vector<std::string> names;
    for (const auto& f : kFamilies) names.emplace_back(f.name);
    cmd->add_option("--family", args->family,
                    "Programming family (default: the first the device offers of isp, jtag, tpi, "
                    "pdi, updi)")
        ->check(CLI::IsMember(names));
    // The validator rewrites the text in place to its normalised form, so FuseArgs receives "E2"
    // for "0xe2". An empty return string means the value is accepted.
    const CLI::Validator hexByte(
        [](std::string& text) {
            const std::string n = normaliseHex(text);
            if (n.empty()) return std::string("not one byte in hex: ") + text;
            text = n;
            return std::string();
        },
        "HH");
    // Help texts in kClassicNames order.
    static constexpr const char* kHelp[] = {"Low fuse (Xmega FUSEBYTE2, TPI configuration byte)",
                                            "High fuse (Xmega FUSEBYTE4)",
                                            "Extended fuse (Xmega FUSEBYTE5)",
                                            "Second extended fuse (Xmega FUSEBYTE1)",
                                            "Third extended fuse (Xmega FUSEBYTE0 or FUSEBYTE6)",
                                            "Lock bits"};
    for (std::size_t i = 0; i < kClassicNames.size(); ++i) {
        cmd->add_option(std::string("--") + kClassicNames[i], args->classic[i], kHelp[i])
            ->check(hexByte);
    }
    // Ten options, --fuse0 to --fuse9, filling args->updi by index.
    for (std::size_t i = 0; i < 10; ++i) {
        cmd->add_option("--fuse" + std::to_string(i), args->updi[i],
                        "UPDI FUSE0" + std::to_string(i))
            ->check(hexByte);
    }
    // Repeatable; each --set takes exactly one value, and applySet applies them in command-line
    // order.
    cmd->add_option("--set", args->sets,
                    "NAME=on|off for an option, NAME=LINE for a list (line text, its code or a "
                    "unique prefix); repeatable, applied in order")
        ->allow_extra_args(false);
    cmd->add_flag("--json", args->json, "Print the result as JSON");
    // Runs after a successful parse; a CommandFailed thrown here reaches main's handlers.
    cmd->callback([args] { runFuses(*args); });
}

}  // namespace drumlo::cli
