/*
 * Implements the --programmer option and the commands that open a programmer through it. Every
 * value given lands in one shared target list. programmerTarget insists on a single target for
 * ordinary commands, while programmerUnits and chosenUnits expand "usb" into each attached
 * interface, number virtual targets v1, v2 and so on, and drop entries that reach the same
 * programmer. ProgrammerSession opens the backend for one target, picks a real or virtual clock,
 * and wires the session models over them. runProgrammerCommand turns lower-layer errors into usage
 * errors or command failures, and runBatch runs work on many units in parallel threads.
 */
#include "cli/programmer_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/data_folder.h"
#include "app/session_parts.h"
#include "cli/cli_prompt.h"
#include "cli/cli_support.h"
#include "common/text_lists.h"
#include "files/hex_text.h"
#include "firmware/firmware_updater.h"
#include "link/programmer.h"
#include "platform/utf8_path.h"
#include "program/path_text.h"
#include "sim/programmer_backend.h"
#include "sim/usb_backend.h"
#include "sim/virtual_programmer.h"

namespace drumlo::cli {

namespace {

// The option registered in addProgrammerCommands writes into this list, and programmerTarget and
// namedUnits read it. It starts as {"usb"}, so a command without --programmer works on the
// attached programmer.
std::vector<std::string>& targetStorage() {
    static std::vector<std::string> targets{"usb"};
    return targets;
}

// The V3 handheld and the portable V3 report version 3 whatever their type's traits say. Every
// other type takes its traits' version, raised to at least 1.
int hardwareVersion(const link::ProgrammerIdentity& id) {
    if (id.isV3Handheld() || id.isPortableV3()) return 3;
    return std::max(traitsOf(id.type).hardwareVersion, 1);
}

// Prints either one JSON object or a readable block. The stream is switched to upper-case hex
// before the loaded firmware version and back to decimal after the required one, so output that
// follows is decimal again. A virtual session also reports the protocol time slept on its clock.
void printIdentity(ProgrammerSession& session, bool json,
                   const std::optional<std::string>& updateMessage) {
    const auto& prog = session.link();
    const auto& id = prog.identity();
    const std::string name = link::programmerName(id);
    if (json) {
        JsonWriter w;
        w.beginObject();
        w.key("ProgrammerType").value(programmerTypeCode(id.type));
        w.key("name").value(name);
        w.key("hardwareVersion").value(hardwareVersion(id));
        w.key("IsV3Handheld").value(id.isV3Handheld());
        w.key("SuperV3").value(id.isPortableV3());
        w.key("DeviceSignature").value(id.deviceSignature);
        w.key("DataFlashSize").value(id.dataFlashSize);
        w.key("SlotSize").value(id.slotSize);
        w.key("PageSize").value(id.pageSize);
        w.key("NumSlots").value(id.slotCount);
        w.key("SVERCurrentlyLoaded").value(id.loadedFirmwareVersion);
        w.key("RequiredSVER").value(id.requiredFirmwareVersion);
        // updateNeeded is true exactly when identify threw FirmwareUpdateNeeded; "message" then
        // holds that text and is JSON null otherwise.
        w.key("updateNeeded").value(updateMessage.has_value());
        w.key("message");
        if (updateMessage) {
            w.value(*updateMessage);
        } else {
            w.null();
        }
        w.endObject();
        std::cout << w.str() << '\n';
        return;
    }
    std::cout << "Programmer:          " << name << " (type " << int{programmerTypeCode(id.type)}
              << ")\n"
              << "Hardware version:    " << hardwareVersion(id) << '\n'
              << "Microcontroller:     " << id.deviceSignature << '\n'
              << "DataFlash:           " << id.dataFlashSize << " bytes, " << id.slotCount
              << " slot(s) of " << id.slotSize << " bytes, pages of " << id.pageSize << " bytes\n"
              << "Firmware loaded:     0x" << std::hex << std::uppercase
              << int{id.loadedFirmwareVersion} << '\n'
              << "Firmware required:   0x" << int{id.requiredFirmwareVersion} << std::dec << '\n'
              << "Update needed:       " << (updateMessage ? "yes" : "no") << '\n';
    if (session.isVirtual()) {
        std::cout << "Protocol time:       " << session.virtualMilliseconds()
                  << " ms (virtual clock)\n";
    }
    if (updateMessage) std::cout << forTerminal(*updateMessage) << '\n';
}

// An outdated firmware does not fail the command: FirmwareUpdateNeeded is caught, the identity
// read so far is still printed, and the exit code kExitUpdateNeeded reports it. Any other error
// leaves through runProgrammerCommand.
int runIdentify(bool json) {
    std::optional<std::string> updateMessage;
    runProgrammerCommand([&] {
        ProgrammerSession session(programmerTarget());
        try {
            session.link().identify();
        } catch (const link::FirmwareUpdateNeeded& e) {
            updateMessage = e.what();
        }
        printIdentity(session, json, updateMessage);
        session.link().close(false);
    });
    // updateMessage is set only when the body reached the FirmwareUpdateNeeded handler, so any
    // other outcome returns 0 or has already thrown.
    return updateMessage ? kExitUpdateNeeded : 0;
}

// The virtual clock, and with DRUMLO_VIRTUAL_PACE=F (0 < F <= 1) also F
// times each pause in real time, so that a benchmark can show how the waits
// of several programmers overlap.
class VirtualClock : public link::VirtualPacer {
  public:
    // A DRUMLO_VIRTUAL_PACE value outside (0, 1], or text atof reads as 0, leaves scale_ at 0, so
    // only virtual time passes. With 0.5, a 20 ms pause also sleeps 10 ms of real time.
    VirtualClock() {
        if (const char* pace = std::getenv("DRUMLO_VIRTUAL_PACE"); pace != nullptr) {
            const double f = std::atof(pace);
            if (f > 0 && f <= 1) scale_ = f;
        }
    }
    // The virtual clock always advances first; real time is slept only when a scale is set and the
    // pause is positive.
    void sleep(std::int32_t ms) override {
        link::VirtualPacer::sleep(ms);
        if (scale_ > 0 && ms > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * scale_));
        }
    }

