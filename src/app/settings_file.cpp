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

std::array<std::string*, 10> updiFuses(program::TData& d) {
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
    return d != nullptr && d->IsFlag(devices::TProgrammerSupport{setup.settings().theHardware},
                                     devices::TDeviceFlags{devices::do_bootsave});
}

// What the window does once values are in place, whether they came from a
// file or are the fresh-start ones.
void commonEnding(ProgramSetup& setup) {
    auto& data = setup.data();
    setup.familyClick();
    data.firstload = false;
    setup.skipFF1.checked = data.skipFF;
    setup.matchDeviceID.checked = data.MatchDeviceID;
    setup.ProgramFusesFirst1.checked = data.programFusesFirst;
    setup.programFuses1.checked = data.programFuses;
    setup.skipe2verify1.checked = data.skipe2verify;
    switch (data.family) {
        case program::fam_updi:
            setup.verifyFlash1.checked = data.pulse12v;
            break;
        case program::fam_pdi:
            setup.verifyFlash1.checked = data.xmegaEraseE2;
            break;
        default:
            setup.verifyFlash1.checked = data.VerifyFlash;
            break;
    }
    setup.programFuses1Click(data.programFuses);
    setup.RadioGroup1.select(data.programmerSpeed);
}

void freshStart(ProgramSetup& setup, const std::string& programFolder) {
    auto& data = setup.data();
    auto& s = setup.settings();
    data.firstload = false;
    data.userIdFilename.clear();
    data.BootrowFilename.clear();
    s.lastIsp = s.lastJtag = s.lasttdi = s.lastupdi = s.lastpdi = 0;
    data.filename.clear();
    data.eepromfilename.clear();
    setup.Edit1.text.clear();
    setup.Edit2.text.clear();
    data.device.clear();
    data.elfFilename.clear();
    data.elfFileLoaded = false;
    for (auto* f : {&data.lowfuse, &data.highfuse, &data.extfuse, &data.extfuse2, &data.extfuse3,
                    &data.lockbits}) {
        f->clear();
    }
    setup.family.itemIndex = 0;
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    s.dirStrFlash = s.dirStrE2 = folder;
    setup.limitProgramsClick(false);
    setup.lockprogrammer1Click(false);
    setup.matchDeviceIDClick(true);
    // The box and the setting it stands for agree: both on.
    setup.erasewholeslot11Click(true);
    setup.keepPowerOn.checked = false;
    setup.ProgCount.setValue(5);
    setup.ComboBox1.select(1);
    data.programmerSpeed = 1;
    setup.DataFlashDel.setValue(40);
    setup.HalfDelay.setValue(20);
    setup.SpinEdit1.setValue(5);
    s.konOld = false;
    setup.Rst_Pulse.checked = false;
    s.EraseDeviceSize = false;
    s.PP_Led_on = false;
    data.skipe2verify = data.progUserID = data.progBootRow = false;
    data.pulse12v = data.xmegaEraseE2 = data.programFusesFirst = false;
    data.VerifyFlash = data.programFuses = true;
    setup.TrackBar1Change(setup.TrackBar1.maxValue);
    setup.updiBaudRate.select(0);
    s.SerNumUsed = false;
    setup.serNumUsedLabel.caption.clear();
    s.snlocation = 0;
    s.sninitValue = 0;
    s.snLSB1st = true;
    s.snUserRow = false;
    s.snLength = 4;
    s.lockTarget = false;
    commonEnding(setup);
    data.elfFilename.clear();
    data.elfFileLoaded = false;
    setup.Edit3.text.clear();
    data.userIdFilename.clear();
    data.progUserID = false;
    setup.Label27.caption = "User Row Off";
    data.BootrowFilename.clear();
    data.progBootRow = false;
    setup.bootLabel.caption.clear();
}

