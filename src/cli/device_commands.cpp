/*
 * Registers the "devices" and "device" subcommands, which show the device database as plain text
 * or as one JSON value built with JsonWriter. "devices" gathers device pointers from the whole
 * list in table order or, with --family, from the names the list offers for that interface, then
 * prints one name per line or one summary object per device. "device" looks up a single name. An
 * unknown name throws CommandFailed carrying up to five suggestions from closestNames. Each field
 * is written twice, once by the JSON writers and once by printDevice, so a new field needs both.
 */
#include "cli/device_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/cli_support.h"
#include "devices/device_list.h"

namespace drumlo::cli {

namespace {

using devices::Device;
using devices::DeviceOptions;
using devices::FuseTexts;
using devices::InterfaceSet;

// The names --family accepts, each mapped to its interface. The map is a function-local static,
// built on first call. std::map iterates in key order, so the IsMember list built from it in
// addDeviceCommands comes out alphabetical.
const std::map<std::string, devices::Interface>& families() {
    static const std::map<std::string, devices::Interface> kByName = {
        {"isp", devices::Interface::Eisp},  {"jtag", devices::Interface::Jtag},
        {"tpi", devices::Interface::Tpi},   {"pdi", devices::Interface::Pdi},
        {"updi", devices::Interface::Updi}, {"updi-avr", devices::Interface::UpdiAvr},
    };
    return kByName;
}

// Levenshtein distance, where each insertion, deletion or substitution costs 1, kept in a single
// rolling row of b.size()+1 cells. After pass i, row[j] is the distance between the first i
// characters of a and the first j of b. Example: "kitten" against "sitting" gives 3.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diag holds the previous pass's row[j-1], the substitution cell, before that cell is
        // overwritten.
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // row[j]+1 is a deletion (cell above), row[j-1]+1 an insertion (this pass's left
            // cell), and diag adds 1 only when the two characters differ.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Up to five registered names nearest to the text: names containing it come
// first, then the rest by edit distance, each group in registration order.
std::vector<std::string> closestNames(std::string_view text) {
    const auto& list = devices::deviceList();
    const std::string wanted = lowerCase(text);
    struct Candidate {
        std::size_t rank;
        int index;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < list.count(); ++i) {
        const std::string name = lowerCase(list.at(i).name());
        // Containment counts in either direction: "mega328" inside "atmega328p", or a typed
        // "atmega328p-pu" that contains "atmega328p". An empty search text never counts as
        // containing, because find("") would match every name.
        const bool contains = !wanted.empty() && (name.find(wanted) != std::string::npos ||
                                                  wanted.find(name) != std::string::npos);
        // Containment ranks 0. Every other name ranks 1+distance, so it always sorts after all
        // containing names. Example: a distance of 2 gives rank 3.
        candidates.push_back({contains ? 0 : 1 + editDistance(wanted, name), i});
    }
    // stable_sort keeps registration order among equal ranks, which is what puts ties in table
    // order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<std::string> out;
    // At most five names, or fewer when the list holds fewer devices.
    for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) {
        out.push_back(list.at(candidates[i].index).name());
    }
    return out;
}

void writeInterfaces(JsonWriter& w, InterfaceSet set) {
    w.beginArray();
    for (auto m : set.members()) w.value(devices::interfaceName(m));
    w.endArray();
}

void writeSignatures(JsonWriter& w, const Device& d) {
    w.beginArray();
    for (const auto& s : d.signatures()) w.value(s);
    w.endArray();
}

// The key is written even when the record is absent, then as JSON null, so every option object has
// all six fuse keys.
void writeFuse(JsonWriter& w, const char* key, const FuseTexts* f) {
    w.key(key);
    if (f == nullptr) {
        w.null();
        return;
    }
    w.beginObject()
        .key("fuseSetupWrite")
        .value(f->setupWrite)
        .key("fuseSetupRead")
        .value(f->setupRead)
        .key("fuseCommandWrite")
        .value(f->commandWrite)
        .key("fuseCommandRead")
        .value(f->commandRead)
        .key("fuseDefaultWrite")
        .value(f->defaultWrite)
        .endObject();
}

// Turns an optional fuse record into a pointer, null when it is absent, for writeFuse and
// printFuse. T* must convert to const FuseTexts*.
template <class T>
const FuseTexts* ptr(const std::optional<T>& o) {
    return o ? &*o : nullptr;
}

// One object per option record. The keys come out in call order because JsonWriter keeps insertion
// order.
void writeOptions(JsonWriter& w, const DeviceOptions& o) {
    w.beginObject();
    w.key("interfaces");
    writeInterfaces(w, o.interfaces);
    w.key("flags").beginArray();
    for (auto f : o.flags.members()) w.value(devices::deviceFlagName(f));
    w.endArray();
    w.key("timings")
        .beginObject()
        .key("erase")
        .value(o.timings.erase)
        .key("flash")
        .value(o.timings.flash)
        .key("eeprom")
        .value(o.timings.eeprom)
        .key("pageWrite")
        .value(o.timings.pageWrite)
        .endObject();
    w.key("noPoll").beginArray();
    for (auto v : o.noPoll.values()) w.value(v);
    w.endArray();
    writeFuse(w, "fuses", ptr(o.fuses));
    writeFuse(w, "lockBits", ptr(o.lockBits));
    writeFuse(w, "extFuses", ptr(o.extFuses));
    writeFuse(w, "highFuses", ptr(o.highFuses));
    writeFuse(w, "extfuses2", ptr(o.extFuses2));
    writeFuse(w, "extfuses3", ptr(o.extFuses3));
    w.endObject();
}

// The per-device object of "devices --json". Its keys are a subset of writeDevice's, without
// option records.
void writeSummary(JsonWriter& w, const Device& d) {
    w.beginObject();
    w.key("name").value(d.name());
    w.key("interfaces");
    writeInterfaces(w, d.interfaces());
    w.key("signatures");
    writeSignatures(w, d);
    w.key("flashSize").value(d.flashSize());
    w.key("bootSize").value(d.bootSize());
    w.key("eepromSize").value(d.eepromSize());
    w.key("pageSize").value(d.pageSize());
    w.key("eePageSize").value(d.eepromPageSize());
    w.endObject();
}

// The full object printed by "device --json", including one writeOptions object per option record.
void writeDevice(JsonWriter& w, const Device& d) {
    w.beginObject();
    w.key("name").value(d.name());
    w.key("programmerId").value(d.programmerId());
    w.key("interfaces");
    writeInterfaces(w, d.interfaces());
    w.key("calbytelen").value(d.calibrationBytes());
    w.key("flashSize").value(d.flashSize());
    w.key("bootSize").value(d.bootSize());
    w.key("eepromSize").value(d.eepromSize());
    w.key("pageSize").value(d.pageSize());
    w.key("eePageSize").value(d.eepromPageSize());
    w.key("jtag2561").value(d.jtag2561());
    w.key("signatures");
    writeSignatures(w, d);
    w.key("eepromTime").value(d.eepromTime());
    w.key("flashTime").value(d.flashTime());
    w.key("eraseTime").value(d.eraseTime());
    w.key("fusesForm").value(devices::fusePageName(d.fusePage()));
    w.key("bootSizeLines").value(d.bootSizeLines());
    w.key("clockSourceLines").value(d.clockSourceLines());
    w.key("bodLevelLines").value(d.bodLevelLines());
    w.key("ulpFrequencyLines").value(d.ulpFrequencyLines());
    w.key("watchdogPeriodLines").value(d.watchdogPeriodLines());
    w.key("options").beginArray();
    for (const auto& o : d.optionRecords()) writeOptions(w, o);
    w.endArray();
    w.endObject();
}

// Space-separated interface names, or "(none)" for an empty set.
std::string joinNames(InterfaceSet set) {
    std::string out;
    for (auto m : set.members()) {
        if (!out.empty()) out += ' ';
        out += devices::interfaceName(m);
    }
    return out.empty() ? "(none)" : out;
}

// Prints the text split at each CRLF, one part per line indented four spaces under the title.
// Empty text prints nothing, not even the title. Example: "A\r\nB" prints "    A" and "    B". A
// trailing CRLF adds no empty line. A lone CR stays inside its line.
void printLines(std::ostream& out, const char* title, const std::string& text) {
    if (text.empty()) return;
    out << title << ":\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out << "    " << text.substr(start, end - start) << '\n';
        // Steps over both bytes of the CRLF. On the last part end equals size, so start passes
        // size and the loop ends.
        start = end + 2;
    }
}

