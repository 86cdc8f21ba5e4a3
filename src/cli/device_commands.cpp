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

using devices::TDevice;
using devices::TDeviceOptions;
using devices::TFuseOptions;
using devices::TProgrammerSupport;

const std::map<std::string, devices::TProgrammerSupportMember>& families() {
    static const std::map<std::string, devices::TProgrammerSupportMember> map = {
        {"isp", devices::ka_eisp}, {"jtag", devices::ka_jtag}, {"tpi", devices::ka_tdi},
        {"pdi", devices::ka_pdi},  {"updi", devices::ka_updi}, {"updi-avr", devices::ka_updi_avr},
    };
    return map;
}

std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Up to five registered names nearest to the text: names containing it come
// first, then the rest by edit distance, each group in registration order.
std::vector<std::string> closestNames(std::string_view text) {
    const auto& list = devices::DeviceList();
    const std::string wanted = lowerCase(text);
    struct Candidate {
        std::size_t rank;
        int index;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < list.NumDevices(); ++i) {
        const std::string name = lowerCase(list.GetDevice(i).DeviceName());
        const bool contains = !wanted.empty() && (name.find(wanted) != std::string::npos ||
                                                  wanted.find(name) != std::string::npos);
        candidates.push_back({contains ? 0 : 1 + editDistance(wanted, name), i});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) {
        out.push_back(list.GetDevice(candidates[i].index).DeviceName());
    }
    return out;
}

void writeInterfaces(JsonWriter& w, TProgrammerSupport set) {
    w.beginArray();
    for (auto m : set.members()) w.value(devices::programmerSupportName(m));
    w.endArray();
}

void writeSignatures(JsonWriter& w, const TDevice& d) {
    w.beginArray();
    for (const auto& s : d.Signatures()) w.value(s);
    w.endArray();
}

void writeFuse(JsonWriter& w, const char* key, const TFuseOptions* f) {
    w.key(key);
    if (f == nullptr) {
        w.null();
        return;
    }
    w.beginObject()
        .key("fuseSetupWrite")
        .value(f->FuseSetupWrite)
        .key("fuseSetupRead")
        .value(f->FuseSetupRead)
        .key("fuseCommandWrite")
        .value(f->FuseCommandWrite)
        .key("fuseCommandRead")
        .value(f->FuseCommandRead)
        .key("fuseDefaultWrite")
        .value(f->FuseDefaultWrite)
        .endObject();
}

template <class T>
const TFuseOptions* ptr(const std::optional<T>& o) {
    return o ? &*o : nullptr;
}

void writeOptions(JsonWriter& w, const TDeviceOptions& o) {
    w.beginObject();
    w.key("interfaces");
    writeInterfaces(w, o.ProgrammerSupport);
    w.key("flags").beginArray();
    for (auto f : o.flags.members()) w.value(devices::deviceFlagName(f));
    w.endArray();
    w.key("timings")
        .beginObject()
        .key("erase")
        .value(o.Timings.Erase)
        .key("flash")
        .value(o.Timings.Flash)
        .key("eeprom")
        .value(o.Timings.EEPROM)
        .key("pageWrite")
        .value(o.Timings.PageWrite)
        .endObject();
    w.key("noPoll").beginArray();
    for (auto v : o.NoPoll.values()) w.value(v);
    w.endArray();
    writeFuse(w, "fuses", ptr(o.Fuses));
    writeFuse(w, "lockBits", ptr(o.LockBits));
    writeFuse(w, "extFuses", ptr(o.ExtFuses));
    writeFuse(w, "highFuses", ptr(o.HighFuses));
    writeFuse(w, "extfuses2", ptr(o.extfuses2));
    writeFuse(w, "extfuses3", ptr(o.extfuses3));
    w.endObject();
}

void writeSummary(JsonWriter& w, const TDevice& d) {
    w.beginObject();
    w.key("name").value(d.DeviceName());
    w.key("interfaces");
    writeInterfaces(w, d.ProgrammerSupport());
    w.key("signatures");
    writeSignatures(w, d);
    w.key("flashSize").value(d.FlashSize());
    w.key("bootSize").value(d.BootSize());
    w.key("eepromSize").value(d.EEPROMSize());
    w.key("pageSize").value(d.PageSize());
    w.key("eePageSize").value(d.EEPageSize());
    w.endObject();
}

void writeDevice(JsonWriter& w, const TDevice& d) {
    w.beginObject();
    w.key("name").value(d.DeviceName());
    w.key("programmerId").value(d.ProgrammerId());
    w.key("interfaces");
    writeInterfaces(w, d.ProgrammerSupport());
    w.key("calbytelen").value(d.Calbytelen());
    w.key("flashSize").value(d.FlashSize());
    w.key("bootSize").value(d.BootSize());
    w.key("eepromSize").value(d.EEPROMSize());
    w.key("pageSize").value(d.PageSize());
    w.key("eePageSize").value(d.EEPageSize());
    w.key("jtag2561").value(d.Jtag2561());
    w.key("signatures");
    writeSignatures(w, d);
    w.key("eepromTime").value(d.EEPROMTime());
    w.key("flashTime").value(d.FlashTime());
    w.key("eraseTime").value(d.EraseTime());
    w.key("fusesForm").value(devices::fuseFormName(d.FusesForm()));
    w.key("bootSizeLines").value(d.BootSizeLines());
    w.key("clockSourceLines").value(d.ClockSourceLines());
    w.key("bodLevelLines").value(d.BODlevellines());
    w.key("ulpFrequencyLines").value(d.ULPfrequencylines());
    w.key("watchdogPeriodLines").value(d.WatchdogPeriodLines());
    w.key("options").beginArray();
    for (const auto& o : d.OptionRecords()) writeOptions(w, o);
    w.endArray();
    w.endObject();
}

