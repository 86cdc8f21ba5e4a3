#include "app/settings_file.h"

#include <array>
#include <cctype>
#include <filesystem>

#include "devices/device_list.h"
#include "files/file_loader.h"

namespace drumlo::app {

namespace {

using program::ProgramSetup;

constexpr std::string_view kSection = kSettingsSection;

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
    s.lastIspDevice = intValue(ini.readInteger(kSection, "AvrDevice", 0));
    s.lastJtagDevice = intValue(ini.readInteger(kSection, "JtagDevice", 0));
    s.lastPdiDevice = intValue(ini.readInteger(kSection, "PdiDevice", 0));
    s.lastUpdiDevice = intValue(ini.readInteger(kSection, "UpdiDevice", 0));
    s.lastTpiDevice = intValue(ini.readInteger(kSection, "TdiDevice", 0));
    data.deviceName = ini.readString(kSection, "Device", "ATmega128");
    const std::string storedDevice = data.deviceName;
    // 3. The interface and its device list.
    std::int64_t mode = ini.readInteger(kSection, "ProgramMode", 0);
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
    data.lowFuse = ini.readString(kSection, "LowFuse", "FF");
    data.highFuse = ini.readString(kSection, "HighFuse", "FF");
    data.extFuse = ini.readString(kSection, "ExtFuse", "FF");
    data.extFuse2 = ini.readString(kSection, "ExtFuse2", "00");
    data.extFuse3 = ini.readString(kSection, "ExtFuse3", "FF");
    data.lockbits = ini.readString(kSection, "LockBits", "FF");
    const auto fuses = updiFuses(data);
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        *fuses[i] = ini.readString(kSection, "Fuse" + std::to_string(i), kUpdiFuseDefaults[i]);
    }
    setup.setFlashFile(ini.readString(kSection, "FlashFile", ""));
    setup.setEepromFile(ini.readString(kSection, "EepromFile", ""));
    setup.setLimitPrograms(ini.readBool(kSection, "LimitPrograms", false));
    setup.setLockProgrammer(ini.readBool(kSection, "LockProgrammer", false));
    setup.programCountField.setValue(ini.readInteger(kSection, "ProgCount", 5));
    setup.setMatchDeviceId(ini.readBool(kSection, "MatchDeviceID", true));
    setup.loaderSpeedChoice.selectIfPresent(intValue(ini.readInteger(kSection, "SPE", 1)));
    setup.pageDelayField.setValue(ini.readInteger(kSection, "DEL", 40));
    setup.halfPageDelayField.setValue(ini.readInteger(kSection, "DEL2", 20));
    setup.errorRepeatCount.setValue(ini.readInteger(kSection, "REPEAT", 5));
    s.konOld = ini.readBool(kSection, "KonOld", false);
    setup.setResetPulse(ini.readBool(kSection, "ResetPulse", false));
    s.eraseDeviceSize = ini.readBool(kSection, "EraseDeviceSize", false);
    setup.setEraseWholeSlot(ini.readBool(kSection, "EraseWholeSlot", false));
    s.vddFirst = ini.readBool(kSection, "VDD1st", true);
    s.ppLedOn = ini.readBool(kSection, "PP_Led_on", false);
    data.skipFF = ini.readBool(kSection, "e2_skipFF", false);
    data.matchDeviceId = ini.readBool(kSection, "MatchDeviceId", false);
    // One key for the box's three roles: the current family decides.
    const bool verifyDefault = data.family != Family::Updi && data.family != Family::Pdi;
    setup.setVerifyFlash(ini.readBool(kSection, "VerifyFlash", verifyDefault));
    data.programFusesFirst = ini.readBool(kSection, "ProgramFusesFirst", false);
    data.programFuses = ini.readBool(kSection, "ProgramFuses", true);
    data.skipEepromVerify = ini.readBool(kSection, "Skipe2Verify", false);
    data.programmerSpeed = intValue(ini.readInteger(kSection, "ProgrammerSpeed", 1));
    s.description = ini.readString(kSection, "Description", "");
    setup.descriptionField.text = s.description;
    setup.onVccSliderMoved(intValue(ini.readInteger(kSection, "Voltage", 255)));
    data.calByteLocation = intValue(ini.readInteger(kSection, "CalLocation", 0));
    data.calByteLocated = static_cast<std::uint8_t>(ini.readInteger(kSection, "CalLocated", 0) & 0xFF);
    setup.jtagSpeedChoice.selectIfPresent(intValue(ini.readInteger(kSection, "JtagSpeed", 0)));
    setup.pdiTpiBaudChoice.selectIfPresent(intValue(ini.readInteger(kSection, "PdiSpeed", 0)));
    setup.keepPowerOnBox.checked = ini.readBool(kSection, "PowerHold", false);
    setup.updiBaudChoice.selectIfPresent(intValue(ini.readInteger(kSection, "updiBaudRate", 2)));
    // Serial numbers are offered by third-version handhelds and portables.
    const auto& kind = setup.programmer();
    s.serialNumberUsed =
        ini.readBool(kSection, "SnUsed", false) && (kind.isV3Handheld || kind.type == ProgrammerType::Portable);
    s.serialLocation = static_cast<std::uint16_t>(ini.readInteger(kSection, "snLocation", 0) & 0xFFFF);
    s.serialStart = static_cast<std::uint32_t>(ini.readInteger(kSection, "snInitValue", 0));
    s.serialLsbFirst = ini.readBool(kSection, "snLsb1st", true);
    s.serialInUserRow = ini.readBool(kSection, "snUserRow", true);
    s.serialLength = intValue(ini.readInteger(kSection, "snLength", 4));
    if (s.serialLength < 1 || s.serialLength > 4) s.serialLength = 4;
    setup.setTpiHvp(ini.readBool(kSection, "tpiHvp", false));
    s.lockTarget = ini.readBool(kSection, "LockTarget", false);

