/*
 * Edits the UPDI fuse bytes and lock as two-digit hex text held in working copies, showing them
 * through lists, boxes, fields and a summary panel. show() copies the program settings into `fuse`
 * and `lockbits`, records the device whose option flags pick each byte's layout, and runs
 * setupFuses(). Each per-byte setup reads the byte with value(), selects its controls and writes a
 * normalized byte back through store(), which also refreshes the summary. Each change handler
 * reads, modifies and stores only its own bits. The settings are written only by Close, except the
 * reserved FUSE04 case, and editHex and setCheck/setChoice drive the same handlers from a hex
 * dialog or by control name.
 */
#include "fuses/updi_fuses_form.h"

#include "fuses/form_holder.h"

namespace drumlo::fuses {

using devices::TDeviceFlag;

namespace {

// Looks up the device's options record for the UPDI programmer support pair; a null result makes
// flag() answer false and leaves updiDefaults with no fuse values to take.
const devices::TDeviceOptions* updiRecord(const devices::TDevice& device) {
    return device.Options(devices::TProgrammerSupport{devices::ka_updi, devices::ka_updi_avr});
}

// Reads one or two hex digits of either case into 0..255, e.g. "1f" gives 1*16+15 = 31; empty
// text, more than two characters or any other character give -1, which callers treat as having no
// value.
int hexValue(std::string_view text) {
    if (text.empty() || text.size() > 2) return -1;
    int v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Summary slot of a fuse index; -1 for the fuses the panel does not show.
int summarySlot(int index) {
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

// Shared by both watchdog lists: the line index equals the 4-bit field value, so field values 12
// to 15 have no line and setupFuse0 clamps them to 11.
const std::vector<std::string> kWdtLines = {
    "0000 : OFF            -", "0001 : 8CLK         8ms", "0010 : 16CLK       16ms",
    "0011 : 32CLK       32ms", "0100 : 64CLK       64ms", "0101 : 128CLK     128ms",
    "0110 : 256CLK     256ms", "0111 : 512CLK     512ms", "1000 : 1KCLK     1024ms",
    "1001 : 2KCLK     2048ms", "1010 : 4KCLK     4096ms", "1011 : 8KCLK     8192ms"};

// The '\r' characters break the prompt text into lines; these texts reach the user only through
// warn().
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

// Builds a choice with its items but no selection; the setup methods select a line later.
TChoice choice(const char* name, const char* caption, std::vector<std::string> items) {
    TChoice c;
    c.name = name;
    c.caption = caption;
    c.items = std::move(items);
    return c;
}

TCheckBox check(const char* name, const char* caption) {
    TCheckBox c;
    c.name = name;
    c.caption = caption;
    return c;
}

}  // namespace

// Every fuse starts at "00" and the lock at its fixed starting text; only FUSE01, 02, 05 and 06
// can come from the device record, so 0, 3, 4, 7, 8 and 9 stay "00".
TUpdiValues updiDefaults(const devices::TDevice& device, bool forDeviceChange) {
    TUpdiValues v;
    v.fuse.fill("00");
    v.lockbits = "C5";
    if (const auto* o = updiRecord(device); o != nullptr && o->Fuses) {
        // With `forDeviceChange` the record's FUSE01 is skipped and FUSE01 stays "00".
        if (!forDeviceChange) v.fuse[1] = o->Fuses->FuseSetupRead;
        v.fuse[2] = o->Fuses->FuseCommandWrite;
        v.fuse[5] = o->Fuses->FuseCommandRead;
        v.fuse[6] = o->Fuses->FuseDefaultWrite;
    }
    return v;
}

// Uses the device-change defaults, so FUSE01 in the settings becomes "00" rather than the record's
// value.
void setUpdiDefaults(program::TData& data, const devices::TDevice& device) {
    const TUpdiValues v = updiDefaults(device, true);
    // Pointer table so that entry i is data.fuseI; show() and copyFuses() use the same order.
    std::string* fields[] = {&data.fuse0, &data.fuse1, &data.fuse2, &data.fuse3, &data.fuse4,
                             &data.fuse5, &data.fuse6, &data.fuse7, &data.fuse8, &data.fuse9};
    for (std::size_t i = 0; i < 10; ++i) *fields[i] = v.fuse[i];
    data.lockbits = v.lockbits;
}

// ---------------- TeditHexForm ----------------

TeditHexForm::TeditHexForm(bool aHasFuse4) : hasFuse4(aHasFuse4) {
    // Label index equals fuse number; index 3 has no caption because FUSE03 gets no field.
    static constexpr const char* kLabels[] = {
        "FUSE00: WDTCFG",  "FUSE01: BODCFG",  "FUSE02: OSCCFG", "",
        "FUSE04: TCD0CFG", "FUSE05: SYSCFG0", "FUSE06: SYSCFG1"};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        labels[i].caption = kLabels[i];
        // The fields hold bytes: validating keeps a third digit out.
        edits[i] = THexEdit("Edit0" + std::to_string(i), TEditBase::ebHex, true, 0, 255);
    }
    // Field 3 is always hidden; field 4 shows only when the device has a FUSE04.
    labels[3].visible = edits[3].visible = false;
    labels[4].visible = edits[4].visible = hasFuse4;
    fuse.fill("00");
}

// Loads only the visible fields; text that does not parse loads as 0 through max(-1, 0).
void TeditHexForm::FormShow() {
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        edits[i].setValue(std::max(hexValue(fuse[i]), 0));
    }
}

// On AVR devices bit 2 of FUSE05 is cleared before the fields are read, e.g. 0xC5 becomes 0xC1;
// hidden fields leave their texts as they were.
void TeditHexForm::CloseButtonClick(bool isAVR) {
    TheResult = 1;
    if (isAVR) edits[5].setValue(edits[5].Value() & ~0x04);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        // The masked value becomes upper-case two-digit text, the same form store() writes in the
        // editor.
        fuse[i] = hexByte(static_cast<std::uint8_t>(edits[i].Value() & 0xFF));
    }
}

