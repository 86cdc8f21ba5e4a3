#include "app/settings_file.h"

#include <array>
#include <cctype>
#include <filesystem>

#include "devices/device_list.h"
#include "files/file_loader.h"

namespace drumlo::app {

namespace {

using program::ProgramSetup;

constexpr std::string_view S = kSettingsSection;

constexpr std::array<const char*, 10> kUpdiFuseDefaults = {"00", "00", "02", "00", "00",
                                                           "F6", "07", "00", "00", "00"};

std::array<std::string*, 10> updiFuses(ProgramConfig& d) {
    return {&d.fuse0, &d.fuse1, &d.fuse2, &d.fuse3, &d.fuse4,
            &d.fuse5, &d.fuse6, &d.fuse7, &d.fuse8, &d.fuse9};
}

bool containsNoCase(std::string_view text, std::string_view part) {
    std::string t(text);
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find(part) != std::string::npos;
}

// The import of an ELF file writes its sections to these files in the data
// folder; they are rewritten by the next import, so they are never kept.
bool isElfSectionFile(std::string_view path) {
    return containsNoCase(path, "kf_flash.hex") || containsNoCase(path, "kf_eeprom.hex") ||
           containsNoCase(path, "kf_user.hex") || containsNoCase(path, "kf_boot.hex");
}

std::string keptPath(const std::string& path) {
    return isElfSectionFile(path) ? std::string() : path;
}

int intValue(std::int64_t v) {
    return static_cast<int>(v);
}

bool hasBootSave(const ProgramSetup& setup) {
    const auto* d = setup.device();
    return d != nullptr && d->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                     devices::DeviceFlags{devices::DeviceFlag::BootSave});
}

// What the window does once values are in place, whether they came from a
// file or are the fresh-start ones.
void commonEnding(ProgramSetup& setup) {
    auto& data = setup.data();
    setup.onFamilyChosen();
    data.firstLoad = false;
    setup.skipFfBox.checked = data.skipFF;
    setup.matchDeviceIdBox.checked = data.matchDeviceId;
    setup.programFusesFirstBox.checked = data.programFusesFirst;
    setup.programFusesBox.checked = data.programFuses;
    setup.skipEepromVerifyBox.checked = data.skipEepromVerify;
    switch (data.family) {
        case Family::Updi:
            setup.verifyFlashBox.checked = data.pulse12v;
            break;
        case Family::Pdi:
            setup.verifyFlashBox.checked = data.xmegaEraseEeprom;
            break;
        default:
            setup.verifyFlashBox.checked = data.verifyFlash;
            break;
    }
    setup.setProgramFuses(data.programFuses);
    setup.ispClockChoice.select(data.programmerSpeed);
}

void freshStart(ProgramSetup& setup, const std::string& programFolder) {
    auto& data = setup.data();
    auto& s = setup.settings();
    data.firstLoad = false;
    data.userRowFile.clear();
    data.bootRowFile.clear();
    s.lastIspDevice = s.lastJtagDevice = s.lastTpiDevice = s.lastUpdiDevice = s.lastPdiDevice = 0;
    data.flashFile.clear();
    data.eepromFile.clear();
    setup.flashFileField.text.clear();
    setup.eepromFileField.text.clear();
    data.deviceName.clear();
    data.elfFile.clear();
    data.elfFileLoaded = false;
    for (auto* f : {&data.lowFuse, &data.highFuse, &data.extFuse, &data.extFuse2, &data.extFuse3,
                    &data.lockbits}) {
        f->clear();
    }
    setup.familyChoice.itemIndex = 0;
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    s.flashFolder = s.eepromFolder = folder;
    setup.setLimitPrograms(false);
    setup.setLockProgrammer(false);
    setup.setMatchDeviceId(true);
    // The box and the setting it stands for agree: both on.
    setup.setEraseWholeSlot(true);
    setup.keepPowerOnBox.checked = false;
    setup.programCountField.setValue(5);
    setup.loaderSpeedChoice.select(1);
    data.programmerSpeed = 1;
    setup.pageDelayField.setValue(40);
    setup.halfPageDelayField.setValue(20);
    setup.errorRepeatCount.setValue(5);
    s.konOld = false;
    setup.resetPulseBox.checked = false;
    s.eraseDeviceSize = false;
    s.ppLedOn = false;
    data.skipEepromVerify = data.programUserRow = data.programBootRow = false;
    data.pulse12v = data.xmegaEraseEeprom = data.programFusesFirst = false;
    data.verifyFlash = data.programFuses = true;
    setup.onVccSliderMoved(setup.vccSlider.maxValue);
    setup.updiBaudChoice.select(0);
    s.serialNumberUsed = false;
    setup.serialNumberStatus.caption.clear();
    s.serialLocation = 0;
    s.serialStart = 0;
    s.serialLsbFirst = true;
    s.serialInUserRow = false;
    s.serialLength = 4;
    s.lockTarget = false;
    commonEnding(setup);
    data.elfFile.clear();
    data.elfFileLoaded = false;
    setup.elfFileField.text.clear();
    data.userRowFile.clear();
    data.programUserRow = false;
    setup.userRowStatus.caption = "User Row Off";
    data.bootRowFile.clear();
    data.programBootRow = false;
    setup.bootRowStatus.caption.clear();
}

void applyStored(const IniFile& ini, ProgramSetup& setup) {
    auto& data = setup.data();
    auto& s = setup.settings();
    // 1. Stored values are being applied: device changes keep files and rows.
    data.firstLoad = true;
    // 2.
    s.lastIspDevice = intValue(ini.readInteger(S, "AvrDevice", 0));
    s.lastJtagDevice = intValue(ini.readInteger(S, "JtagDevice", 0));
    s.lastPdiDevice = intValue(ini.readInteger(S, "PdiDevice", 0));
    s.lastUpdiDevice = intValue(ini.readInteger(S, "UpdiDevice", 0));
    s.lastTpiDevice = intValue(ini.readInteger(S, "TdiDevice", 0));
    data.deviceName = ini.readString(S, "Device", "ATmega128");
    const std::string storedDevice = data.deviceName;
    // 3. The interface and its device list.
    std::int64_t mode = ini.readInteger(S, "ProgramMode", 0);
    const auto count = static_cast<std::int64_t>(setup.familyChoice.items.size());
    if (mode < 0 || mode >= count || count == 1) mode = 0;
    setup.familyChoice.itemIndex = static_cast<int>(mode);
    setup.onFamilyChosen();
    // A position stands for a name only in the device list it was taken
    // from; the stored name decides when the list holds it.
    if (!devices::sameDeviceName(setup.deviceChoice.selectedText(), storedDevice)) {
        setup.selectDevice(storedDevice);
    }

    // 4. The remaining keys, in the order they are written.
    data.lowFuse = ini.readString(S, "LowFuse", "FF");
    data.highFuse = ini.readString(S, "HighFuse", "FF");
    data.extFuse = ini.readString(S, "ExtFuse", "FF");
    data.extFuse2 = ini.readString(S, "ExtFuse2", "00");
    data.extFuse3 = ini.readString(S, "ExtFuse3", "FF");
    data.lockbits = ini.readString(S, "LockBits", "FF");
    const auto fuses = updiFuses(data);
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        *fuses[i] = ini.readString(S, "Fuse" + std::to_string(i), kUpdiFuseDefaults[i]);
    }
    setup.setFlashFile(ini.readString(S, "FlashFile", ""));
    setup.setEepromFile(ini.readString(S, "EepromFile", ""));
    setup.setLimitPrograms(ini.readBool(S, "LimitPrograms", false));
    setup.setLockProgrammer(ini.readBool(S, "LockProgrammer", false));
    setup.programCountField.setValue(ini.readInteger(S, "ProgCount", 5));
    setup.setMatchDeviceId(ini.readBool(S, "MatchDeviceID", true));
    setup.loaderSpeedChoice.selectIfPresent(intValue(ini.readInteger(S, "SPE", 1)));
    setup.pageDelayField.setValue(ini.readInteger(S, "DEL", 40));
    setup.halfPageDelayField.setValue(ini.readInteger(S, "DEL2", 20));
    setup.errorRepeatCount.setValue(ini.readInteger(S, "REPEAT", 5));
    s.konOld = ini.readBool(S, "KonOld", false);
    setup.setResetPulse(ini.readBool(S, "ResetPulse", false));
    s.eraseDeviceSize = ini.readBool(S, "EraseDeviceSize", false);
    setup.setEraseWholeSlot(ini.readBool(S, "EraseWholeSlot", false));
    s.vddFirst = ini.readBool(S, "VDD1st", true);
    s.ppLedOn = ini.readBool(S, "PP_Led_on", false);
    data.skipFF = ini.readBool(S, "e2_skipFF", false);
    data.matchDeviceId = ini.readBool(S, "MatchDeviceId", false);
    // One key for the box's three roles: the current family decides.
    const bool verifyDefault = data.family != Family::Updi && data.family != Family::Pdi;
    setup.setVerifyFlash(ini.readBool(S, "VerifyFlash", verifyDefault));
    data.programFusesFirst = ini.readBool(S, "ProgramFusesFirst", false);
    data.programFuses = ini.readBool(S, "ProgramFuses", true);
    data.skipEepromVerify = ini.readBool(S, "Skipe2Verify", false);
    data.programmerSpeed = intValue(ini.readInteger(S, "ProgrammerSpeed", 1));
    s.description = ini.readString(S, "Description", "");
    setup.descriptionField.text = s.description;
    setup.onVccSliderMoved(intValue(ini.readInteger(S, "Voltage", 255)));
    data.calByteLocation = intValue(ini.readInteger(S, "CalLocation", 0));
    data.calByteLocated = static_cast<std::uint8_t>(ini.readInteger(S, "CalLocated", 0) & 0xFF);
    setup.jtagSpeedChoice.selectIfPresent(intValue(ini.readInteger(S, "JtagSpeed", 0)));
    setup.pdiTpiBaudChoice.selectIfPresent(intValue(ini.readInteger(S, "PdiSpeed", 0)));
    setup.keepPowerOnBox.checked = ini.readBool(S, "PowerHold", false);
    setup.updiBaudChoice.selectIfPresent(intValue(ini.readInteger(S, "updiBaudRate", 2)));
    // Serial numbers are offered by third-version handhelds and portables.
    const auto& kind = setup.programmer();
    s.serialNumberUsed =
        ini.readBool(S, "SnUsed", false) && (kind.isV3Handheld || kind.type == 5);
    s.serialLocation = static_cast<std::uint16_t>(ini.readInteger(S, "snLocation", 0) & 0xFFFF);
    s.serialStart = static_cast<std::uint32_t>(ini.readInteger(S, "snInitValue", 0));
    s.serialLsbFirst = ini.readBool(S, "snLsb1st", true);
    s.serialInUserRow = ini.readBool(S, "snUserRow", true);
    s.serialLength = intValue(ini.readInteger(S, "snLength", 4));
    if (s.serialLength < 1 || s.serialLength > 4) s.serialLength = 4;
    setup.setTpiHvp(ini.readBool(S, "tpiHvp", false));
    s.lockTarget = ini.readBool(S, "LockTarget", false);