  private:
    // 0 means no real sleeping at all.
    double scale_ = 0;
};

// One row of `programmers`: where a unit is and what it answered.
struct UnitRow {
    std::string address;
    std::string target;
    std::string interfaceText;  // description and serial of a USB interface
    std::string programmer;     // its name, or empty when it did not answer
    // -1 marks a unit that gave no type; runProgrammers reports "answered" as typeCode >= 0.
    int typeCode = -1;
    std::string firmware;
    std::string problem;
};

// Each unit is opened with a SilentPrompt, so listing asks no questions. An outdated firmware
// still fills the row and records the message as its problem. Any other exception clears the name
// and records the reason, so one unit's failure never ends the listing.
UnitRow identifyUnit(const ProgrammerUnit& unit) {
    UnitRow row{unit.address, unit.target, unit.interfaceText, {}, -1, {}, {}};
    try {
        SilentPrompt quiet;
        ProgrammerSession session(unit.target, &quiet);
        try {
            session.link().identify();
        } catch (const link::FirmwareUpdateNeeded& e) {
            row.problem = forTerminal(e.what());
        }
        const auto& id = session.link().identity();
        row.programmer = link::programmerName(id);
        row.typeCode = programmerTypeCode(id.type);
        row.firmware = "0x" + files::hextext::hexByte(id.loadedFirmwareVersion);
        session.link().close(false);
    } catch (const std::exception& e) {
        row.programmer.clear();
        row.problem = forTerminal(e.what());
    }
    return row;
}

