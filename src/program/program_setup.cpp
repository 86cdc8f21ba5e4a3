/*
 * Connects the main window's program controls to the TData record and the program settings: the
 * constructor builds every control, copies the stored flags into the boxes and then calls
 * adaptToProgrammer. adaptToProgrammer rebuilds the family list for the programmer type and then
 * runs familyClick. familyClick resets the family's controls, sets the family and its hardware,
 * fills and selects the device list, and calls deviceList1Change. deviceList1Change picks the
 * device, hands it to the fuse editor, takes its sizes and redraws the fuse labels. The click
 * handlers mirror each box into TData or the settings, and free functions turn list positions into
 * the codes that header composition stores.
 */
#include "program/program_setup.h"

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
#include "files/isp_defs.h"
#include "fuses/updi_fuses_form.h"
#include "program/path_text.h"

namespace drumlo::program {

using devices::DeviceList;
using devices::TDevice;
using devices::TProgrammerSupport;
using devices::TProgrammerSupportMember;

namespace {

// Volts per track-bar step. For example, position 255 gives 4.998, shown as "5.00", and position
// 168 gives 3.2928, shown as "3.29".
constexpr double kVoltsPerStep = 0.0196;
// Highest track-bar position for Xmega devices; 183 steps give 3.5868, shown as "3.59".
constexpr std::int32_t kXmegaMaxPosition = 183;

// Hint for the LED repeat controls in the ISP family; setErrorCodeHint appends kChecksumErrorCodes
// to it for every programmer type except 4.
constexpr const char* kIspErrorCodes =
    "Red Error Codes: 2- ISP Entry, 3- Data, 4- Code,5- Fuses, 6- Count Limit, 7- Device ID, 8 "
    "- Empty Slot";
constexpr const char* kChecksumErrorCodes =
    ", 9 - Header Checksum Error, 10 - Flash Checksum Error";
// Hint used for every family that calls setErrorCodeHint(false): JTAG, TPI and PDI. UPDI does not
// call it and keeps the previous hint.
constexpr const char* kJtagErrorCodes =
    "Red Error Codes: 2- JTAG Entry, 3- Data, 4- Code,5- Fuses, 6- Count Limit, 7- Device ID, 8 "
    "- Empty Slot, 9 - Header Checksum Error, 10 - Flash Checksum Error, 9,10,11,12 - Timeout";

// Upper-cases through unsigned char because std::toupper is undefined for negative char values.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Case-insensitive substring test; both sides are upper-cased copies, so "ATxmega128" contains
// "xmega".
bool containsNoCase(std::string_view text, std::string_view part) {
    return upper(text).find(upper(part)) != std::string::npos;
}

// The make helpers fill only the fields they take; every other field keeps the control type's own
// default.
TCheckBox makeCheck(std::string name, std::string caption, std::string hint = {}) {
    TCheckBox b;
    b.name = std::move(name);
    b.caption = std::move(caption);
    b.hint = std::move(hint);
    return b;
}

TChoice makeChoice(std::string name, std::string caption, std::vector<std::string> items,
                   int index) {
    TChoice c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.items = std::move(items);
    c.itemIndex = index;
    return c;
}

TSpinEdit makeSpin(std::string name, std::string caption, std::int32_t lo, std::int32_t hi,
                   std::int32_t value) {
    TSpinEdit s;
    s.name = std::move(name);
    s.caption = std::move(caption);
    s.minValue = lo;
    s.maxValue = hi;
    s.value = value;
    return s;
}

TControl makeControl(std::string name, std::string caption, std::string hint, bool visible) {
    TControl c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.hint = std::move(hint);
    c.visible = visible;
    return c;
}

// Absolute means a leading '/' or '\' or a drive prefix such as "C:". "fw/a.hex" counts as
// relative and is joined to the stored folder.
bool isAbsolutePath(std::string_view p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) ||
           (p.size() > 1 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':');
}

// Keeps the names before the first one that contains the stopper, ignoring case; with no match the
// list comes back whole.
std::vector<std::string> upTo(std::vector<std::string> names, std::string_view stopper) {
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return containsNoCase(n, stopper); });
    names.erase(it, names.end());
    return names;
}

// The hardware kind that the device database is queried with for each family; TPI maps to ka_tdi,
// and ISP and any other value map to ka_eisp.
TProgrammerSupportMember hardwareOf(TFamily f) {
    switch (f) {
        case fam_jtag:
            return devices::ka_jtag;
        case fam_tpi:
            return devices::ka_tdi;
        case fam_updi:
            return devices::ka_updi;
        case fam_pdi:
            return devices::ka_pdi;
        case fam_isp:
            break;
    }
    return devices::ka_eisp;
}

}  // namespace

// Clamps in 64-bit before narrowing, so an out-of-range value cannot wrap. For example, 70000 on
// ProgCount (1 to 65535) becomes 65535.
void TSpinEdit::setValue(std::int64_t v) {
    value = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, minValue, maxValue));
}

// Two-decimal text of position times kVoltsPerStep; position 0 gives "0.00".
std::string voltageText(std::int32_t position) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", position * kVoltsPerStep);
    return buf;
}

// Trims spaces and tabs and parses the rest as one number, so trailing text such as "3.3V", an
// empty text, NaN or infinity gives nullopt. Otherwise it divides by the step and rounds. For
// example, "3.3" gives 168.37, which becomes 168. The result is then clamped to 0 through
// maxValue, so "-1" gives 0.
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
    return static_cast<std::int32_t>(std::clamp(steps, 0.0, static_cast<double>(maxValue)));
}

// Maps a programmer-speed position of 0 to 7 to its code; position 5 gives 10, and any value
// outside 0 to 7 gives 1.
std::uint8_t ispSpeedCode(std::int32_t programmerSpeed) {
    static constexpr std::uint8_t kCodes[] = {0, 2, 3, 4, 6, 10, 100, 255};
    if (programmerSpeed < 0 || programmerSpeed > 7) return 1;
    return kCodes[programmerSpeed];
}