    // 5.
    commonEnding(setup);

    // 6. ELF file, user row and boot row.
    data.elfFile = ini.readString(S, "ElfFilename", "");
    data.elfFileLoaded = ini.readBool(S, "ElfFileLoaded", false) && !data.elfFile.empty();
    data.programUserRow = ini.readBool(S, "ProgUserId", false);
    data.userRowFile = ini.readString(S, "UserIdFilename", "");
    bool userRow = false;
    if (!data.userRowFile.empty()) {
        data.userRow.setSize(ProgramConfig::kUserRowSize);
        userRow = setup.loadUserRow(data.userRowFile);
    }
    // A row switched on without its data would store erased bytes.
    if (!userRow) data.programUserRow = false;
    setup.userRowStatus.caption = userRow ? "User ID On" : "User ID Off";
    if (hasBootSave(setup)) {
        data.programBootRow = ini.readBool(S, "ProgBoootRow", false);
        data.bootRowFile = ini.readString(S, "BootrowFilename", "");
        bool bootRow = false;
        if (!data.bootRowFile.empty()) {
            data.bootRow.setSize(ProgramConfig::kBootRowSize);
            bootRow = setup.loadBootRow(data.bootRowFile);
        }
        if (!bootRow) data.programBootRow = false;
        setup.bootRowStatus.caption = bootRow ? "On" : "Off";
    } else {
        setup.bootRowStatus.caption.clear();
        data.programBootRow = false;
    }
    setup.serialNumberStatus.caption = s.serialNumberUsed ? "On" : "Off";
}

}  // namespace