// Units are identified one after another. Only errors from building the unit list, such as a
// target that does not parse, leave through runProgrammerCommand. Both output forms return 0, even
// when units failed.
int runProgrammers(bool json) {
    std::vector<UnitRow> rows;
    runProgrammerCommand([&] {
        for (const ProgrammerUnit& unit : programmerUnits()) rows.push_back(identifyUnit(unit));
    });
    if (json) {
        JsonWriter w;
        w.beginArray();
        for (const UnitRow& r : rows) {
            w.beginObject();
            w.key("address").value(r.address);
            // This key carries the unit's --programmer target; "name" below carries the
            // programmer's name.
            w.key("programmer").value(r.target);
            w.key("interface").value(r.interfaceText);
            w.key("answered").value(r.typeCode >= 0);
            w.key("ProgrammerType");
            if (r.typeCode >= 0) {
                w.value(r.typeCode);
            } else {
                w.null();
            }
            w.key("name").value(r.programmer);
            w.key("firmware").value(r.firmware);
            w.key("message").value(r.problem);
            w.endObject();
        }
        w.endArray();
        std::cout << w.str() << '\n';
        return 0;
    }
    if (rows.empty()) {
        std::cout << "No programmer interface is attached.\n";
        return 0;
    }
    std::vector<std::vector<std::string>> cells;
    for (const UnitRow& r : rows) {
        // An empty name or firmware is shown as "-", and the problem text is folded onto one line
        // so the table stays aligned.
        cells.push_back({r.address, r.interfaceText, r.programmer.empty() ? "-" : r.programmer,
                         r.firmware.empty() ? "-" : r.firmware, oneLine(r.problem)});
    }
    std::cout << textTable({"Address", "Interface", "Programmer", "Firmware", "Note"}, cells);
    return 0;
}

}  // namespace

namespace {

// Every unit as the --programmer options name it, repeats included.
std::vector<ProgrammerUnit> namedUnits() {
    // Virtual targets are numbered in the order given. The same virtual target named twice
    // therefore gets two addresses, v1 and v2, and only withoutRepeats can merge them.
    std::vector<ProgrammerUnit> units;
    int virtualCount = 0;
    for (const std::string& target : targetStorage()) {
        sim::BackendTarget named;
        try {
            named = sim::parseBackendTarget(target);
        } catch (const std::invalid_argument& e) {
            // A target that does not parse becomes a usage error that names --programmer.
            throw CLI::ValidationError("--programmer", e.what());
        }
        if (named.kind == sim::BackendTarget::Kind::Virtual) {
            units.push_back({"v" + std::to_string(++virtualCount), target, "virtual"});
        } else if (target == "usb") {
            for (const auto& i : sim::attachedInterfaces(sim::usbBackend())) {
                units.push_back({i.address, "usb:" + i.address,
                                 i.accessDenied ? std::string("(no permission)")
                                 : i.inUse      ? std::string("(in use by another program)")
                                                : i.description + " / " + i.serial});
            }
        } else {
            // A "usb:ADDRESS" target gives exactly one unit with no interface text; whether
            // anything is plugged in there shows only when it is opened.
            units.push_back({named.usbAddress, target, {}});
        }
    }
    return units;
}

// What makes two named units one programmer: the USB address the driver
// opens it by (plain "usb" is expanded to those addresses first), or the
// state file of a virtual one. A virtual programmer without a state file is
// always one of its own.
std::string unitIdentity(const ProgrammerUnit& unit) {
    // Expanded "usb" units and explicit "usb:ADDRESS" ones compare by address. For example, "usb"
    // and "usb:1-2" both yield "usb:1-2" for the interface at 1-2.
    if (unit.target.starts_with("usb:")) return "usb:" + unit.address;
    try {
        const std::string stateFile =
            sim::parseVirtualTarget(sim::parseBackendTarget(unit.target).virtualTarget).stateFile;
        if (!stateFile.empty()) {
            std::error_code ec;
            // Canonicalizing lets two spellings of one state file compare equal. If that fails,
            // the raw text is compared instead.
            const auto path =
                std::filesystem::weakly_canonical(platform::pathFromUtf8(stateFile), ec);
            return "state:" + (ec ? stateFile : platform::utf8FromPath(path));
        }
    } catch (const std::invalid_argument&) {
        // A target that does not parse fails with its reason when it is opened.
    }
    // This identity is unique per address. Two identical virtual targets without a state file, v1
    // and v2, are therefore both kept.
    return "own:" + unit.address;
}

// Keeps the first of units that are one programmer, and says so on stderr:
// one unit worked on twice at once would run two operations on it.
std::vector<ProgrammerUnit> withoutRepeats(const std::vector<ProgrammerUnit>& units) {
    // identities runs parallel to kept, so the position of a match in identities also finds the
    // first unit kept with it.
    std::vector<ProgrammerUnit> kept;
    std::vector<std::string> identities;
    for (const ProgrammerUnit& u : units) {
        const std::string id = unitIdentity(u);
        const auto seen = std::find(identities.begin(), identities.end(), id);
        if (seen == identities.end()) {
            identities.push_back(id);
            kept.push_back(u);
            continue;
        }
        const ProgrammerUnit& first = kept[static_cast<std::size_t>(seen - identities.begin())];
        // The same address means the same target was given twice. Different addresses with one
        // identity are, for example, two virtual targets sharing a state file.
        if (first.address == u.address) {
            std::cerr << "drumlo-cli: " << u.address << " is named twice; it is used once\n";
        } else {
            std::cerr << "drumlo-cli: " << u.address << " (" << u.target << ") is the programmer "
                      << first.address << " (" << first.target
                      << ") already named; it is used once\n";
        }
    }
    return kept;
}

}  // namespace

