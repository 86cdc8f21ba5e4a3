// The firmware catalogue: which firmware file and version belong to the
// identified programmer, read from progsetting.ini beside the executable.

#include <cctype>
#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/ini_file.h"
#include "link/identification.h"
#include "link/link_errors.h"
#include "platform/utf8_path.h"

namespace drumlo::link {

namespace {

// Every key of the catalogue is read from this section.
constexpr const char* kSection = "AppSetting";
// The limit handed to readWholeFile for the settings file, 1 MiB.
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

// What the catalogue holds: the firmware file and the version of each
// kind, the hardware version and the software versions of the captions.
struct CatalogueEntries {
    std::string firmwareZoq;
    std::string firmware162;
    std::string firmwareSuper;
    std::string firmwareKf;
    std::string firmwareKfV3;
    std::string sverZoq;
    std::string sver162;
    std::string sverSuper;
    std::string sverKf;
    std::string sverKfV3;
    std::string hverZoq;
    std::string pcHandheld;
    std::string pcKeyfob;
};

// A missing file is only reported: every entry then takes its default.
files::IniFile readCatalogue(const std::filesystem::path& file, const LinkEnvironment& env,
                             UserPrompt& prompt) {
    // An error while checking for the file counts as a missing file rather than throwing.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        prompt.tell(PromptKind::Information,
                    std::string("Cannot find settings files in\r") + env.settingsFolder + "\r" +
                        "Installer gives location of setting files folder on first page" + "\r" +
                        "Move files to location above or contact " + env.supportEmail);
        // An empty IniFile makes every lookup in readEntries fall back to its default.
        return {};
    }
    // A FileLoadError from reading or parsing becomes a ProgrammerError naming the file.
    try {
        return files::IniFile::parse(
            files::readWholeFile(platform::utf8FromPath(file), kMaxSettingsBytes));
    } catch (const files::FileLoadError&) {
        throw ProgrammerError("Error Opening Settings File\r" + platform::utf8FromPath(file));
    }
}

// Each key missing from the file takes the default beside it; the version defaults use the '$'
// hexadecimal form, so "$C1" later reads as 193.
CatalogueEntries readEntries(const files::IniFile& ini) {
    const auto text = [&ini](const char* key, const char* fallback) {
        return ini.readString(kSection, key, fallback);
    };
    CatalogueEntries e;
    e.firmwareZoq = text("FirmwareZOQ", "FirmWare\\zoqusb6.upd");
    e.firmware162 = text("FirmwareZOQ162", "FirmWare\\zoqusb162.upd");
    e.firmwareSuper = text("FirmwareZOQSuper", "FirmWare\\superxvl.upd");
    e.firmwareKf = text("FirmwareKF", "FirmWare\\kfusb.upd");
    e.firmwareKfV3 = text("FirmwareKFV3", "FirmWare\\kfusbV3.upd");
    e.sverZoq = text("SVERZOQ", "$C1");
    e.sver162 = text("SVER162", "$B7");
    e.sverSuper = text("SVERZOQSUPER", "$82");
    e.sverKf = text("SVERKF", "$13");
    e.sverKfV3 = text("SVERKFV3", "$20");
    e.hverZoq = text("HVERZOQ", "02");
    e.pcHandheld = text("PCZOQ", "5.0.0");
    e.pcKeyfob = text("PCZOQ", "3.0.0");
    return e;
}

// A version text that parseVersionByte rejects is reported with the same message as an unreadable
// file.
std::uint8_t versionByte(const std::string& value, const std::filesystem::path& file) {
    const auto v = parseVersionByte(value);
    if (!v) throw ProgrammerError("Error Opening Settings File\r" + platform::utf8FromPath(file));
    return *v;
}

