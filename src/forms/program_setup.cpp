/*
 * Keeps the left-hand setup controls in step with the ProgramConfig and ProgramSettings held by
 * reference, and drives the fuse editor and the user prompt. The constructor builds every box and
 * then calls adaptToProgrammer. That call rebuilds the family list and runs onFamilyChosen:
 * resetFamilyControls, showFamilyControls, chooseFamilyDevice, then onDeviceChosen, which updates
 * the fuse editor, the sizes and the fuse lines. The option setters write both the box and the
 * stored value. A quick search raises settings_.applyingQuickSearch and fills searchDevice_ around
 * onFamilyChosen so the found device survives the reset and is selected by name. Free functions
 * map list indexes to speed and baud codes and convert between slider positions and voltage text.
 */
#include "forms/program_setup.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"
#include "files/file_loader.h"
#include "files/image_error.h"
#include "fuses/updi_fuse_editor.h"
#include "program/path_text.h"

namespace drumlo::forms {

using devices::Device;
using devices::deviceList;
using devices::Interface;
using devices::InterfaceSet;

namespace {

// A slider position times this gives volts: position 255 is 4.998, shown as "5.00".
constexpr double kVoltsPerStep = 0.0196;
// Slider limit for Xmega devices, applied in onDeviceChosen: 183 × 0.0196 = 3.5868, shown as
// "3.59".
constexpr std::int32_t kXmegaMaxPosition = 183;

// The ISP hint. setErrorCodeHint appends the checksum part below unless the programmer is a plain
// Keyfob.
constexpr const char* kIspErrorCodes =
    "Red Error Codes: 2- ISP Entry, 3- Data, 4- Code,5- Fuses, 6- Count Limit, 7- Device ID, 8 "
    "- Empty Slot";
constexpr const char* kChecksumErrorCodes =
    ", 9 - Header Checksum Error, 10 - Flash Checksum Error";
// Used for every family whose branch calls setErrorCodeHint(false). The UPDI branch makes no call,
// so it keeps whichever hint was set before.
constexpr const char* kJtagErrorCodes =
    "Red Error Codes: 2- JTAG Entry, 3- Data, 4- Code,5- Fuses, 6- Count Limit, 7- Device ID, 8 "
    "- Empty Slot, 9 - Header Checksum Error, 10 - Flash Checksum Error, 9,10,11,12 - Timeout";

// Each byte goes through unsigned char so that bytes above 127 reach toupper as non-negative
// values.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Case-insensitive substring test: "ATxmega128A1" contains "XMEGA" and also "xmega".
bool containsNoCase(std::string_view text, std::string_view part) {
    return upper(text).find(upper(part)) != std::string::npos;
}

CheckBox makeCheck(std::string name, std::string caption, std::string hint = {}) {
    CheckBox b;
    b.name = std::move(name);
    b.caption = std::move(caption);
    b.hint = std::move(hint);
    return b;
}

Choice makeChoice(std::string name, std::string caption, std::vector<std::string> items,
                  int index) {
    Choice c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.items = std::move(items);
    c.selectedIndex = index;
    return c;
}

SpinField makeSpin(std::string name, std::string caption, std::int32_t lo, std::int32_t hi,
                   std::int32_t value) {
    SpinField s;
    s.name = std::move(name);
    s.caption = std::move(caption);
    s.minValue = lo;
    s.maxValue = hi;
    s.value = value;
    return s;
}

// Unlike the other makers, this one takes visibility as an argument.
Control makeControl(std::string name, std::string caption, std::string hint, bool visible) {
    Control c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.hint = std::move(hint);
    c.visible = visible;
    return c;
}

// "/a", "\\a" and "C:a" count as absolute; "hex/a.hex" and the empty string do not.
bool isAbsolutePath(std::string_view p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) ||
           (p.size() > 1 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':');
}

// Drops the first name that contains stopper, ignoring case, and every name after it. A list with
// no match comes back whole. Example: {"ATmega16","ATxmega32A4","ATmega32"} with "xmega" gives
// {"ATmega16"}.
std::vector<std::string> upTo(std::vector<std::string> names, std::string_view stopper) {
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return containsNoCase(n, stopper); });
    names.erase(it, names.end());
    return names;
}

// ISP is the only family without its own interface and maps to Eisp.
Interface hardwareOf(Family f) {
    switch (f) {
        case Family::Jtag:
            return devices::Interface::Jtag;
        case Family::Tpi:
            return devices::Interface::Tpi;
        case Family::Updi:
            return devices::Interface::Updi;
        case Family::Pdi:
            return devices::Interface::Pdi;
        case Family::Isp:
            break;
    }
    return devices::Interface::Eisp;
}

}  // namespace

// Two decimals of position × 0.0196: position 168 gives 3.2928, shown as "3.29".
std::string voltageText(std::int32_t position) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", position * kVoltsPerStep);
    return buf;
}

// Trims spaces and tabs, then needs the whole rest to parse as a finite number. Empty, blank,
// "3.3V" and "inf" give nullopt. Example: " 3.3 " is 3.3 / 0.0196 = 168.37, which gives 168. "9"
// is 459.2, which rounds to 459 and is then clamped to maxValue.
std::optional<std::int32_t> voltagePosition(std::string_view text, std::int32_t maxValue) {
    std::string t(text);
    const auto first = t.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    t = t.substr(first, t.find_last_not_of(" \t") - first + 1);
    char* end = nullptr;
    const double volts = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(volts)) return std::nullopt;
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double steps = std::nearbyint(volts / kVoltsPerStep);
    // Clamping before the cast keeps huge or negative volts inside 0..maxValue, so the conversion
    // to int32 cannot overflow.
    return static_cast<std::int32_t>(std::clamp(steps, 0.0, static_cast<double>(maxValue)));
}

// programmerSpeed is the index into ispClockChoice's eight items. Example: index 5 gives 10.
// Anything outside 0..7 gives 1.
std::uint8_t ispSpeedCode(std::int32_t programmerSpeed) {
    static constexpr std::uint8_t kCodes[] = {0, 2, 3, 4, 6, 10, 100, 255};
    if (programmerSpeed < 0 || programmerSpeed > 7) return 1;
    return kCodes[programmerSpeed];
}

// The index into jtagSpeedChoice's four items. Example: 2 gives 10. Out of range gives 0, the same
// as index 0.
std::uint8_t jtagSpeedCode(int index) {
    static constexpr std::uint8_t kCodes[] = {0, 6, 10, 25};
    return index >= 0 && index < 4 ? kCodes[index] : 0;
}

// The index into pdiTpiBaudChoice. Example: 3 gives 29. Out of range gives 2, the same as index 0.
std::uint8_t pdiTpiBaudCode(int index) {
    static constexpr std::uint8_t kCodes[] = {2, 4, 9, 29};
    return index >= 0 && index < 4 ? kCodes[index] : 2;
}

// Only indexes 1 and 2 use the table (18 and 39). Index 0, -1 and anything larger give 10 on a
// KeyfobV3 and 4 otherwise.
std::uint8_t updiBaudCode(int index, ProgrammerType programmerType) {
    static constexpr std::uint8_t kCodes[] = {4, 18, 39};
    if (index < 1 || index > 2) return programmerType == ProgrammerType::KeyfobV3 ? 10 : 4;
    return kCodes[index];
}

// Indexes 0..3 give 5, 23, 47 and 99. Every other index, including loaderSpeedChoice items 4 to 7,
// gives 250.
std::int32_t loaderSpeedDivisor(int index) {
    static constexpr std::int32_t kDivisors[] = {5, 23, 47, 99};
    return index >= 0 && index < 4 ? kDivisors[index] : 250;
}