// Positions 0 to 3 of the JTAG speed list map to their codes; anything else gives 0, the same as
// position 0.
std::uint8_t jtagSpeedCode(int index) {
    static constexpr std::uint8_t kCodes[] = {0, 6, 10, 25};
    return index >= 0 && index < 4 ? kCodes[index] : 0;
}

// Positions 0 to 3 of the PDI/TPI baud list map to codes; any other value gives 2, the same as
// position 0.
std::uint8_t pdiTpiBaudCode(int index) {
    static constexpr std::uint8_t kCodes[] = {2, 4, 9, 29};
    return index >= 0 && index < 4 ? kCodes[index] : 2;
}

// Positions 1 and 2 give 18 and 39. Position 0 and any out-of-range position give 10 on programmer
// type 6 and 4 on every other type.
std::uint8_t updiBaudCode(int index, std::uint8_t programmerType) {
    static constexpr std::uint8_t kCodes[] = {4, 18, 39};
    if (index < 1 || index > 2) return programmerType == 6 ? 10 : 4;
    return kCodes[index];
}

// Positions 0 to 3 of the loader speed list map to 5, 23, 47 and 99. The list has eight entries,
// so positions 4 to 7 all give 250.
std::int32_t loaderSpeedDivisor(int index) {
    static constexpr std::int32_t kDivisors[] = {5, 23, 47, 99};
    return index >= 0 && index < 4 ? kDivisors[index] : 250;
}

// Level passed to the quick-search form: type 5 gives 4 with SuperV3 and 1 without; types 0 and 2
// give 2; types 1 and 3 give 4 on a V3 handheld and 3 otherwise; type 6 gives 5; any other type
// gives 0.
int quickSearchLevel(const ProgrammerKind& kind) {
    switch (kind.ProgrammerType) {
        case 5:
            return kind.SuperV3 ? 4 : 1;
        case 0:
        case 2:
            return 2;
        case 1:
        case 3:
            return kind.IsV3Handheld ? 4 : 3;
        case 6:
            return 5;
        default:
            return 0;
    }
}

// The references are held for the object's lifetime, so the data, settings, fuse editor and prompt
// must outlive it.
ProgramSetup::ProgramSetup(TData& data, ProgramSettings& settings, fuses::TFormHolder& fuseEditor,
                           link::UserPrompt& prompt)
    : data_(data), settings_(settings), fuseEditor_(fuseEditor), prompt_(prompt) {
    // The family and device lists start empty; adaptToProgrammer and familyClick fill them at the
    // end of the constructor.
    family = makeChoice("family", "", {}, -1);
    deviceList1 = makeChoice("deviceList1", "", {}, -1);
    RadioGroup1 = makeChoice(
        "RadioGroup1", "Programmer Speed - ISP CLK",
        {"Fastest              1MHz", "Fast                   500KHz", "Medium Fast     250KHz",
         "Medium             175KHz", "Medium Slow    125KHz", "Slow                   75KHz",
         "Very Slow           10KHz", "Slowest               5KHz"},
        1);
    jtagspeed = makeChoice("jtagspeed", "JTAG Speed", {"Fast", "Medium Fast", "Medium", "Slow"}, 0);
    jtagspeed.visible = false;
    baudrate =
        makeChoice("baudrate", "PDI/TPI Baud Rate", {"230400", "115200", "57600", "19200"}, 0);
    baudrate.visible = false;
    updiBaudRate = makeChoice("updiBaudRate", "UPDI Baud Rate", {}, 0);
    updiBaudRate.visible = false;
    vccLabel = fuses::makeLabel("vccLabel", "VCC Level");
    TrackBar1.name = "TrackBar1";
    Vcc.name = "Vcc";
    // Sets the voltage text from the track bar's initial position so that the two agree before any
    // change arrives.
    Vcc.text = voltageText(TrackBar1.position);
    vccUnit = fuses::makeLabel("vccUnit", "V");

    matchDeviceID = makeCheck("matchDeviceID", "Match Device ID");
    skipFF1 = makeCheck("skipFF1", "Skip 0xFF in EEPROM");
    verifyFlash1 = makeCheck("verifyFlash1", "Verify Flash");
    verifyFlash1.visible = false;
    programFuses1 = makeCheck("programFuses1", "Program Fuses");
    ProgramFusesFirst1 =
        makeCheck("ProgramFusesFirst1", "Program Fuses First", "Will not work on locked AVR");
    skipe2verify1 = makeCheck("skipe2verify1", " Skip EEPROM Verify");
    skipe2verify1.visible = false;
    Rst_Pulse = makeCheck("Rst_Pulse", "Reset Pulse and Off Delay");
    tpiHvp = makeCheck("tpiHvp", "HVP Entry");
    tpiHvp.visible = false;
    erasewholeslot11 = makeCheck("erasewholeslot11", "Erase Whole Slot",
                                 "Off = Just erase file size, On=Erase Whole Slot");
    erasewholeslot11.visible = false;
    lockprogrammer1 = makeCheck("lockprogrammer1", "Lock Programmer");
    limitPrograms = makeCheck("limitPrograms", "Limit Programs Allowed");
    // The settings file keeps this box; the window described here never shows it.
    keepPowerOn = makeCheck("keepPowerOn", "");
    keepPowerOn.visible = false;
    ProgCountLabel = fuses::makeLabel("ProgCountLabel", "Number of Programs");
    // The program count ranges from 1 to 65535 and starts at 10; countLimit reads it only while
    // limitPrograms is checked.
    ProgCount = makeSpin("ProgCount", "", 1, 65535, 10);
    Label11 = fuses::makeLabel("Label11", "", false);
    repeatLabel = fuses::makeLabel("repeatLabel", "LED (Error)  Repeat Count");
    SpinEdit1 = makeSpin("SpinEdit1", "", 0, 255, 5);

    fusesPanel = makeControl("fusesPanel", "FUSES", "Unimplemented Fuses masked to 1", true);
    for (std::size_t i = 0; i < fuseLabel.size(); ++i) {
        // Names run fuseLabel1 upwards; only the first five start visible, and showFuseLabels
        // later decides which ones show for the device.
        fuseLabel[i] = fuses::makeLabel("fuseLabel" + std::to_string(i + 1), "", i < 5);
    }
    lockLabel = fuses::makeLabel("lockLabel");
    updiLockLabel = fuses::makeLabel("updiLockLabel", "", false);

    Edit1.name = "Edit1";
    Edit2.name = "Edit2";
    Edit3.name = "Edit3";
    eepromLabel = fuses::makeLabel("eepromLabel");
    eepromBrowse = makeControl("eepromBrowse", "Browse", "", true);
    // readLabels[3] is the user-row file label that LoadUserID fills; deviceList1Change clears
    // entries 0 to 2 on a device change.
    readLabels = {fuses::makeLabel("Label5"), fuses::makeLabel("Label20"),
                  fuses::makeLabel("Label31"), fuses::makeLabel("Label33")};
    userIdButton = makeControl("userIdButton", "User Row", "Load from File or use ELF file", false);
    Label27 = fuses::makeLabel("Label27", "User Row Off", false);
    BootRowButton = makeControl("BootRowButton", "Boot Row", "Load File or use ELF file", false);
    bootLabel = fuses::makeLabel("bootLabel", "", false);
    serialNumButton = makeControl("serialNumButton", "Serial Number", "", false);
    serNumUsedLabel = fuses::makeLabel("serNumUsedLabel", "", false);
    readCalibrationButton = makeControl("readCalibrationButton", "Read Calibration ", "", false);
    description.name = "description";
    ProgCaption2.name = "ProgCaption2";
    ProgCaption2.enabled = false;
    Label13 = fuses::makeLabel("Label13");
    Label16 = fuses::makeLabel("Label16");

    loaderSpeedLabel = fuses::makeLabel("loaderSpeedLabel", "Speed", false);
    ComboBox1 = makeChoice("ComboBox1", "Loader Speed",
                           {"0 - Fastest", "1 - Fast", "2", "3", "4", "5", "6", "7 - Slowest"}, 1);
    ComboBox1.visible = false;
    DataFlashDel = makeSpin("DataFlashDel", "Page Delay", 1, 255, 40);
    DataFlashDel.visible = false;
    HalfDelay = makeSpin("HalfDelay", "Half Delay", 1, 255, 10);
    HalfDelay.visible = false;

    // The boxes show what the program settings hold.
    matchDeviceID.checked = data_.MatchDeviceID;
    skipFF1.checked = data_.skipFF;
    programFuses1.checked = data_.programFuses;
    ProgramFusesFirst1.checked = data_.programFusesFirst;
    // Program Fuses First can only be ticked while Program Fuses is on; programFuses1Click keeps
    // the two in step afterwards.
    ProgramFusesFirst1.enabled = data_.programFuses;
    skipe2verify1.checked = data_.skipe2verify;
    erasewholeslot11.checked = settings_.EraseWholeSlot;
    ProgCount.enabled = limitPrograms.checked;

    // Runs last because it calls familyClick, which reads the boxes and data set above. kind_ is
    // passed as its own argument, so adaptToProgrammer reads the old type before the
    // self-assignment.
    adaptToProgrammer(kind_);
}

