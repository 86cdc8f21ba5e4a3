/*
 * Edits a UPDI device's fuse bytes and lock value, kept as hex text in fuse and lockbits, through
 * controls described by one table of rows. show copies the program settings in and derives the
 * controls from the bytes; choose, click, the TCD0CFG list and the hex fields each rewrite one
 * byte and its summary caption. close writes the texts back to the settings. Device-dependent
 * layouts are rebuilt from the UPDI flags on each use, and setupByte may normalise a byte to the
 * value its controls show. editHex passes the first seven bytes through a plain hex dialog and
 * rebuilds the controls.
 */
#include "fuses/updi_fuse_editor.h"

#include "common/hex_digit.h"
#include "common/text_lists.h"
#include "fuses/fuse_editor.h"

namespace drumlo::fuses {

using devices::DeviceFlag;

namespace {

// Both UPDI interface kinds share one options record; a device without one gives nullptr, which
// the callers below treat as no flags and no defaults.
const devices::DeviceOptions* updiRecord(const devices::Device& device) {
    return device.options(
        devices::InterfaceSet{devices::Interface::Updi, devices::Interface::UpdiAvr});
}

int hexValue(std::string_view text) {
    // Accepts one or two hex digits only, so anything longer, empty or non-hex gives -1; "C5"
    // gives 12*16+5 = 197.
    if (text.empty() || text.size() > 2) return -1;
    int v = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Summary slot of a fuse index; -1 for the fuses the panel does not show.
int summarySlot(int index) {
    // Slots 0 to 5 of summary follow fuses 0, 1, 2, 4, 5 and 6, so FUSE04 takes slot 3; slot 6 is
    // the lock, set by showLock, and FUSE03, FUSE07 and FUSE08 have none.
    switch (index) {
        case 0:
        case 1:
        case 2:
            return index;
        case 4:
        case 5:
        case 6:
            return index - 1;
        default:
            return -1;
    }
}

// Twelve lines for values 0 to 11, shared by both watchdog lists, whose four-bit fields can hold
// up to 15.
const std::vector<std::string> kWdtLines = {
    "0000 : OFF            -", "0001 : 8CLK         8ms", "0010 : 16CLK       16ms",
    "0011 : 32CLK       32ms", "0100 : 64CLK       64ms", "0101 : 128CLK     128ms",
    "0110 : 256CLK     256ms", "0111 : 512CLK     512ms", "1000 : 1KCLK     1024ms",
    "1001 : 2KCLK     2048ms", "1010 : 4KCLK     4096ms", "1011 : 8KCLK     8192ms"};

constexpr const char* kRstWarning =
    "Reset Pin Configuration\rRSTPINCFG is not set to UPDI. This means 12V pulse will be "
    "required to re-enter UPDI mode\r\rOn ATtiny, optional 12V adapter is needed - DURE-12Z";
constexpr const char* kRstChangeWarning =
    "Changing from UPDI means 12V pulse is required to re-enter UPDI mode\r\rOn ATtiny, this "
    "requires optional 12V adapter - DURE-12Z";
constexpr const char* kUpdiPinWarning =
    "UPDI Pin Configuration\rUPDIPINCFG is set to GPIO. This means 12V pulse will be required "
    "to re-enter UPDI mode";
constexpr const char* kUpdiPinChangeWarning =
    "Changing from UPDI means 12V pulse is required to re-enter UPDI mode";

// The TCD0CFG bits, bit 7 first: a checked item is a cleared bit.
struct Tcd0Bit {
    const char* name;
    const char* caption;
};
// Array order is tcd0ConfigList's item order, so item i stands for bit 7 - i.
constexpr Tcd0Bit kTcd0Bits[] = {{"CMPDEN", "CMPDEN Disable"}, {"CMPCEN", "CMPCEN Disable"},
                                 {"CMPBEN", "CMPBEN Disable"}, {"CMPAEN", "CMPAEN Disable"},
                                 {"CMPD", "CMPD is 0"},        {"CMPC", "CMPC is 0"},
                                 {"CMPB", "CMPB is 0"},        {"CMPA", "CMPA is 0"}};

// FUSE07 and FUSE08, edited as hex numbers; their names differ on AVR Dx.
struct ByteField {
    int fuse;
    HexEditField UpdiFuseEditor::*field;
    forms::Label UpdiFuseEditor::*label;
    const char* name;
    const char* labelName;
    const char* caption;
    const char* avrDxCaption;
};
// Member pointers let setupControls, captionFields and onFieldEdited treat both fields in one
// loop.
constexpr ByteField kByteFields[] = {
    {7, &UpdiFuseEditor::fuse7Field, &UpdiFuseEditor::fuse7Label, "fuse7Edit", "fuse7Label",
     "FUSE07: APPEND    0x", "FUSE07: CODESIZE  0x"},
    {8, &UpdiFuseEditor::fuse8Field, &UpdiFuseEditor::fuse8Label, "fuse8Edit", "fuse8Label",
     "FUSE08: BOOTEND   0x", "FUSE08: BOOTSIZE  0x"},
};

// The lock value's place among the fuse numbers: FUSE0A.
constexpr int kLockByte = 10;

}  // namespace

UpdiFuseValues updiDefaults(const devices::Device& device, bool forDeviceChange) {
    // Texts start as "00" and the lock as "C5", one of the values setupLock reads as unlocked;
    // bytes the record does not supply stay "00".
    UpdiFuseValues v;
    v.fuse.fill("00");
    v.lockbits = "C5";
    // The record's fuses entry is optional; without it every byte stays "00".
    if (const auto* o = updiRecord(device); o != nullptr && o->fuses) {
        // Defaults for a device change leave FUSE01 at "00" instead of the record's value.
        if (!forDeviceChange) v.fuse[1] = o->fuses->setupRead;
        v.fuse[2] = o->fuses->commandWrite;
        v.fuse[5] = o->fuses->commandRead;
        v.fuse[6] = o->fuses->defaultWrite;
    }
    return v;
}

void setUpdiDefaults(ProgramConfig& data, const devices::Device& device) {
    // Asks for device-change defaults, so FUSE01 is written as 0 rather than taken from the
    // record.
    const UpdiFuseValues v = updiDefaults(device, true);
    for (std::size_t i = 0; i < v.fuse.size(); ++i) data.updiFuses[i] = fuseFromText(v.fuse[i]);
    data.lockBits = fuseFromText(v.lockbits);
}

// ---------------- UpdiHexDialogModel ----------------

UpdiHexDialogModel::UpdiHexDialogModel(bool aHasFuse4) : hasFuse4(aHasFuse4) {
    // Index 3 is empty because FUSE03 gets no visible field; the loop indexes this table by field,
    // so it needs an entry for each.
    static constexpr const char* kLabels[] = {
        "FUSE00: WDTCFG",  "FUSE01: BODCFG",  "FUSE02: OSCCFG", "",
        "FUSE04: TCD0CFG", "FUSE05: SYSCFG0", "FUSE06: SYSCFG1"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        labels[i].caption = kLabels[i];
        // The fields hold bytes: validating keeps a third digit out.
        fields[i] =
            HexEditField("fuse0" + std::to_string(i) + "Field", NumberBase::Hex, true, 0, 255);
    }
    // FUSE03 is always hidden and FUSE04 shows only where the device has it; open and close skip
    // the same two indices.
    labels[3].visible = fields[3].visible = false;
    labels[4].visible = fields[4].visible = hasFuse4;
    // Until the caller fills fuse, every field opens at 0.
    fuse.fill("00");
}

void UpdiHexDialogModel::open() {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        // A text that does not parse opens as 0, since max lifts hexValue's -1.
        fields[i].setValue(std::max(hexValue(fuse[i]), 0));
    }
}

void UpdiHexDialogModel::close(bool isAVR) {
    result = 1;
    // On AVR Dx bit 2 of SYSCFG0 is cleared before the values are read out, whatever was typed.
    if (isAVR) fields[5].setValue(fields[5].value() & ~0x04);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        // Skipped indices keep whatever text the caller put in fuse, so they come back unchanged.
        fuse[i] = hexByte(static_cast<std::uint8_t>(fields[i].value() & 0xFF));
    }
}