    // 5.
    commonEnding(setup);

    // 6. ELF file, user row and boot row.
    data.elfFile = ini.readString(kSection, "ElfFilename", "");
    data.elfFileLoaded = ini.readBool(kSection, "ElfFileLoaded", false) && !data.elfFile.empty();
    data.programUserRow = ini.readBool(kSection, "ProgUserId", false);
    data.userRowFile = ini.readString(kSection, "UserIdFilename", "");
    bool userRow = false;
    if (!data.userRowFile.empty()) {
        data.userRow.setSize(ProgramConfig::kUserRowSize);
        userRow = setup.loadUserRow(data.userRowFile);
    }
    // A row switched on without its data would store erased bytes.
    if (!userRow) data.programUserRow = false;
    setup.userRowStatus.caption = userRow ? "User ID On" : "User ID Off";
    if (hasBootSave(setup)) {
        data.programBootRow = ini.readBool(kSection, "ProgBoootRow", false);
        data.bootRowFile = ini.readString(kSection, "BootrowFilename", "");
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
    ini.writeInteger(kSection, "ProgramMode", setup.familyChoice.itemIndex);
    ini.writeString(kSection, "Device", data.deviceName);
    ini.writeInteger(kSection, "AVRDevice", s.lastIspDevice);
    ini.writeInteger(kSection, "JTAGDevice", s.lastJtagDevice);
    ini.writeInteger(kSection, "PDIDevice", s.lastPdiDevice);
    ini.writeInteger(kSection, "UPDIDevice", s.lastUpdiDevice);
    ini.writeInteger(kSection, "TDIDevice", s.lastTpiDevice);
    ini.writeString(kSection, "LowFuse", data.lowFuse);
    ini.writeString(kSection, "HighFuse", data.highFuse);
    ini.writeString(kSection, "ExtFuse", data.extFuse);
    ini.writeString(kSection, "ExtFuse2", data.extFuse2);
    ini.writeString(kSection, "ExtFuse3", data.extFuse3);
    ini.writeString(kSection, "LockBits", data.lockbits);
    const std::array<const std::string*, 10> fuses = {
        &data.fuse0, &data.fuse1, &data.fuse2, &data.fuse3, &data.fuse4,
        &data.fuse5, &data.fuse6, &data.fuse7, &data.fuse8, &data.fuse9};
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        ini.writeString(kSection, "Fuse" + std::to_string(i), *fuses[i]);
    }
    ini.writeString(kSection, "FlashFile", keptPath(data.flashFile));
    ini.writeString(kSection, "EepromFile", keptPath(data.eepromFile));
    ini.writeBool(kSection, "LimitPrograms", setup.limitProgramsBox.checked);
    ini.writeBool(kSection, "LockProgrammer", setup.lockProgrammerBox.checked);
    ini.writeInteger(kSection, "ProgCount", setup.programCountField.value);
    ini.writeBool(kSection, "MatchDeviceID", setup.matchDeviceIdBox.checked);
    ini.writeInteger(kSection, "SPE", setup.loaderSpeedChoice.itemIndex);
    ini.writeInteger(kSection, "DEL", setup.pageDelayField.value);
    ini.writeInteger(kSection, "DEL2", setup.halfPageDelayField.value);
    ini.writeInteger(kSection, "REPEAT", setup.errorRepeatCount.value);
    ini.writeBool(kSection, "KonOld", s.konOld);
    ini.writeBool(kSection, "ResetPulse", setup.resetPulseBox.checked);
    ini.writeBool(kSection, "EraseDeviceSize", false);
    ini.writeBool(kSection, "EraseWholeSlot", s.eraseWholeSlot);
    ini.writeBool(kSection, "VDD1st", s.vddFirst);
    ini.writeBool(kSection, "PP_Led_on", s.ppLedOn);
    ini.writeBool(kSection, "e2_skipFF", data.skipFF);
    // Same key as "MatchDeviceID" for the file: the program's value wins.
    ini.writeBool(kSection, "MatchDeviceId", data.matchDeviceId);
    bool verify = data.verifyFlash;
    if (data.family == Family::Updi) verify = data.pulse12v;
    if (data.family == Family::Pdi) verify = data.xmegaEraseEeprom;
    ini.writeBool(kSection, "VerifyFlash", verify);
    ini.writeBool(kSection, "ProgramFusesFirst", data.programFusesFirst);
    ini.writeBool(kSection, "ProgramFuses", data.programFuses);
    ini.writeBool(kSection, "SkipE2Verify", data.skipEepromVerify);
    ini.writeInteger(kSection, "ProgrammerSpeed", data.programmerSpeed);
    ini.writeString(kSection, "Description", s.description);
    ini.writeInteger(kSection, "Voltage", setup.vccSlider.position);
    ini.writeBool(kSection, "ProgUserId", data.programUserRow);
    ini.writeString(kSection, "UserIdFilename", keptPath(data.userRowFile));
    ini.writeBool(kSection, "ProgBoootRow", data.programBootRow);
    ini.writeString(kSection, "BootrowFilename", keptPath(data.bootRowFile));
    ini.writeBool(kSection, "ElfFileLoaded", data.elfFileLoaded && !data.elfFile.empty());
    ini.writeString(kSection, "ElfFilename", data.elfFile);
    ini.writeInteger(kSection, "CalLocation", data.calByteLocation);
    ini.writeInteger(kSection, "CalLocated", data.calByteLocated);
    ini.writeInteger(kSection, "JtagSpeed", setup.jtagSpeedChoice.itemIndex);
    ini.writeInteger(kSection, "PdiSpeed", setup.pdiTpiBaudChoice.itemIndex);
    ini.writeBool(kSection, "PowerHold", setup.keepPowerOnBox.checked);
    ini.writeInteger(kSection, "updiBaudRate", setup.updiBaudChoice.itemIndex);
    ini.writeBool(kSection, "SnUsed", s.serialNumberUsed);
    ini.writeInteger(kSection, "snLocation", s.serialLocation);
    ini.writeInteger(kSection, "snInitValue", s.serialStart);
    ini.writeBool(kSection, "snLsb1st", s.serialLsbFirst);
    ini.writeBool(kSection, "snUserRow", s.serialInUserRow);
    ini.writeInteger(kSection, "snLength", s.serialLength);
    ini.writeBool(kSection, "tpiHvp", setup.tpiHvpBox.checked);
    ini.writeInteger(kSection, "ProgType", programmerTypeCode(setup.programmer().type));
    ini.writeBool(kSection, "LockTarget", s.lockTarget);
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
        setup.prompt().tell(PromptKind::Error, "Error creating Settings File\r\r" + fileName);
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
        setup.prompt().tell(PromptKind::Error, e.what());
        applySettings(nullptr, setup, programFolder);
        return;
    }
    applySettings(&ini, setup, programFolder);
}

}  // namespace drumlo::app