// ---------------------------------------------------------------------------
// Families and devices

TFamily ProgramSetup::familyAt(int index) const {
    // An index outside the family list falls back to ISP rather than failing.
    if (index < 0 || index >= static_cast<int>(familyCodes.size())) return fam_isp;
    return familyCodes[static_cast<std::size_t>(index)];
}

// Returns -1 when this programmer's list lacks the family; applyQuickSearch uses that to refuse a
// device.
int ProgramSetup::familyIndex(TFamily f) const {
    const auto it = std::find(familyCodes.begin(), familyCodes.end(), f);
    return it == familyCodes.end() ? -1 : static_cast<int>(it - familyCodes.begin());
}

// The old type is read before kind_ changes, so the UPDI position can be carried across the switch
// to or from type 6.
void ProgramSetup::adaptToProgrammer(const ProgrammerKind& kind) {
    const bool wasType6 = kind_.ProgrammerType == 6;
    int index = family.itemIndex;
    kind_ = kind;
    const std::uint8_t type = kind.ProgrammerType;
    const bool v3Portable = type == 5 && kind.SuperV3;

    // ISP always comes first. Types 0 and 2 get ISP, JTAG and TPI. Types 1 and 3, and type 5 with
    // SuperV3, get all five families. Type 5 without SuperV3 gets ISP and JTAG, type 6 gets ISP
    // and UPDI, and type 4 gets ISP only.
    familyCodes = {fam_isp};
    if (type != 4) {
        familyCodes.push_back(type == 6 ? fam_updi : fam_jtag);
        if (type <= 3 || v3Portable) familyCodes.push_back(fam_tpi);
        if (type == 1 || type == 3 || v3Portable) {
            familyCodes.push_back(fam_updi);
            familyCodes.push_back(fam_pdi);
        }
    }
    family.items.clear();
    for (const TFamily f : familyCodes) {
        static constexpr const char* kCaptions[] = {"ISP", "JTAG", "TPI", "UPDI", "PDI"};
        // Captions are indexed by the family value, which follows the order ISP, JTAG, TPI, UPDI,
        // PDI.
        family.items.emplace_back(kCaptions[f]);
    }
    // The UPDI entry sits at position 1 on the V3 keyfob and 3 elsewhere.
    if (wasType6 && type != 6 && index == 1) index = 3;
    if (!wasType6 && type == 6 && index == 3) index = 1;
    // For example, switching from type 6 to type 0 with UPDI selected turns index 1 into 3. The
    // type 0 list has three entries, so it falls to 0 (ISP).
    if (index < 0 || index >= static_cast<int>(family.items.size())) index = 0;
    family.itemIndex = index;

    if (type == 6) {
        updiBaudRate.items = {"Default", "Medium", "Slow"};
        updiBaudRate.hint.clear();
    } else {
        updiBaudRate.items = {"Default          1MHz", "Medium        250KHz",
                              "Slow              120KHz"};
        updiBaudRate.hint = "Chosse default above 3.3V. For lower voltages select Medium or Slow";
    }
    // The previous UPDI baud position is re-applied to the new items; if that leaves nothing
    // selected, the first item is used.
    updiBaudRate.selectIfPresent(updiBaudRate.itemIndex);
    if (updiBaudRate.itemIndex < 0) updiBaudRate.itemIndex = 0;

    // Visibility is settled before familyClick so that the family's own choices can override it.
    showTypeControls();
    familyClick();
}