void writeSettings(IniFile& ini, const ProgramSetup& setup) {
    const auto& data = setup.data();
    const auto& s = setup.settings();
    ini.writeInteger(S, "ProgramMode", setup.familyChoice.itemIndex);
    ini.writeString(S, "Device", data.deviceName);
    ini.writeInteger(S, "AVRDevice", s.lastIspDevice);
    ini.writeInteger(S, "JTAGDevice", s.lastJtagDevice);
    ini.writeInteger(S, "PDIDevice", s.lastPdiDevice);
    ini.writeInteger(S, "UPDIDevice", s.lastUpdiDevice);
    ini.writeInteger(S, "TDIDevice", s.lastTpiDevice);
    ini.writeString(S, "LowFuse", data.lowFuse);
    ini.writeString(S, "HighFuse", data.highFuse);
    ini.writeString(S, "ExtFuse", data.extFuse);
    ini.writeString(S, "ExtFuse2", data.extFuse2);
    ini.writeString(S, "ExtFuse3", data.extFuse3);
    ini.writeString(S, "LockBits", data.lockbits);
    const std::array<const std::string*, 10> fuses = {
        &data.fuse0, &data.fuse1, &data.fuse2, &data.fuse3, &data.fuse4,
        &data.fuse5, &data.fuse6, &data.fuse7, &data.fuse8, &data.fuse9};
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        ini.writeString(S, "Fuse" + std::to_string(i), *fuses[i]);
    }
    ini.writeString(S, "FlashFile", keptPath(data.flashFile));
    ini.writeString(S, "EepromFile", keptPath(data.eepromFile));
    ini.writeBool(S, "LimitPrograms", setup.limitProgramsBox.checked);
    ini.writeBool(S, "LockProgrammer", setup.lockProgrammerBox.checked);
    ini.writeInteger(S, "ProgCount", setup.programCountField.value);
    ini.writeBool(S, "MatchDeviceID", setup.matchDeviceIdBox.checked);
    ini.writeInteger(S, "SPE", setup.loaderSpeedChoice.itemIndex);
    ini.writeInteger(S, "DEL", setup.pageDelayField.value);
    ini.writeInteger(S, "DEL2", setup.halfPageDelayField.value);
    ini.writeInteger(S, "REPEAT", setup.errorRepeatCount.value);
    ini.writeBool(S, "KonOld", s.konOld);
    ini.writeBool(S, "ResetPulse", setup.resetPulseBox.checked);
    ini.writeBool(S, "EraseDeviceSize", false);
    ini.writeBool(S, "EraseWholeSlot", s.eraseWholeSlot);
    ini.writeBool(S, "VDD1st", s.vddFirst);
    ini.writeBool(S, "PP_Led_on", s.ppLedOn);
    ini.writeBool(S, "e2_skipFF", data.skipFF);
    // Same key as "MatchDeviceID" for the file: the program's value wins.
    ini.writeBool(S, "MatchDeviceId", data.matchDeviceId);
    bool verify = data.verifyFlash;
    if (data.family == Family::Updi) verify = data.pulse12v;
    if (data.family == Family::Pdi) verify = data.xmegaEraseEeprom;
    ini.writeBool(S, "VerifyFlash", verify);
    ini.writeBool(S, "ProgramFusesFirst", data.programFusesFirst);
    ini.writeBool(S, "ProgramFuses", data.programFuses);
    ini.writeBool(S, "SkipE2Verify", data.skipEepromVerify);
    ini.writeInteger(S, "ProgrammerSpeed", data.programmerSpeed);
    ini.writeString(S, "Description", s.description);
    ini.writeInteger(S, "Voltage", setup.vccSlider.position);
    ini.writeBool(S, "ProgUserId", data.programUserRow);
    ini.writeString(S, "UserIdFilename", keptPath(data.userRowFile));
    ini.writeBool(S, "ProgBoootRow", data.programBootRow);
    ini.writeString(S, "BootrowFilename", keptPath(data.bootRowFile));
    ini.writeBool(S, "ElfFileLoaded", data.elfFileLoaded && !data.elfFile.empty());
    ini.writeString(S, "ElfFilename", data.elfFile);
    ini.writeInteger(S, "CalLocation", data.calByteLocation);
    ini.writeInteger(S, "CalLocated", data.calByteLocated);
    ini.writeInteger(S, "JtagSpeed", setup.jtagSpeedChoice.itemIndex);
    ini.writeInteger(S, "PdiSpeed", setup.pdiTpiBaudChoice.itemIndex);
    ini.writeBool(S, "PowerHold", setup.keepPowerOnBox.checked);
    ini.writeInteger(S, "updiBaudRate", setup.updiBaudChoice.itemIndex);
    ini.writeBool(S, "SnUsed", s.serialNumberUsed);
    ini.writeInteger(S, "snLocation", s.serialLocation);
    ini.writeInteger(S, "snInitValue", s.serialStart);
    ini.writeBool(S, "snLsb1st", s.serialLsbFirst);
    ini.writeBool(S, "snUserRow", s.serialInUserRow);
    ini.writeInteger(S, "snLength", s.serialLength);
    ini.writeBool(S, "tpiHvp", setup.tpiHvpBox.checked);
    ini.writeInteger(S, "ProgType", setup.programmer().type);
    ini.writeBool(S, "LockTarget", s.lockTarget);
}

