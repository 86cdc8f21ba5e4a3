/*
 * Saves and restores the main window's setup as keys of one INI section, and resets it to
 * fresh-start values when there is no file. Most keys are table entries (text, integer or flag),
 * each with a save function and, unless the key is only written, a load function. Saving writes
 * the family and then the device and value tables. Loading takes the device keys, then the family,
 * then the value keys, then the shared ending, and last the ELF file and rows, which need the
 * settled device. Before anything is applied, checkSettings runs every text key's check, so a bad
 * value can fall back to the fresh start without leaving a half-applied setup.
 */
#include "app/settings_file.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <type_traits>
#include <variant>

#include "devices/device_list.h"
#include "files/file_loader.h"
#include "platform/utf8_path.h"

namespace drumlo::app {

namespace {

using files::IniFile;
using forms::ProgramSetup;
using program::ProgramSettings;

// Every key here, setup keys and window preferences alike, lives in this one section.
constexpr std::string_view kSection = kSettingsSection;

// Only `text` is lowercased, so `part` must already be lowercase, as every caller's is. For
// example "C:\Data\KF_Flash.hex" contains "kf_flash.hex".
bool containsNoCase(std::string_view text, std::string_view part) {
    std::string t(text);
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find(part) != std::string::npos;
}

// The import of an ELF file writes its sections to these files in the data
// folder; they are rewritten by the next import, so they are never kept.
bool isElfSectionFile(std::string_view path) {
    // This is a substring test anywhere in the path, not a test of the file name alone.
    return containsNoCase(path, "kf_flash.hex") || containsNoCase(path, "kf_eeprom.hex") ||
           containsNoCase(path, "kf_user.hex") || containsNoCase(path, "kf_boot.hex");
}

// An ELF section file is saved as empty text, so the key names no file; any other path is written
// as it stands.
std::string keptPath(const std::string& path) {
    return isElfSectionFile(path) ? std::string() : path;
}

// This is a plain narrowing cast with no clamping; any bounding is left to the caller (snLength
// keeps 1 to 4).
int intValue(std::int64_t v) {
    return static_cast<int>(v);
}

// This is false when no device is selected, so there is then no boot row.
bool hasBootSave(const forms::ProgramSetup& setup) {
    const auto* d = setup.device();
    return d != nullptr && d->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                      devices::DeviceFlags{devices::DeviceFlag::BootSave});
}

// What the window does once values are in place, whether they came from a
// file or are the fresh-start ones.
void commonEnding(forms::ProgramSetup& setup) {
    auto& data = setup.data();
    // The family handler runs first, and the option boxes are then copied from the values, so
    // after it they show the program's flags.
    setup.onFamilyChosen();
    data.firstLoad = false;
    setup.optionsBox.skipFfBox.checked = data.skipFF;
    setup.optionsBox.matchDeviceIdBox.checked = data.matchDeviceId;
    setup.optionsBox.programFusesFirstBox.checked = data.programFusesFirst;
    setup.optionsBox.programFusesBox.checked = data.programFuses;
    setup.optionsBox.skipEepromVerifyBox.checked = data.skipEepromVerify;
    // The one verify box stands for three values: the 12 V pulse for UPDI, the EEPROM erase for
    // PDI, and flash verify for every other family. The VerifyFlash key saves by the same rule.
    switch (data.family) {
        case Family::Updi:
            setup.optionsBox.verifyFlashBox.checked = data.pulse12v;
            break;
        case Family::Pdi:
            setup.optionsBox.verifyFlashBox.checked = data.xmegaEraseEeprom;
            break;
        default:
            setup.optionsBox.verifyFlashBox.checked = data.verifyFlash;
            break;
    }
    setup.setProgramFuses(data.programFuses);
    setup.deviceBox.ispClockChoice.select(data.programmerSpeed);
}

// Sets values and boxes to the defaults, most of which equal the key fallbacks (5 programs, delays
// 40 and 20, speed 1, 5 repeats), and then runs the common ending.
void freshStart(forms::ProgramSetup& setup, const std::string& programFolder) {
    auto& data = setup.data();
    auto& s = setup.settings();
    data.firstLoad = false;
    data.userRowFile.clear();
    data.bootRowFile.clear();
    // Every family's device list starts at position 0.
    s.lastIspDevice = s.lastJtagDevice = s.lastTpiDevice = s.lastUpdiDevice = s.lastPdiDevice = 0;
    data.flashFile.clear();
    data.eepromFile.clear();
    setup.filesBox.flashFileField.text.clear();
    setup.filesBox.eepromFileField.text.clear();
    data.deviceName.clear();
    data.elfFile.clear();
    data.elfFileLoaded = false;
    for (auto* f : {&data.lowFuse, &data.highFuse, &data.extFuse, &data.extFuse2, &data.extFuse3,
                    &data.lockBits}) {
        f->reset();
    }
    setup.deviceBox.familyChoice.selectedIndex = 0;
    std::string folder = programFolder;
    // For example, "C:\Prog" becomes "C:\Prog/". An empty folder stays empty, and a trailing slash
    // or backslash is not doubled.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    s.flashFolder = s.eepromFolder = folder;
    setup.setLimitPrograms(false);
    setup.setLockProgrammer(false);
    setup.setMatchDeviceId(true);
    // The box and the setting it stands for agree: both on.
    setup.setEraseWholeSlot(true);
    setup.optionsBox.keepPowerOnBox.checked = false;
    setup.optionsBox.programCountField.setValue(5);
    setup.serviceBox.loaderSpeedChoice.select(1);
    data.programmerSpeed = 1;
    setup.serviceBox.pageDelayField.setValue(40);
    setup.serviceBox.halfPageDelayField.setValue(20);
    setup.optionsBox.errorRepeatCount.setValue(5);
    s.konOld = false;
    setup.optionsBox.resetPulseBox.checked = false;
    s.eraseDeviceSize = false;
    s.ppLedOn = false;
    data.skipEepromVerify = data.programUserRow = data.programBootRow = false;
    data.pulse12v = data.xmegaEraseEeprom = data.programFusesFirst = false;
    data.verifyFlash = data.programFuses = true;
    // The supply starts at the slider's highest position, which goes through the same handler that
    // the Voltage key uses.
    setup.onVccSliderMoved(setup.deviceBox.vccSlider.maxValue);
    setup.deviceBox.updiBaudChoice.select(0);
    s.serialNumberUsed = false;
    setup.filesBox.serialNumberStatus.caption.clear();
    s.serialLocation = 0;
    s.serialStart = 0;
    s.serialLsbFirst = true;
    s.serialInUserRow = false;
    s.serialLength = 4;
    s.lockTarget = false;
    // The common ending follows the resets so the boxes take the flags set above. The ELF file and
    // rows are cleared once more after it, so they end empty and off whatever the family handler
    // did.
    commonEnding(setup);
    data.elfFile.clear();
    data.elfFileLoaded = false;
    setup.filesBox.elfFileField.text.clear();
    data.userRowFile.clear();
    data.programUserRow = false;
    setup.filesBox.userRowStatus.caption = "User Row Off";
    data.bootRowFile.clear();
    data.programBootRow = false;
    setup.filesBox.bootRowStatus.caption.clear();
}

// How one key of the file comes from the window and goes back into it. A
// key without `load` is only written here: the ELF file and the rows are
// loaded once the device is settled (applyStoredFiles), and the programmer
// type is never read back.
struct TextKey {
    // This is the key's name within kSettingsSection.
    std::string_view key;
    // This text is read when the file lacks the key, and it is also what checkKeys checks then, so
    // it must pass the key's own check.
    std::string_view fallback;
    std::string (*save)(const forms::ProgramSetup&);
    // This is null for write-only keys, and loadKey then skips the key. saveKey calls `save` for
    // every entry, so `save` is never null.
    void (*load)(forms::ProgramSetup&, std::string);
    // Throws std::invalid_argument for a stored text the key cannot take.
    void (*check)(std::string_view) = nullptr;
};
// Whole numbers pass as 64 bits, and each load narrows them to its member's type.
struct IntegerKey {
    std::string_view key;
    // This is used when the key is missing. How a stored text that is not a number is read is left
    // to IniFile::readInteger.
    std::int64_t fallback;
    std::int64_t (*save)(const forms::ProgramSetup&);
    // This is null for keys never read back, such as ProgType.
    void (*load)(forms::ProgramSetup&, std::int64_t);
};
// An on/off key; its value is read and written through IniFile's bool calls.
struct FlagKey {
    std::string_view key;
    // This fallback is ignored when `fallbackFor` is set.
    bool fallback;
    bool (*save)(const forms::ProgramSetup&);
    void (*load)(forms::ProgramSetup&, bool);
    // Replaces `fallback` where the window's state decides it.
    bool (*fallbackFor)(const forms::ProgramSetup&) = nullptr;
};
using SettingKey = std::variant<TextKey, IntegerKey, FlagKey>;

// The parsed value is thrown away; only what fuseFromText throws matters, so checkKeys can refuse
// a fuse text before any value changes.
void checkFuseText(std::string_view text) {
    fuseFromText(text);
}

// Splits a pointer to a member into its class and its member type. Only the specialization below
// is defined, so any other argument fails to compile.
template <typename Pointer>
struct MemberTraits;
template <typename Owner, typename Value>
struct MemberTraits<Value Owner::*> {
    using OwnerType = Owner;
    using ValueType = Value;
};

// The record a member belongs to: the program's values or the window's settings.
template <typename Owner>
Owner& ownerOf(forms::ProgramSetup& setup) {
    // ProgramConfig members live in setup.data(). Any other owner is served from setup.settings(),
    // which compiles only for the settings type.
    if constexpr (std::is_same_v<Owner, ProgramConfig>) {
        return setup.data();
    } else {
        return setup.settings();
    }
}
// This const twin serves the save functions, which only read the setup.
template <typename Owner>
const Owner& ownerOf(const forms::ProgramSetup& setup) {
    if constexpr (std::is_same_v<Owner, ProgramConfig>) {
        return setup.data();
    } else {
        return setup.settings();
    }
}

// A key kept as it is in a member of the program's values or of the
// window's settings.
template <auto Member, typename Fallback>
constexpr SettingKey memberKey(std::string_view key, Fallback fallback) {
    using Owner = typename MemberTraits<decltype(Member)>::OwnerType;
    using Value = typename MemberTraits<decltype(Member)>::ValueType;
    // The member's type picks the entry kind. A FuseValue becomes hex text with a check, a string
    // becomes text, and a bool becomes a flag. Anything else becomes an integer that is cast back
    // to the member's type on load.
    if constexpr (std::is_same_v<Value, FuseValue>) {
        // Member is a template argument, so these lambdas capture nothing. They therefore convert
        // to the plain function pointers the entries hold, which lets the tables be constexpr.
        return TextKey{key, fallback,
                       [](const forms::ProgramSetup& setup) {
                           return fuseText(ownerOf<Owner>(setup).*Member);
                       },
                       [](forms::ProgramSetup& setup, std::string value) {
                           ownerOf<Owner>(setup).*Member = fuseFromText(value);
                       },
                       checkFuseText};
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return TextKey{
            key, fallback,
            [](const forms::ProgramSetup& setup) { return ownerOf<Owner>(setup).*Member; },
            [](forms::ProgramSetup& setup, std::string value) {
                ownerOf<Owner>(setup).*Member = std::move(value);
            }};
    } else if constexpr (std::is_same_v<Value, bool>) {
        return FlagKey{
            key, fallback,
            [](const forms::ProgramSetup& setup) { return ownerOf<Owner>(setup).*Member; },
            [](forms::ProgramSetup& setup, bool value) { ownerOf<Owner>(setup).*Member = value; }};
    } else {
        return IntegerKey{key, fallback,
                          [](const forms::ProgramSetup& setup) -> std::int64_t {
                              return ownerOf<Owner>(setup).*Member;
                          },
                          [](forms::ProgramSetup& setup, std::int64_t value) {
                              // The cast has no range check, so a stored number outside the
                              // member's type is not refused here.
                              ownerOf<Owner>(setup).*Member = static_cast<Value>(value);
                          }};
    }
}

// One of the UPDI fuse bytes, kept as text like the other fuses.
template <std::size_t Index>
constexpr SettingKey updiFuseKey(std::string_view key, const char* fallback) {
    // The index is fixed for each entry, and the value table uses 0 through 9.
    return TextKey{
        key, fallback,
        [](const forms::ProgramSetup& setup) { return fuseText(setup.data().updiFuses[Index]); },
        [](forms::ProgramSetup& setup, std::string value) {
            setup.data().updiFuses[Index] = fuseFromText(value);
        },
        checkFuseText};
}

// A key kept as the state of one of the option boxes, a list position or a
// count of the setup, through the setup's own inputs.
template <forms::SetupOption Which>
constexpr SettingKey optionKey(std::string_view key, bool fallback) {
    return FlagKey{key, fallback,
                   [](const forms::ProgramSetup& setup) { return setup.option(Which).checked; },
                   [](forms::ProgramSetup& setup, bool value) { setup.setOption(Which, value); }};
}
template <forms::SetupChoice Which>
constexpr SettingKey choiceKey(std::string_view key, std::int64_t fallback) {
    return IntegerKey{key, fallback,
                      [](const forms::ProgramSetup& setup) -> std::int64_t {
                          return setup.choice(Which).selectedIndex;
                      },
                      [](forms::ProgramSetup& setup, std::int64_t value) {
                          // The stored position is narrowed and handed to choose as it is; any
                          // range check is left to the setup.
                          setup.choose(Which, intValue(value));
                      }};
}
template <forms::SetupCount Which>
constexpr SettingKey countKey(std::string_view key, std::int64_t fallback) {
    return IntegerKey{
        key, fallback,
        [](const forms::ProgramSetup& setup) -> std::int64_t { return setup.count(Which).value; },
        [](forms::ProgramSetup& setup, std::int64_t value) { setup.setCount(Which, value); }};
}

// The family key is in neither table. writeSettings writes it itself and selectStoredFamily reads
// it, because it must be applied between the two tables.
constexpr std::string_view kFamilyKey = "ProgramMode";
constexpr std::string_view kElfFileKey = "ElfFilename";
constexpr std::string_view kElfLoadedKey = "ElfFileLoaded";
constexpr std::string_view kUserRowOnKey = "ProgUserId";
constexpr std::string_view kUserRowFileKey = "UserIdFilename";
// Spelled so in every file.
constexpr std::string_view kBootRowOnKey = "ProgBoootRow";
constexpr std::string_view kBootRowFileKey = "BootrowFilename";

// The device and its list position in each family, written after the
// family; they are loaded before it is applied.
constexpr auto kDeviceKeys = std::to_array<SettingKey>({
    memberKey<&ProgramConfig::deviceName>("Device", "ATmega128"),
    memberKey<&ProgramSettings::lastIspDevice>("AVRDevice", 0),
    memberKey<&ProgramSettings::lastJtagDevice>("JTAGDevice", 0),
    memberKey<&ProgramSettings::lastPdiDevice>("PDIDevice", 0),
    memberKey<&ProgramSettings::lastUpdiDevice>("UPDIDevice", 0),
    memberKey<&ProgramSettings::lastTpiDevice>("TDIDevice", 0),
});

// The values of the device's family, in the order they are written and
// loaded.
constexpr auto kValueKeys = std::to_array<SettingKey>({
    memberKey<&ProgramConfig::lowFuse>("LowFuse", "FF"),
    memberKey<&ProgramConfig::highFuse>("HighFuse", "FF"),
    memberKey<&ProgramConfig::extFuse>("ExtFuse", "FF"),
    memberKey<&ProgramConfig::extFuse2>("ExtFuse2", "00"),
    memberKey<&ProgramConfig::extFuse3>("ExtFuse3", "FF"),
    memberKey<&ProgramConfig::lockBits>("LockBits", "FF"),
    updiFuseKey<0>("Fuse0", "00"),
    updiFuseKey<1>("Fuse1", "00"),
    updiFuseKey<2>("Fuse2", "02"),
    updiFuseKey<3>("Fuse3", "00"),
    updiFuseKey<4>("Fuse4", "00"),
    updiFuseKey<5>("Fuse5", "F6"),
    updiFuseKey<6>("Fuse6", "07"),
    updiFuseKey<7>("Fuse7", "00"),
    updiFuseKey<8>("Fuse8", "00"),
    updiFuseKey<9>("Fuse9", "00"),
    TextKey{"FlashFile", "",
            [](const forms::ProgramSetup& setup) { return keptPath(setup.data().flashFile); },
            [](forms::ProgramSetup& setup, std::string value) { setup.setFlashFile(value); }},
    TextKey{"EepromFile", "",
            [](const forms::ProgramSetup& setup) { return keptPath(setup.data().eepromFile); },
            [](forms::ProgramSetup& setup, std::string value) { setup.setEepromFile(value); }},
    optionKey<forms::SetupOption::LimitPrograms>("LimitPrograms", false),
    optionKey<forms::SetupOption::LockProgrammer>("LockProgrammer", false),
    countKey<forms::SetupCount::Programs>("ProgCount", 5),
    optionKey<forms::SetupOption::MatchDeviceId>("MatchDeviceID", true),
    choiceKey<forms::SetupChoice::LoaderSpeed>("SPE", 1),
    IntegerKey{"DEL", 40,
               [](const forms::ProgramSetup& setup) -> std::int64_t {
                   return setup.serviceBox.pageDelayField.value;
               },
               [](forms::ProgramSetup& setup, std::int64_t value) {
                   setup.serviceBox.pageDelayField.setValue(value);
               }},
    IntegerKey{"DEL2", 20,
               [](const forms::ProgramSetup& setup) -> std::int64_t {
                   return setup.serviceBox.halfPageDelayField.value;
               },
               [](forms::ProgramSetup& setup, std::int64_t value) {
                   setup.serviceBox.halfPageDelayField.setValue(value);
               }},
    countKey<forms::SetupCount::ErrorRepeats>("REPEAT", 5),
    memberKey<&ProgramSettings::konOld>("KonOld", false),
    optionKey<forms::SetupOption::ResetPulse>("ResetPulse", false),
    // Read, but always written off.
    FlagKey{
        "EraseDeviceSize", false, [](const forms::ProgramSetup&) { return false; },
        [](forms::ProgramSetup& setup, bool value) { setup.settings().eraseDeviceSize = value; }},
    FlagKey{"EraseWholeSlot", false,
            [](const forms::ProgramSetup& setup) { return setup.settings().eraseWholeSlot; },
            [](forms::ProgramSetup& setup, bool value) { setup.setEraseWholeSlot(value); }},
    memberKey<&ProgramSettings::vddFirst>("VDD1st", true),
    memberKey<&ProgramSettings::ppLedOn>("PP_Led_on", false),
    memberKey<&ProgramConfig::skipFF>("e2_skipFF", false),
    // Same key as "MatchDeviceID" for the file: the program's value wins.
    memberKey<&ProgramConfig::matchDeviceId>("MatchDeviceId", false),
    // One key for the box's three roles: the current family decides.
    FlagKey{"VerifyFlash", true,
            [](const forms::ProgramSetup& setup) {
                const auto& data = setup.data();
                bool verify = data.verifyFlash;
                // The later tests win, giving the same choice as commonEnding: pulse12v for UPDI,
                // xmegaEraseEeprom for PDI, and verifyFlash otherwise.
                if (data.family == Family::Updi) verify = data.pulse12v;
                if (data.family == Family::Pdi) verify = data.xmegaEraseEeprom;
                return verify;
            },
            [](forms::ProgramSetup& setup, bool value) { setup.setVerifyFlash(value); },
            [](const forms::ProgramSetup& setup) {
                // With no stored key, the flag defaults on only where the box means flash verify.
                // For UPDI and PDI its meanings (12 V pulse, EEPROM erase) default off. The family
                // is already chosen, because value keys load after selectStoredFamily.
                const Family family = setup.data().family;
                return family != Family::Updi && family != Family::Pdi;
            }},
    memberKey<&ProgramConfig::programFusesFirst>("ProgramFusesFirst", false),
    memberKey<&ProgramConfig::programFuses>("ProgramFuses", true),
    memberKey<&ProgramConfig::skipEepromVerify>("SkipE2Verify", false),
    memberKey<&ProgramConfig::programmerSpeed>("ProgrammerSpeed", 1),
    TextKey{"Description", "",
            [](const forms::ProgramSetup& setup) { return setup.settings().description; },
            [](forms::ProgramSetup& setup, std::string value) {
                setup.settings().description = std::move(value);
                // The description field is refreshed so the window shows the loaded text, not the
                // old one.
                setup.filesBox.descriptionField.text = setup.settings().description;
            }},
    IntegerKey{"Voltage", 255,
               [](const forms::ProgramSetup& setup) -> std::int64_t {
                   return setup.deviceBox.vccSlider.position;
               },
               [](forms::ProgramSetup& setup, std::int64_t value) {
                   // The stored position goes through the slider handler rather than into the
                   // slider alone, so whatever follows a move follows here too. The fallback is
                   // 255.
                   setup.onVccSliderMoved(intValue(value));
               }},
    FlagKey{kUserRowOnKey, false,
            [](const forms::ProgramSetup& setup) { return setup.data().programUserRow; }, nullptr},
    TextKey{kUserRowFileKey, "",
            [](const forms::ProgramSetup& setup) { return keptPath(setup.data().userRowFile); },
            nullptr},
    FlagKey{kBootRowOnKey, false,
            [](const forms::ProgramSetup& setup) { return setup.data().programBootRow; }, nullptr},
    TextKey{kBootRowFileKey, "",
            [](const forms::ProgramSetup& setup) { return keptPath(setup.data().bootRowFile); },
            nullptr},
    FlagKey{kElfLoadedKey, false,
            [](const forms::ProgramSetup&
                   setup) { return setup.data().elfFileLoaded && !setup.data().elfFile.empty(); },
            nullptr},
    TextKey{kElfFileKey, "", [](const forms::ProgramSetup& setup) { return setup.data().elfFile; },
            nullptr},
    memberKey<&ProgramConfig::calByteLocation>("CalLocation", 0),
    memberKey<&ProgramConfig::calByteLocated>("CalLocated", 0),
    choiceKey<forms::SetupChoice::JtagSpeed>("JtagSpeed", 0),
    choiceKey<forms::SetupChoice::PdiTpiBaud>("PdiSpeed", 0),
    optionKey<forms::SetupOption::KeepPowerOn>("PowerHold", false),
    choiceKey<forms::SetupChoice::UpdiBaud>("updiBaudRate", 2),
    // Serial numbers are offered by third-version handhelds and portables.
    FlagKey{"SnUsed", false,
            [](const forms::ProgramSetup& setup) { return setup.settings().serialNumberUsed; },
            [](forms::ProgramSetup& setup, bool value) {
                // A stored "on" holds only for a third-version handheld or a portable. For
                // example, SnUsed=1 with any other programmer loads as off.
                const auto& kind = setup.programmer();
                setup.settings().serialNumberUsed =
                    value && (kind.isV3Handheld() || kind.type == ProgrammerType::Portable);
            }},
    memberKey<&ProgramSettings::serialLocation>("snLocation", 0),
    memberKey<&ProgramSettings::serialStart>("snInitValue", 0),
    memberKey<&ProgramSettings::serialLsbFirst>("snLsb1st", true),
    memberKey<&ProgramSettings::serialInUserRow>("snUserRow", true),
    IntegerKey{"snLength", 4,
               [](const forms::ProgramSetup& setup) -> std::int64_t {
                   return setup.settings().serialLength;
               },
               [](forms::ProgramSetup& setup, std::int64_t value) {
                   auto& length = setup.settings().serialLength;
                   length = intValue(value);
                   // For example, a stored 0 or 7 becomes 4, while 1 through 4 are kept.
                   if (length < 1 || length > 4) length = 4;
               }},
    optionKey<forms::SetupOption::TpiHvp>("tpiHvp", false),
    IntegerKey{"ProgType", 0,
               [](const forms::ProgramSetup& setup)
                   -> std::int64_t { return programmerTypeCode(setup.programmer().type); },
               nullptr},
    memberKey<&ProgramSettings::lockTarget>("LockTarget", false),
});

void loadKey(const IniFile& ini, forms::ProgramSetup& setup, const TextKey& entry) {
    if (entry.load == nullptr) return;
    try {
        // A missing key gives the fallback text; what `load` throws as std::invalid_argument
        // becomes a BadSetting led by the key name, as in "LowFuse: ...".
        entry.load(setup, ini.readString(kSection, entry.key, std::string(entry.fallback)));
    } catch (const std::invalid_argument& e) {
        throw BadSetting(std::string(entry.key) + ": " + e.what());
    }
}
void loadKey(const IniFile& ini, forms::ProgramSetup& setup, const IntegerKey& entry) {
    if (entry.load == nullptr) return;
    // Unlike text keys, nothing thrown here is turned into a BadSetting.
    entry.load(setup, ini.readInteger(kSection, entry.key, entry.fallback));
}
void loadKey(const IniFile& ini, forms::ProgramSetup& setup, const FlagKey& entry) {
    if (entry.load == nullptr) return;
    // The fallback is worked out from the setup as it stands at this point in the load order, not
    // when the table was built.
    const bool fallback = entry.fallbackFor != nullptr ? entry.fallbackFor(setup) : entry.fallback;
    entry.load(setup, ini.readBool(kSection, entry.key, fallback));
}

void saveKey(IniFile& ini, const forms::ProgramSetup& setup, const TextKey& entry) {
    // `save` is called without a null test, which every entry's non-null `save` allows.
    ini.writeString(kSection, entry.key, entry.save(setup));
}
void saveKey(IniFile& ini, const forms::ProgramSetup& setup, const IntegerKey& entry) {
    ini.writeInteger(kSection, entry.key, entry.save(setup));
}
void saveKey(IniFile& ini, const forms::ProgramSetup& setup, const FlagKey& entry) {
    ini.writeBool(kSection, entry.key, entry.save(setup));
}

// Table order is load order, so each entry sees what the earlier ones set.
void loadKeys(const IniFile& ini, forms::ProgramSetup& setup, std::span<const SettingKey> keys) {
    for (const auto& key : keys) {
        // std::visit picks the loadKey overload for whichever alternative the entry holds.
        std::visit([&](const auto& entry) { loadKey(ini, setup, entry); }, key);
    }
}

// Every stored text the keys would refuse, before anything is applied.
void checkKeys(const IniFile& ini, std::span<const SettingKey> keys) {
    for (const auto& key : keys) {
        // Only text keys with a check can be refused; integer and flag keys pass untested.
        const auto* entry = std::get_if<TextKey>(&key);
        if (entry == nullptr || entry->check == nullptr) continue;
        try {
            // The check reads with the same fallback as the load, so it sees exactly the text the
            // load would get.
            entry->check(ini.readString(kSection, entry->key, std::string(entry->fallback)));
        } catch (const std::invalid_argument& e) {
            throw BadSetting(std::string(entry->key) + ": " + e.what());
        }
    }
}

void saveKeys(IniFile& ini, const forms::ProgramSetup& setup, std::span<const SettingKey> keys) {
    for (const auto& key : keys) {
        std::visit([&](const auto& entry) { saveKey(ini, setup, entry); }, key);
    }
}

// The stored family and its device list; the stored device name is selected
// when the position in that list stands for another device.
void selectStoredFamily(const IniFile& ini, forms::ProgramSetup& setup) {
    // The name is taken before the family is applied, so the name compared and selected below is
    // the one the Device key loaded.
    const std::string storedDevice = setup.data().deviceName;
    std::int64_t mode = ini.readInteger(kSection, kFamilyKey, 0);
    const auto count = static_cast<std::int64_t>(setup.deviceBox.familyChoice.items.size());
    // A position outside the list falls back to the first family, and so does any position when
    // the list holds only one family. For example, a stored 3 with three families gives 0.
    if (mode < 0 || mode >= count || count == 1) mode = 0;
    setup.deviceBox.familyChoice.selectedIndex = static_cast<int>(mode);
    setup.onFamilyChosen();
    // A position stands for a name only in the device list it was taken
    // from; the stored name decides when the list holds it.
    if (!devices::sameDeviceName(setup.deviceBox.deviceChoice.selectedText(), storedDevice)) {
        setup.selectDevice(storedDevice);
    }
}

void applyStoredUserRow(const IniFile& ini, forms::ProgramSetup& setup) {
    auto& data = setup.data();
    // Both keys are read here rather than through the table, because the row's file can only be
    // loaded once the device is settled.
    data.programUserRow = ini.readBool(kSection, kUserRowOnKey, false);
    data.userRowFile = ini.readString(kSection, kUserRowFileKey, "");
    bool loaded = false;
    if (!data.userRowFile.empty()) {
        // The row is sized before the file is loaded into it.
        data.userRow.setSize(ProgramConfig::kUserRowSize);
        loaded = setup.loadUserRow(data.userRowFile);
    }
    // A row switched on without its data would store erased bytes.
    if (!loaded) data.programUserRow = false;
    setup.filesBox.userRowStatus.caption = loaded ? "User ID On" : "User ID Off";
}

void applyStoredBootRow(const IniFile& ini, forms::ProgramSetup& setup) {
    auto& data = setup.data();
    // Without boot save on the device, the stored boot-row keys are not read and the row stays
    // off.
    if (!hasBootSave(setup)) {
        setup.filesBox.bootRowStatus.caption.clear();
        data.programBootRow = false;
        return;
    }
    data.programBootRow = ini.readBool(kSection, kBootRowOnKey, false);
    data.bootRowFile = ini.readString(kSection, kBootRowFileKey, "");
    bool loaded = false;
    if (!data.bootRowFile.empty()) {
        data.bootRow.setSize(ProgramConfig::kBootRowSize);
        loaded = setup.loadBootRow(data.bootRowFile);
    }
    if (!loaded) data.programBootRow = false;
    // The boot-row caption is "On" or "Off", while the user-row caption spells out "User ID".
    setup.filesBox.bootRowStatus.caption = loaded ? "On" : "Off";
}

// The ELF file and the rows depend on the settled device and on files they
// name.
void applyStoredFiles(const IniFile& ini, forms::ProgramSetup& setup) {
    auto& data = setup.data();
    data.elfFile = ini.readString(kSection, kElfFileKey, "");
    // A stored "loaded" holds only with a file name, by the same rule as the save; for example,
    // ElfFileLoaded=1 with an empty ElfFilename gives false.
    data.elfFileLoaded = ini.readBool(kSection, kElfLoadedKey, false) && !data.elfFile.empty();
    applyStoredUserRow(ini, setup);
    applyStoredBootRow(ini, setup);
}

void applyStored(const IniFile& ini, forms::ProgramSetup& setup) {
    // Stored values are being applied: device changes keep files and rows.
    setup.data().firstLoad = true;
    // Device keys go first, because selectStoredFamily compares the loaded name and positions.
    // Value keys follow, so family-based fallbacks see the chosen family, and the files come last.
    loadKeys(ini, setup, kDeviceKeys);
    selectStoredFamily(ini, setup);
    loadKeys(ini, setup, kValueKeys);
    commonEnding(setup);
    applyStoredFiles(ini, setup);
    // The caption follows the loaded flag, which SnUsed's load has already limited to programmers
    // that offer serial numbers.
    setup.filesBox.serialNumberStatus.caption = setup.settings().serialNumberUsed ? "On" : "Off";
}

}  // namespace