// ---------------- TUpdiFusesForm ----------------

TUpdiFusesForm::TUpdiFusesForm(program::TData& data, link::UserPrompt& prompt)
    : data_(data), prompt_(prompt) {
    // Working copies start at the same baseline as updiDefaults until show() loads the settings.
    fuse.fill("00");
    lockbits = "C5";
    WdtTimeout = choice("WdtTimeout", "WDT Timeout Period (WDPER)", kWdtLines);
    WDWindow = choice("WDWindow", "WDT Window Timeout (WDWPER)", kWdtLines);
    // LVL, oscFreq and rstPinCfg start without items; setupFuse1, 2 and 5 fill them for the device
    // shown.
    LVL = choice("LVL", "LVL", {});
    sampfreq1 = check("sampfreq1", "Sample Frequency is 1KHz");
    BodActive =
        choice("BodActive", "BOD Active",
               {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled", "11: BOD from Wake-up"});
    BodSleep = choice("BodSleep", "BOD in Sleep",
                      {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled"});
    oscFreq = choice("oscFreq", "Oscillator Frequency FREQSEL", {});
    osclock = check("osclock", "Cal Registers Accessable");
    fuse4Label.name = "fuse4Label";
    fuse4Note = makeLabel("fuse4Note", "FUSE04 IS RESERVED", false);
    tcd0cfg.name = "tcd0cfg";
    // Item i stands for bit 7-i of FUSE04, and a checked item means that bit is clear.
    for (const char* c : {"CMPDEN Disable", "CMPCEN Disable", "CMPBEN Disable", "CMPAEN Disable",
                          "CMPD is 0", "CMPC is 0", "CMPB is 0", "CMPA is 0"}) {
        tcd0cfg.items.push_back({c, false, 0});
    }
    toutdis = choice("toutdis", "TOUTDIS",
                     {"0  NVM write block is enabled", "1  NVM write block is disabled"});
    crcSrcLabel = makeLabel("crcSrcLabel", "CRCSRC");
    crcSrc = choice(
        "crcSrc", "CRCSRC",
        {"00: CRC full Flash", "01: CRC Boot section", "10: CRC Boot and App", "11: No CRC"});
    bootCrc = check("bootCrc", "Boot CRC before Reset");
    appCrc = check("appCrc", "App CRC before Reset");
    bootCrc.visible = appCrc.visible = false;
    rstPinCfg = choice("rstPinCfg", "Reset PIN Configuration", {});
    crcsel1 = check("crcsel1", "CRC32");
    UpdiPinCFG = choice("UpdiPinCFG", "UPDI PIN Configuration",
                        {"0: UPDI Pin is GPIO", "1: UPDI Pin is UPDI"});
    UpdiPinCFG.hint = "if cleared, need 12V on RESET to re-enble UPDI";
    eesave = check("eesave", "Save EEPROM");
    eesave.hint = "IGNORED IF CHIP IS LOCKED";
    saveboot = check("saveboot", "Save BootRow");
    sut = choice("sut", "SUT ",
                 {"000: 0ms", "001: 1ms", "010: 2ms", "011: 4ms", "100: 8ms", "101: 16ms",
                  "110: 32ms", "111: 64ms"});
    mvsyscfg = choice("mvsyscfg", "MVSYSCFG", {"DUAL Supply", "Single Supply"});
    fuse7Label.name = "fuse7Label";
    fuse8Label.name = "fuse8Label";
    // Each field holds one byte.
    fuse7Edit = THexEdit("fuse7Edit", TEditBase::ebHex, true, 0, 255);
    fuse8Edit = THexEdit("fuse8Edit", TEditBase::ebHex, true, 0, 255);
    lockLabel.name = "lockLabel";
    lockbit = check("lockbit", "Lock Device");
    // Names in slot order matching summarySlot, with the lock label last at index 6.
    static constexpr const char* kSummary[] = {"sumFuse00", "sumFuse01", "sumFuse02", "sumFuse04",
                                               "sumFuse05", "sumFuse06", "sumLock"};
    for (std::size_t i = 0; i < summary.size(); ++i) summary[i].name = kSummary[i];
}

// Answers false before show() has set a device or when the device has no UPDI record.
bool TUpdiFusesForm::flag(TDeviceFlag f) const {
    if (device_ == nullptr) return false;
    const auto* o = updiRecord(*device_);
    return o != nullptr && o->flags.has(f);
}

// Gives the current byte of a working copy; text that does not parse falls back to the device's
// button default for that index, then to 0.
int TUpdiFusesForm::value(int index) const {
    const int v = hexValue(fuse[static_cast<std::size_t>(index)]);
    if (v >= 0) return v;
    // A damaged or empty value counts as the device's default.
    if (device_ != nullptr) {
        const int d = hexValue(updiDefaults(*device_, false).fuse[static_cast<std::size_t>(index)]);
        if (d >= 0) return d;
    }
    return 0;
}

// Every handler stores through here, so the text stays canonical and the summary label follows
// each change; fuses 3, 7, 8 and 9 have no summary label.
void TUpdiFusesForm::store(int index, int v) {
    fuse[static_cast<std::size_t>(index)] = hexByte(static_cast<std::uint8_t>(v & 0xFF));
    const int slot = summarySlot(index);
    if (slot >= 0) {
        summary[static_cast<std::size_t>(slot)].caption =
            "0x" + fuse[static_cast<std::size_t>(index)];
    }
}

void TUpdiFusesForm::warn(const std::string& text) const {
    prompt_.tell(link::PromptKind::Warning, text);
}

// Must run before any handler: flag() and value() need `device_`, and `isAVR128` must be set
// before setupFuses() since every setup branches on it.
void TUpdiFusesForm::show(const devices::TDevice& device) {
    device_ = &device;
    std::string* fields[] = {&data_.fuse0, &data_.fuse1, &data_.fuse2, &data_.fuse3, &data_.fuse4,
                             &data_.fuse5, &data_.fuse6, &data_.fuse7, &data_.fuse8, &data_.fuse9};
    for (std::size_t i = 0; i < 10; ++i) fuse[i] = *fields[i];
    lockbits = data_.lockbits;
    isAVR128 = flag(devices::do_avr);
    lockLabel.hint = isAVR128 ? "Unlocked Fuse is 0x5CC5C55C. Locked anything else" : "";
    // Stays 0 until Close sets 1 or cancel sets 2.
    TheResult = 0;
    setupFuses();
    DeviceLabel.caption = device.DeviceName();
}

// Each setup rewrites its byte in normalized form, so the working copies can differ from the
// settings before the user changes anything.
void TUpdiFusesForm::setupFuses() {
    setupFuse0();
    setupFuse1();
    setupFuse2();
    setupFuse4();
    setupFuse5();
    setupFuse6();
    fuse7Edit.setValue(value(7));
    // Passing the field's own value back through the change handler stores what the field holds,
    // as masked to a byte by store().
    fuse7Change(fuse7Edit.Value());
    fuse8Edit.setValue(value(8));
    fuse8Change(fuse8Edit.Value());
    setupLock();
    if (isAVR128) {
        fuse7Label.caption = "FUSE07: CODESIZE  0x";
        fuse8Label.caption = "FUSE08: BOOTSIZE  0x";
        lockLabel.caption = "LOCKBITS";
    } else {
        fuse7Label.caption = "FUSE07: APPEND    0x";
        fuse8Label.caption = "FUSE08: BOOTEND   0x";
        lockLabel.caption = "FUSE0A: LOCKBITS";
    }
}

// Does nothing without a device; replaces all ten copies and the lock with the button defaults,
// which take FUSE01 from the record.
void TUpdiFusesForm::loadDefaultFuses() {
    if (device_ == nullptr) return;
    const TUpdiValues v = updiDefaults(*device_, false);
    fuse = v.fuse;
    lockbits = v.lockbits;
}

void TUpdiFusesForm::copyFuses() {
    std::string* fields[] = {&data_.fuse0, &data_.fuse1, &data_.fuse2, &data_.fuse3, &data_.fuse4,
                             &data_.fuse5, &data_.fuse6, &data_.fuse7, &data_.fuse8, &data_.fuse9};
    for (std::size_t i = 0; i < 10; ++i) *fields[i] = fuse[i];
    data_.lockbits = lockbits;
}

// The only path that writes the working copies and the lock back into the program settings.
void TUpdiFusesForm::CloseButtonClick() {
    TheResult = 1;
    copyFuses();
}

// Setup runs again so controls and summary show the defaults; the settings change only if Close
// follows.
void TUpdiFusesForm::DefaultsButtonClick() {
    loadDefaultFuses();
    setupFuses();
}

// ---- FUSE00 WDTCFG ----

void TUpdiFusesForm::setupFuse0() {
    // The low nibble is the period and the high nibble the window, each clamped to 11; e.g. 0xFC
    // gives window 11 and period 11 and stores 0xBB.
    const int v = value(0);
    const int period = std::min(v & 0x0F, 11);
    const int window = std::min(v >> 4, 11);
    WdtTimeout.select(period);
    WDWindow.select(window);
    store(0, window * 16 + period);
}

void TUpdiFusesForm::WdtTimeoutChange(int index) {
    WdtTimeout.select(index);
    // Nothing is stored when the list ends up with no selection; every list handler below follows
    // this pattern.
    if (WdtTimeout.itemIndex < 0) return;
    store(0, (value(0) & 0xF0) | WdtTimeout.itemIndex);
}

void TUpdiFusesForm::WDWindowChange(int index) {
    WDWindow.select(index);
    if (WDWindow.itemIndex < 0) return;
    store(0, (value(0) & 0x0F) | (WDWindow.itemIndex << 4));
}

// ---- FUSE01 BODCFG ----

void TUpdiFusesForm::setupFuse1() {
    const int v = value(1);
    // The level sits in bits 7 to 5.
    int lvl = v >> 5;
    if (isAVR128) {
        LVL.items = {"000 : 1.90V", "001 : 2.45V", "010 : 2.70V", "011 : 2.85V"};
        // The AVR list has four lines, so the level is masked to two bits, e.g. field 7 becomes 3.
        lvl &= 3;
        LVL.select(lvl);
    } else if (flag(devices::do_megaUpdi)) {
        LVL.items = {"000 : 1.8V", "010 : 2.60V", "111 : 4.30V"};
        LVL.select(lvl <= 1 ? 0 : lvl == 2 ? 1 : 2);
    } else {
        LVL.items = {"000 : 1.8V",  "001 : 2.15V", "010 : 2.60V", "011 : 2.95V",
                     "100 : 3.30V", "101 : 3.70V", "110 : 4.00V", "111 : 4.30V"};
        LVL.select(lvl);
    }
    // A checked box means bit 4 is clear.
    sampfreq1.checked = (v & 0x10) == 0;
    BodActive.select((v >> 2) & 3);
    int sleep = v & 3;
    // Sleep value 3 has no line, so it is shown and stored as 2.
    if (sleep == 3) sleep = 2;
    BodSleep.select(sleep);
    // Rebuilds the byte from level, bits 4 to 2 as read and sleep; e.g. AVR byte 0xE7 gives level
    // 3, bits 0x04 and sleep 2, so 0x60+0x04+2 = 0x66.
    store(1, lvl * 32 + (v & 0x1C) + sleep);
}

void TUpdiFusesForm::LVLChange(int index) {
    LVL.select(index);
    if (LVL.itemIndex < 0) return;
    int lvl = LVL.itemIndex;
    if (!isAVR128 && flag(devices::do_megaUpdi)) {
        static constexpr int kShown[] = {0, 2, 7};
        lvl = kShown[LVL.itemIndex];
    }
    store(1, (value(1) & 0x1F) | (lvl << 5));
}

void TUpdiFusesForm::sampfreq1Click(bool checked) {
    sampfreq1.checked = checked;
    store(1, checked ? value(1) & ~0x10 : value(1) | 0x10);
}

void TUpdiFusesForm::BodActiveChange(int index) {
    BodActive.select(index);
    if (BodActive.itemIndex < 0) return;
    store(1, (value(1) & ~0x0C) | (BodActive.itemIndex << 2));
}

void TUpdiFusesForm::BodSleepChange(int index) {
    BodSleep.select(index);
    if (BodSleep.itemIndex < 0) return;
    store(1, (value(1) & ~0x03) | BodSleep.itemIndex);
}

// ---- FUSE02 OSCCFG ----

void TUpdiFusesForm::setupFuse2() {
    int v = value(2);
    const bool exSeries = flag(devices::do_OSCHFFRQ);
    // Unless the device has the series2 flag, bits outside the layout are dropped: with the
    // OSCHFFRQ flag only bit 3 stays, otherwise bits 7, 1 and 0 stay; e.g. 0x7E becomes 0x02.
    if (!flag(devices::do_series2)) v &= exSeries ? 0x08 : 0x83;
    if (exSeries) {
        osclock.visible = false;
        osclock.checked = false;
        oscFreq.caption = "Oscillator Frequency OSCHF";
        oscFreq.items = {"0: Run at 16MHz", "1: Run at 20MHz"};
        oscFreq.select((v & 0x08) ? 1 : 0);
    } else if (isAVR128) {
        osclock.visible = false;
        osclock.checked = false;
        oscFreq.caption = "Clock Select CLKSEL";
        oscFreq.items = {"00: Internal HS Oscillator", "01: Internal 32.768KHz Oscillator"};
        oscFreq.select(v & 0x01);
    } else {
        osclock.visible = true;
        osclock.checked = (v & 0x80) == 0;
        oscFreq.caption = "Oscillator Frequency FREQSEL";
        oscFreq.items = {"01: Run at 16MHz", "10: Run at 20MHz"};
        // With both bits clear no line is selected; with both set the 20MHz line wins because it
        // is checked second.
        oscFreq.itemIndex = -1;
        if (v & 0x01) oscFreq.itemIndex = 0;
        if (v & 0x02) oscFreq.itemIndex = 1;
    }
    store(2, v);
}

void TUpdiFusesForm::oscFreqChange(int index) {
    oscFreq.select(index);
    if (oscFreq.itemIndex < 0) return;
    if (flag(devices::do_OSCHFFRQ)) {
        // Writes the whole byte as 0x00 or 0x08, so bits set earlier in FUSE02 are dropped.
        store(2, oscFreq.itemIndex == 1 ? 0x08 : 0x00);
    } else if (isAVR128) {
        // On AVR the line index itself becomes the whole byte.
        store(2, oscFreq.itemIndex);
    } else if (oscFreq.itemIndex == 0) {
        // Sets the chosen frequency bit, clears the other one and keeps the rest of the byte.
        store(2, (value(2) | 0x01) & ~0x02);
    } else {
        store(2, (value(2) | 0x02) & ~0x01);
    }
}

void TUpdiFusesForm::osclockClick(bool checked) {
    osclock.checked = checked;
    // A checked box means bit 7 is clear.
    store(2, checked ? value(2) & ~0x80 : value(2) | 0x80);
}

// ---- FUSE04 TCD0CFG ----

void TUpdiFusesForm::setupFuse4() {
    // Devices flagged without a FUSE04 get the note instead of the list, and both the settings and
    // the working copy hold 0xFF.
    if (flag(devices::do_nofuse4)) {
        tcd0cfg.visible = false;
        fuse4Note.visible = true;
        fuse4Label.caption = "FUSE04: RESERVED";
        // A reserved fuse is written erased; the copy this dialog stores on
        // "Close" says the same as the program settings.
        data_.fuse4 = "FF";
        store(4, 0xFF);
        return;
    }
    tcd0cfg.visible = true;
    fuse4Note.visible = false;
    fuse4Label.caption = "FUSE04: TCD0CFG";
    const int v = value(4);
    // E.g. 0x0F checks items 0 to 3, since bits 7 to 4 are clear, and leaves items 4 to 7
    // unchecked.
    for (std::size_t i = 0; i < 8; ++i) tcd0cfg.items[i].checked = ((v >> (7 - i)) & 1) == 0;
    store(4, v);
}

void TUpdiFusesForm::tcd0cfgClickCheck(int index, bool checked) {
    // Indexes outside the eight items are ignored.
    if (index < 0 || index >= 8) return;
    tcd0cfg.items[static_cast<std::size_t>(index)].checked = checked;
    // Rebuilds the whole byte from all eight items instead of changing one bit.
    int v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!tcd0cfg.items[i].checked) v |= 1 << (7 - i);
    }
    store(4, v);
}

// ---- FUSE05 SYSCFG0 ----

void TUpdiFusesForm::setupFuse5() {
    // A local copy, because on AVR bit 2 is cleared before both showing and storing.
    int v = value(5);
    toutdis.visible = flag(devices::do_toutdis);
    if (toutdis.visible) toutdis.select((v & 0x10) ? 1 : 0);
    // CRCSRC in bits 7 and 6 is selected on every device.
    crcSrc.select((v >> 6) & 3);
    // These devices have a one-bit reset pin setting in bit 3 with two lines.
    if (flag(devices::do_rstPinCfg1)) {
        rstPinCfg.items = {"GPIO", "RESET"};
        rstPinCfg.select((v >> 3) & 1);
    } else {
        rstPinCfg.items = {"GPIO", isAVR128 ? "Reserved" : "UPDI", "RESET"};
        if (flag(devices::do_rstPinCfg2))
            rstPinCfg.items.emplace_back("UPDI w/alternate RESET pin");
        if (isAVR128) v &= ~0x04;
        rstPinCfg.select((v >> 2) & 3);
        // Runs on every setup, so show(), Defaults and an accepted hex edit can each raise this
        // warning.
        if (!isAVR128 && rstPinCfg.selectedText() != "UPDI") warn(kRstWarning);
    }
    crcsel1.visible = isAVR128;
    // Bit 4 is read as TOUTDIS above and as the UPDI pin setting here, on devices with the
    // matching flags.
    UpdiPinCFG.visible = isAVR128 && flag(devices::do_updiPinCfg);
    if (isAVR128) crcsel1.checked = (v & 0x20) != 0;
    if (UpdiPinCFG.visible) {
        UpdiPinCFG.select((v & 0x10) ? 1 : 0);
        // Like the reset pin warning, this repeats on each setup while bit 4 is clear.
        if ((v & 0x10) == 0) warn(kUpdiPinWarning);
    }
    // EESAVE in bit 0 is shown on every device; BOOTSAVE in bit 1 only with the bootsave flag.
    eesave.checked = (v & 0x01) != 0;
    saveboot.visible = flag(devices::do_bootsave);
    if (saveboot.visible) saveboot.checked = (v & 0x02) != 0;
    store(5, v);
}

void TUpdiFusesForm::toutdisChange(int index) {
    toutdis.select(index);
    if (toutdis.itemIndex < 0) return;
    store(5, toutdis.itemIndex == 1 ? value(5) | 0x10 : value(5) & ~0x10);
}

void TUpdiFusesForm::crcSrcChange(int index) {
    crcSrc.select(index);
    if (crcSrc.itemIndex < 0) return;
    store(5, (value(5) & 0x3F) | (crcSrc.itemIndex << 6));
}

void TUpdiFusesForm::rstPinCfgChange(int index) {
    rstPinCfg.select(index);
    if (rstPinCfg.itemIndex < 0) return;
    // The one-bit layout changes only bit 3, with no warning.
    if (flag(devices::do_rstPinCfg1)) {
        store(5, rstPinCfg.itemIndex == 1 ? value(5) | 0x08 : value(5) & ~0x08);
        return;
    }
    if (isAVR128) {
        // There is no reserved setting to choose: it falls back to GPIO.
        if (rstPinCfg.selectedText() == "Reserved") rstPinCfg.itemIndex = 0;
    } else if (rstPinCfg.selectedText() != "UPDI") {
        warn(kRstChangeWarning);
    }
    store(5, (value(5) & ~0x0C) | (rstPinCfg.itemIndex << 2));
}

void TUpdiFusesForm::crcsel1Click(bool checked) {
    crcsel1.checked = checked;
    store(5, checked ? value(5) | 0x20 : value(5) & ~0x20);
}

void TUpdiFusesForm::UpdiPinCFGChange(int index) {
    UpdiPinCFG.select(index);
    if (UpdiPinCFG.itemIndex < 0) return;
    if (UpdiPinCFG.itemIndex == 1) {
        store(5, value(5) | 0x10);
    } else {
        store(5, value(5) & ~0x10);
        // Warns on each change to GPIO, after the byte is already stored.
        warn(kUpdiPinChangeWarning);
    }
}

void TUpdiFusesForm::eesaveClick(bool checked) {
    eesave.checked = checked;
    // The box and bit 0 have the same sense; savebootClick uses bit 1 the same way.
    store(5, checked ? value(5) | 0x01 : value(5) & ~0x01);
}

void TUpdiFusesForm::savebootClick(bool checked) {
    saveboot.checked = checked;
    store(5, checked ? value(5) | 0x02 : value(5) & ~0x02);
}

// ---- FUSE06 SYSCFG1 ----

void TUpdiFusesForm::setupFuse6() {
    const int v = value(6);
    // SUT sits in bits 2 to 0 and is always shown.
    sut.select(v & 0x07);
    const bool keepOthers = flag(devices::do_series2);
    // Without the series2 flag only the SUT bits survive setup.
    int result = keepOthers ? v : (v & 0x07);
    mvsyscfg.visible = flag(devices::do_mvsyscfg);
    if (mvsyscfg.visible) {
        // MVSYSCFG in bits 4 and 3: field 2 or 3 shows Single, anything else Dual, and it is
        // stored as 2 or 1; e.g. 0x1F (field 3) stores 0x17.
        const bool single = ((v >> 3) & 3) >= 2;
        mvsyscfg.select(single ? 1 : 0);
        result = (result & ~0x18) | ((single ? 2 : 1) << 3);
    }
    store(6, result);
}

void TUpdiFusesForm::sutChange(int index) {
    sut.select(index);
    if (sut.itemIndex < 0) return;
    store(6, (value(6) & 0xF8) | sut.itemIndex);
}

void TUpdiFusesForm::mvsyscfgChange(int index) {
    mvsyscfg.select(index);
    if (mvsyscfg.itemIndex < 0) return;
    store(6, (value(6) & ~0x18) | ((mvsyscfg.itemIndex == 1 ? 2 : 1) << 3));
}

// ---- FUSE07, FUSE08 ----

void TUpdiFusesForm::fuse7Change(std::int32_t v) {
    fuse7Edit.setValue(v);
    // Stores what the field holds after setValue, masked to a byte by store().
    store(7, fuse7Edit.Value());
}

void TUpdiFusesForm::fuse8Change(std::int32_t v) {
    fuse8Edit.setValue(v);
    store(8, fuse8Edit.Value());
}

// ---- lock ----

void TUpdiFusesForm::setupLock() {
    // The box is checked unless the lock text equals one of the two compared values.
    lockbit.checked = lockbits != "5C" && lockbits != "C5";
    showLock();
}

void TUpdiFusesForm::showLock() {
    if (isAVR128) {
        // On AVR the summary shows a fixed text picked by the box, not the lockbits text.
        summary[6].caption = lockbit.checked ? "0x3AA3A33A" : "0x5CC5C55C";
    } else {
        summary[6].caption = "0x" + lockbits;
    }
}

void TUpdiFusesForm::lockbitClick(bool checked) {
    lockbit.checked = checked;
    // The box writes one of two fixed texts, so a different lock text loaded from the settings is
    // replaced once the box is clicked.
    lockbits = checked ? "3A" : "C5";
    showLock();
}

// ---- hex dialog ----

bool TUpdiFusesForm::editHex(const std::function<bool(TeditHexForm&)>& showModal) {
    // The dialog edits only fuses 0 to 6; FUSE03 is copied in but has no field, so it comes back
    // unchanged.
    const bool hasFuse4 = !flag(devices::do_nofuse4);
    TeditHexForm dialog(hasFuse4);
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        dialog.fuse[i] = fuse[i];
    }
    dialog.FormShow();
    // An empty function or a false answer cancels the dialog, and the editor keeps its values.
    if (showModal && showModal(dialog)) {
        dialog.CloseButtonClick(isAVR128);
    } else {
        dialog.CancelButtonClick();
    }
    if (dialog.TheResult != 1) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        fuse[i] = dialog.fuse[i];
    }
    // Setup normalizes the accepted bytes again and can raise the pin warnings.
    setupFuses();
    return true;
}