// The level handed to QuickSearchDialogModel. A V3 portable or V3 handheld gets 4, a KeyfobV3 5, a
// V1 type 2, other V2 and portable types 3 or 1. Unlisted types such as the plain Keyfob get 0.
int quickSearchLevel(const ProgrammerKind& kind) {
    switch (kind.type) {
        case ProgrammerType::Portable:
            return kind.isPortableV3() ? 4 : 1;
        case ProgrammerType::SingleV1:
        case ProgrammerType::EightWayV1:
            return 2;
        case ProgrammerType::SingleV2:
        case ProgrammerType::EightWayV2:
            return kind.isV3Handheld() ? 4 : 3;
        case ProgrammerType::KeyfobV3:
            return 5;
        default:
            return 0;
    }
}

// The family and device lists start empty with index -1 until adaptToProgrammer and
// chooseFamilyDevice fill them. The UPDI baud items are also set there, per programmer. The ISP
// clock starts at index 1. The VCC field text is derived from the slider's starting position so
// the two agree.
void ProgramSetup::createSpeedControls() {
    deviceBox.familyChoice = makeChoice("familyChoice", "", {}, -1);
    deviceBox.deviceChoice = makeChoice("deviceChoice", "", {}, -1);
    deviceBox.ispClockChoice = makeChoice(
        "ispClockChoice", "Programmer Speed - ISP CLK",
        {"Fastest              1MHz", "Fast                   500KHz", "Medium Fast     250KHz",
         "Medium             175KHz", "Medium Slow    125KHz", "Slow                   75KHz",
         "Very Slow           10KHz", "Slowest               5KHz"},
        1);
    deviceBox.jtagSpeedChoice =
        makeChoice("jtagSpeedChoice", "JTAG Speed", {"Fast", "Medium Fast", "Medium", "Slow"}, 0);
    deviceBox.jtagSpeedChoice.visible = false;
    deviceBox.pdiTpiBaudChoice = makeChoice("pdiTpiBaudChoice", "PDI/TPI Baud Rate",
                                            {"230400", "115200", "57600", "19200"}, 0);
    deviceBox.pdiTpiBaudChoice.visible = false;
    deviceBox.updiBaudChoice = makeChoice("updiBaudChoice", "UPDI Baud Rate", {}, 0);
    deviceBox.updiBaudChoice.visible = false;
    deviceBox.vccLabel = makeLabel("vccLabel", "VCC Level");
    deviceBox.vccSlider.name = "vccSlider";
    deviceBox.vccField.name = "vccField";
    deviceBox.vccField.text = voltageText(deviceBox.vccSlider.position);
    deviceBox.vccUnit = makeLabel("vccUnit", "V");
}

void ProgramSetup::createOptionBoxes() {
    optionsBox.matchDeviceIdBox = makeCheck("matchDeviceIdBox", "Match Device ID");
    optionsBox.skipFfBox = makeCheck("skipFfBox", "Skip 0xFF in EEPROM");
    optionsBox.verifyFlashBox = makeCheck("verifyFlashBox", "Verify Flash");
    optionsBox.verifyFlashBox.visible = false;
    optionsBox.programFusesBox = makeCheck("programFusesBox", "Program Fuses");
    optionsBox.programFusesFirstBox =
        makeCheck("programFusesFirstBox", "Program Fuses First", "Will not work on locked AVR");
    optionsBox.skipEepromVerifyBox = makeCheck("skipEepromVerifyBox", " Skip EEPROM Verify");
    optionsBox.skipEepromVerifyBox.visible = false;
    optionsBox.resetPulseBox = makeCheck("resetPulseBox", "Reset Pulse and Off Delay");
    optionsBox.tpiHvpBox = makeCheck("tpiHvpBox", "HVP Entry");
    optionsBox.tpiHvpBox.visible = false;
    optionsBox.eraseWholeSlotBox = makeCheck("eraseWholeSlotBox", "Erase Whole Slot",
                                             "Off = Just erase file size, On=Erase Whole Slot");
    optionsBox.eraseWholeSlotBox.visible = false;
    optionsBox.lockProgrammerBox = makeCheck("lockProgrammerBox", "Lock Programmer");
    optionsBox.limitProgramsBox = makeCheck("limitProgramsBox", "Limit Programs Allowed");
    // The settings file keeps this box; the window described here never shows it.
    optionsBox.keepPowerOnBox = makeCheck("keepPowerOnBox", "");
    optionsBox.keepPowerOnBox.visible = false;
    optionsBox.programCountLabel = makeLabel("programCountLabel", "Number of Programs");
    optionsBox.programCountField = makeSpin("programCountField", "", 1, 65535, 10);
    optionsBox.programsLeftLabel = makeLabel("programsLeftLabel", "", false);
    optionsBox.errorRepeatLabel = makeLabel("errorRepeatLabel", "LED (Error)  Repeat Count");
    optionsBox.errorRepeatCount = makeSpin("errorRepeatCount", "", 0, 255, 5);
}

// The fuse lines are named from "fuseLine1". The visibility argument is true for the first five,
// the same lines resetFamilyControls shows again. showFuseLines later sets the real visibility per
// device.
void ProgramSetup::createFuseDisplay() {
    fusesBox.fusesPanel =
        makeControl("fusesPanel", "FUSES", "Unimplemented Fuses masked to 1", true);
    for (std::size_t i = 0; i < fusesBox.fuseLines.size(); ++i) {
        fusesBox.fuseLines[i] = makeLabel("fuseLine" + std::to_string(i + 1), "", i < 5);
    }
    fusesBox.lockLine = makeLabel("lockLine");
    fusesBox.updiLockLine = makeLabel("updiLockLine", "", false);
}

// fileReadLabels is ordered EEPROM, flash, ELF, user row. loadUserRow uses index 3, and
// onDeviceChosen clears only indexes 0 to 2.
void ProgramSetup::createFileControls() {
    filesBox.flashFileField.name = "flashFileField";
    filesBox.eepromFileField.name = "eepromFileField";
    filesBox.elfFileField.name = "elfFileField";
    filesBox.eepromLabel = makeLabel("eepromLabel");
    filesBox.eepromBrowseButton = makeControl("eepromBrowseButton", "Browse", "", true);
    filesBox.fileReadLabels = {makeLabel("eepromReadLabel"), makeLabel("flashReadLabel"),
                               makeLabel("elfReadLabel"), makeLabel("userRowReadLabel")};
    filesBox.userRowButton =
        makeControl("userRowButton", "User Row", "Load from File or use ELF file", false);
    filesBox.userRowStatus = makeLabel("userRowStatus", "User Row Off", false);
    filesBox.bootRowButton =
        makeControl("bootRowButton", "Boot Row", "Load File or use ELF file", false);
    filesBox.bootRowStatus = makeLabel("bootRowStatus", "", false);
    filesBox.serialNumberButton = makeControl("serialNumberButton", "Serial Number", "", false);
    filesBox.serialNumberStatus = makeLabel("serialNumberStatus", "", false);
    filesBox.readCalibrationButton =
        makeControl("readCalibrationButton", "Read Calibration ", "", false);
    filesBox.descriptionField.name = "descriptionField";
    selectedDescriptionField.name = "selectedDescriptionField";
    selectedDescriptionField.enabled = false;
    selectedSlotCaption = makeLabel("selectedSlotCaption");
    selectedSlotNumber = makeLabel("selectedSlotNumber");
}

// The loader speed and delay fields stay hidden until showServiceControls.
void ProgramSetup::createServiceControls() {
    serviceBox.loaderSpeedLabel = makeLabel("loaderSpeedLabel", "Speed", false);
    serviceBox.loaderSpeedChoice =
        makeChoice("loaderSpeedChoice", "Loader Speed",
                   {"0 - Fastest", "1 - Fast", "2", "3", "4", "5", "6", "7 - Slowest"}, 1);
    serviceBox.loaderSpeedChoice.visible = false;
    serviceBox.pageDelayField = makeSpin("pageDelayField", "Page Delay", 1, 255, 40);
    serviceBox.pageDelayField.visible = false;
    serviceBox.halfPageDelayField = makeSpin("halfPageDelayField", "Half Delay", 1, 255, 10);
    serviceBox.halfPageDelayField.visible = false;
}

