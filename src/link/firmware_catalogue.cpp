// The firmware catalogue: which firmware file and version belong to the
// identified programmer, read from progsetting.ini beside the executable.

#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "link/identification.h"
#include "link/ini_settings.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

constexpr const char* kSection = "AppSetting";
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

}  // namespace

bool chooseFirmware(ProgrammerIdentity& id, const LinkEnvironment& env, UserPrompt& prompt) {
    const std::filesystem::path file =
        std::filesystem::path(env.settingsFolder) / "progsetting.ini";
    IniSettings ini;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        prompt.tell(PromptKind::Information,
                     std::string("Cannot find settings files in\r") + env.settingsFolder + "\r" +
                         "Installer gives location of setting files folder on first page" + "\r" +
                         "Move files to location above or contact " + env.supportEmail);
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

    id.firmwareFile = firmwareZoq;
    id.firmwareVersionText = sverZoq;
    id.hardwareVersionText = hverZoq;

    const ProgrammerType type = id.type;
    if (type == ProgrammerType::Keyfob) {
        id.caption = "Velto USB Keyfob Programmer Software v" + pcKeyfob;
        id.firmwareVersionText = sverKf;
        id.firmwareFile = firmwareKf;
        id.isV3Handheld = false;
    } else if (type == ProgrammerType::Portable) {
        id.firmwareVersionText = sverSuper;
        id.firmwareFile = firmwareSuper;
        id.caption = (id.isPortableV3 ? "Velto USB Portable Programmer V3 - Software v"
                               : "Velto USB Portable Programmer - Software v") +
                      pcHandheld;
    } else if (isHandheld(type) || type == ProgrammerType::KeyfobV3) {
        if (id.deviceSignature == "1E9516") {
            id.caption = "Velto USB V3 Keyfob Programmer Software v" + pcKeyfob;
            id.firmwareVersionText = sverKfV3;
            id.firmwareFile = firmwareKfV3;
            id.isV3Handheld = false;
        } else {
            if (id.deviceSignature == "1E9404") {
                id.firmwareVersionText = sver162;
                id.firmwareFile = firmware162;
                id.isV3Handheld = true;
            } else if (!id.deviceSignature.empty()) {
                id.isV3Handheld = false;
            }
            id.caption = "Velto USB Handheld Programmer" +
                          captionSuffix(type, id.deviceSignature == "1E9404") + "  Software: v" +
                          pcHandheld;
        }
    } else {
        id.requiredFirmwareVersion = version(id.firmwareVersionText);
        return false;
    }
    id.requiredFirmwareVersion = version(id.firmwareVersionText);
    return true;
}

}  // namespace drumlo::link