// ---------------- UpdiFuseEditor ----------------

struct UpdiFuseEditor::Layout {
    std::vector<std::string> lines{};
    const char* caption = nullptr;  // replaces the list's caption when set
    int mask = 0;                   // the list's bits in its byte
    // The largest field value is mask >> shift, e.g. 0xE0 >> 5 = 7 for LVL.
    int shift = 0;
    // Maps field values to lines and back for setupByte and choose; the lineOfValue and
    // valueOfLine tables in the layouts below show the cases.
    LineMap map{};
    // The byte keeps the value of the line shown rather than the one it had.
    bool normalise = false;
    // A line chosen sets the whole byte, clearing the other bits.
    bool ownsByte = false;
    // A line that stands for no setting: choosing it picks the first line.
    int unusableLine = -1;
    // The line that keeps the UPDI pin reachable, and the warnings given when
    // the byte shows or the user chooses another one.
    int safeLine = -1;
    const char* shownWarning = nullptr;
    const char* chosenWarning = nullptr;
};

// Each row binds one control to a fuse byte; controlOf tries list, then box, then items.
struct UpdiFuseEditor::ControlRow {
    // One of the three.
    forms::Choice UpdiFuseEditor::*list = nullptr;
    forms::CheckBox UpdiFuseEditor::*box = nullptr;
    forms::CheckList UpdiFuseEditor::*items = nullptr;
    const char* name = "";
    const char* caption = "";
    // An index into fuse, or kLockByte for the lock box, which click handles before any value
    // lookup.
    int fuse = 0;
    // A list's lines and bits; `layoutFor` gives them where they depend on the device.
    Layout layout{};
    Layout (UpdiFuseEditor::*layoutFor)() const = nullptr;
    // A box's bit, and whether checked means the bit is clear.
    int bit = 0;
    bool checkedWhenClear = false;
    // Set only for OSCLOCK, so a box that does not apply to the device reads as unchecked.
    bool uncheckedWhenHidden = false;
    // Shown on devices with all of `needs` and none of `excludes`.
    devices::DeviceFlags needs{};
    devices::DeviceFlags excludes{};
};