void ProgramSetup::showTypeControls() {
    const std::uint8_t type = kind_.ProgrammerType;
    const bool keyfob = kind_.isKeyfob();
    const bool multi = kind_.isMultiSlot();
    // Keyfob programmers hide the voltage controls, the lock box and the count limit. Rst_Pulse
    // shows only on single-slot programmers and Erase Whole Slot only on multi-slot ones.
    vccLabel.visible = TrackBar1.visible = Vcc.visible = vccUnit.visible = !keyfob;
    matchDeviceID.visible = true;
    lockprogrammer1.visible = !keyfob;
    Rst_Pulse.visible = !multi;
    erasewholeslot11.visible = multi;
    const bool limits = !keyfob;
    limitPrograms.visible = ProgCountLabel.visible = ProgCount.visible = limits;
    // On type 6 without multi-slot, the caption is left as it was.
    if (multi) {
        ProgCountLabel.caption = "Number of Programs/slot";
    } else if (type == 4) {
        ProgCountLabel.caption.clear();
    } else if (type != 6) {
        ProgCountLabel.caption = "Number of Programs";
    }
}

std::vector<std::string> ProgramSetup::familyDeviceList(TFamily f, int index) const {
    const auto& list = DeviceList();
    const std::uint8_t type = kind_.ProgrammerType;
    switch (f) {
        // On types 0 and 2, and on type 5 without SuperV3, the JTAG list is cut at the first name
        // containing "xmega", which drops that name and everything after it.
        case fam_jtag: {
            auto names = list.GetDeviceList(TProgrammerSupport{devices::ka_jtag});
            if (type == 0 || type == 2 || (type == 5 && !kind_.SuperV3)) {
                return upTo(std::move(names), "xmega");
            }
            return names;
        }
        case fam_tpi:
            return list.GetDeviceList(TProgrammerSupport{devices::ka_tdi});
        case fam_updi: {
            // The UPDI list from ka_updi_avr is used when the programmer is type 6, a V3 handheld
            // or SuperV3; all other programmers list ka_updi devices.
            const bool avrList =
                (type == 6 && index == 1) || kind_.IsV3Handheld || kind_.SuperV3 || type == 6;
            return list.GetDeviceList(
                TProgrammerSupport{avrList ? devices::ka_updi_avr : devices::ka_updi});
        }
        case fam_pdi:
            return list.GetDeviceList(TProgrammerSupport{devices::ka_pdi});
        case fam_isp:
            break;
    }
    return list.GetDeviceList(TProgrammerSupport{devices::ka_eisp});
}

// Returns the address of the remembered list position in the settings, so callers both read and
// update it; ISP and any other value use the ISP slot.
std::int32_t* ProgramSetup::lastPosition(TFamily f) {
    switch (f) {
        case fam_jtag:
            return &settings_.lastJtag;
        case fam_tpi:
            return &settings_.lasttdi;
        case fam_updi:
            return &settings_.lastupdi;
        case fam_pdi:
            return &settings_.lastpdi;
        case fam_isp:
            break;
    }
    return &settings_.lastIsp;
}

void ProgramSetup::setErrorCodeHint(bool isp) {
    std::string hint = kJtagErrorCodes;
    if (isp) {
        hint = kIspErrorCodes;
        if (kind_.ProgrammerType != 4) hint += kChecksumErrorCodes;
    }
    SpinEdit1.hint = repeatLabel.hint = hint;
}

// Relies on settings_.theHardware already matching the family, which familyClick sets in step 2
// before step 3 calls this. A device with no options for that hardware leaves every fuse text
// unchanged.
void ProgramSetup::setDefaultFuses(const TDevice& device) {
    if (data_.family == fam_updi) {
        fuses::setUpdiDefaults(data_, device);
        return;
    }
    const auto* o = device.Options(TProgrammerSupport{settings_.theHardware});
    if (o == nullptr) return;
    // Each record present replaces its field with the hex text of its default write value; an
    // absent record leaves the field as it was.
    auto take = [](const auto& record, std::string& field) {
        if (record) field = devices::BinTextToHex(record->FuseDefaultWrite);
    };
    take(o->Fuses, data_.lowfuse);
    take(o->HighFuses, data_.highfuse);
    take(o->ExtFuses, data_.extfuse);
    take(o->LockBits, data_.lockbits);
    // Only TPI and PDI devices take extfuse2 and extfuse3; other families keep their previous
    // values.
    if (data_.family == fam_tpi || data_.family == fam_pdi) {
        take(o->extfuses2, data_.extfuse2);
        take(o->extfuses3, data_.extfuse3);
    }
}

void ProgramSetup::selectFamily(int index) {
    // An out-of-range index selects the first family.
    family.itemIndex = index >= 0 && index < static_cast<int>(family.items.size()) ? index : 0;
    familyClick();
}