std::vector<ProgrammerUnit> programmerUnits() {
    return withoutRepeats(namedUnits());
}

// Addresses are looked up among all named units before repeats are dropped, so naming a repeat's
// address still resolves. Empty addresses are skipped. With no addresses left, every named unit is
// used, and an empty result is a command failure.
std::vector<ProgrammerUnit> chosenUnits(const std::vector<std::string>& addresses) {
    const std::vector<ProgrammerUnit> named = namedUnits();
    std::vector<ProgrammerUnit> chosen;
    for (const std::string& address : addresses) {
        if (address.empty()) continue;  // --each given without addresses
        const auto it = std::find_if(named.begin(), named.end(),
                                     [&](const ProgrammerUnit& u) { return u.address == address; });
        if (it == named.end()) {
            throw CLI::ValidationError(
                "--each", "no programmer at " + address + " (drumlo-cli programmers lists them)");
        }
        chosen.push_back(*it);
    }
    if (!chosen.empty()) return withoutRepeats(chosen);
    const std::vector<ProgrammerUnit> all = withoutRepeats(named);
    if (all.empty()) throw CommandFailed("No programmer interface is attached");
    return all;
}

// Each thread writes only its own outcomes[i] and its own shownTenth. outcomes is sized before any
// thread starts, so no element moves while threads write. The only shared output, stdout, is
// guarded by `out`. Every thread is joined before the table reads the outcomes.
bool runBatch(const std::vector<ProgrammerUnit>& units, const BatchWork& work) {
    struct Outcome {
        BatchResult result;
        double seconds = 0;
    };
    std::vector<Outcome> outcomes(units.size());
    std::mutex out;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < units.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto started = std::chrono::steady_clock::now();
            int shownTenth = -1;
            const BatchProgress progress = [&, i](std::int32_t current, std::int32_t max) {
                // The product is computed in 64 bits so 10 * current cannot overflow. For example,
                // current 37 and max 200 give 370 / 200 = 1, printed as "10%". max 0 gives 0. A
                // line is printed only when the tenth changes.
                const int tenth = max > 0 ? static_cast<int>(10LL * current / max) : 0;
                if (tenth == shownTenth) return;
                shownTenth = tenth;
                const std::lock_guard<std::mutex> lock(out);
                std::cout << units[i].address << ": " << tenth * 10 << "%\n" << std::flush;
            };
            Outcome& done = outcomes[i];
            // An exception from work becomes a failed result carrying its message, so one unit's
            // error does not stop the others.
            try {
                done.result = work(units[i], progress);
            } catch (const std::exception& e) {
                done.result.ok = false;
                done.result.result = e.what();
            }
            done.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::lock_guard<std::mutex> lock(out);
            std::cout << units[i].address << ": " << (done.result.ok ? "done" : "failed") << '\n'
                      << std::flush;
        });
    }
    for (auto& t : threads) t.join();
    std::vector<std::vector<std::string>> rows;
    bool allOk = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const BatchResult& r = outcomes[i].result;
        allOk = allOk && r.ok;
        char seconds[32];
        // One decimal place; for example, 3.14 seconds prints as "3.1 s".
        std::snprintf(seconds, sizeof seconds, "%.1f s", outcomes[i].seconds);
        rows.push_back({units[i].address, r.programmer.empty() ? "-" : r.programmer,
                        (r.ok ? "ok: " : "FAILED: ") + oneLine(forTerminal(r.result)), seconds});
    }
    std::cout << textTable({"Unit", "Programmer", "Result", "Time"}, rows);
    return allOk;
}