namespace {
// A value past the last line shows, and is stored as, the last line.
const LineMap kClampedLines = {.clampToLastLine = true};
}  // namespace

using devices::DeviceFlags;
using Editor = UpdiFuseEditor;

// In screen order.
const std::vector<UpdiFuseEditor::ControlRow> UpdiFuseEditor::kControlRows = {
    // FUSE00 WDTCFG
    {.list = &Editor::watchdogPeriodChoice,
     .name = "WdtTimeout",
     .caption = "WDT Timeout Period (WDPER)",
     .fuse = 0,
     .layout = {.lines = kWdtLines, .mask = 0x0F, .map = kClampedLines, .normalise = true}},
    {.list = &Editor::watchdogWindowChoice,
     .name = "WDWindow",
     .caption = "WDT Window Timeout (WDWPER)",
     .fuse = 0,
     .layout =
         {.lines = kWdtLines, .mask = 0xF0, .shift = 4, .map = kClampedLines, .normalise = true}},
    // FUSE01 BODCFG
    {.list = &Editor::bodLevelChoice,
     .name = "LVL",
     .caption = "LVL",
     .fuse = 1,
     .layoutFor = &Editor::bodLevelLayout},
    {.box = &Editor::bodSampleFrequencyBox,
     .name = "sampfreq1",
     .caption = "Sample Frequency is 1KHz",
     .fuse = 1,
     .bit = 0x10,
     .checkedWhenClear = true},
    {.list = &Editor::bodActiveChoice,
     .name = "BodActive",
     .caption = "BOD Active",
     .fuse = 1,
     .layout = {.lines = {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled",
                          "11: BOD from Wake-up"},
                .mask = 0x0C,
                .shift = 2}},
    {.list = &Editor::bodSleepChoice,
     .name = "BodSleep",
     .caption = "BOD in Sleep",
     .fuse = 1,
     .layout = {.lines = {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled"},
                .mask = 0x03,
                .map = kClampedLines,
                .normalise = true}},
    // FUSE02 OSCCFG
    {.list = &Editor::oscillatorChoice,
     .name = "oscFreq",
     .caption = "Oscillator Frequency FREQSEL",
     .fuse = 2,
     .layoutFor = &Editor::oscillatorLayout},
    {.box = &Editor::oscillatorLockBox,
     .name = "osclock",
     .caption = "Cal Registers Accessable",
     .fuse = 2,
     .bit = 0x80,
     .checkedWhenClear = true,
     .uncheckedWhenHidden = true,
     .excludes = DeviceFlags{DeviceFlag::OscHfFrequency, DeviceFlag::AvrDx}},
    // FUSE04 TCD0CFG
    {.items = &Editor::tcd0ConfigList, .name = "tcd0cfg", .fuse = 4},
    // FUSE05 SYSCFG0
    {.list = &Editor::timeOutDisableChoice,
     .name = "toutdis",
     .caption = "TOUTDIS",
     .fuse = 5,
     .layout = {.lines = {"0  NVM write block is enabled", "1  NVM write block is disabled"},
                .mask = 0x10,
                .shift = 4},
     .needs = DeviceFlags{DeviceFlag::TimeOutDisable}},
    {.list = &Editor::crcSourceChoice,
     .name = "crcSrc",
     .caption = "CRCSRC",
     .fuse = 5,
     .layout = {.lines = {"00: CRC full Flash", "01: CRC Boot section", "10: CRC Boot and App",
                          "11: No CRC"},
                .mask = 0xC0,
                .shift = 6}},
    {.list = &Editor::resetPinChoice,
     .name = "rstPinCfg",
     .caption = "Reset PIN Configuration",
     .fuse = 5,
     .layoutFor = &Editor::resetPinLayout},
    {.box = &Editor::crcSelectBox,
     .name = "crcsel1",
     .caption = "CRC32",
     .fuse = 5,
     .bit = 0x20,
     .needs = DeviceFlags{DeviceFlag::AvrDx}},
    {.list = &Editor::updiPinChoice,
     .name = "UpdiPinCFG",
     .caption = "UPDI PIN Configuration",
     .fuse = 5,
     .layout = {.lines = {"0: UPDI Pin is GPIO", "1: UPDI Pin is UPDI"},
                .mask = 0x10,
                .shift = 4,
                .safeLine = 1,
                .shownWarning = kUpdiPinWarning,
                .chosenWarning = kUpdiPinChangeWarning},
     .needs = DeviceFlags{DeviceFlag::AvrDx, DeviceFlag::UpdiPinConfig}},
    {.box = &Editor::eesaveBox, .name = "eesave", .caption = "Save EEPROM", .fuse = 5, .bit = 0x01},
    {.box = &Editor::bootSaveBox,
     .name = "saveboot",
     .caption = "Save BootRow",
     .fuse = 5,
     .bit = 0x02,
     .needs = DeviceFlags{DeviceFlag::BootSave}},
    // FUSE06 SYSCFG1
    {.list = &Editor::startUpChoice,
     .name = "sut",
     .caption = "SUT ",
     .fuse = 6,
     .layout = {.lines = {"000: 0ms", "001: 1ms", "010: 2ms", "011: 4ms", "100: 8ms", "101: 16ms",
                          "110: 32ms", "111: 64ms"},
                .mask = 0x07}},
    // MVSYSCFG 01 is dual supply, 10 single; 00 shows as dual, 11 as single.
    {.list = &Editor::mvioChoice,
     .name = "mvsyscfg",
     .caption = "MVSYSCFG",
     .fuse = 6,
     .layout = {.lines = {"DUAL Supply", "Single Supply"},
                .mask = 0x18,
                .shift = 3,
                .map = {.lineOfValue = {0, 0, 1, 1}, .valueOfLine = {1, 2}},
                .normalise = true},
     .needs = DeviceFlags{DeviceFlag::MvioConfig}},
    // FUSE0A
    {.box = &Editor::lockBox, .name = "lockbit", .caption = "Lock Device", .fuse = kLockByte},
};

// Built on each call from isAvrDx and the device flags, so device_ and isAvrDx must be set before
// setupByte asks for it.
UpdiFuseEditor::Layout UpdiFuseEditor::bodLevelLayout() const {
    if (isAvrDx) {
        // Only the two low bits of LVL are levels here.
        return {.lines = {"000 : 1.90V", "001 : 2.45V", "010 : 2.70V", "011 : 2.85V"},
                .mask = 0xE0,
                .shift = 5,
                .map = {.lineOfValue = {0, 1, 2, 3, 0, 1, 2, 3}},
                .normalise = true};
    }
    // Not normalised, so a shown value is kept until a line is chosen: LVL 3 shows "111 : 4.30V"
    // and stays 3, while choosing that line writes 7 << 5 = 0xE0.
    if (flag(DeviceFlag::MegaUpdi)) {
        // Three levels; the others show as the nearest one but are kept.
        return {.lines = {"000 : 1.8V", "010 : 2.60V", "111 : 4.30V"},
                .mask = 0xE0,
                .shift = 5,
                .map = {.lineOfValue = {0, 0, 1, 2, 2, 2, 2, 2}, .valueOfLine = {0, 2, 7}}};
    }
    // Other devices get eight lines, one per LVL value.
    return {.lines = {"000 : 1.8V", "001 : 2.15V", "010 : 2.60V", "011 : 2.95V", "100 : 3.30V",
                      "101 : 3.70V", "110 : 4.00V", "111 : 4.30V"},
            .mask = 0xE0,
            .shift = 5};
}

UpdiFuseEditor::Layout UpdiFuseEditor::oscillatorLayout() const {
    // OSCHF owns the whole byte: choosing "1: Run at 20MHz" stores 0x08 and clears every other
    // OSCCFG bit.
    if (flag(DeviceFlag::OscHfFrequency)) {
        return {.lines = {"0: Run at 16MHz", "1: Run at 20MHz"},
                .caption = "Oscillator Frequency OSCHF",
                .mask = 0x08,
                .shift = 3,
                .ownsByte = true};
    }
    // On AVR Dx only bit 0 is CLKSEL, and choosing the 32.768KHz line stores 0x01 as the whole
    // byte.
    if (isAvrDx) {
        return {.lines = {"00: Internal HS Oscillator", "01: Internal 32.768KHz Oscillator"},
                .caption = "Clock Select CLKSEL",
                .mask = 0x01,
                .ownsByte = true};
    }
    // FREQSEL 01 and 10; 11 shows as 20MHz, 00 as neither.
    return {.lines = {"01: Run at 16MHz", "10: Run at 20MHz"},
            .caption = "Oscillator Frequency FREQSEL",
            .mask = 0x03,
            .map = {.lineOfValue = {-1, 0, 1, 1}, .valueOfLine = {1, 2}}};
}

// Either a single bit 0x08 for ResetPinConfig1, or the two-bit field 0x0C with three or four
// lines.
UpdiFuseEditor::Layout UpdiFuseEditor::resetPinLayout() const {
    if (flag(DeviceFlag::ResetPinConfig1)) {
        return {.lines = {"GPIO", "RESET"}, .mask = 0x08, .shift = 3};
    }
    std::vector<std::string> lines = {"GPIO", isAvrDx ? "Reserved" : "UPDI", "RESET"};
    // The fourth line exists only with ResetPinConfig2.
    if (flag(DeviceFlag::ResetPinConfig2)) lines.emplace_back("UPDI w/alternate RESET pin");
    // Value 1 shows as GPIO and 3 as RESET, and normalise stores them back that way; choose turns
    // a pick of "Reserved" into GPIO.
    if (isAvrDx) {
        // The reserved setting shows, and is stored, as GPIO; RESET's second
        // code as RESET.
        return {.lines = std::move(lines),
                .mask = 0x0C,
                .shift = 2,
                .map = {.lineOfValue = {0, 0, 2, 2}},
                .normalise = true,
                .unusableLine = 1};
    }
    return {.lines = std::move(lines),
            .mask = 0x0C,
            .shift = 2,
            .safeLine = 1,
            .shownWarning = kRstWarning,
            .chosenWarning = kRstChangeWarning};
}

UpdiFuseEditor::Layout UpdiFuseEditor::layoutOf(const ControlRow& row) const {
    // Returns a copy, so device-dependent layouts reflect the current flags on every call.
    return row.layoutFor != nullptr ? (this->*row.layoutFor)() : row.layout;
}

// One of the three pointers must be set; a row with neither list nor box is taken as the item
// list.
forms::Control& UpdiFuseEditor::controlOf(const ControlRow& row) {
    if (row.list != nullptr) return this->*row.list;
    if (row.box != nullptr) return this->*row.box;
    return this->*row.items;
}

const forms::Control& UpdiFuseEditor::controlOf(const ControlRow& row) const {
    return const_cast<UpdiFuseEditor*>(this)->controlOf(row);
}

const UpdiFuseEditor::ControlRow* UpdiFuseEditor::rowOf(const forms::Control& control) const {
    // Matches by address in table order; controls outside the table, such as bootCrcBox, give
    // nullptr.
    for (const ControlRow& row : kControlRows) {
        if (&controlOf(row) == &control) return &row;
    }
    return nullptr;
}

bool UpdiFuseEditor::shown(const ControlRow& row) const {
    // With no device or UPDI record the flags are empty, so rows with needs are hidden and rows
    // with only excludes are shown.
    const auto* o = device_ != nullptr ? updiRecord(*device_) : nullptr;
    const devices::DeviceFlags flags = o != nullptr ? o->flags : devices::DeviceFlags{};
    // needs.without(flags) is empty only when every needed flag is present; a single excluded flag
    // hides the row.
    return row.needs.without(flags) == devices::DeviceFlags{} && !row.excludes.intersects(flags);
}

UpdiFuseEditor::UpdiFuseEditor(ProgramConfig& data, UserPrompt& prompt)
    : data_(data), prompt_(prompt) {
    // Texts start as in updiDefaults until show loads the settings.
    fuse.fill("00");
    lockbits = "C5";
    for (const ControlRow& row : kControlRows) {
        forms::Control& c = controlOf(row);
        c.name = row.name;
        c.caption = row.caption;
        // Rows with layoutFor get empty items here; setupByte fills them once a device is known.
        if (row.list != nullptr) (this->*row.list).items = row.layout.lines;
    }
    fuse4Label.name = "fuse4Label";
    fuse4Note = forms::makeLabel("fuse4Note", "FUSE04 IS RESERVED", false);
    // Eight items, one per kTcd0Bits entry, unchecked until setupTcd0Config reads FUSE04.
    for (const Tcd0Bit& b : kTcd0Bits) tcd0ConfigList.items.push_back({b.caption, false, 0});
    crcSourceLabel = forms::makeLabel("crcSrcLabel", "CRCSRC");
    bootCrcBox.name = "bootCrc";
    bootCrcBox.caption = "Boot CRC before Reset";
    appCrcBox.name = "appCrc";
    appCrcBox.caption = "App CRC before Reset";
    // These two boxes are outside kControlRows, so click only records their state and no fuse bit
    // follows them.
    bootCrcBox.visible = appCrcBox.visible = false;
    updiPinChoice.hint = "if cleared, need 12V on RESET to re-enble UPDI";
    eesaveBox.hint = "IGNORED IF CHIP IS LOCKED";
    for (const ByteField& f : kByteFields) {
        (this->*f.label).name = f.labelName;
        // Each field holds one byte.
        this->*f.field = HexEditField(f.name, NumberBase::Hex, true, 0, 255);
    }
    lockLabel.name = "lockLabel";
    static constexpr const char* kSummary[] = {"sumFuse00", "sumFuse01", "sumFuse02", "sumFuse04",
                                               "sumFuse05", "sumFuse06", "sumLock"};
    // Seven slots: six fuse bytes in summarySlot order, then the lock.
    for (std::size_t i = 0; i < summary.size(); ++i) summary[i].name = kSummary[i];
}

bool UpdiFuseEditor::flag(DeviceFlag f) const {
    // No device, or no UPDI record, means every flag reads as absent.
    if (device_ == nullptr) return false;
    const auto* o = updiRecord(*device_);
    return o != nullptr && o->flags.has(f);
}

int UpdiFuseEditor::value(int index) const {
    const int v = hexValue(fuse[static_cast<std::size_t>(index)]);
    if (v >= 0) return v;
    // A damaged or empty value counts as the device's default.
    if (device_ != nullptr) {
        // E.g. fuse[1] = "" falls back to the device's full default for FUSE01, parsed the same
        // way.
        const int d = hexValue(updiDefaults(*device_, false).fuse[static_cast<std::size_t>(index)]);
        if (d >= 0) return d;
    }
    // Without a device, or with an unparsable default, a damaged value counts as 0.
    return 0;
}

void UpdiFuseEditor::store(int index, int v) {
    // Only the low eight bits are kept, written as two hex digits.
    fuse[static_cast<std::size_t>(index)] = hexByte(static_cast<std::uint8_t>(v & 0xFF));
    const int slot = summarySlot(index);
    // FUSE03, FUSE07 and FUSE08 have no slot, so only their text changes.
    if (slot >= 0) {
        summary[static_cast<std::size_t>(slot)].caption =
            "0x" + fuse[static_cast<std::size_t>(index)];
    }
}

void UpdiFuseEditor::warn(const std::string& text) const {
    prompt_.tell(PromptKind::Warning, text);
}

void UpdiFuseEditor::warnUnlessSafe(const forms::Choice& list, const Layout& layout,
                                    const char* text) const {
    // Lists without safeLine never warn; on a list that has one, any other selection, including
    // none (-1), warns.
    if (text != nullptr && layout.safeLine >= 0 && list.selectedIndex != layout.safeLine)
        warn(text);
}

void UpdiFuseEditor::show(const devices::Device& device) {
    // The editor keeps the device's address, so the device must outlive its use here.
    device_ = &device;
    for (std::size_t i = 0; i < fuse.size(); ++i) fuse[i] = fuseText(data_.updiFuses[i]);
    lockbits = fuseText(data_.lockBits);
    // The layouts and captions read isAvrDx, so it is set before setupControls.
    isAvrDx = flag(devices::DeviceFlag::AvrDx);
    lockLabel.hint = isAvrDx ? "Unlocked Fuse is 0x5CC5C55C. Locked anything else" : "";
    result = 0;
    setupControls();
    deviceLabel.caption = device.name();
}

void UpdiFuseEditor::setupControls() {
    // FUSE03 is never set up; FUSE04 goes through setupTcd0Config between the byte groups. Each
    // step stores its byte back, so afterwards the texts hold the normalised values the controls
    // show.
    for (int index : {0, 1, 2}) setupByte(index);
    setupTcd0Config();
    for (int index : {5, 6}) setupByte(index);
    for (const ByteField& f : kByteFields) {
        HexEditField& field = this->*f.field;
        field.setValue(value(f.fuse));
        // Passing the field's own value through onFieldEdited stores what the field accepted, so
        // the FUSE07 and FUSE08 texts match the fields.
        onFieldEdited(field, field.value());
    }
    setupLock();
    captionFields();
}

void UpdiFuseEditor::captionFields() {
    for (const ByteField& f : kByteFields) {
        (this->*f.label).caption = isAvrDx ? f.avrDxCaption : f.caption;
    }
    lockLabel.caption = isAvrDx ? "LOCKBITS" : "FUSE0A: LOCKBITS";
}

void UpdiFuseEditor::loadDefaults() {
    // Without a device nothing changes, and restoreDefaults only rebuilds the controls from the
    // current texts.
    if (device_ == nullptr) return;
    // Full defaults, FUSE01 included, unlike setUpdiDefaults.
    const UpdiFuseValues v = updiDefaults(*device_, false);
    fuse = v.fuse;
    lockbits = v.lockbits;
}

void UpdiFuseEditor::storeValues() {
    for (std::size_t i = 0; i < fuse.size(); ++i) data_.updiFuses[i] = fuseFromText(fuse[i]);
    data_.lockBits = fuseFromText(lockbits);
}

void UpdiFuseEditor::close() {
    // Marks the dialog accepted before every fuse and the lock text are written back to the
    // settings.
    result = 1;
    storeValues();
}

void UpdiFuseEditor::restoreDefaults() {
    loadDefaults();
    setupControls();
}

// ---- the controls of one fuse byte ----

// Outside the 2-series, OSCCFG and SYSCFG1 keep only the bits these devices
// define.
int UpdiFuseEditor::keptBits(int index) const {
    // Series2 keeps every bit; otherwise OSCCFG keeps 0x08 on OSCHF devices and 0x83 (bits 7, 1
    // and 0) on the rest, and SYSCFG1 keeps only the SUT bits 0x07.
    if (flag(DeviceFlag::Series2)) return 0xFF;
    if (index == 2) return flag(DeviceFlag::OscHfFrequency) ? 0x08 : 0x83;
    if (index == 6) return 0x07;
    return 0xFF;
}

void UpdiFuseEditor::setupByte(int index) {
    // The byte as parsed, or its default when the text is damaged.
    int v = value(index);
    struct Kept {
        int mask;
        int bits;
    };
    // Normalised fields are collected and laid over v after keptBits, so their bits survive even
    // where keptBits would clear them.
    std::vector<Kept> normalised;
    for (const ControlRow& row : kControlRows) {
        if (row.fuse != index) continue;
        // Boxes are set from v before any normalising; a box row has no list, so it stops here.
        if (row.box != nullptr) showBox(row, v);
        if (row.list == nullptr) continue;
        forms::Choice& list = this->*row.list;
        list.visible = shown(row);
        // A hidden list keeps its old selection and adds nothing to normalised.
        if (!list.visible) continue;
        const Layout layout = layoutOf(row);
        // Passed to the map so it can place values past the last line, e.g. 0x0F >> 0 = 15 for
        // WDPER against twelve lines.
        const int maxValue = layout.mask >> layout.shift;
        list.items = layout.lines;
        if (layout.caption != nullptr) list.caption = layout.caption;
        list.select(layout.map.line((v & layout.mask) >> layout.shift, maxValue,
                                    static_cast<int>(list.items.size())));
        if (layout.normalise && list.selectedIndex >= 0) {
            const int bits = layout.map.value(list.selectedIndex, maxValue) << layout.shift;
            normalised.push_back({layout.mask, bits & layout.mask});
        }
        // The shown warning fires on every setupByte, so each reload of the controls repeats it.
        warnUnlessSafe(list, layout, layout.shownWarning);
    }
    v &= keptBits(index);
    // Without Series2 on an MVIO device, SYSCFG1 0x1D is masked to 0x05; MVSYSCFG 3 shows as
    // single supply and stores 2 << 3 = 0x10, giving 0x15.
    for (const Kept& k : normalised) v = (v & ~k.mask) | k.bits;
    // Stores even when nothing changed, which also refreshes the summary caption.
    store(index, v);
}

void UpdiFuseEditor::showBox(const ControlRow& row, int v) {
    forms::CheckBox& box = this->*row.box;
    box.visible = shown(row);
    if (box.visible) {
        // The bit XOR checkedWhenClear: with bit 0x10 clear, "Sample Frequency is 1KHz" is
        // checked.
        box.checked = ((v & row.bit) != 0) != row.checkedWhenClear;
    } else if (row.uncheckedWhenHidden) {
        // Only OSCLOCK clears itself when hidden; other hidden boxes keep their last state.
        box.checked = false;
    }
}

void UpdiFuseEditor::choose(forms::Choice& list, int index) {
    // The selection changes first, so a list outside the table still changes on screen but stores
    // nothing; if the selection ends below zero nothing is stored.
    list.select(index);
    const ControlRow* row = rowOf(list);
    if (row == nullptr || list.selectedIndex < 0) return;
    const Layout layout = layoutOf(*row);
    // Only the AVR Dx reset-pin layout has an unusable line; choosing it selects and stores GPIO.
    if (list.selectedIndex == layout.unusableLine) list.selectedIndex = 0;
    const int maxValue = layout.mask >> layout.shift;
    const int bits = (layout.map.value(list.selectedIndex, maxValue) << layout.shift) & layout.mask;
    const int rest = layout.ownsByte ? 0 : value(row->fuse) & ~layout.mask;
    store(row->fuse, rest | bits);
    // The warning follows the store, so the byte changes even when a warning is given.
    warnUnlessSafe(list, layout, layout.chosenWarning);
}

void UpdiFuseEditor::click(forms::CheckBox& box, bool checked) {
    // The lock box sets no fuse bit: it swaps the lock text between two fixed values.
    if (&box == &lockBox) {
        setLock(checked);
        return;
    }
    box.checked = checked;
    const ControlRow* row = rowOf(box);
    if (row == nullptr) return;
    const int v = value(row->fuse);
    // Checking eesave sets 0x01; checking "Sample Frequency is 1KHz" clears 0x10, since that box
    // is checked when its bit is clear.
    store(row->fuse, checked != row->checkedWhenClear ? v | row->bit : v & ~row->bit);
}

// ---- FUSE04 TCD0CFG ----

void UpdiFuseEditor::setupTcd0Config() {
    // Without FUSE04 the reserved note replaces the list and the byte is forced to 0xFF in both
    // the settings and the text.
    if (flag(devices::DeviceFlag::NoFuse4)) {
        tcd0ConfigList.visible = false;
        fuse4Note.visible = true;
        fuse4Label.caption = "FUSE04: RESERVED";
        // A reserved fuse is written erased; the copy this dialog stores on
        // "Close" says the same as the program settings.
        data_.updiFuses[4] = 0xFF;
        store(4, 0xFF);
        return;
    }
    tcd0ConfigList.visible = true;
    fuse4Note.visible = false;
    fuse4Label.caption = "FUSE04: TCD0CFG";
    const int v = value(4);
    // Item i shows bit 7 - i, checked when clear: 0x0F checks the four Disable items and leaves
    // the four "is 0" items unchecked.
    for (std::size_t i = 0; i < 8; ++i) tcd0ConfigList.items[i].checked = ((v >> (7 - i)) & 1) == 0;
    // Rewrites the text in two-digit form and refreshes summary slot 3.
    store(4, v);
}

void UpdiFuseEditor::onTcd0ConfigChecked(int index, bool checked) {
    // Indices outside the eight items are ignored.
    if (index < 0 || index >= 8) return;
    tcd0ConfigList.items[static_cast<std::size_t>(index)].checked = checked;
    // The byte is rebuilt from all eight items, not toggled, so it always matches the list; with
    // every item unchecked it is 0xFF.
    int v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!tcd0ConfigList.items[i].checked) v |= 1 << (7 - i);
    }
    store(4, v);
}

