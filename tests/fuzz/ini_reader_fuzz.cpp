// Feeds arbitrary text to the INI reader behind settings, profile and fob
// files and progsetting.ini. A document written back must read back to the
// same values and the same text, and a settings document must be checked
// before anything is applied.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings_file.h"
#include "files/ini_file.h"
#include "link/identification.h"

using namespace drumlo;

namespace {

struct Probe {
    const char* section;
    const char* key;
};

constexpr Probe kProbes[] = {
    {"ProgSettings", "Device"},    {"ProgSettings", "LowFuse"},  {"ProgSettings", "FlashFile"},
    {"ProgSettings", "Vcc"},       {"ProgSettings", "Speed"},    {"FobSettings", "LowFuse"},
    {"AppSetting", "FirmwareZOQ"}, {"AppSetting", "SVERZOQ"},    {"AppSetting", "SVERZOQSUPER"},
    {"AppSetting", "PrgKeyText"},  {"AppSetting", "FirmwareKF"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ini = files::IniFile::parse(text);
    const auto again = files::IniFile::parse(ini.text());
    if (again.text() != ini.text()) std::abort();
    for (const auto& p : kProbes) {
        const auto v = ini.value(p.section, p.key);
        ini.readInteger(p.section, p.key, -1);
        ini.readBool(p.section, p.key, false);
        // Written back and read again, a value is what it was.
        if (again.value(p.section, p.key) != v) std::abort();
        if (v) link::parseVersionByte(*v);
    }
    auto changed = ini;
    changed.writeString("ProgSettings", "Description", "fuzz");
    if (files::IniFile::parse(changed.text()).value("ProgSettings", "Description") != "fuzz") {
        std::abort();
    }
    try {
        app::checkSettings(ini);
    } catch (const app::BadSetting&) {
        // A value that cannot be read is reported, naming its key.
    }
    return 0;
}