void ProgramSetup::familyClick() {
    // Before adaptToProgrammer has filled the list there is nothing to apply.
    if (family.items.empty()) return;
    int index = family.itemIndex;
    if (index < 0 || index >= static_cast<int>(family.items.size())) index = 0;
    family.itemIndex = index;
    const TFamily f = familyAt(index);

    // 1. A clean slate for the family's controls.
    deviceList1.items.clear();
    deviceList1.itemIndex = -1;
    // During a quick search, applyQuickSearch has already set the device, so it is kept here;
    // otherwise the device is chosen again in step 3.
    if (!settings_.isDeviceSearch) settings_.device = nullptr;
    userIdButton.visible = Label27.visible = false;
    RadioGroup1.visible = RadioGroup1.enabled = false;
    verifyFlash1.visible = false;
    baudrate.visible = updiBaudRate.visible = jtagspeed.visible = false;
    tpiHvp.visible = false;
    updiLockLabel.visible = false;
    skipFF1.visible = true;
    for (std::size_t i = 0; i < 5; ++i) fuseLabel[i].visible = true;
    matchDeviceID.hint.clear();

    // 2. The family itself.
    data_.family = f;
    // The hardware must be set before the device list is built and the default device is read,
    // because both query the database with it.
    settings_.theHardware = hardwareOf(f);
    switch (f) {
        case fam_isp:
            setErrorCodeHint(true);
            RadioGroup1.visible = RadioGroup1.enabled = true;
            RadioGroup1.select(data_.programmerSpeed);
            verifyFlash1.enabled = false;
            verifyFlash1.caption = "Verify Flash";
            verifyFlash1.hint.clear();
            verifyFlash1.checked = data_.VerifyFlash;
            break;
        case fam_jtag:
            setErrorCodeHint(false);
            // JTAG and TPI always verify flash, whatever the box showed before.
            data_.VerifyFlash = true;
            break;
        case fam_tpi:
            setErrorCodeHint(false);
            baudrate.visible = true;
            skipFF1.visible = false;
            tpiHvp.visible = kind_.isV3();
            data_.VerifyFlash = true;
            break;
        case fam_updi:
            // UPDI does not call setErrorCodeHint, so the repeat-count hint keeps whatever the
            // previous family set.
            updiBaudRate.visible = true;
            userIdButton.visible = Label27.visible = true;
            Label27.caption = data_.progUserID ? "User Row On" : "User Row Off";
            skipFF1.visible = false;
            if (kind_.ProgrammerType != 6)
                matchDeviceID.hint = "Locked Device prevents Device ID read";
            verifyFlash1.enabled = true;
            // In UPDI the verify box means the 12V pulse; setup12VBox decides later whether it
            // shows for the chosen device.
            verifyFlash1.caption = "Apply 12V Pulse";
            verifyFlash1.checked = data_.pulse12v;
            break;
        case fam_pdi:
            setErrorCodeHint(false);
            userIdButton.visible = Label27.visible = true;
            Label27.caption = data_.progUserID ? "User Row On" : "User Row Off";
            baudrate.visible = true;
            verifyFlash1.visible = verifyFlash1.enabled = true;
            verifyFlash1.caption = "Separate EEPROM Erase";
            verifyFlash1.hint = "To erase EEPROM if EESAVE fuse is set";
            verifyFlash1.checked = data_.xmegaEraseE2;
            break;
    }

    // 3. The device.
    deviceList1.items = familyDeviceList(f, index);
    // Without a device, the family's default device supplies the fuse values, except on a first
    // load, where the loaded values must survive. A V3 in the UPDI family asks the ka_updi_avr
    // list, matching familyDeviceList.
    if (settings_.device == nullptr) {
        const TProgrammerSupportMember listed =
            f == fam_updi && (kind_.isV3()) ? devices::ka_updi_avr : settings_.theHardware;
        const TDevice* def = DeviceList().GetDefaultDevice(TProgrammerSupport{listed});
        if (def != nullptr && !data_.firstload) {
            setDefaultFuses(*def);
            // Those are the default device's values: whichever device the
            // list selects below must get its own.
            data_.device.clear();
        }
        settings_.device = def;
    }
    // A quick-search name is matched first. Failing that, the remembered position is used when it
    // lies inside the new list, and otherwise 0: a remembered 12 with ten items selects 0.
    int selected = -1;
    if (settings_.isDeviceSearch && !searchDevice_.empty()) {
        for (std::size_t i = 0; i < deviceList1.items.size(); ++i) {
            if (devices::sameDeviceName(deviceList1.items[i], searchDevice_)) {
                selected = static_cast<int>(i);
                break;
            }
        }
    }
    if (selected < 0) {
        const std::int32_t last = *lastPosition(f);
        selected = last >= 0 && last < static_cast<int>(deviceList1.items.size()) ? last : 0;
    }
    deviceList1.select(selected);

    // 4. Apply it.
    deviceList1Change();

    // 5. Controls that depend on family and programmer together.
    const bool serial =
        (f == fam_isp || f == fam_updi) && (kind_.IsV3Handheld || kind_.ProgrammerType == 5);
    serialNumButton.visible = serNumUsedLabel.visible = serial;
    serNumUsedLabel.caption = settings_.SerNumUsed ? "On" : "Off";
    erasewholeslot11.visible = kind_.isMultiSlot();

    // 6.
    settings_.lastFamily = index;
}

// False while no device is chosen; flags are checked against the current hardware.
bool ProgramSetup::deviceFlag(devices::TDeviceFlag f) const {
    return settings_.device != nullptr &&
           settings_.device->IsFlag(TProgrammerSupport{settings_.theHardware},
                                    devices::TDeviceFlags{f});
}

void ProgramSetup::setup12VBox(const TDevice& device) {
    // The name test is case-sensitive, so only names containing "ATtiny" qualify without the flag.
    const bool needs12v =
        deviceFlag(devices::do_needs12v) || device.DeviceName().find("ATtiny") != std::string::npos;
    if (needs12v) {
        verifyFlash1.visible = true;
        verifyFlash1.caption = "Apply 12V Pulse";
        verifyFlash1.hint = deviceFlag(devices::do_series1) ? "ATtiny Requires Optional Adapter"
                                                            : "No adapter Needed";
        // pulse12v follows the box only while the box shows; hiding it clears the pulse.
        data_.pulse12v = verifyFlash1.checked;
    } else {
        verifyFlash1.visible = false;
        data_.pulse12v = false;
    }
}