// ---- generic access ----

std::vector<TPageOption> TUpdiFusesForm::options() const {
    // The TCD0CFG items join the list only while it is visible, under the same short bit names
    // setCheck matches.
    std::vector<TPageOption> out;
    appendChoice(out, WdtTimeout, "");
    appendChoice(out, WDWindow, "");
    appendChoice(out, LVL, "");
    appendCheck(out, sampfreq1, "sampfreq1");
    appendChoice(out, BodActive, "");
    appendChoice(out, BodSleep, "");
    appendChoice(out, oscFreq, "");
    appendCheck(out, osclock, "osclock");
    if (tcd0cfg.visible) {
        static constexpr const char* kNames[] = {"CMPDEN", "CMPCEN", "CMPBEN", "CMPAEN",
                                                 "CMPD",   "CMPC",   "CMPB",   "CMPA"};
        for (std::size_t i = 0; i < 8; ++i) {
            out.push_back({kNames[i],
                           tcd0cfg.items[i].caption,
                           false,
                           tcd0cfg.items[i].checked,
                           {},
                           -1,
                           true});
        }
    }
    appendChoice(out, toutdis, "");
    appendChoice(out, crcSrc, "");
    appendChoice(out, rstPinCfg, "");
    appendCheck(out, crcsel1, "crcsel1");
    appendChoice(out, UpdiPinCFG, "");
    appendCheck(out, eesave, "eesave");
    appendCheck(out, saveboot, "saveboot");
    appendChoice(out, sut, "");
    appendChoice(out, mvsyscfg, "");
    appendCheck(out, lockbit, "lockbit");
    return out;
}