// Handhelds of every version and the V3 keyfob, told apart by the
// signature of their microcontroller.
void chooseHandheldFirmware(ProgrammerIdentity& id, const CatalogueEntries& e) {
    // This signature sets the V3 keyfob firmware and caption, then returns before the handheld
    // caption below is built.
    if (id.deviceSignature == "1E9516") {
        id.caption = "Velto USB V3 Keyfob Programmer Software v" + e.pcKeyfob;
        id.firmwareVersionText = e.sverKfV3;
        id.firmwareFile = e.firmwareKfV3;
        id.thirdVersion = false;
        return;
    }
    // Only this signature selects the 162 firmware and sets thirdVersion; any other non-empty
    // signature clears thirdVersion and keeps the firmware chooseFor set, and an empty one leaves
    // thirdVersion as it was.
    if (id.deviceSignature == "1E9404") {
        id.firmwareVersionText = e.sver162;
        id.firmwareFile = e.firmware162;
        id.thirdVersion = true;
    } else if (!id.deviceSignature.empty()) {
        id.thirdVersion = false;
    }
    // The caption suffix depends on the type and on whether the signature is the 1E9404 one.
    id.caption = "Velto USB Handheld Programmer" +
                 captionSuffix(ProgrammerKind{id.type, id.deviceSignature == "1E9404"}) +
                 "  Software: v" + e.pcHandheld;
}

// Writes the firmware file, version texts and caption of the identified
// type; false for a type the catalogue has no entry for.
bool chooseFor(ProgrammerIdentity& id, const CatalogueEntries& e) {
    // The defaults go in first and the branches below only override them, so even a type with no
    // entry leaves these three fields set.
    id.firmwareFile = e.firmwareZoq;
    id.firmwareVersionText = e.sverZoq;
    id.hardwareVersionText = e.hverZoq;

    const ProgrammerType type = id.type;
    if (type == ProgrammerType::Keyfob) {
        id.caption = "Velto USB Keyfob Programmer Software v" + e.pcKeyfob;
        id.firmwareVersionText = e.sverKf;
        id.firmwareFile = e.firmwareKf;
        id.thirdVersion = false;
    } else if (type == ProgrammerType::Portable) {
        id.firmwareVersionText = e.sverSuper;
        id.firmwareFile = e.firmwareSuper;
        id.caption = (id.isPortableV3() ? "Velto USB Portable Programmer V3 - Software v"
                                        : "Velto USB Portable Programmer - Software v") +
                     e.pcHandheld;
    } else if (isHandheld(type) || type == ProgrammerType::KeyfobV3) {
        chooseHandheldFirmware(id, e);
    } else {
        // Caption and thirdVersion stay as they were.
        return false;
    }
    return true;
}

}  // namespace

// Reads progsetting.ini from the settings folder, fills in the identity and takes
// requiredFirmwareVersion from the chosen version text, which for a type with no entry is the
// SVERZOQ one; such a type gives false rather than an exception.
bool chooseFirmware(ProgrammerIdentity& id, const LinkEnvironment& env, UserPrompt& prompt) {
    const std::filesystem::path file =
        platform::pathFromUtf8(env.settingsFolder) / "progsetting.ini";
    const files::IniFile ini = readCatalogue(file, env, prompt);
    const CatalogueEntries entries = readEntries(ini);
    // Every version must be readable before anything is chosen.
    for (const auto* v : {&entries.sverZoq, &entries.sver162, &entries.sverSuper, &entries.sverKf,
                          &entries.sverKfV3}) {
        // A bad SVERKF entry therefore stops a handheld as well, even though the handheld never
        // uses it.
        versionByte(*v, file);
    }
    const bool known = chooseFor(id, entries);
    id.requiredFirmwareVersion = versionByte(id.firmwareVersionText, file);
    return known;
}

// Accepts decimal, or hexadecimal after '$', "0x" or "0X", with whitespace around it; a sign or
// any other character gives nothing. Only the low byte is kept: "$C1" gives 193 and "300" gives
// 44.
std::optional<std::uint8_t> parseVersionByte(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // One to eight digits: eight hexadecimal digits are the most a 32-bit value holds, so the sum
    // cannot overflow, and a bare "0x" is refused.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        // Letters count as digits only in hexadecimal, so "1A" without a prefix is refused.
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace drumlo::link