void ProgramSetup::deviceList1Change() {
    const auto& list = DeviceList();
    const TProgrammerSupportMember hw = settings_.theHardware;
    const std::string text = deviceList1.selectedText();
    // Lookup order: the selected name with the current hardware, then for a V3 the same name in
    // the ka_updi_avr list, then the family's default device. If all three fail, nothing changes.
    const TDevice* d = list.GetNewDeviceInstance(text, TProgrammerSupport{hw});
    if (d == nullptr && kind_.isV3()) {
        d = list.GetNewDeviceInstance(text, TProgrammerSupport{devices::ka_updi_avr});
    }
    if (d == nullptr) d = list.GetDefaultDevice(TProgrammerSupport{hw});
    if (d == nullptr) return;
    settings_.device = d;
    const TFamily f = static_cast<TFamily>(data_.family);

    BootRowButton.visible = bootLabel.visible = false;
    // The deviceFlag tests below already see the new device, because settings_.device was just
    // set.
    if (deviceFlag(devices::do_xmega)) {
        fuseEditor_.isXmega = true;
        TrackBar1.maxValue = kXmegaMaxPosition;
        // Moving the bar down to the Xmega limit also rewrites the voltage text.
        if (TrackBar1.position > kXmegaMaxPosition) TrackBar1Change(kXmegaMaxPosition);
        ProgramFusesFirst1.visible = skipFF1.visible = skipe2verify1.visible = true;
        if (f == fam_jtag) {
            userIdButton.visible = Label27.visible = true;
            jtagspeed.visible = true;
        }
    } else {
        if (f == fam_updi) {
            userIdButton.enabled = true;
            setup12VBox(*d);
            if (deviceFlag(devices::do_eb)) {
                BootRowButton.visible = BootRowButton.enabled = true;
                bootLabel.visible = true;
                bootLabel.caption.clear();
            }
        }
        if (f == fam_jtag) jtagspeed.visible = true;
        // Outside Xmega the limit returns to 255 and the position is left as it is.
        TrackBar1.maxValue = 255;
        skipe2verify1.visible = false;
    }

    // The fuse editor keeps the values of the same device and gives a new
    // one its defaults.
    fuseEditor_.deviceChanged(*d, hw);
    data_.flashSize = d->FlashSize();
    data_.eepromSize = d->EEPROMSize();

    readCalibrationButton.visible = false;
    *lastPosition(f) = deviceList1.itemIndex;
    if (f == fam_isp) data_.readCalibration = false;

    const bool hasEeprom = d->EEPROMSize() > 0;
    Edit2.enabled = eepromLabel.enabled = eepromBrowse.enabled = hasEeprom;
    // A device without EEPROM also drops any EEPROM file name from the program.
    if (!hasEeprom) Edit2Change("");

    showFuseLabels();

    // A new device drops the ELF file and user row. Reading a slot or a first load keeps them,
    // because those values belong to the stored program.
    if (!settings_.readslot && !data_.firstload) {
        data_.elfFilename.clear();
        data_.elfFileLoaded = false;
        Edit3.text.clear();
        data_.userIdFilename.clear();
        data_.progUserID = false;
        Label27.caption = "User Row Off";
        for (std::size_t i = 0; i < 3; ++i) readLabels[i].caption.clear();
    }
}

// Returns false and leaves the selection as it is when no entry matches the name.
bool ProgramSetup::selectDevice(std::string_view name) {
    for (std::size_t i = 0; i < deviceList1.items.size(); ++i) {
        if (devices::sameDeviceName(deviceList1.items[i], name)) {
            deviceList1.itemIndex = static_cast<int>(i);
            deviceList1Change();
            return true;
        }
    }
    return false;
}

std::string ProgramSetup::GetdeviceNameBySig(std::string_view sig) const {
    // The UPDI family maps signature "1E9651" directly, before the search; any other family looks
    // it up in the list.
    if (sig == "1E9651" && data_.family == fam_updi) return "ATmega4809";
    if (sig.empty()) return {};
    const auto& list = DeviceList();
    const std::string wanted = upper(sig);
    // Returns the first device in list order whose signature text contains the wanted signature,
    // ignoring case; no match gives an empty name.
    for (int i = 0; i < list.NumDevices(); ++i) {
        const auto& d = list.GetDevice(i);
        if (upper(d.GetSignatures()).find(wanted) != std::string::npos) return d.DeviceName();
    }
    return {};
}

// ---------------------------------------------------------------------------
// Quick search

void ProgramSetup::quickSearchButtonClick(const std::function<bool(TQuickSearchForm&)>& runModal) {
    TQuickSearchForm form(quickSearchLevel(kind_));
    if (!runModal || !runModal(form)) return;
    applyQuickSearch(form.OkButtonClick(), form.jtagMode.checked);
}

void ProgramSetup::applyQuickSearch(const std::optional<std::string>& name, bool jtagMode) {
    const TDevice* d = name && !name->empty() ? DeviceList().GetDeviceFromName(*name) : nullptr;
    if (d == nullptr) {
        prompt_.tell(link::PromptKind::Error, "No Device Selected");
        return;
    }
    const auto support = d->ProgrammerSupport();
    TFamily f = fam_isp;
    // JTAG mode wins. Otherwise the first supported family in the order ISP, TPI, UPDI, PDI is
    // chosen, and a device supporting none of them falls back to ISP.
    if (jtagMode) {
        f = fam_jtag;
    } else if (support.has(devices::ka_eisp)) {
        f = fam_isp;
    } else if (support.has(devices::ka_tdi)) {
        f = fam_tpi;
    } else if (support.has(devices::ka_updi) || support.has(devices::ka_updi_avr)) {
        f = fam_updi;
    } else if (support.has(devices::ka_pdi)) {
        f = fam_pdi;
    }
    const int index = familyIndex(f);
    if (index < 0) {
        // The search only lists devices this programmer handles; keep the
        // window as it is should one slip through.
        prompt_.tell(link::PromptKind::Error, "No Device Selected");
        return;
    }
    settings_.device = d;
    searchDevice_ = d->DeviceName();
    // The flag and name make familyClick keep the device and select it by name; both are cleared
    // afterwards so later family changes use the remembered positions again.
    settings_.isDeviceSearch = true;
    family.itemIndex = index;
    familyClick();
    settings_.isDeviceSearch = false;
    searchDevice_.clear();
}

// ---------------------------------------------------------------------------
// Voltage, boxes and lists

void ProgramSetup::TrackBar1Change(std::int32_t position) {
    TrackBar1.position = std::clamp(position, TrackBar1.minValue, TrackBar1.maxValue);
    Vcc.text = voltageText(TrackBar1.position);
}

// The text is stored before it is checked, so rejected text stays in the field while the track bar
// keeps its old position. The parsed value is clamped to the range 0 to the maximum, then raised
// to the minimum.
void ProgramSetup::VccChange(std::string_view text) {
    Vcc.text = std::string(text);
    const auto position = program::voltagePosition(text, TrackBar1.maxValue);
    if (!position) {
        throw std::invalid_argument("'" + std::string(text) +
                                    "' is not a valid floating point value");
    }
    TrackBar1.position = std::max(*position, TrackBar1.minValue);
}