bool TUpdiFusesForm::setCheck(std::string_view name, bool on) {
    static constexpr const char* kTcd[] = {"CMPDEN", "CMPCEN", "CMPBEN", "CMPAEN",
                                           "CMPD",   "CMPC",   "CMPB",   "CMPA"};
    // TCD0CFG names are tried first and only while the list is visible.
    if (tcd0cfg.visible) {
        for (int i = 0; i < 8; ++i) {
            if (sameText(name, kTcd[i])) {
                tcd0cfgClickCheck(i, on);
                return true;
            }
        }
    }
    const std::pair<TCheckBox*, void (TUpdiFusesForm::*)(bool)> boxes[] = {
        {&sampfreq1, &TUpdiFusesForm::sampfreq1Click}, {&osclock, &TUpdiFusesForm::osclockClick},
        {&crcsel1, &TUpdiFusesForm::crcsel1Click},     {&eesave, &TUpdiFusesForm::eesaveClick},
        {&saveboot, &TUpdiFusesForm::savebootClick},   {&lockbit, &TUpdiFusesForm::lockbitClick}};
    // Only a visible and enabled box with a matching name is set; the first match wins, and no
    // match returns false.
    for (auto [box, handler] : boxes) {
        if (sameText(name, box->name) && box->visible && box->enabled) {
            (this->*handler)(on);
            return true;
        }
    }
    return false;
}