// ---- FUSE07, FUSE08 ----

void UpdiFuseEditor::onFieldEdited(HexEditField& field, std::int32_t v) {
    for (const ByteField& f : kByteFields) {
        // Fields outside kByteFields are ignored.
        if (&(this->*f.field) != &field) continue;
        field.setValue(v);
        // Stores what the field holds after setValue, not v itself.
        store(f.fuse, field.value());
    }
}

// ---- lock ----

void UpdiFuseEditor::setupLock() {
    // Any lock text other than "5C" or "C5" checks the box, so a damaged text shows as locked.
    lockBox.checked = lockbits != "5C" && lockbits != "C5";
    showLock();
}

void UpdiFuseEditor::showLock() {
    // On AVR Dx the summary shows one of two fixed 32-bit values for the state, not the lock text.
    if (isAvrDx) {
        summary[6].caption = lockBox.checked ? "0x3AA3A33A" : "0x5CC5C55C";
    } else {
        summary[6].caption = "0x" + lockbits;
    }
}

void UpdiFuseEditor::setLock(bool checked) {
    lockBox.checked = checked;
    // Only "3A" (locked) or "C5" (unlocked) is written; the lock has no entry in fuse, so store is
    // not used.
    lockbits = checked ? "3A" : "C5";
    showLock();
}