void ProgramSetup::matchDeviceIDClick(bool checked) {
    matchDeviceID.checked = checked;
    data_.MatchDeviceID = checked;
}

void ProgramSetup::skipFF1Click(bool checked) {
    // EEPROM erased separately is stored whole, so skipping 0xFF bytes is off.
    if (checked && data_.family == fam_pdi && verifyFlash1.checked) checked = false;
    skipFF1.checked = checked;
    data_.skipFF = checked;
}

// The box means a different setting in each family. For PDI it is separate EEPROM erase, and
// ticking it also turns off Skip 0xFF. For UPDI it is the 12V pulse, which only takes effect while
// the box shows. JTAG and TPI always keep verify on, and ISP stores the tick as verify.
void ProgramSetup::verifyFlash1Click(bool checked) {
    verifyFlash1.checked = checked;
    switch (data_.family) {
        case fam_pdi:
            data_.xmegaEraseE2 = checked;
            if (checked) skipFF1Click(false);
            break;
        case fam_updi:
            data_.pulse12v = checked && verifyFlash1.visible;
            break;
        case fam_jtag:
        case fam_tpi:
            data_.VerifyFlash = true;
            break;
        default:
            data_.VerifyFlash = checked;
            break;
    }
}

void ProgramSetup::programFuses1Click(bool checked) {
    programFuses1.checked = checked;
    data_.programFuses = checked;
    // Program Fuses First is usable only while Program Fuses is ticked; its own tick is kept.
    ProgramFusesFirst1.enabled = checked;
}

void ProgramSetup::ProgramFusesFirst1Click(bool checked) {
    ProgramFusesFirst1.checked = checked;
    data_.programFusesFirst = checked;
}

void ProgramSetup::skipe2verify1Click(bool checked) {
    skipe2verify1.checked = checked;
    data_.skipe2verify = checked;
}

void ProgramSetup::erasewholeslot11Click(bool checked) {
    erasewholeslot11.checked = checked;
    settings_.EraseWholeSlot = checked;
}

void ProgramSetup::limitProgramsClick(bool checked) {
    limitPrograms.checked = checked;
    ProgCount.enabled = checked;
}

void ProgramSetup::RadioGroup1Click(int index) {
    RadioGroup1.select(index);
    data_.programmerSpeed = index;
}

// A hidden JTAG speed list gives 0; the free function then maps the position to a code.
std::uint8_t ProgramSetup::jtagSpeedCode() const {
    return jtagspeed.visible ? program::jtagSpeedCode(jtagspeed.itemIndex) : 0;
}

// A hidden baud list gives 2, the same code as its first position.
std::uint8_t ProgramSetup::pdiTpiBaudCode() const {
    return baudrate.visible ? program::pdiTpiBaudCode(baudrate.itemIndex) : 2;
}

// Unlike the other two, the UPDI baud code ignores whether its list is visible.
std::uint8_t ProgramSetup::updiBaudCode() const {
    return program::updiBaudCode(updiBaudRate.itemIndex, kind_.ProgrammerType);
}

// Without a limit the count is 0xFFFF; with one, ProgCount is clamped to 1 through 65535.
std::uint16_t ProgramSetup::countLimit() const {
    if (!limitPrograms.checked) return 0xFFFF;
    return static_cast<std::uint16_t>(std::clamp(ProgCount.value, 1, 65535));
}

void ProgramSetup::showServiceControls() {
    loaderSpeedLabel.visible = ComboBox1.visible = DataFlashDel.visible = HalfDelay.visible = true;
}

// ---------------------------------------------------------------------------
// Files

void ProgramSetup::Edit1Change(std::string_view text) {
    Edit1.text = std::string(text);
    // An emptied field names no file, not the folder.
    if (text.empty()) {
        data_.filename.clear();
    } else {
        // A relative name is joined to the flash folder, which carries its trailing separator:
        // folder "fw/" and name "a.hex" give "fw/a.hex".
        data_.filename =
            isAbsolutePath(text) ? std::string(text) : settings_.dirStrFlash + Edit1.text;
    }
}

void ProgramSetup::Edit2Change(std::string_view text) {
    Edit2.text = std::string(text);
    if (text.empty()) {
        data_.eepromfilename.clear();
    } else {
        data_.eepromfilename =
            isAbsolutePath(text) ? std::string(text) : settings_.dirStrE2 + Edit2.text;
    }
}

void ProgramSetup::setFlashFile(const std::string& path) {
    // For example, "C:\fw\a.hex" gives a folder length of 6: the folder becomes "C:\fw\" and the
    // field shows "a.hex". A bare name keeps the previous folder.
    const std::size_t n = folderLength(path);
    if (n > 0) settings_.dirStrFlash = path.substr(0, n);
    Edit1Change(std::string_view(path).substr(n));
}

void ProgramSetup::setEepromFile(const std::string& path) {
    const std::size_t n = folderLength(path);
    if (n > 0) settings_.dirStrE2 = path.substr(0, n);
    Edit2Change(std::string_view(path).substr(n));
}

// The user-row size is the flash page size on Xmega, 64 bytes with the user64 flag, the EEPROM
// page size otherwise, and 0 without a device.
std::int32_t ProgramSetup::userRowSize() const {
    const TDevice* d = settings_.device;
    if (d == nullptr) return 0;
    if (deviceFlag(devices::do_xmega)) return d->PageSize();
    if (deviceFlag(devices::do_user64)) return 64;
    return d->EEPageSize();
}