void applyStored(const IniFile& ini, ProgramSetup& setup) {
    auto& data = setup.data();
    auto& s = setup.settings();
    // 1. Stored values are being applied: device changes keep files and rows.
    data.firstload = true;
    // 2.
    s.lastIsp = intValue(ini.readInteger(S, "AvrDevice", 0));
    s.lastJtag = intValue(ini.readInteger(S, "JtagDevice", 0));
    s.lastpdi = intValue(ini.readInteger(S, "PdiDevice", 0));
    s.lastupdi = intValue(ini.readInteger(S, "UpdiDevice", 0));
    s.lasttdi = intValue(ini.readInteger(S, "TdiDevice", 0));
    data.device = ini.readString(S, "Device", "ATmega128");
    const std::string storedDevice = data.device;
    // 3. The interface and its device list.
    std::int64_t mode = ini.readInteger(S, "ProgramMode", 0);
    const auto count = static_cast<std::int64_t>(setup.family.items.size());
    if (mode < 0 || mode >= count || count == 1) mode = 0;
    setup.family.itemIndex = static_cast<int>(mode);
    setup.familyClick();
    // A position stands for a name only in the device list it was taken
    // from; the stored name decides when the list holds it.
    if (!devices::sameDeviceName(setup.deviceList1.selectedText(), storedDevice)) {
        setup.selectDevice(storedDevice);
    }

    // 4. The remaining keys, in the order they are written.
    data.lowfuse = ini.readString(S, "LowFuse", "FF");
    data.highfuse = ini.readString(S, "HighFuse", "FF");
    data.extfuse = ini.readString(S, "ExtFuse", "FF");
    data.extfuse2 = ini.readString(S, "ExtFuse2", "00");
    data.extfuse3 = ini.readString(S, "ExtFuse3", "FF");
    data.lockbits = ini.readString(S, "LockBits", "FF");
    const auto fuses = updiFuses(data);
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        *fuses[i] = ini.readString(S, "Fuse" + std::to_string(i), kUpdiFuseDefaults[i]);
    }
    setup.setFlashFile(ini.readString(S, "FlashFile", ""));
    setup.setEepromFile(ini.readString(S, "EepromFile", ""));
    setup.limitProgramsClick(ini.readBool(S, "LimitPrograms", false));
    setup.lockprogrammer1Click(ini.readBool(S, "LockProgrammer", false));
    setup.ProgCount.setValue(ini.readInteger(S, "ProgCount", 5));
    setup.matchDeviceIDClick(ini.readBool(S, "MatchDeviceID", true));
    setup.ComboBox1.selectIfPresent(intValue(ini.readInteger(S, "SPE", 1)));
    setup.DataFlashDel.setValue(ini.readInteger(S, "DEL", 40));
    setup.HalfDelay.setValue(ini.readInteger(S, "DEL2", 20));
    setup.SpinEdit1.setValue(ini.readInteger(S, "REPEAT", 5));
    s.konOld = ini.readBool(S, "KonOld", false);
    setup.Rst_PulseClick(ini.readBool(S, "ResetPulse", false));
    s.EraseDeviceSize = ini.readBool(S, "EraseDeviceSize", false);
    setup.erasewholeslot11Click(ini.readBool(S, "EraseWholeSlot", false));
    s.VDD1st = ini.readBool(S, "VDD1st", true);
    s.PP_Led_on = ini.readBool(S, "PP_Led_on", false);
    data.skipFF = ini.readBool(S, "e2_skipFF", false);
    data.MatchDeviceID = ini.readBool(S, "MatchDeviceId", false);
    // One key for the box's three roles: the current family decides.
    const bool verifyDefault = data.family != program::fam_updi && data.family != program::fam_pdi;
    setup.verifyFlash1Click(ini.readBool(S, "VerifyFlash", verifyDefault));
    data.programFusesFirst = ini.readBool(S, "ProgramFusesFirst", false);
    data.programFuses = ini.readBool(S, "ProgramFuses", true);
    data.skipe2verify = ini.readBool(S, "Skipe2Verify", false);
    data.programmerSpeed = intValue(ini.readInteger(S, "ProgrammerSpeed", 1));
    s.ProgCaption = ini.readString(S, "Description", "");
    setup.description.text = s.ProgCaption;
    setup.TrackBar1Change(intValue(ini.readInteger(S, "Voltage", 255)));
    data.calByteLocation = intValue(ini.readInteger(S, "CalLocation", 0));
    data.calByteLocated = static_cast<std::uint8_t>(ini.readInteger(S, "CalLocated", 0) & 0xFF);
    setup.jtagspeed.selectIfPresent(intValue(ini.readInteger(S, "JtagSpeed", 0)));
    setup.baudrate.selectIfPresent(intValue(ini.readInteger(S, "PdiSpeed", 0)));
    setup.keepPowerOn.checked = ini.readBool(S, "PowerHold", false);
    setup.updiBaudRate.selectIfPresent(intValue(ini.readInteger(S, "updiBaudRate", 2)));
    // Serial numbers are offered by third-version handhelds and portables.
    const auto& kind = setup.programmer();
    s.SerNumUsed =
        ini.readBool(S, "SnUsed", false) && (kind.IsV3Handheld || kind.ProgrammerType == 5);
    s.snlocation = static_cast<std::uint16_t>(ini.readInteger(S, "snLocation", 0) & 0xFFFF);
    s.sninitValue = static_cast<std::uint32_t>(ini.readInteger(S, "snInitValue", 0));
    s.snLSB1st = ini.readBool(S, "snLsb1st", true);
    s.snUserRow = ini.readBool(S, "snUserRow", true);
    s.snLength = intValue(ini.readInteger(S, "snLength", 4));
    if (s.snLength < 1 || s.snLength > 4) s.snLength = 4;
    setup.tpiHvpClick(ini.readBool(S, "tpiHvp", false));
    s.lockTarget = ini.readBool(S, "LockTarget", false);

    // 5.
    commonEnding(setup);

    // 6. ELF file, user row and boot row.
    data.elfFilename = ini.readString(S, "ElfFilename", "");
    data.elfFileLoaded = ini.readBool(S, "ElfFileLoaded", false) && !data.elfFilename.empty();
    data.progUserID = ini.readBool(S, "ProgUserId", false);
    data.userIdFilename = ini.readString(S, "UserIdFilename", "");
    bool userRow = false;
    if (!data.userIdFilename.empty()) {
        data.userId.setSize(program::TData::kUserIdSize);
        userRow = setup.LoadUserID(data.userIdFilename);
    }
    // A row switched on without its data would store erased bytes.
    if (!userRow) data.progUserID = false;
    setup.Label27.caption = userRow ? "User ID On" : "User ID Off";
    if (hasBootSave(setup)) {
        data.progBootRow = ini.readBool(S, "ProgBoootRow", false);
        data.BootrowFilename = ini.readString(S, "BootrowFilename", "");
        bool bootRow = false;
        if (!data.BootrowFilename.empty()) {
            data.bootRow.setSize(program::TData::kBootRowSize);
            bootRow = setup.LoadBootRow(data.BootrowFilename);
        }
        if (!bootRow) data.progBootRow = false;
        setup.bootLabel.caption = bootRow ? "On" : "Off";
    } else {
        setup.bootLabel.caption.clear();
        data.progBootRow = false;
    }
    setup.serNumUsedLabel.caption = s.SerNumUsed ? "On" : "Off";
}

}  // namespace