void applySettings(const IniFile* ini, ProgramSetup& setup, const std::string& programFolder) {
    if (ini == nullptr) {
        freshStart(setup, programFolder);
    } else {
        applyStored(*ini, setup);
    }
}

bool saveSettingsFile(const std::string& fileName, ProgramSetup& setup) {
    try {
        // Keys of other versions in an existing file are kept.
        IniFile ini;
        try {
            ini = IniFile::load(fileName);
        } catch (const files::FileLoadError&) {
            // An unreadable old file is replaced as a whole.
            ini = IniFile();
        }
        writeSettings(ini, setup);
        ini.save(fileName);
        return true;
    } catch (const files::FileLoadError&) {
        setup.prompt().tell(link::PromptKind::Error, "Error creating Settings File\r\r" + fileName);
        return false;
    }
}

void loadSettingsFile(const std::string& fileName, ProgramSetup& setup,
                      const std::string& programFolder) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        applySettings(nullptr, setup, programFolder);
        return;
    }
    IniFile ini;
    try {
        ini = IniFile::load(fileName);
    } catch (const files::FileLoadError& e) {
        setup.prompt().tell(link::PromptKind::Error, e.what());
        applySettings(nullptr, setup, programFolder);
        return;
    }
    applySettings(&ini, setup, programFolder);
}

}  // namespace drumlo::app
