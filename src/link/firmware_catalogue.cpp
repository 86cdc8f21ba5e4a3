// The firmware catalogue: which firmware file and version belong to the
// identified programmer, read from progsetting.ini beside the executable.

#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "link/ini_settings.h"
#include "link/programmer_link.h"

namespace drumlo::link {

namespace {

constexpr const char* kSection = "AppSetting";
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

}  // namespace

bool ProgrammerLink::setFirmwareVersion() {
    const std::filesystem::path file =
        std::filesystem::path(env_.settingsFolder) / "progsetting.ini";
    IniSettings ini;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        prompt_.tell(PromptKind::Information,
                     std::string("Cannot find settings files in\r") + env_.settingsFolder + "\r" +
                         "Installer gives location of setting files folder on first page" + "\r" +
                         "Move files to location above or contact " + env_.supportEmail);
    } else {
        try {
            ini = IniSettings::parse(files::readWholeFile(file.string(), kMaxSettingsBytes));
        } catch (const files::FileLoadError&) {
            throw ProgrammerError("Error Opening Settings File\r" + file.string());
        }
    }

    const auto text = [&ini](const char* key, const char* fallback) {
        return ini.value(kSection, key, fallback);
    };
    const auto version = [&](const std::string& value) {
        const auto v = parseVersionByte(value);
        if (!v) throw ProgrammerError("Error Opening Settings File\r" + file.string());
        return *v;
    };

    const std::string firmwareZoq = text("FirmwareZOQ", "FirmWare\\zoqusb6.upd");
    const std::string firmware162 = text("FirmwareZOQ162", "FirmWare\\zoqusb162.upd");
    const std::string firmwareSuper = text("FirmwareZOQSuper", "FirmWare\\superxvl.upd");
    const std::string firmwareKf = text("FirmwareKF", "FirmWare\\kfusb.upd");
    const std::string firmwareKfV3 = text("FirmwareKFV3", "FirmWare\\kfusbV3.upd");
    const std::string sverZoq = text("SVERZOQ", "$C1");
    const std::string sver162 = text("SVER162", "$B7");
    const std::string sverSuper = text("SVERZOQSUPER", "$82");
    const std::string sverKf = text("SVERKF", "$13");
    const std::string sverKfV3 = text("SVERKFV3", "$20");
    const std::string hverZoq = text("HVERZOQ", "02");
    const std::string pcHandheld = text("PCZOQ", "5.0.0");
    const std::string pcKeyfob = text("PCZOQ", "3.0.0");
    // Every version must be readable before anything is chosen.
    for (const auto* v : {&sverZoq, &sver162, &sverSuper, &sverKf, &sverKfV3}) version(*v);

    id_.firmwareFile = firmwareZoq;
    id_.firmwareVersionText = sverZoq;
    id_.hardwareVersionText = hverZoq;

    const std::uint8_t type = id_.type;
    if (type == 4) {
        id_.caption = "Velto USB Keyfob Programmer Software v" + pcKeyfob;
        id_.firmwareVersionText = sverKf;
        id_.firmwareFile = firmwareKf;
        id_.isV3Handheld = false;
    } else if (type == 5) {
        id_.firmwareVersionText = sverSuper;
        id_.firmwareFile = firmwareSuper;
        id_.caption = (isPortableV3 ? "Velto USB Portable Programmer V3 - Software v"
                               : "Velto USB Portable Programmer - Software v") +
                      pcHandheld;
    } else if (type <= 3 || type == 6) {
        if (deviceSignature == "1E9516") {
            id_.caption = "Velto USB V3 Keyfob Programmer Software v" + pcKeyfob;
            id_.firmwareVersionText = sverKfV3;
            id_.firmwareFile = firmwareKfV3;
            id_.isV3Handheld = false;
        } else {
            if (deviceSignature == "1E9404") {
                id_.firmwareVersionText = sver162;
                id_.firmwareFile = firmware162;
                id_.isV3Handheld = true;
            } else if (!deviceSignature.empty()) {
                id_.isV3Handheld = false;
            }
            id_.caption = "Velto USB Handheld Programmer" +
                          captionSuffix(type, deviceSignature == "1E9404") + "  Software: v" +
                          pcHandheld;
        }
    } else {
        id_.requiredFirmwareVersion = version(id_.firmwareVersionText);
        return false;
    }
    id_.requiredFirmwareVersion = version(id_.firmwareVersionText);
    return true;
}

}  // namespace drumlo::link