ProgramSetup::ProgramSetup(ProgramConfig& data, program::ProgramSettings& settings,
                           fuses::FuseEditor& fuseEditor, UserPrompt& prompt)
    : data_(data), settings_(settings), fuseEditor_(fuseEditor), prompt_(prompt) {
    // Every control must exist before the boxes below copy data_ and before adaptToProgrammer
    // reads and rewrites them.
    createSpeedControls();
    createOptionBoxes();
    createFuseDisplay();
    createFileControls();
    createServiceControls();

    // The boxes show what the program settings hold.
    optionsBox.matchDeviceIdBox.checked = data_.matchDeviceId;
    optionsBox.skipFfBox.checked = data_.skipFF;
    optionsBox.programFusesBox.checked = data_.programFuses;
    optionsBox.programFusesFirstBox.checked = data_.programFusesFirst;
    optionsBox.programFusesFirstBox.enabled = data_.programFuses;
    optionsBox.skipEepromVerifyBox.checked = data_.skipEepromVerify;
    optionsBox.eraseWholeSlotBox.checked = settings_.eraseWholeSlot;
    // The count field's enablement follows the limit box, matching what setLimitPrograms does
    // later.
    optionsBox.programCountField.enabled = optionsBox.limitProgramsBox.checked;

    // Runs the whole family and device chain for the starting kind_. This fills the family and
    // device lists and may write settings_ and data_ (device, sizes, fuses).
    adaptToProgrammer(kind_);
}

// ---------------------------------------------------------------------------
// Families and devices

Family ProgramSetup::familyAt(int index) const {
    // An index outside the offered families gives ISP, the family every programmer has at position
    // 0.
    if (index < 0 || index >= static_cast<int>(deviceBox.familyCodes.size())) return Family::Isp;
    return deviceBox.familyCodes[static_cast<std::size_t>(index)];
}

// Returns -1 when this programmer does not offer the family; applyQuickSearch relies on that.
int ProgramSetup::familyIndex(Family f) const {
    const auto it = std::find(deviceBox.familyCodes.begin(), deviceBox.familyCodes.end(), f);
    return it == deviceBox.familyCodes.end() ? -1
                                             : static_cast<int>(it - deviceBox.familyCodes.begin());
}

// The old kind_ is read before it is overwritten so that a change to or from a KeyfobV3 can carry
// the UPDI position across. ISP is always first. A plain Keyfob gets nothing more. A KeyfobV3 gets
// UPDI where other programmers get JTAG. Handhelds and V3 portables add TPI. V2 single and
// eight-way programmers and V3 portables add UPDI then PDI.
void ProgramSetup::adaptToProgrammer(const ProgrammerKind& kind) {
    const bool wasKeyfobV3 = kind_.type == ProgrammerType::KeyfobV3;
    int index = deviceBox.familyChoice.selectedIndex;
    kind_ = kind;
    const ProgrammerType type = kind.type;
    const bool keyfobV3 = type == ProgrammerType::KeyfobV3;
    const bool v3Portable = type == ProgrammerType::Portable && kind.isPortableV3();

    deviceBox.familyCodes = {Family::Isp};
    if (type != ProgrammerType::Keyfob) {
        deviceBox.familyCodes.push_back(keyfobV3 ? Family::Updi : Family::Jtag);
        if (isHandheld(type) || v3Portable) deviceBox.familyCodes.push_back(Family::Tpi);
        if (type == ProgrammerType::SingleV2 || type == ProgrammerType::EightWayV2 || v3Portable) {
            deviceBox.familyCodes.push_back(Family::Updi);
            deviceBox.familyCodes.push_back(Family::Pdi);
        }
    }
    deviceBox.familyChoice.items.clear();
    for (const Family f : deviceBox.familyCodes) {
        // Captions are picked by familyCode(f), so the text follows the family codes, not the list
        // position.
        static constexpr const char* kCaptions[] = {"ISP", "JTAG", "TPI", "UPDI", "PDI"};
        deviceBox.familyChoice.items.emplace_back(kCaptions[familyCode(f)]);
    }
    // The UPDI entry sits at position 1 on the V3 keyfob and 3 elsewhere.
    if (wasKeyfobV3 && !keyfobV3 && index == 1) index = 3;
    if (!wasKeyfobV3 && keyfobV3 && index == 3) index = 1;
    // A remembered index past the end of the new list, or negative, falls back to ISP at 0.
    if (index < 0 || index >= static_cast<int>(deviceBox.familyChoice.items.size())) index = 0;
    deviceBox.familyChoice.selectedIndex = index;

    if (keyfobV3) {
        deviceBox.updiBaudChoice.items = {"Default", "Medium", "Slow"};
        deviceBox.updiBaudChoice.hint.clear();
    } else {
        deviceBox.updiBaudChoice.items = {"Default          1MHz", "Medium        250KHz",
                                          "Slow              120KHz"};
        deviceBox.updiBaudChoice.hint =
            "Chosse default above 3.3V. For lower voltages select Medium or Slow";
    }
    deviceBox.updiBaudChoice.selectIfPresent(deviceBox.updiBaudChoice.selectedIndex);
    // A negative index left after reselecting becomes 0, the first baud item.
    if (deviceBox.updiBaudChoice.selectedIndex < 0) deviceBox.updiBaudChoice.selectedIndex = 0;

    showTypeControls();
    // The family chain runs even when the index is unchanged, because the family list, the device
    // lists and the programmer kind may all differ now.
    onFamilyChosen();
}

// Keyfobs lose the VCC controls, the lock-programmer box and the program limit controls.
// Multi-slot programmers show erase-whole-slot in place of the reset pulse box. For a KeyfobV3 the
// program count caption is left as it was.
void ProgramSetup::showTypeControls() {
    const ProgrammerType type = kind_.type;
    const bool keyfob = kind_.isKeyfob();
    const bool multi = kind_.isMultiSlot();
    deviceBox.vccLabel.visible = deviceBox.vccSlider.visible = deviceBox.vccField.visible =
        deviceBox.vccUnit.visible = !keyfob;
    optionsBox.matchDeviceIdBox.visible = true;
    optionsBox.lockProgrammerBox.visible = !keyfob;
    optionsBox.resetPulseBox.visible = !multi;
    optionsBox.eraseWholeSlotBox.visible = multi;
    const bool limits = !keyfob;
    optionsBox.limitProgramsBox.visible = optionsBox.programCountLabel.visible =
        optionsBox.programCountField.visible = limits;
    if (multi) {
        optionsBox.programCountLabel.caption = "Number of Programs/slot";
    } else if (type == ProgrammerType::Keyfob) {
        optionsBox.programCountLabel.caption.clear();
    } else if (type != ProgrammerType::KeyfobV3) {
        optionsBox.programCountLabel.caption = "Number of Programs";
    }
}