// Prints nothing when the record is absent.
void printFuse(std::ostream& out, const char* title, const FuseTexts* f) {
    if (f == nullptr) return;
    out << "    " << title << ": setup write \"" << f->setupWrite << "\", setup read \""
        << f->setupRead << "\", write \"" << f->commandWrite << "\", read \"" << f->commandRead
        << "\", default \"" << f->defaultWrite << "\"\n";
}

void printDevice(std::ostream& out, const Device& d) {
    // int{...} makes a byte-sized value print as a number rather than a character. Brace
    // initialisation also rejects any narrowing conversion at compile time.
    out << "name:            " << d.name() << '\n'
        << "programmer id:   " << int{d.programmerId()} << '\n'
        << "interfaces:      " << joinNames(d.interfaces()) << '\n'
        << "signatures:      " << d.joinedSignatures() << '\n'
        << "calibration:     " << d.calibrationBytes() << " byte(s)\n"
        << "flash:           " << d.flashSize() << " bytes, page " << d.pageSize() << '\n'
        << "boot section:    " << d.bootSize() << " bytes\n"
        << "EEPROM:          " << d.eepromSize() << " bytes, page " << d.eepromPageSize() << '\n'
        << "Jtag2561:        " << (d.jtag2561() ? "yes" : "no") << '\n'
        << "times (ms):      erase " << d.eraseTime() << ", flash " << d.flashTime() << ", EEPROM "
        << d.eepromTime() << '\n'
        << "fuse page:       " << devices::fusePageName(d.fusePage()) << '\n';
    printLines(out, "boot sizes", d.bootSizeLines());
    printLines(out, "clock sources", d.clockSourceLines());
    printLines(out, "brown-out levels", d.bodLevelLines());
    printLines(out, "ULP frequencies", d.ulpFrequencyLines());
    printLines(out, "watchdog periods", d.watchdogPeriodLines());
    // Option records are numbered from 1 in the headings.
    int n = 0;
    for (const auto& o : d.optionRecords()) {
        out << "option record " << ++n << ": " << joinNames(o.interfaces) << '\n';
        std::string flags;
        for (auto f : o.flags.members()) {
            if (!flags.empty()) flags += ' ';
            flags += devices::deviceFlagName(f);
        }
        out << "    flags: " << flags << '\n'
            << "    timings (ms): erase " << int{o.timings.erase} << ", flash "
            << int{o.timings.flash} << ", EEPROM " << int{o.timings.eeprom} << ", page write "
            << int{o.timings.pageWrite} << '\n';
        // The no-poll line is printed only when the record has values.
        if (!o.noPoll.empty()) {
            out << "    no-poll values:";
            for (auto v : o.noPoll.values()) out << ' ' << int{v};
            out << '\n';
        }
        printFuse(out, "fuses", ptr(o.fuses));
        printFuse(out, "lock bits", ptr(o.lockBits));
        printFuse(out, "extended fuses", ptr(o.extFuses));
        printFuse(out, "high fuses", ptr(o.highFuses));
        printFuse(out, "extended fuses 2", ptr(o.extFuses2));
        printFuse(out, "extended fuses 3", ptr(o.extFuses3));
    }
}

