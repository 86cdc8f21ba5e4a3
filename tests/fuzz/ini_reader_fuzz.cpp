// Feeds arbitrary text to the two INI readers: the editable document behind
// settings, profile and fob files, and the read-only one behind
// progsetting.ini. A document written back must read back to the same values,
// and a settings document must be checked before anything is applied.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "link/ini_settings.h"

using namespace drumlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto ini = app::IniFile::parse(text);
    for (const char* key : {"Device", "LowFuse", "FlashFile", "Vcc", "Speed"}) {
        const auto v = ini.value("ProgSettings", key);
        ini.readInteger("ProgSettings", key, -1);
        ini.readBool("ProgSettings", key, false);
        if (v) {
            // Written back and read again, a value is what it was.
            auto copy = app::IniFile::parse(ini.text());
            const auto again = copy.value("ProgSettings", key);
            if (!again || *again != *v) std::abort();
        }
    }
    auto changed = ini;
    changed.writeString("ProgSettings", "Description", "fuzz");
    if (app::IniFile::parse(changed.text()).value("ProgSettings", "Description") != "fuzz") {
        std::abort();
    }
    try {
        app::checkSettings(ini);
    } catch (const app::BadSetting&) {
        // A value that cannot be read is reported, naming its key.
    }
    const auto settings = link::IniSettings::parse(text);
    for (const char* key : {"FirmwareZOQ", "SVERZOQ", "SVERZOQSUPER", "PrgKeyText"}) {
        if (const auto v = settings.value("AppSetting", key)) link::parseVersionByte(*v);
    }
    return 0;
}