void writeSettings(IniFile& ini, const forms::ProgramSetup& setup) {
    // The family is written before the tables, which keeps the file in the same order as the load.
    ini.writeInteger(kSection, kFamilyKey, setup.deviceBox.familyChoice.selectedIndex);
    // Every table key is written, even when it equals its fallback.
    saveKeys(ini, setup, kDeviceKeys);
    saveKeys(ini, setup, kValueKeys);
}

WindowPreferences readPreferences(const IniFile& ini) {
    // A missing key gives empty text, which means the window's own font and no saved placement.
    return {ini.readString(kSection, kListFontKey, ""),
            ini.readString(kSection, kWindowPlacementKey, "")};
}

void writePreferences(IniFile& ini, const WindowPreferences& preferences) {
    // A line break would end the line and start keys of its own.
    const auto oneLine = [](const std::string& s) {
        // Empty text is not written, so a key already in the file keeps its old value; nothing
        // here removes a key.
        return !s.empty() && s.find_first_of("\r\n") == std::string::npos;
    };
    if (oneLine(preferences.listFont)) {
        ini.writeString(kSection, kListFontKey, preferences.listFont);
    }
    if (oneLine(preferences.windowPlacement)) {
        ini.writeString(kSection, kWindowPlacementKey, preferences.windowPlacement);
    }
}