// CommandFailed and CLI::Error are caught first, so they pass unchanged even if they derive from
// the broader types below. invalid_argument from target parsing becomes a --programmer usage
// error. Other runtime errors become failures with terminal-safe text, and anything else passes
// through untouched.
void runProgrammerCommand(const std::function<void()>& body) {
    try {
        body();
    } catch (const CommandFailed&) {
        throw;
    } catch (const CLI::Error&) {
        throw;
    } catch (const std::invalid_argument& e) {
        throw CLI::ValidationError("--programmer", e.what());
    } catch (const std::runtime_error& e) {
        throw CommandFailed(forTerminal(e.what()));
    }
}

// models is declared last, so it is destroyed first, before the driver, pacer and prompt it was
// built over. prompt points either at the caller's prompt, which is not owned and must outlive the
// session, or at ownPrompt.
struct ProgrammerSession::State {
    std::unique_ptr<link::UsbDriver> driver;
    std::unique_ptr<link::Pacer> pacer;
    link::VirtualPacer* virtualPacer = nullptr;
    TerminalPrompt ownPrompt;
    UserPrompt* prompt = nullptr;
    std::unique_ptr<app::SessionParts> models;
};

ProgrammerSession::ProgrammerSession(const std::string& target, UserPrompt* prompt)
    : state_(std::make_unique<State>()) {
    state_->prompt = prompt != nullptr ? prompt : &state_->ownPrompt;
    sim::Backend backend = sim::openBackend(target);
    state_->driver = std::move(backend.driver);
    // A backend with virtual time gets a VirtualClock. virtualPacer keeps a non-owning pointer to
    // it for isVirtual and virtualMilliseconds; with SystemPacer it stays null.
    if (backend.virtualTime) {
        auto pacer = std::make_unique<VirtualClock>();
        state_->virtualPacer = pacer.get();
        state_->pacer = std::move(pacer);
    } else {
        state_->pacer = std::make_unique<link::SystemPacer>();
    }
    // The models are built last, once the driver, pacer and prompt they refer to exist.
    // withSeparator restores the trailing separator that settingsFolder strips.
    state_->models = std::make_unique<app::SessionParts>(
        *state_->driver, *state_->pacer, *state_->prompt,
        link::LinkEnvironment{program::withSeparator(settingsFolder()), app::dataFolder()});
}

// Defined here, where State is complete, because destroying unique_ptr<State> needs the full type.
ProgrammerSession::~ProgrammerSession() = default;

app::SessionParts& ProgrammerSession::parts() {
    return *state_->models;
}

link::Programmer& ProgrammerSession::link() {
    return state_->models->programmer;
}

firmware::FirmwareUpdater& ProgrammerSession::updater() {
    return state_->models->updater;
}

UserPrompt& ProgrammerSession::prompt() {
    return *state_->prompt;
}

link::Pacer& ProgrammerSession::pacer() {
    return *state_->pacer;
}

bool ProgrammerSession::isVirtual() const {
    return state_->virtualPacer != nullptr;
}

long long ProgrammerSession::virtualMilliseconds() const {
    return state_->virtualPacer != nullptr ? state_->virtualPacer->nowMs() : 0;
}