std::string joinNames(TProgrammerSupport set) {
    std::string out;
    for (auto m : set.members()) {
        if (!out.empty()) out += ' ';
        out += devices::programmerSupportName(m);
    }
    return out.empty() ? "(none)" : out;
}

void printLines(std::ostream& out, const char* title, const std::string& text) {
    if (text.empty()) return;
    out << title << ":\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out << "    " << text.substr(start, end - start) << '\n';
        start = end + 2;
    }
}

void printFuse(std::ostream& out, const char* title, const TFuseOptions* f) {
    if (f == nullptr) return;
    out << "    " << title << ": setup write \"" << f->FuseSetupWrite << "\", setup read \""
        << f->FuseSetupRead << "\", write \"" << f->FuseCommandWrite << "\", read \""
        << f->FuseCommandRead << "\", default \"" << f->FuseDefaultWrite << "\"\n";
}

void printDevice(std::ostream& out, const TDevice& d) {
    out << "name:            " << d.DeviceName() << '\n'
        << "programmer id:   " << int{d.ProgrammerId()} << '\n'
        << "interfaces:      " << joinNames(d.ProgrammerSupport()) << '\n'
        << "signatures:      " << d.GetSignatures() << '\n'
        << "calibration:     " << d.Calbytelen() << " byte(s)\n"
        << "flash:           " << d.FlashSize() << " bytes, page " << d.PageSize() << '\n'
        << "boot section:    " << d.BootSize() << " bytes\n"
        << "EEPROM:          " << d.EEPROMSize() << " bytes, page " << d.EEPageSize() << '\n'
        << "Jtag2561:        " << (d.Jtag2561() ? "yes" : "no") << '\n'
        << "times (ms):      erase " << d.EraseTime() << ", flash " << d.FlashTime() << ", EEPROM "
        << d.EEPROMTime() << '\n'
        << "fuse page:       " << devices::fuseFormName(d.FusesForm()) << '\n';
    printLines(out, "boot sizes", d.BootSizeLines());
    printLines(out, "clock sources", d.ClockSourceLines());
    printLines(out, "brown-out levels", d.BODlevellines());
    printLines(out, "ULP frequencies", d.ULPfrequencylines());
    printLines(out, "watchdog periods", d.WatchdogPeriodLines());
    int n = 0;
    for (const auto& o : d.OptionRecords()) {
        out << "option record " << ++n << ": " << joinNames(o.ProgrammerSupport) << '\n';
        std::string flags;
        for (auto f : o.flags.members()) {
            if (!flags.empty()) flags += ' ';
            flags += devices::deviceFlagName(f);
        }
        out << "    flags: " << flags << '\n'
            << "    timings (ms): erase " << int{o.Timings.Erase} << ", flash "
            << int{o.Timings.Flash} << ", EEPROM " << int{o.Timings.EEPROM} << ", page write "
            << int{o.Timings.PageWrite} << '\n';
        if (!o.NoPoll.empty()) {
            out << "    no-poll values:";
            for (auto v : o.NoPoll.values()) out << ' ' << int{v};
            out << '\n';
        }
        printFuse(out, "fuses", ptr(o.Fuses));
        printFuse(out, "lock bits", ptr(o.LockBits));
        printFuse(out, "extended fuses", ptr(o.ExtFuses));
        printFuse(out, "high fuses", ptr(o.HighFuses));
        printFuse(out, "extended fuses 2", ptr(o.extfuses2));
        printFuse(out, "extended fuses 3", ptr(o.extfuses3));
    }
}

void runDevices(const std::string& family, bool json) {
    const auto& list = devices::DeviceList();
    std::vector<const TDevice*> shown;
    if (family.empty()) {
        for (int i = 0; i < list.NumDevices(); ++i) shown.push_back(&list.GetDevice(i));
    } else {
        const TProgrammerSupport set{families().at(family)};
        for (const auto& name : list.GetDeviceList(set)) {
            shown.push_back(list.GetNewDeviceInstance(name, set));
        }
    }
    if (!json) {
        for (const auto* d : shown) std::cout << d->DeviceName() << '\n';
        return;
    }
    JsonWriter w;
    w.beginObject();
    w.key("family");
    family.empty() ? w.null() : w.value(family);
    w.key("count").value(shown.size());
    w.key("devices").beginArray();
    for (const auto* d : shown) writeSummary(w, *d);
    w.endArray();
    w.endObject();
    std::cout << w.str() << '\n';
}

void runDevice(const std::string& name, bool json) {
    const TDevice* d = devices::DeviceList().GetDeviceFromName(name);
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