// ---- hex dialog ----

bool UpdiFuseEditor::editHex(const std::function<bool(UpdiHexDialogModel&)>& showModal) {
    // FUSE04 is neither copied in nor back when the device lacks it, so the 0xFF set by
    // setupTcd0Config stays.
    const bool hasFuse4 = !flag(devices::DeviceFlag::NoFuse4);
    UpdiHexDialogModel dialog(hasFuse4);
    // FUSE03 is copied both ways though the dialog never shows it, so it returns unchanged.
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        dialog.fuse[i] = fuse[i];
    }
    dialog.open();
    // showModal returning true means OK; an empty function counts as a cancel.
    if (showModal && showModal(dialog)) {
        dialog.close(isAvrDx);
    } else {
        dialog.cancel();
    }
    // The texts change only when the dialog's result is 1, as close sets it.
    if (dialog.result != 1) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        fuse[i] = dialog.fuse[i];
    }
    // Rebuilding re-derives every control from the new bytes and may normalise those bytes.
    setupControls();
    return true;
}

// ---- generic access ----

std::vector<UpdiFuseEditor::FieldControl> UpdiFuseEditor::controls() {
    // One entry per table row in screen order, with the row's fuse index and whichever control it
    // binds.
    std::vector<FieldControl> out;
    for (const ControlRow& row : kControlRows) {
        out.push_back({row.fuse, row.list != nullptr ? &(this->*row.list) : nullptr,
                       row.box != nullptr ? &(this->*row.box) : nullptr,
                       row.items != nullptr ? &(this->*row.items) : nullptr});
    }
    return out;
}