// For V1 single and eight-way programmers and for non-V3 portables, the JTAG list is cut at the
// first name containing "xmega". The UPDI list comes from UpdiAvr for a KeyfobV3, a V3 handheld or
// a V3 portable, and from Updi otherwise. ISP uses the Eisp list.
std::vector<std::string> ProgramSetup::familyDeviceList(Family f, int index) const {
    const auto& list = deviceList();
    const ProgrammerType type = kind_.type;
    switch (f) {
        case Family::Jtag: {
            auto names = list.namesFor(InterfaceSet{devices::Interface::Jtag});
            if (type == ProgrammerType::SingleV1 || type == ProgrammerType::EightWayV1 ||
                (type == ProgrammerType::Portable && !kind_.isPortableV3())) {
                return upTo(std::move(names), "xmega");
            }
            return names;
        }
        case Family::Tpi:
            return list.namesFor(InterfaceSet{devices::Interface::Tpi});
        case Family::Updi: {
            const bool avrList = (type == ProgrammerType::KeyfobV3 && index == 1) ||
                                 kind_.isV3Handheld() || kind_.isPortableV3() ||
                                 type == ProgrammerType::KeyfobV3;
            return list.namesFor(
                InterfaceSet{avrList ? devices::Interface::UpdiAvr : devices::Interface::Updi});
        }
        case Family::Pdi:
            return list.namesFor(InterfaceSet{devices::Interface::Pdi});
        case Family::Isp:
            break;
    }
    return list.namesFor(InterfaceSet{devices::Interface::Eisp});
}

// Returns a pointer into settings_, so reading and writing the remembered device index go through
// one field per family. ISP uses lastIspDevice.
std::int32_t* ProgramSetup::lastPosition(Family f) {
    switch (f) {
        case Family::Jtag:
            return &settings_.lastJtagDevice;
        case Family::Tpi:
            return &settings_.lastTpiDevice;
        case Family::Updi:
            return &settings_.lastUpdiDevice;
        case Family::Pdi:
            return &settings_.lastPdiDevice;
        case Family::Isp:
            break;
    }
    return &settings_.lastIspDevice;
}

// Example: ISP on a plain Keyfob gets only the ISP text. ISP on any other programmer gets the
// checksum codes appended. A false argument gives the JTAG text. The label and the spin field
// share the same hint.
void ProgramSetup::setErrorCodeHint(bool isp) {
    std::string hint = kJtagErrorCodes;
    if (isp) {
        hint = kIspErrorCodes;
        if (kind_.type != ProgrammerType::Keyfob) hint += kChecksumErrorCodes;
    }
    optionsBox.errorRepeatCount.hint = optionsBox.errorRepeatLabel.hint = hint;
}

// UPDI defaults come from the UPDI fuse editor helper. Other families read the option record for
// the current interfaceKind, and each record that exists has its defaultWrite bit text turned to
// hex and then into a FuseValue. A missing record leaves its field unchanged. A device without
// options for this interface changes nothing. extFuse2 and extFuse3 are taken only for TPI and
// PDI.
void ProgramSetup::setDefaultFuses(const Device& device) {
    if (data_.family == Family::Updi) {
        fuses::setUpdiDefaults(data_, device);
        return;
    }
    const auto* o = device.options(InterfaceSet{settings_.interfaceKind});
    if (o == nullptr) return;
    auto take = [](const auto& record, FuseValue& field) {
        if (record) field = fuseFromText(devices::bitTextToHex(record->defaultWrite));
    };
    take(o->fuses, data_.lowFuse);
    take(o->highFuses, data_.highFuse);
    take(o->extFuses, data_.extFuse);
    take(o->lockBits, data_.lockBits);
    if (data_.family == Family::Tpi || data_.family == Family::Pdi) {
        take(o->extFuses2, data_.extFuse2);
        take(o->extFuses3, data_.extFuse3);
    }
}

// An out-of-range index selects ISP at 0 before the family chain runs.
void ProgramSetup::selectFamily(int index) {
    deviceBox.familyChoice.selectedIndex =
        index >= 0 && index < static_cast<int>(deviceBox.familyChoice.items.size()) ? index : 0;
    onFamilyChosen();
}

// A clean slate for the controls a family shows or changes.
void ProgramSetup::resetFamilyControls() {
    // The device pointer is kept during a quick search, because applyQuickSearch has already set
    // it and chooseFamilyDevice only picks a default when it is null.
    deviceBox.deviceChoice.items.clear();
    deviceBox.deviceChoice.selectedIndex = -1;
    if (!settings_.applyingQuickSearch) settings_.device = nullptr;
    filesBox.userRowButton.visible = filesBox.userRowStatus.visible = false;
    deviceBox.ispClockChoice.visible = deviceBox.ispClockChoice.enabled = false;
    optionsBox.verifyFlashBox.visible = false;
    deviceBox.pdiTpiBaudChoice.visible = deviceBox.updiBaudChoice.visible =
        deviceBox.jtagSpeedChoice.visible = false;
    optionsBox.tpiHvpBox.visible = false;
    fusesBox.updiLockLine.visible = false;
    optionsBox.skipFfBox.visible = true;
    // Restores the first five fuse lines that the family handlers never touch. showFuseLines
    // decides the final set.
    for (std::size_t i = 0; i < 5; ++i) fusesBox.fuseLines[i].visible = true;
    optionsBox.matchDeviceIdBox.hint.clear();
}

// The controls of one family; the verify box has a different role in each.
void ProgramSetup::showFamilyControls(Family f) {
    // The boxes were just hidden by resetFamilyControls. ISP sets the verify box's caption and
    // state but leaves it hidden and disabled. JTAG and TPI force data_.verifyFlash on. UPDI turns
    // the box into the 12 V pulse box, and setup12VoltBox later decides whether it shows. PDI
    // shows it as the separate EEPROM erase box.
    switch (f) {
        case Family::Isp:
            setErrorCodeHint(true);
            deviceBox.ispClockChoice.visible = deviceBox.ispClockChoice.enabled = true;
            // programmerSpeed holds the ISP clock list index, the same value onIspClockChosen
            // stores.
            deviceBox.ispClockChoice.select(data_.programmerSpeed);
            optionsBox.verifyFlashBox.enabled = false;
            optionsBox.verifyFlashBox.caption = "Verify Flash";
            optionsBox.verifyFlashBox.hint.clear();
            optionsBox.verifyFlashBox.checked = data_.verifyFlash;
            break;
        case Family::Jtag:
            setErrorCodeHint(false);
            data_.verifyFlash = true;
            break;
        case Family::Tpi:
            setErrorCodeHint(false);
            deviceBox.pdiTpiBaudChoice.visible = true;
            optionsBox.skipFfBox.visible = false;
            optionsBox.tpiHvpBox.visible = kind_.isV3();
            data_.verifyFlash = true;
            break;
        case Family::Updi:
            deviceBox.updiBaudChoice.visible = true;
            filesBox.userRowButton.visible = filesBox.userRowStatus.visible = true;
            filesBox.userRowStatus.caption = data_.programUserRow ? "User Row On" : "User Row Off";
            optionsBox.skipFfBox.visible = false;
            if (kind_.type != ProgrammerType::KeyfobV3)
                optionsBox.matchDeviceIdBox.hint = "Locked Device prevents Device ID read";
            optionsBox.verifyFlashBox.enabled = true;
            optionsBox.verifyFlashBox.caption = "Apply 12V Pulse";
            optionsBox.verifyFlashBox.checked = data_.pulse12v;
            break;
        case Family::Pdi:
            setErrorCodeHint(false);
            filesBox.userRowButton.visible = filesBox.userRowStatus.visible = true;
            filesBox.userRowStatus.caption = data_.programUserRow ? "User Row On" : "User Row Off";
            deviceBox.pdiTpiBaudChoice.visible = true;
            optionsBox.verifyFlashBox.visible = optionsBox.verifyFlashBox.enabled = true;
            optionsBox.verifyFlashBox.caption = "Separate EEPROM Erase";
            optionsBox.verifyFlashBox.hint = "To erase EEPROM if EESAVE fuse is set";
            optionsBox.verifyFlashBox.checked = data_.xmegaEraseEeprom;
            break;
    }
}