void writeSettings(IniFile& ini, const ProgramSetup& setup) {
    const auto& data = setup.data();
    const auto& s = setup.settings();
    ini.writeInteger(S, "ProgramMode", setup.family.itemIndex);
    ini.writeString(S, "Device", data.device);
    ini.writeInteger(S, "AVRDevice", s.lastIsp);
    ini.writeInteger(S, "JTAGDevice", s.lastJtag);
    ini.writeInteger(S, "PDIDevice", s.lastpdi);
    ini.writeInteger(S, "UPDIDevice", s.lastupdi);
    ini.writeInteger(S, "TDIDevice", s.lasttdi);
    ini.writeString(S, "LowFuse", data.lowfuse);
    ini.writeString(S, "HighFuse", data.highfuse);
    ini.writeString(S, "ExtFuse", data.extfuse);
    ini.writeString(S, "ExtFuse2", data.extfuse2);
    ini.writeString(S, "ExtFuse3", data.extfuse3);
    ini.writeString(S, "LockBits", data.lockbits);
    const std::array<const std::string*, 10> fuses = {
        &data.fuse0, &data.fuse1, &data.fuse2, &data.fuse3, &data.fuse4,
        &data.fuse5, &data.fuse6, &data.fuse7, &data.fuse8, &data.fuse9};
    for (std::size_t i = 0; i < fuses.size(); ++i) {
        ini.writeString(S, "Fuse" + std::to_string(i), *fuses[i]);
    }
    ini.writeString(S, "FlashFile", keptPath(data.filename));
    ini.writeString(S, "EepromFile", keptPath(data.eepromfilename));
    ini.writeBool(S, "LimitPrograms", setup.limitPrograms.checked);
    ini.writeBool(S, "LockProgrammer", setup.lockprogrammer1.checked);
    ini.writeInteger(S, "ProgCount", setup.ProgCount.value);
    ini.writeBool(S, "MatchDeviceID", setup.matchDeviceID.checked);
    ini.writeInteger(S, "SPE", setup.ComboBox1.itemIndex);
    ini.writeInteger(S, "DEL", setup.DataFlashDel.value);
    ini.writeInteger(S, "DEL2", setup.HalfDelay.value);
    ini.writeInteger(S, "REPEAT", setup.SpinEdit1.value);
    ini.writeBool(S, "KonOld", s.konOld);
    ini.writeBool(S, "ResetPulse", setup.Rst_Pulse.checked);
    ini.writeBool(S, "EraseDeviceSize", false);
    ini.writeBool(S, "EraseWholeSlot", s.EraseWholeSlot);
    ini.writeBool(S, "VDD1st", s.VDD1st);
    ini.writeBool(S, "PP_Led_on", s.PP_Led_on);
    ini.writeBool(S, "e2_skipFF", data.skipFF);
    // Same key as "MatchDeviceID" for the file: the program's value wins.
    ini.writeBool(S, "MatchDeviceId", data.MatchDeviceID);
    bool verify = data.VerifyFlash;
    if (data.family == program::fam_updi) verify = data.pulse12v;
    if (data.family == program::fam_pdi) verify = data.xmegaEraseE2;
    ini.writeBool(S, "VerifyFlash", verify);
    ini.writeBool(S, "ProgramFusesFirst", data.programFusesFirst);
    ini.writeBool(S, "ProgramFuses", data.programFuses);
    ini.writeBool(S, "SkipE2Verify", data.skipe2verify);
    ini.writeInteger(S, "ProgrammerSpeed", data.programmerSpeed);
    ini.writeString(S, "Description", s.ProgCaption);
    ini.writeInteger(S, "Voltage", setup.TrackBar1.position);
    ini.writeBool(S, "ProgUserId", data.progUserID);
    ini.writeString(S, "UserIdFilename", keptPath(data.userIdFilename));
    ini.writeBool(S, "ProgBoootRow", data.progBootRow);
    ini.writeString(S, "BootrowFilename", keptPath(data.BootrowFilename));
    ini.writeBool(S, "ElfFileLoaded", data.elfFileLoaded && !data.elfFilename.empty());
    ini.writeString(S, "ElfFilename", data.elfFilename);
    ini.writeInteger(S, "CalLocation", data.calByteLocation);
    ini.writeInteger(S, "CalLocated", data.calByteLocated);
    ini.writeInteger(S, "JtagSpeed", setup.jtagspeed.itemIndex);
    ini.writeInteger(S, "PdiSpeed", setup.baudrate.itemIndex);
    ini.writeBool(S, "PowerHold", setup.keepPowerOn.checked);
    ini.writeInteger(S, "updiBaudRate", setup.updiBaudRate.itemIndex);
    ini.writeBool(S, "SnUsed", s.SerNumUsed);
    ini.writeInteger(S, "snLocation", s.snlocation);
    ini.writeInteger(S, "snInitValue", s.sninitValue);
    ini.writeBool(S, "snLsb1st", s.snLSB1st);
    ini.writeBool(S, "snUserRow", s.snUserRow);
    ini.writeInteger(S, "snLength", s.snLength);
    ini.writeBool(S, "tpiHvp", setup.tpiHvp.checked);
    ini.writeInteger(S, "ProgType", setup.programmer().ProgrammerType);
    ini.writeBool(S, "LockTarget", s.lockTarget);
}