std::vector<PageOption> UpdiFuseEditor::options() const {
    std::vector<PageOption> out;
    for (const ControlRow& row : kControlRows) {
        // Lists and boxes go through appendChoice and appendCheck; the TCD0CFG items are added one
        // by one below, only while the list is visible, under the kTcd0Bits names.
        if (row.list != nullptr) appendChoice(out, this->*row.list, "");
        if (row.box != nullptr) appendCheck(out, this->*row.box, (this->*row.box).name);
        if (row.items == nullptr || !(this->*row.items).visible) continue;
        const auto& items = (this->*row.items).items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            out.push_back(
                {kTcd0Bits[i].name, items[i].caption, false, items[i].checked, {}, -1, true});
        }
    }
    return out;
}

bool UpdiFuseEditor::setCheck(std::string_view name, bool on) {
    for (const ControlRow& row : kControlRows) {
        // TCD0CFG names match only while that list is visible, and are tried when its row is
        // reached, ahead of the boxes in later rows.
        if (row.items != nullptr && (this->*row.items).visible) {
            for (int i = 0; i < 8; ++i) {
                if (sameText(name, kTcd0Bits[i].name)) {
                    onTcd0ConfigChecked(i, on);
                    return true;
                }
            }
        }
        if (row.box == nullptr) continue;
        forms::CheckBox& box = this->*row.box;
        // A hidden or disabled box is left alone and the search goes on to later rows.
        if (sameText(name, box.name) && box.visible && box.enabled) {
            click(box, on);
            return true;
        }
    }
    // False when no visible, enabled control has the name.
    return false;
}

bool UpdiFuseEditor::setChoice(std::string_view name, int index) {
    for (const ControlRow& row : kControlRows) {
        if (row.list == nullptr) continue;
        forms::Choice& list = this->*row.list;
        // Only visible, enabled lists take the choice; it goes through choose, with its handling
        // of the unusable line and its warnings.
        if (sameText(name, list.name) && list.visible && list.enabled) {
            choose(list, index);
            return true;
        }
    }
    return false;
}

}  // namespace drumlo::fuses