// Fills the device list of the family and selects the device: the one a
// quick search chose, else the one last chosen in this family.
void ProgramSetup::chooseFamilyDevice(Family f, int index) {
    // On a normal family change the device pointer is null, so the interface's default device is
    // stored. Its fuse defaults are written unless this is the first load, and the device name is
    // then cleared. A V3 programmer looks up its UPDI default in the UpdiAvr list.
    deviceBox.deviceChoice.items = familyDeviceList(f, index);
    if (settings_.device == nullptr) {
        const Interface listed = f == Family::Updi && (kind_.isV3()) ? devices::Interface::UpdiAvr
                                                                     : settings_.interfaceKind;
        const Device* def = deviceList().defaultDevice(InterfaceSet{listed});
        if (def != nullptr && !data_.firstLoad) {
            setDefaultFuses(*def);
            // Those are the default device's values: whichever device the
            // list selects below must get its own.
            data_.deviceName.clear();
        }
        settings_.device = def;
    }
    int selected = -1;
    // While a quick search runs, the found device is selected by name with sameDeviceName. The
    // first matching item wins.
    if (settings_.applyingQuickSearch && !searchDevice_.empty()) {
        for (std::size_t i = 0; i < deviceBox.deviceChoice.items.size(); ++i) {
            if (devices::sameDeviceName(deviceBox.deviceChoice.items[i], searchDevice_)) {
                selected = static_cast<int>(i);
                break;
            }
        }
    }
    if (selected < 0) {
        // Otherwise the family's remembered index is reused when it fits. Example: a remembered 12
        // with 8 items selects item 0.
        const std::int32_t last = *lastPosition(f);
        selected =
            last >= 0 && last < static_cast<int>(deviceBox.deviceChoice.items.size()) ? last : 0;
    }
    deviceBox.deviceChoice.select(selected);
}

void ProgramSetup::onFamilyChosen() {
    // An empty family list leaves everything untouched.
    if (deviceBox.familyChoice.items.empty()) return;
    int index = deviceBox.familyChoice.selectedIndex;
    if (index < 0 || index >= static_cast<int>(deviceBox.familyChoice.items.size())) index = 0;
    deviceBox.familyChoice.selectedIndex = index;
    const Family f = familyAt(index);

    // Order matters. The reset runs first. interfaceKind is set before showFamilyControls and
    // chooseFamilyDevice, which read it. onDeviceChosen comes last and relies on data_.family.
    resetFamilyControls();
    data_.family = f;
    settings_.interfaceKind = hardwareOf(f);
    showFamilyControls(f);
    chooseFamilyDevice(f, index);
    onDeviceChosen();

    // Serial numbers need the family and the programmer together.
    const bool serial = (f == Family::Isp || f == Family::Updi) &&
                        (kind_.isV3Handheld() || kind_.type == ProgrammerType::Portable);
    filesBox.serialNumberButton.visible = filesBox.serialNumberStatus.visible = serial;
    filesBox.serialNumberStatus.caption = settings_.serialNumberUsed ? "On" : "Off";
    optionsBox.eraseWholeSlotBox.visible = kind_.isMultiSlot();
    // Stores the list position, not the family code; the same family can sit at a different
    // position on another programmer.
    settings_.lastFamily = index;
}

// False with no device. Otherwise the flag is read for the current interface kind, so one device
// can answer differently per family.
bool ProgramSetup::deviceFlag(devices::DeviceFlag f) const {
    return settings_.device != nullptr &&
           settings_.device->hasFlag(InterfaceSet{settings_.interfaceKind},
                                     devices::DeviceFlags{f});
}

// A device needs the 12 V box when it has the Needs12V flag or its name contains "ATtiny",
// compared case-sensitively. The box's checked state becomes data_.pulse12v. The UPDI branch of
// showFamilyControls has already loaded the box from that value, so it carries over. Without the
// need, the box hides and pulse12v is forced off.
void ProgramSetup::setup12VoltBox(const Device& device) {
    const bool needs12v = deviceFlag(devices::DeviceFlag::Needs12V) ||
                          device.name().find("ATtiny") != std::string::npos;
    if (needs12v) {
        optionsBox.verifyFlashBox.visible = true;
        optionsBox.verifyFlashBox.caption = "Apply 12V Pulse";
        optionsBox.verifyFlashBox.hint = deviceFlag(devices::DeviceFlag::Series1)
                                             ? "ATtiny Requires Optional Adapter"
                                             : "No adapter Needed";
        data_.pulse12v = optionsBox.verifyFlashBox.checked;
    } else {
        optionsBox.verifyFlashBox.visible = false;
        data_.pulse12v = false;
    }
}

// Looks up the selected name for the current interface, then, on a V3 programmer, in the UpdiAvr
// list. If neither finds it, the interface default is used. If no device is found at all, nothing
// changes.
void ProgramSetup::onDeviceChosen() {
    const auto& list = deviceList();
    const Interface hw = settings_.interfaceKind;
    const std::string text = deviceBox.deviceChoice.selectedText();
    const Device* d = list.byNameFor(text, InterfaceSet{hw});
    if (d == nullptr && kind_.isV3()) {
        d = list.byNameFor(text, InterfaceSet{devices::Interface::UpdiAvr});
    }
    if (d == nullptr) d = list.defaultDevice(InterfaceSet{hw});
    if (d == nullptr) return;
    settings_.device = d;
    const Family f = static_cast<Family>(data_.family);

    filesBox.bootRowButton.visible = filesBox.bootRowStatus.visible = false;
    // For Xmega devices the slider limit drops to 183, and a higher position is pulled down
    // through onVccSliderMoved so the field text follows. JTAG then also shows the user row and
    // JTAG speed controls.
    if (deviceFlag(devices::DeviceFlag::Xmega)) {
        fuseEditor_.isXmega = true;
        deviceBox.vccSlider.maxValue = kXmegaMaxPosition;
        if (deviceBox.vccSlider.position > kXmegaMaxPosition) onVccSliderMoved(kXmegaMaxPosition);
        optionsBox.programFusesFirstBox.visible = optionsBox.skipFfBox.visible =
            optionsBox.skipEepromVerifyBox.visible = true;
        if (f == Family::Jtag) {
            filesBox.userRowButton.visible = filesBox.userRowStatus.visible = true;
            deviceBox.jtagSpeedChoice.visible = true;
        }
    } else {
        if (f == Family::Updi) {
            filesBox.userRowButton.enabled = true;
            setup12VoltBox(*d);
            if (deviceFlag(devices::DeviceFlag::Eb)) {
                filesBox.bootRowButton.visible = filesBox.bootRowButton.enabled = true;
                filesBox.bootRowStatus.visible = true;
                filesBox.bootRowStatus.caption.clear();
            }
        }
        if (f == Family::Jtag) deviceBox.jtagSpeedChoice.visible = true;
        // Other devices get the full 0..255 slider range back. The position is not changed.
        deviceBox.vccSlider.maxValue = 255;
        optionsBox.skipEepromVerifyBox.visible = false;
    }

    // The fuse editor keeps the values of the same device and gives a new
    // one its defaults.
    fuseEditor_.deviceChanged(*d, hw);
    data_.flashSize = d->flashSize();
    data_.eepromSize = d->eepromSize();

    filesBox.readCalibrationButton.visible = false;
    *lastPosition(f) = deviceBox.deviceChoice.selectedIndex;
    if (f == Family::Isp) data_.readCalibration = false;

    const bool hasEeprom = d->eepromSize() > 0;
    filesBox.eepromFileField.enabled = filesBox.eepromLabel.enabled =
        filesBox.eepromBrowseButton.enabled = hasEeprom;
    // A device without EEPROM also clears the EEPROM field and data_.eepromFile, through the same
    // path as an emptied edit.
    if (!hasEeprom) onEepromFileEdited("");

    showFuseLines();

    // Only a device change by the user, not restoring stored settings or the first load, drops the
    // ELF and user row choices and the first three read labels. The user row read label at index 3
    // keeps its text.
    if (!settings_.applyingStoredSettings && !data_.firstLoad) {
        data_.elfFile.clear();
        data_.elfFileLoaded = false;
        filesBox.elfFileField.text.clear();
        data_.userRowFile.clear();
        data_.programUserRow = false;
        filesBox.userRowStatus.caption = "User Row Off";
        for (std::size_t i = 0; i < 3; ++i) filesBox.fileReadLabels[i].caption.clear();
    }
}