bool TUpdiFusesForm::setChoice(std::string_view name, int index) {
    const std::pair<TChoice*, void (TUpdiFusesForm::*)(int)> lists[] = {
        {&WdtTimeout, &TUpdiFusesForm::WdtTimeoutChange},
        {&WDWindow, &TUpdiFusesForm::WDWindowChange},
        {&LVL, &TUpdiFusesForm::LVLChange},
        {&BodActive, &TUpdiFusesForm::BodActiveChange},
        {&BodSleep, &TUpdiFusesForm::BodSleepChange},
        {&oscFreq, &TUpdiFusesForm::oscFreqChange},
        {&toutdis, &TUpdiFusesForm::toutdisChange},
        {&crcSrc, &TUpdiFusesForm::crcSrcChange},
        {&rstPinCfg, &TUpdiFusesForm::rstPinCfgChange},
        {&UpdiPinCFG, &TUpdiFusesForm::UpdiPinCFGChange},
        {&sut, &TUpdiFusesForm::sutChange},
        {&mvsyscfg, &TUpdiFusesForm::mvsyscfgChange}};
    // A matching visible and enabled list gets the index through its change handler, so
    // out-of-range indexes are handled as the handler's select allows.
    for (auto [list, handler] : lists) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            (this->*handler)(index);
            return true;
        }
    }
    return false;
}

}  // namespace drumlo::fuses