void checkSettings(const IniFile& ini) {
    // The device table is checked before the value table, and the first refused text ends the
    // check.
    checkKeys(ini, kDeviceKeys);
    checkKeys(ini, kValueKeys);
}

void applySettings(const IniFile* ini, forms::ProgramSetup& setup,
                   const std::string& programFolder) {
    // A null document means there are no stored settings, so the fresh-start values apply.
    if (ini == nullptr) {
        freshStart(setup, programFolder);
    } else {
        applyStored(*ini, setup);
    }
}

bool saveSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const WindowPreferences* preferences) {
    try {
        // Keys of other versions in an existing file are kept.
        IniFile ini;
        try {
            // A file that cannot be loaded, missing or not, is met by the inner catch.
            ini = IniFile::load(fileName);
        } catch (const files::FileLoadError&) {
            // An unreadable old file is replaced as a whole.
            ini = IniFile();
        }
        writeSettings(ini, setup);
        if (preferences != nullptr) writePreferences(ini, *preferences);
        // A FileLoadError thrown by the save reaches the outer catch; any other exception passes
        // to the caller.
        ini.save(fileName);
        return true;
    } catch (const files::FileLoadError&) {
        // The message is the text, a double break and the file name.
        setup.prompt().tell(PromptKind::Error, "Error creating Settings File\r\r" + fileName);
        return false;
    }
}

void readSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const std::string& programFolder) {
    const IniFile ini = IniFile::read(fileName);
    // The check comes before the apply, so a BadSetting leaves the setup untouched; a read failure
    // throws before either runs.
    checkSettings(ini);
    applySettings(&ini, setup, programFolder);
}

void loadSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const std::string& programFolder, WindowPreferences* preferences) {
    std::error_code ec;
    // With an error code, std::filesystem::exists answers false on failure, so a path that cannot
    // be examined counts as missing and gives the fresh start with no message.
    if (!std::filesystem::exists(platform::pathFromUtf8(fileName), ec)) {
        applySettings(nullptr, setup, programFolder);
        return;
    }
    IniFile ini;
    try {
        ini = IniFile::load(fileName);
    } catch (const files::FileLoadError& e) {
        // The load error's own text is reported, and the setup still gets the fresh start.
        setup.prompt().tell(PromptKind::Error, e.what());
        applySettings(nullptr, setup, programFolder);
        return;
    }
    // The preferences stand apart from the setup: a bad setup value does not
    // take the font with it.
    if (preferences != nullptr) *preferences = readPreferences(ini);
    try {
        checkSettings(ini);
    } catch (const BadSetting& e) {
        // The message is the file name, a double break and the BadSetting text with its key.
        setup.prompt().tell(PromptKind::Error, fileName + "\r\r" + e.what());
        applySettings(nullptr, setup, programFolder);
        return;
    }
    // Every text has passed its check, so the apply can no longer fail on a refused text.
    applySettings(&ini, setup, programFolder);
}

}  // namespace drumlo::app