// Selects the first item matching by sameDeviceName and runs the device chain. Returns false, with
// the selection unchanged, when no item matches.
bool ProgramSetup::selectDevice(std::string_view name) {
    for (std::size_t i = 0; i < deviceBox.deviceChoice.items.size(); ++i) {
        if (devices::sameDeviceName(deviceBox.deviceChoice.items[i], name)) {
            deviceBox.deviceChoice.selectedIndex = static_cast<int>(i);
            onDeviceChosen();
            return true;
        }
    }
    return false;
}

std::string ProgramSetup::deviceNameBySignature(std::string_view sig) const {
    // One signature is answered directly by name while the family is UPDI, before the list is
    // searched.
    if (sig == "1E9651" && data_.family == Family::Updi) return "ATmega4809";
    if (sig.empty()) return {};
    const auto& list = deviceList();
    // A case-insensitive substring search of each device's joined signatures. The first device in
    // list order that contains it wins; no match gives an empty string.
    const std::string wanted = upper(sig);
    for (int i = 0; i < list.count(); ++i) {
        const auto& d = list.at(i);
        if (upper(d.joinedSignatures()).find(wanted) != std::string::npos) return d.name();
    }
    return {};
}

// ---------------------------------------------------------------------------
// Quick search

void ProgramSetup::runQuickSearch(const std::function<bool(QuickSearchDialogModel&)>& runModal) {
    // Nothing happens when runModal is empty or returns false.
    QuickSearchDialogModel form(quickSearchLevel(kind_));
    if (!runModal || !runModal(form)) return;
    applyQuickSearch(form.accept(), form.jtagModeBox.checked);
}

void ProgramSetup::applyQuickSearch(const std::optional<std::string>& name, bool jtagMode) {
    // A missing or empty name, or one the device list does not know, reports "No Device Selected"
    // and changes nothing.
    const Device* d = name && !name->empty() ? deviceList().byName(*name) : nullptr;
    if (d == nullptr) {
        prompt_.tell(PromptKind::Error, "No Device Selected");
        return;
    }
    const auto support = d->interfaces();
    Family f = Family::Isp;
    // JTAG mode forces JTAG. Otherwise the first interface the device supports is used, in the
    // order Eisp, TPI, UPDI (either list), PDI, with ISP as the fallback.
    if (jtagMode) {
        f = Family::Jtag;
    } else if (support.has(devices::Interface::Eisp)) {
        f = Family::Isp;
    } else if (support.has(devices::Interface::Tpi)) {
        f = Family::Tpi;
    } else if (support.has(devices::Interface::Updi) || support.has(devices::Interface::UpdiAvr)) {
        f = Family::Updi;
    } else if (support.has(devices::Interface::Pdi)) {
        f = Family::Pdi;
    }
    const int index = familyIndex(f);
    if (index < 0) {
        // The search only lists devices this programmer handles; keep the
        // window as it is should one slip through.
        prompt_.tell(PromptKind::Error, "No Device Selected");
        return;
    }
    settings_.device = d;
    searchDevice_ = d->name();
    // The flag and searchDevice_ make resetFamilyControls keep the device and chooseFamilyDevice
    // select it by name. Both are cleared again after the chain.
    settings_.applyingQuickSearch = true;
    deviceBox.familyChoice.selectedIndex = index;
    onFamilyChosen();
    settings_.applyingQuickSearch = false;
    searchDevice_.clear();
}

// ---------------------------------------------------------------------------
// Voltage, boxes and lists

void ProgramSetup::onVccSliderMoved(std::int32_t position) {
    // Clamps to the slider's current range before updating the field. Example: 300 with the Xmega
    // limit becomes 183, and the field shows "3.59".
    deviceBox.vccSlider.position =
        std::clamp(position, deviceBox.vccSlider.minValue, deviceBox.vccSlider.maxValue);
    deviceBox.vccField.text = voltageText(deviceBox.vccSlider.position);
}

// The field keeps the typed text even when it is invalid. An invalid text throws and leaves the
// slider unchanged. A valid one is clamped to 0..max by voltagePosition and raised to minValue.
// The field is not rewritten to the rounded value.
void ProgramSetup::onVccEdited(std::string_view text) {
    deviceBox.vccField.text = std::string(text);
    const auto position = forms::voltagePosition(text, deviceBox.vccSlider.maxValue);
    if (!position) {
        throw std::invalid_argument("'" + std::string(text) +
                                    "' is not a valid floating point value");
    }
    deviceBox.vccSlider.position = std::max(*position, deviceBox.vccSlider.minValue);
}

void ProgramSetup::setMatchDeviceId(bool checked) {
    optionsBox.matchDeviceIdBox.checked = checked;
    data_.matchDeviceId = checked;
}

void ProgramSetup::setSkipFf(bool checked) {
    // EEPROM erased separately is stored whole, so skipping 0xFF bytes is off.
    if (checked && data_.family == Family::Pdi && optionsBox.verifyFlashBox.checked)
        checked = false;
    optionsBox.skipFfBox.checked = checked;
    data_.skipFF = checked;
}

// The one box means something different per family. PDI stores the EEPROM erase choice and turns
// skip-0xFF off. UPDI stores the 12 V pulse only while the box is visible. JTAG and TPI keep
// verify forced on. ISP stores the choice.
void ProgramSetup::setVerifyFlash(bool checked) {
    optionsBox.verifyFlashBox.checked = checked;
    switch (data_.family) {
        case Family::Pdi:
            data_.xmegaEraseEeprom = checked;
            if (checked) setSkipFf(false);
            break;
        case Family::Updi:
            data_.pulse12v = checked && optionsBox.verifyFlashBox.visible;
            break;
        case Family::Jtag:
        case Family::Tpi:
            data_.verifyFlash = true;
            break;
        default:
            data_.verifyFlash = checked;
            break;
    }
}

// Program Fuses First can only be ticked while Program Fuses is on.
void ProgramSetup::setProgramFuses(bool checked) {
    optionsBox.programFusesBox.checked = checked;
    data_.programFuses = checked;
    optionsBox.programFusesFirstBox.enabled = checked;
}

void ProgramSetup::setProgramFusesFirst(bool checked) {
    optionsBox.programFusesFirstBox.checked = checked;
    data_.programFusesFirst = checked;
}

void ProgramSetup::setSkipEepromVerify(bool checked) {
    optionsBox.skipEepromVerifyBox.checked = checked;
    data_.skipEepromVerify = checked;
}

void ProgramSetup::setEraseWholeSlot(bool checked) {
    optionsBox.eraseWholeSlotBox.checked = checked;
    settings_.eraseWholeSlot = checked;
}

// No stored value is written; countLimit reads the box and the field directly.
void ProgramSetup::setLimitPrograms(bool checked) {
    optionsBox.limitProgramsBox.checked = checked;
    optionsBox.programCountField.enabled = checked;
}

// Stores the list index, which ispSpeedCode later turns into a code.
void ProgramSetup::onIspClockChosen(int index) {
    deviceBox.ispClockChoice.select(index);
    data_.programmerSpeed = index;
}