void applySettings(const IniFile* ini, ProgramSetup& setup, const std::string& programFolder) {
    if (ini == nullptr) {
        freshStart(setup, programFolder);
    } else {
        applyStored(*ini, setup);
    }
}

bool SaveSettingsFile(const std::string& fileName, ProgramSetup& setup) {
    try {
        // Keys of other versions in an existing file are kept.
        IniFile ini;
        try {
            ini = IniFile::load(fileName);
        } catch (const files::EFileLoader&) {
            // An unreadable old file is replaced as a whole.
            ini = IniFile();
        }
        writeSettings(ini, setup);
        ini.save(fileName);
        return true;
    } catch (const files::EFileLoader&) {
        setup.prompt().tell(link::PromptKind::Error, "Error creating Settings File\r\r" + fileName);
        return false;
    }
}

void LoadSettingsFile(const std::string& fileName, ProgramSetup& setup,
                      const std::string& programFolder) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        applySettings(nullptr, setup, programFolder);
        return;
    }
    IniFile ini;
    try {
        ini = IniFile::load(fileName);
    } catch (const files::EFileLoader& e) {
        setup.prompt().tell(link::PromptKind::Error, e.what());
        applySettings(nullptr, setup, programFolder);
        return;
    }
    applySettings(&ini, setup, programFolder);
}

}  // namespace drumlo::app