bool ProgramSetup::LoadUserID(const std::string& filename) {
    TLabel& readLabel = readLabels[3];
    readLabel.hint.clear();
    std::string failure;
    try {
        // A nonzero result from the loader and both loader exceptions all end in the same reset:
        // the user row is turned off, its name is cleared and the error is shown.
        if (files::TFileLoader::LoadFile(filename, data_.userId, files::ft_auto) != 0) {
            failure = "Error opening User ID File\rFile too large for device User ID size (" +
                      std::to_string(userRowSize()) + " bytes) or corrupted\r" + filename;
        }
    } catch (const files::EFileLoader&) {
        failure = "Error opening User ID File\r" + filename;
    } catch (const ispdefs::EISPException&) {
        failure = "Error opening User ID File\r" + filename;
    }
    if (!failure.empty()) {
        prompt_.tell(link::PromptKind::Error, failure);
        Label27.caption = "User Row Off";
        data_.progUserID = false;
        data_.userIdFilename.clear();
        readLabel.caption.clear();
        return false;
    }
    data_.progUserID = true;
    Label27.caption = "User Row On";
    // Without a size the slot would store none of the loaded row.
    data_.userIdSize = userRowSize();
    // With an ELF file loaded the file label stays hidden; otherwise it shows the bare name, with
    // the full path as its hint.
    if (data_.elfFileLoaded) {
        readLabel.caption.clear();
        readLabel.visible = false;
    } else {
        readLabel.caption = filename.substr(folderLength(filename));
        readLabel.hint = filename;
        readLabel.visible = true;
    }
    return true;
}

bool ProgramSetup::LoadBootRow(const std::string& filename) {
    std::string failure;
    try {
        // The buffer is resized to 64 bytes before loading, so a file that does not fit is
        // reported rather than growing the row.
        if (data_.bootRow.Size() != TData::kBootRowSize) data_.bootRow.setSize(TData::kBootRowSize);
        if (files::TFileLoader::LoadFile(filename, data_.bootRow, files::ft_auto) != 0) {
            failure =
                "Error opening Boot Row File\rFile too large for device Boot Row size (64 bytes) "
                "or corrupted\r" +
                filename;
        }
    } catch (const files::EFileLoader&) {
        failure = "Error opening Boot Row File\r" + filename;
    } catch (const ispdefs::EISPException&) {
        failure = "Error opening Boot Row File\r" + filename;
    }
    // On failure the boot row is turned off and its name cleared; on success only the flag and the
    // label change.
    if (!failure.empty()) {
        prompt_.tell(link::PromptKind::Error, failure);
        bootLabel.caption = "Off";
        data_.progBootRow = false;
        data_.BootrowFilename.clear();
        return false;
    }
    data_.progBootRow = true;
    bootLabel.caption = "On";
    return true;
}

// ---------------------------------------------------------------------------
// Fuse display

void ProgramSetup::showFuseLabels() {
    fusesPanel.hint = "Unimplemented Fuses masked to 1";
    // Every label is hidden first, so lines from the previous device never remain.
    for (auto& l : fuseLabel) l.visible = false;
    lockLabel.visible = updiLockLabel.visible = false;
    if (settings_.device == nullptr) return;
    auto line = [this](std::size_t i, std::string caption, bool visible = true) {
        fuseLabel[i].caption = std::move(caption);
        fuseLabel[i].visible = visible;
    };
    const TData& d = data_;
    if (deviceFlag(devices::do_xmega)) {
        // Xmega lines map FUSEBYTE0 (or FUSEBYTE6 with the fuse6 flag) to extfuse3, shown only
        // with the extfuses3 flag. FUSEBYTE1 maps to extfuse2, FUSEBYTE2 to lowfuse, FUSEBYTE4 to
        // highfuse and FUSEBYTE5 to extfuse.
        line(0, (deviceFlag(devices::do_fuse6) ? "FUSEBYTE6: 0x" : "FUSEBYTE0: 0x") + d.extfuse3,
             deviceFlag(devices::do_extfuses3));
        line(1, "FUSEBYTE1: 0x" + d.extfuse2);
        line(2, "FUSEBYTE2: 0x" + d.lowfuse);
        line(3, "FUSEBYTE4: 0x" + d.highfuse);
        line(4, "FUSEBYTE5: 0x" + d.extfuse);
        lockLabel.caption = "LOCKBITS : 0x" + d.lockbits;
        lockLabel.visible = true;
    } else if (deviceFlag(devices::do_updi)) {
        const bool avr = deviceFlag(devices::do_avr);
        line(0, "WDTCFG  : 0x" + d.fuse0);
        line(1, "BODCFG  : 0x" + d.fuse1);
        line(2, "OSCCFG  : 0x" + d.fuse2);
        line(3, deviceFlag(devices::do_nofuse4) || avr ? std::string("RESERVED")
                                                       : "TCD0CFG : 0x" + d.fuse4);
        line(4, "SYSCFG0 : 0x" + d.fuse5);
        line(5, "SYSCFG1 : 0x" + d.fuse6);
        line(6, (avr ? "CODESIZE: 0x" : "APPEND  : 0x") + d.fuse7);
        line(7, (avr ? "BOOTSIZE: 0x" : "BOOTEND : 0x") + d.fuse8);
        updiLockLabel.visible = true;
        if (avr) {
            // On AVR-type UPDI devices only the lock text "5C" shows as 0x5CC5C55C; any other text
            // shows as 0xFFFFFFFF.
            updiLockLabel.caption =
                d.lockbits == "5C" ? "LOCKBITS: 0x5CC5C55C" : "LOCKBITS: 0xFFFFFFFF";
            updiLockLabel.hint = "0x5CC5C55C is unlocked. Other value is locked";
        } else {
            updiLockLabel.caption = "LOCKBITS: 0x" + d.lockbits;
            updiLockLabel.hint = "0xC5 is unlocked, any other value locked";
        }
    } else {
        // Classic devices show each fuse only when the device's flag says it is written, and name
        // the fuse as absent otherwise; the lock line always shows.
        line(0, deviceFlag(devices::do_writefuses) ? "Low Fuse :  0x" + d.lowfuse : "No Low Fuse");
        line(1, deviceFlag(devices::do_highfuses) ? "High Fuse:  0x" + d.highfuse : "No High Fuse");
        line(2, deviceFlag(devices::do_extfuses) ? "Ext Fuse :  0x" + d.extfuse : "No Ext Fuse");
        lockLabel.caption = "Lockbits :  0x" + d.lockbits;
        lockLabel.visible = true;
    }
}

}  // namespace drumlo::program