// A hidden JTAG speed list gives 0, the same as index 0.
std::uint8_t ProgramSetup::jtagSpeedCode() const {
    return deviceBox.jtagSpeedChoice.visible
               ? forms::jtagSpeedCode(deviceBox.jtagSpeedChoice.selectedIndex)
               : 0;
}

// A hidden baud list gives 2, the same as index 0.
std::uint8_t ProgramSetup::pdiTpiBaudCode() const {
    return deviceBox.pdiTpiBaudChoice.visible
               ? forms::pdiTpiBaudCode(deviceBox.pdiTpiBaudChoice.selectedIndex)
               : 2;
}

// There is no visibility check here; an invalid index falls back inside updiBaudCode.
std::uint8_t ProgramSetup::updiBaudCode() const {
    return forms::updiBaudCode(deviceBox.updiBaudChoice.selectedIndex, kind_.type);
}

// Unlimited gives 0xFFFF. Otherwise the spin value is clamped to 1..65535, so a value of 10 gives
// 10.
std::uint16_t ProgramSetup::countLimit() const {
    if (!optionsBox.limitProgramsBox.checked) return 0xFFFF;
    return static_cast<std::uint16_t>(std::clamp(optionsBox.programCountField.value, 1, 65535));
}

// Nothing in this file hides these controls again.
void ProgramSetup::showServiceControls() {
    serviceBox.loaderSpeedLabel.visible = serviceBox.loaderSpeedChoice.visible =
        serviceBox.pageDelayField.visible = serviceBox.halfPageDelayField.visible = true;
}

// ---------------------------------------------------------------------------
// Files

void ProgramSetup::onFlashFileEdited(std::string_view text) {
    filesBox.flashFileField.text = std::string(text);
    // An emptied field names no file, not the folder.
    if (text.empty()) {
        data_.flashFile.clear();
    } else {
        // A relative name is appended to flashFolder with no separator added. Example: folder
        // "C:\hex\" and "a.hex" give "C:\hex\a.hex".
        data_.flashFile = isAbsolutePath(text)
                              ? std::string(text)
                              : settings_.flashFolder + filesBox.flashFileField.text;
    }
}

void ProgramSetup::onEepromFileEdited(std::string_view text) {
    filesBox.eepromFileField.text = std::string(text);
    if (text.empty()) {
        data_.eepromFile.clear();
    } else {
        data_.eepromFile = isAbsolutePath(text)
                               ? std::string(text)
                               : settings_.eepromFolder + filesBox.eepromFileField.text;
    }
}

// Splits the path at folderLength. The folder is remembered only when there is one, and the field
// gets the name part. onFlashFileEdited then rebuilds the full path from the folder.
void ProgramSetup::setFlashFile(const std::string& path) {
    const std::size_t n = program::folderLength(path);
    if (n > 0) settings_.flashFolder = path.substr(0, n);
    onFlashFileEdited(std::string_view(path).substr(n));
}

void ProgramSetup::setEepromFile(const std::string& path) {
    const std::size_t n = program::folderLength(path);
    if (n > 0) settings_.eepromFolder = path.substr(0, n);
    onEepromFileEdited(std::string_view(path).substr(n));
}

// With no device the size is 0. An Xmega uses its page size, a UserRow64 device 64, and any other
// device its EEPROM page size.
std::int32_t ProgramSetup::userRowSize() const {
    const Device* d = settings_.device;
    if (d == nullptr) return 0;
    if (deviceFlag(devices::DeviceFlag::Xmega)) return d->pageSize();
    if (deviceFlag(devices::DeviceFlag::UserRow64)) return 64;
    return d->eepromPageSize();
}

// A non-zero loader result and both exception types end the same way: an error message with '\r'
// between its lines, user row programming off and the file name cleared. On success the label
// shows the bare file name, unless an ELF file is loaded, in which case it is cleared and hidden.
bool ProgramSetup::loadUserRow(const std::string& filename) {
    Label& readLabel = filesBox.fileReadLabels[3];
    readLabel.hint.clear();
    std::string failure;
    try {
        if (files::FileLoader::loadFile(filename, data_.userRow, files::Dialect::Auto) != 0) {
            failure = "Error opening User ID File\rFile too large for device User ID size (" +
                      std::to_string(userRowSize()) + " bytes) or corrupted\r" + filename;
        }
    } catch (const files::FileLoadError& e) {
        // Its text names the file and what is wrong with it.
        failure = std::string("Error opening User ID File\r") + e.what();
    } catch (const files::ImageError&) {
        failure = "Error opening User ID File\r" + filename;
    }
    if (!failure.empty()) {
        prompt_.tell(PromptKind::Error, failure);
        filesBox.userRowStatus.caption = "User Row Off";
        data_.programUserRow = false;
        data_.userRowFile.clear();
        readLabel.caption.clear();
        return false;
    }
    data_.programUserRow = true;
    filesBox.userRowStatus.caption = "User Row On";
    // Without a size the slot would store none of the loaded row.
    data_.userRowSize = userRowSize();
    if (data_.elfFileLoaded) {
        readLabel.caption.clear();
        readLabel.visible = false;
    } else {
        readLabel.caption = filename.substr(program::folderLength(filename));
        readLabel.hint = filename;
        readLabel.visible = true;
    }
    return true;
}

bool ProgramSetup::loadBootRow(const std::string& filename) {
    std::string failure;
    try {
        // The buffer is resized to the fixed boot row size only when it differs, before loading
        // into it.
        if (data_.bootRow.size() != ProgramConfig::kBootRowSize)
            data_.bootRow.setSize(ProgramConfig::kBootRowSize);
        if (files::FileLoader::loadFile(filename, data_.bootRow, files::Dialect::Auto) != 0) {
            failure =
                "Error opening Boot Row File\rFile too large for device Boot Row size (64 bytes) "
                "or corrupted\r" +
                filename;
        }
    } catch (const files::FileLoadError& e) {
        failure = std::string("Error opening Boot Row File\r") + e.what();
    } catch (const files::ImageError&) {
        failure = "Error opening Boot Row File\r" + filename;
    }
    if (!failure.empty()) {
        prompt_.tell(PromptKind::Error, failure);
        filesBox.bootRowStatus.caption = "Off";
        data_.programBootRow = false;
        data_.bootRowFile.clear();
        return false;
    }
    data_.programBootRow = true;
    filesBox.bootRowStatus.caption = "On";
    return true;
}

// ---------------------------------------------------------------------------
// Fuse display