void runDevices(const std::string& family, bool json) {
    const auto& list = devices::deviceList();
    std::vector<const Device*> shown;
    if (family.empty()) {
        for (int i = 0; i < list.count(); ++i) shown.push_back(&list.at(i));
    } else {
        const InterfaceSet set{families().at(family)};
        for (const auto& name : list.namesFor(set)) {
            shown.push_back(list.byNameFor(name, set));
        }
    }
    if (!json) {
        for (const auto* d : shown) std::cout << d->name() << '\n';
        return;
    }
    JsonWriter w;
    w.beginObject();
    w.key("family");
    // Both branches return JsonWriter&, so the conditional compiles. "family" is null when
    // --family was not given.
    family.empty() ? w.null() : w.value(family);
    // size_t goes through the integral template overload and is written as a 64-bit signed number.
    w.key("count").value(shown.size());
    w.key("devices").beginArray();
    for (const auto* d : shown) writeSummary(w, *d);
    w.endArray();
    w.endObject();
    std::cout << w.str() << '\n';
}

// byName does the lookup; the help text says the name may be typed in any case. On failure the
// suggestions are joined with ", ".
void runDevice(const std::string& name, bool json) {
    const Device* d = devices::deviceList().byName(name);
    if (d == nullptr) {
        std::string names;
        for (const auto& n : closestNames(name)) names += (names.empty() ? "" : ", ") + n;
        throw CommandFailed("Unknown device \"" + name + "\"; closest: " + names);
    }
    if (json) {
        JsonWriter w;
        writeDevice(w, *d);
        std::cout << w.str() << '\n';
    } else {
        printDevice(std::cout, *d);
    }
}

}  // namespace

// Each subcommand's arguments live in a shared_ptr captured by its callback. CLI11 writes parsed
// values into the bound fields after this function has returned, so the storage must outlive it.
void addDeviceCommands(CLI::App& app) {
    struct ListArgs {
        std::string family;
        bool json = false;
    };
    auto listArgs = std::make_shared<ListArgs>();
    CLI::App* listCmd = app.add_subcommand(
        "devices",
        "List the supported target devices: with --family the names offered for that "
        "programming interface (sorted), otherwise every device in table order");
    // The --family choices are the keys of families(), so the check and the lookup in runDevices
    // stay in step.
    std::vector<std::string> names;
    for (const auto& [n, m] : families()) names.push_back(n);
    listCmd->add_option("--family", listArgs->family, "Programming interface family")
        ->check(CLI::IsMember(names));
    listCmd->add_flag("--json", listArgs->json, "Print the list as JSON");
    listCmd->callback([listArgs] { runDevices(listArgs->family, listArgs->json); });

    struct ShowArgs {
        std::string name;
        bool json = false;
    };
    auto showArgs = std::make_shared<ShowArgs>();
    CLI::App* showCmd = app.add_subcommand(
        "device", "Show everything the database holds for one device (name in any case)");
    showCmd->add_option("NAME", showArgs->name, "Device name, e.g. ATmega328/A/P/PA")->required();
    showCmd->add_flag("--json", showArgs->json, "Print the device as JSON");
    showCmd->callback([showArgs] { runDevice(showArgs->name, showArgs->json); });
}

}  // namespace drumlo::cli