// For each listed kind, a bare identity is built and the catalogue is asked for its firmware.
// Kinds with no firmware chosen, or no version text, are left out. The SilentPrompt collects any
// messages, and only the first is appended.
std::string versionText() {
    std::string text = "drumlo-cli " DRUMLO_VERSION "\n";
    const std::string folder = settingsFolder();
    text += "Firmware catalogue: " +
            platform::utf8FromPath(platform::pathFromUtf8(folder) / "progsetting.ini") + "\n";
    SilentPrompt quiet;
    const link::LinkEnvironment env{folder, app::dataFolder()};
    // The catalogue tells the V3 handheld and keyfob apart by the signature of
    // their microcontroller.
    struct Kind {
        ProgrammerKind kind;
        const char* signature;
    };
    for (const Kind k :
         {Kind{{ProgrammerType::SingleV1, false}, ""}, Kind{{ProgrammerType::SingleV2, false}, ""},
          Kind{{ProgrammerType::EightWayV1, false}, ""},
          Kind{{ProgrammerType::EightWayV2, false}, ""},
          Kind{{ProgrammerType::SingleV2, true}, "1E9404"},
          Kind{{ProgrammerType::Keyfob, false}, ""}, Kind{{ProgrammerType::Portable, false}, ""},
          Kind{{ProgrammerType::Portable, true}, ""},
          Kind{{ProgrammerType::KeyfobV3, false}, "1E9516"}}) {
        link::ProgrammerIdentity id;
        id.setKind(k.kind);
        id.deviceSignature = k.signature;
        std::string name = link::programmerName(k.kind);
        // The portable flagged as V3 shares the portable's name, so the suffix tells the two lines
        // apart.
        if (k.kind.isPortableV3()) name += " V3";
        if (!link::chooseFirmware(id, env, quiet) || id.firmwareVersionText.empty()) continue;
        text += "  " + name + ": firmware " + id.firmwareVersionText + "\n";
    }
    if (!quiet.messages.empty()) text += "  (" + forTerminal(quiet.messages.front()) + ")\n";
    return text;
}

std::string settingsFolder() {
    std::string folder = app::settingsFolder();
    // app::settingsFolder ends with a separator; dropping it lets callers join paths with their
    // own.
    folder.pop_back();  // callers add their own separator
    return folder;
}

const std::string& programmerTarget() {
    const auto& targets = targetStorage();
    // Several targets are only accepted by programmers and the --each commands. With the default
    // value, the list holds just "usb".
    if (targets.size() > 1) {
        throw CLI::ValidationError("--programmer",
                                   "names " + std::to_string(targets.size()) +
                                       " programmers; this command works on one (load, erase and "
                                       "update-firmware take several with --each)");
    }
    return targets.front();
}

void addProgrammerCommands(CLI::App& app) {
    // The TakeAll policy keeps every --programmer value, so several programmers can be named. The
    // list is bound to the shared storage read by programmerTarget and namedUnits.
    app.add_option("--programmer", targetStorage(),
                   "Programmer to use: usb (the one attached), usb:ADDRESS (the one plugged in "
                   "there, see `programmers`), or virtual:KIND[,OPTION...][:STATEFILE] with KIND "
                   "one of " +
                       sim::virtualKindList() +
                       ". Give it more than once to name several programmers for `programmers` "
                       "and the --each commands")
        ->type_name("usb|usb:ADDRESS|virtual:KIND[:STATEFILE]")
        ->default_val(std::vector<std::string>{"usb"})
        ->take_last()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.footer(
        "Options of a virtual programmer (virtual:KIND,OPTION,...), each showing a fault "
        "or a variant:\n" +
        sim::virtualOptionHelp());

    auto* programmers = app.add_subcommand(
        "programmers",
        "List every attached programmer interface with its USB address (bus-port path) and, "
        "when it answers, its programmer type and firmware");
    programmers->fallthrough();
    // The flags live in shared_ptrs because the callbacks run after this function has returned and
    // need the storage alive.
    auto listJson = std::make_shared<bool>(false);
    programmers->add_flag("--json", *listJson, "Print one JSON array");
    programmers->callback([listJson] { runProgrammers(*listJson); });

    auto* identify = app.add_subcommand(
        "identify", "Identify the attached programmer: type, storage and firmware version");
    identify->fallthrough();
    auto json = std::make_shared<bool>(false);
    identify->add_flag("--json", *json, "Print one JSON object");
    identify->callback([json] {
        const int code = runIdentify(*json);
        if (code != 0) {
            // Exit code 3 tells scripts that the firmware must be updated;
            // everything the command held is released by now.
            std::cout.flush();
            std::exit(code);
        }
    });
}

}  // namespace drumlo::cli