void ProgramSetup::showFuseLines() {
    fusesBox.fusesPanel.hint = "Unimplemented Fuses masked to 1";
    for (auto& l : fusesBox.fuseLines) l.visible = false;
    fusesBox.lockLine.visible = fusesBox.updiLockLine.visible = false;
    if (settings_.device == nullptr) return;
    auto line = [this](std::size_t i, std::string caption, bool visible = true) {
        fusesBox.fuseLines[i].caption = std::move(caption);
        fusesBox.fuseLines[i].visible = visible;
    };
    const ProgramConfig& d = data_;
    if (deviceFlag(devices::DeviceFlag::Xmega)) {
        line(0,
             (deviceFlag(devices::DeviceFlag::Fuse6) ? "FUSEBYTE6: 0x" : "FUSEBYTE0: 0x") +
                 fuseText(d.extFuse3),
             deviceFlag(devices::DeviceFlag::ExtFuses3));
        line(1, "FUSEBYTE1: 0x" + fuseText(d.extFuse2));
        line(2, "FUSEBYTE2: 0x" + fuseText(d.lowFuse));
        line(3, "FUSEBYTE4: 0x" + fuseText(d.highFuse));
        line(4, "FUSEBYTE5: 0x" + fuseText(d.extFuse));
        fusesBox.lockLine.caption = "LOCKBITS : 0x" + fuseText(d.lockBits);
        fusesBox.lockLine.visible = true;
    } else if (deviceFlag(devices::DeviceFlag::Updi)) {
        const bool avr = deviceFlag(devices::DeviceFlag::AvrDx);
        line(0, "WDTCFG  : 0x" + fuseText(d.updiFuses[0]));
        line(1, "BODCFG  : 0x" + fuseText(d.updiFuses[1]));
        line(2, "OSCCFG  : 0x" + fuseText(d.updiFuses[2]));
        line(3, deviceFlag(devices::DeviceFlag::NoFuse4) || avr
                    ? std::string("RESERVED")
                    : "TCD0CFG : 0x" + fuseText(d.updiFuses[4]));
        line(4, "SYSCFG0 : 0x" + fuseText(d.updiFuses[5]));
        line(5, "SYSCFG1 : 0x" + fuseText(d.updiFuses[6]));
        line(6, (avr ? "CODESIZE: 0x" : "APPEND  : 0x") + fuseText(d.updiFuses[7]));
        line(7, (avr ? "BOOTSIZE: 0x" : "BOOTEND : 0x") + fuseText(d.updiFuses[8]));
        fusesBox.updiLockLine.visible = true;
        // AvrDx shows one of two full lock words, chosen only by whether lockBits equals 0x5C.
        // Other UPDI devices show lockBits itself.
        if (avr) {
            fusesBox.updiLockLine.caption =
                d.lockBits == 0x5C ? "LOCKBITS: 0x5CC5C55C" : "LOCKBITS: 0xFFFFFFFF";
            fusesBox.updiLockLine.hint = "0x5CC5C55C is unlocked. Other value is locked";
        } else {
            fusesBox.updiLockLine.caption = "LOCKBITS: 0x" + fuseText(d.lockBits);
            fusesBox.updiLockLine.hint = "0xC5 is unlocked, any other value locked";
        }
    } else {
        line(0, deviceFlag(devices::DeviceFlag::WriteFuses) ? "Low Fuse :  0x" + fuseText(d.lowFuse)
                                                            : "No Low Fuse");
        line(1, deviceFlag(devices::DeviceFlag::HighFuses) ? "High Fuse:  0x" + fuseText(d.highFuse)
                                                           : "No High Fuse");
        line(2, deviceFlag(devices::DeviceFlag::ExtFuses) ? "Ext Fuse :  0x" + fuseText(d.extFuse)
                                                          : "No Ext Fuse");
        fusesBox.lockLine.caption = "Lockbits :  0x" + fuseText(d.lockBits);
        fusesBox.lockLine.visible = true;
    }
}

// ---------------- Inputs by name ----------------

void ProgramSetup::choose(SetupChoice which, int index) {
    // Routes a named list choice to its handler. A device choice selects the item and then runs
    // the device chain directly.
    switch (which) {
        case SetupChoice::Family:
            selectFamily(index);
            return;
        case SetupChoice::Device:
            deviceBox.deviceChoice.select(index);
            onDeviceChosen();
            return;
        case SetupChoice::IspClock:
            onIspClockChosen(index);
            return;
        case SetupChoice::JtagSpeed:
            onJtagSpeedChosen(index);
            return;
        case SetupChoice::PdiTpiBaud:
            onPdiTpiBaudChosen(index);
            return;
        case SetupChoice::UpdiBaud:
            onUpdiBaudChosen(index);
            return;
        case SetupChoice::LoaderSpeed:
            onLoaderSpeedChosen(index);
            return;
    }
}

// KeepPowerOn only records the box. Every other option goes through its setter so the stored value
// follows.
void ProgramSetup::setOption(SetupOption which, bool checked) {
    switch (which) {
        case SetupOption::MatchDeviceId:
            setMatchDeviceId(checked);
            return;
        case SetupOption::SkipFf:
            setSkipFf(checked);
            return;
        case SetupOption::VerifyFlash:
            setVerifyFlash(checked);
            return;
        case SetupOption::ProgramFuses:
            setProgramFuses(checked);
            return;
        case SetupOption::ProgramFusesFirst:
            setProgramFusesFirst(checked);
            return;
        case SetupOption::SkipEepromVerify:
            setSkipEepromVerify(checked);
            return;
        case SetupOption::ResetPulse:
            setResetPulse(checked);
            return;
        case SetupOption::TpiHvp:
            setTpiHvp(checked);
            return;
        case SetupOption::EraseWholeSlot:
            setEraseWholeSlot(checked);
            return;
        case SetupOption::LockProgrammer:
            setLockProgrammer(checked);
            return;
        case SetupOption::KeepPowerOn:
            optionsBox.keepPowerOnBox.checked = checked;
            return;
        case SetupOption::LimitPrograms:
            setLimitPrograms(checked);
            return;
    }
}

// Any value outside the enumerators falls back to the Match Device ID box.
const CheckBox& ProgramSetup::option(SetupOption which) const {
    const OptionsBox& o = optionsBox;
    switch (which) {
        case SetupOption::MatchDeviceId:
            return o.matchDeviceIdBox;
        case SetupOption::SkipFf:
            return o.skipFfBox;
        case SetupOption::VerifyFlash:
            return o.verifyFlashBox;
        case SetupOption::ProgramFuses:
            return o.programFusesBox;
        case SetupOption::ProgramFusesFirst:
            return o.programFusesFirstBox;
        case SetupOption::SkipEepromVerify:
            return o.skipEepromVerifyBox;
        case SetupOption::ResetPulse:
            return o.resetPulseBox;
        case SetupOption::TpiHvp:
            return o.tpiHvpBox;
        case SetupOption::EraseWholeSlot:
            return o.eraseWholeSlotBox;
        case SetupOption::LockProgrammer:
            return o.lockProgrammerBox;
        case SetupOption::KeepPowerOn:
            return o.keepPowerOnBox;
        case SetupOption::LimitPrograms:
            return o.limitProgramsBox;
    }
    return o.matchDeviceIdBox;
}

// Any value outside the enumerators falls back to the family list.
const Choice& ProgramSetup::choice(SetupChoice which) const {
    switch (which) {
        case SetupChoice::Family:
            return deviceBox.familyChoice;
        case SetupChoice::Device:
            return deviceBox.deviceChoice;
        case SetupChoice::IspClock:
            return deviceBox.ispClockChoice;
        case SetupChoice::JtagSpeed:
            return deviceBox.jtagSpeedChoice;
        case SetupChoice::PdiTpiBaud:
            return deviceBox.pdiTpiBaudChoice;
        case SetupChoice::UpdiBaud:
            return deviceBox.updiBaudChoice;
        case SetupChoice::LoaderSpeed:
            return serviceBox.loaderSpeedChoice;
    }
    return deviceBox.familyChoice;
}

// Anything other than Programs answers the error repeat count.
const SpinField& ProgramSetup::count(SetupCount which) const {
    return which == SetupCount::Programs ? optionsBox.programCountField
                                         : optionsBox.errorRepeatCount;
}

void ProgramSetup::setCount(SetupCount which, std::int64_t value) {
    (which == SetupCount::Programs ? optionsBox.programCountField : optionsBox.errorRepeatCount)
        .setValue(value);
}

// Returns false only for an invalid VCC text, whose typed text still stays in the field, or an
// unknown target. Every other edit returns true.
bool ProgramSetup::editText(SetupText which, std::string_view text) {
    switch (which) {
        case SetupText::FlashFile:
            onFlashFileEdited(text);
            return true;
        case SetupText::EepromFile:
            onEepromFileEdited(text);
            return true;
        case SetupText::Description:
            filesBox.descriptionField.text = std::string(text);
            return true;
        case SetupText::Vcc:
            try {
                onVccEdited(text);
            } catch (const std::invalid_argument&) {
                return false;
            }
            return true;
    }
    return false;
}

}  // namespace drumlo::forms
