#include "fuses/updi_fuse_editor.h"

#include "fuses/fuse_editor.h"

namespace drumlo::fuses {

using devices::DeviceFlag;

namespace {

const devices::DeviceOptions* updiRecord(const devices::Device& device) {
    return device.options(devices::InterfaceSet{devices::Interface::Updi, devices::Interface::UpdiAvr});
}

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

Choice choice(const char* name, const char* caption, std::vector<std::string> items) {
    Choice c;
    c.name = name;
    c.caption = caption;
    c.items = std::move(items);
    return c;
}

CheckBox check(const char* name, const char* caption) {
    CheckBox c;
    c.name = name;
    c.caption = caption;
    return c;
}

}  // namespace

UpdiFuseValues updiDefaults(const devices::Device& device, bool forDeviceChange) {
    UpdiFuseValues v;
    v.fuse.fill("00");
    v.lockbits = "C5";
    if (const auto* o = updiRecord(device); o != nullptr && o->fuses) {
        if (!forDeviceChange) v.fuse[1] = o->fuses->setupRead;
        v.fuse[2] = o->fuses->commandWrite;
        v.fuse[5] = o->fuses->commandRead;
        v.fuse[6] = o->fuses->defaultWrite;
    }
    return v;
}

void setUpdiDefaults(ProgramConfig& data, const devices::Device& device) {
    const UpdiFuseValues v = updiDefaults(device, true);
    std::string* fields[] = {&data.fuse0, &data.fuse1, &data.fuse2, &data.fuse3, &data.fuse4,
                             &data.fuse5, &data.fuse6, &data.fuse7, &data.fuse8, &data.fuse9};
    for (std::size_t i = 0; i < 10; ++i) *fields[i] = v.fuse[i];
    data.lockbits = v.lockbits;
}

// ---------------- UpdiHexDialogModel ----------------

UpdiHexDialogModel::UpdiHexDialogModel(bool aHasFuse4) : hasFuse4(aHasFuse4) {
    static constexpr const char* kLabels[] = {
        "FUSE00: WDTCFG",  "FUSE01: BODCFG",  "FUSE02: OSCCFG", "",
        "FUSE04: TCD0CFG", "FUSE05: SYSCFG0", "FUSE06: SYSCFG1"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        labels[i].caption = kLabels[i];
        // The fields hold bytes: validating keeps a third digit out.
        fields[i] = HexEditField("fuse0" + std::to_string(i) + "Field", NumberBase::Hex, true, 0, 255);
    }
    labels[3].visible = fields[3].visible = false;
    labels[4].visible = fields[4].visible = hasFuse4;
    fuse.fill("00");
}

void UpdiHexDialogModel::onShow() {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        fields[i].setValue(std::max(hexValue(fuse[i]), 0));
    }
}

void UpdiHexDialogModel::close(bool isAVR) {
    result = 1;
    if (isAVR) fields[5].setValue(fields[5].value() & ~0x04);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 3 || (i == 4 && !hasFuse4)) continue;
        fuse[i] = hexByte(static_cast<std::uint8_t>(fields[i].value() & 0xFF));
    }
}

// ---------------- UpdiFuseEditor ----------------

UpdiFuseEditor::UpdiFuseEditor(ProgramConfig& data, UserPrompt& prompt)
    : data_(data), prompt_(prompt) {
    fuse.fill("00");
    lockbits = "C5";
    watchdogPeriodChoice = choice("WdtTimeout", "WDT Timeout Period (WDPER)", kWdtLines);
    watchdogWindowChoice = choice("WDWindow", "WDT Window Timeout (WDWPER)", kWdtLines);
    bodLevelChoice = choice("LVL", "LVL", {});
    bodSampleFrequencyBox = check("sampfreq1", "Sample Frequency is 1KHz");
    bodActiveChoice =
        choice("BodActive", "BOD Active",
               {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled", "11: BOD from Wake-up"});
    bodSleepChoice = choice("BodSleep", "BOD in Sleep",
                      {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled"});
    oscillatorChoice = choice("oscFreq", "Oscillator Frequency FREQSEL", {});
    oscillatorLockBox = check("osclock", "Cal Registers Accessable");
    fuse4Label.name = "fuse4Label";
    fuse4Note = makeLabel("fuse4Note", "FUSE04 IS RESERVED", false);
    tcd0ConfigList.name = "tcd0cfg";
    for (const char* c : {"CMPDEN Disable", "CMPCEN Disable", "CMPBEN Disable", "CMPAEN Disable",
                          "CMPD is 0", "CMPC is 0", "CMPB is 0", "CMPA is 0"}) {
        tcd0ConfigList.items.push_back({c, false, 0});
    }
    timeOutDisableChoice = choice("toutdis", "TOUTDIS",
                     {"0  NVM write block is enabled", "1  NVM write block is disabled"});
    crcSourceLabel = makeLabel("crcSrcLabel", "CRCSRC");
    crcSourceChoice = choice(
        "crcSrc", "CRCSRC",
        {"00: CRC full Flash", "01: CRC Boot section", "10: CRC Boot and App", "11: No CRC"});
    bootCrcBox = check("bootCrc", "Boot CRC before Reset");
    appCrcBox = check("appCrc", "App CRC before Reset");
    bootCrcBox.visible = appCrcBox.visible = false;
    resetPinChoice = choice("rstPinCfg", "Reset PIN Configuration", {});
    crcSelectBox = check("crcsel1", "CRC32");
    updiPinChoice = choice("UpdiPinCFG", "UPDI PIN Configuration",
                        {"0: UPDI Pin is GPIO", "1: UPDI Pin is UPDI"});
    updiPinChoice.hint = "if cleared, need 12V on RESET to re-enble UPDI";
    eesaveBox = check("eesave", "Save EEPROM");
    eesaveBox.hint = "IGNORED IF CHIP IS LOCKED";
    bootSaveBox = check("saveboot", "Save BootRow");
    startUpChoice = choice("sut", "SUT ",
                 {"000: 0ms", "001: 1ms", "010: 2ms", "011: 4ms", "100: 8ms", "101: 16ms",
                  "110: 32ms", "111: 64ms"});
    mvioChoice = choice("mvsyscfg", "MVSYSCFG", {"DUAL Supply", "Single Supply"});
    fuse7Label.name = "fuse7Label";
    fuse8Label.name = "fuse8Label";
    // Each field holds one byte.
    fuse7Field = HexEditField("fuse7Edit", NumberBase::Hex, true, 0, 255);
    fuse8Field = HexEditField("fuse8Edit", NumberBase::Hex, true, 0, 255);
    lockLabel.name = "lockLabel";
    lockBox = check("lockbit", "Lock Device");
    static constexpr const char* kSummary[] = {"sumFuse00", "sumFuse01", "sumFuse02", "sumFuse04",
                                               "sumFuse05", "sumFuse06", "sumLock"};
    for (std::size_t i = 0; i < summary.size(); ++i) summary[i].name = kSummary[i];
}

bool UpdiFuseEditor::flag(DeviceFlag f) const {
    if (device_ == nullptr) return false;
    const auto* o = updiRecord(*device_);
    return o != nullptr && o->flags.has(f);
}

int UpdiFuseEditor::value(int index) const {
    const int v = hexValue(fuse[static_cast<std::size_t>(index)]);
    if (v >= 0) return v;
    // A damaged or empty value counts as the device's default.
    if (device_ != nullptr) {
        const int d = hexValue(updiDefaults(*device_, false).fuse[static_cast<std::size_t>(index)]);
        if (d >= 0) return d;
    }
    return 0;
}

void UpdiFuseEditor::store(int index, int v) {
    fuse[static_cast<std::size_t>(index)] = hexByte(static_cast<std::uint8_t>(v & 0xFF));
    const int slot = summarySlot(index);
    if (slot >= 0) {
        summary[static_cast<std::size_t>(slot)].caption =
            "0x" + fuse[static_cast<std::size_t>(index)];
    }
}

void UpdiFuseEditor::warn(const std::string& text) const {
    prompt_.tell(PromptKind::Warning, text);
}

void UpdiFuseEditor::show(const devices::Device& device) {
    device_ = &device;
    std::string* fields[] = {&data_.fuse0, &data_.fuse1, &data_.fuse2, &data_.fuse3, &data_.fuse4,
                             &data_.fuse5, &data_.fuse6, &data_.fuse7, &data_.fuse8, &data_.fuse9};
    for (std::size_t i = 0; i < 10; ++i) fuse[i] = *fields[i];
    lockbits = data_.lockbits;
    isAvrDx = flag(devices::DeviceFlag::AvrDx);
    lockLabel.hint = isAvrDx ? "Unlocked Fuse is 0x5CC5C55C. Locked anything else" : "";
    result = 0;
    setupControls();
    deviceLabel.caption = device.name();
}

void UpdiFuseEditor::setupControls() {
    setupFuse0();
    setupFuse1();
    setupFuse2();
    setupFuse4();
    setupFuse5();
    setupFuse6();
    fuse7Field.setValue(value(7));
    onFuse7Edited(fuse7Field.value());
    fuse8Field.setValue(value(8));
    onFuse8Edited(fuse8Field.value());
    setupLock();
    if (isAvrDx) {
        fuse7Label.caption = "FUSE07: CODESIZE  0x";
        fuse8Label.caption = "FUSE08: BOOTSIZE  0x";
        lockLabel.caption = "LOCKBITS";
    } else {
        fuse7Label.caption = "FUSE07: APPEND    0x";
        fuse8Label.caption = "FUSE08: BOOTEND   0x";
        lockLabel.caption = "FUSE0A: LOCKBITS";
    }
}

void UpdiFuseEditor::loadDefaults() {
    if (device_ == nullptr) return;
    const UpdiFuseValues v = updiDefaults(*device_, false);
    fuse = v.fuse;
    lockbits = v.lockbits;
}

void UpdiFuseEditor::storeValues() {
    std::string* fields[] = {&data_.fuse0, &data_.fuse1, &data_.fuse2, &data_.fuse3, &data_.fuse4,
                             &data_.fuse5, &data_.fuse6, &data_.fuse7, &data_.fuse8, &data_.fuse9};
    for (std::size_t i = 0; i < 10; ++i) *fields[i] = fuse[i];
    data_.lockbits = lockbits;
}

void UpdiFuseEditor::close() {
    result = 1;
    storeValues();
}

void UpdiFuseEditor::restoreDefaults() {
    loadDefaults();
    setupControls();
}

// ---- FUSE00 WDTCFG ----

void UpdiFuseEditor::setupFuse0() {
    const int v = value(0);
    const int period = std::min(v & 0x0F, 11);
    const int window = std::min(v >> 4, 11);
    watchdogPeriodChoice.select(period);
    watchdogWindowChoice.select(window);
    store(0, window * 16 + period);
}

void UpdiFuseEditor::onWatchdogPeriodChosen(int index) {
    watchdogPeriodChoice.select(index);
    if (watchdogPeriodChoice.itemIndex < 0) return;
    store(0, (value(0) & 0xF0) | watchdogPeriodChoice.itemIndex);
}

void UpdiFuseEditor::onWatchdogWindowChosen(int index) {
    watchdogWindowChoice.select(index);
    if (watchdogWindowChoice.itemIndex < 0) return;
    store(0, (value(0) & 0x0F) | (watchdogWindowChoice.itemIndex << 4));
}

// ---- FUSE01 BODCFG ----

void UpdiFuseEditor::setupFuse1() {
    const int v = value(1);
    int lvl = v >> 5;
    if (isAvrDx) {
        bodLevelChoice.items = {"000 : 1.90V", "001 : 2.45V", "010 : 2.70V", "011 : 2.85V"};
        lvl &= 3;
        bodLevelChoice.select(lvl);
    } else if (flag(devices::DeviceFlag::MegaUpdi)) {
        bodLevelChoice.items = {"000 : 1.8V", "010 : 2.60V", "111 : 4.30V"};
        bodLevelChoice.select(lvl <= 1 ? 0 : lvl == 2 ? 1 : 2);
    } else {
        bodLevelChoice.items = {"000 : 1.8V",  "001 : 2.15V", "010 : 2.60V", "011 : 2.95V",
                     "100 : 3.30V", "101 : 3.70V", "110 : 4.00V", "111 : 4.30V"};
        bodLevelChoice.select(lvl);
    }
    bodSampleFrequencyBox.checked = (v & 0x10) == 0;
    bodActiveChoice.select((v >> 2) & 3);
    int sleep = v & 3;
    if (sleep == 3) sleep = 2;
    bodSleepChoice.select(sleep);
    store(1, lvl * 32 + (v & 0x1C) + sleep);
}

void UpdiFuseEditor::onBodLevelChosen(int index) {
    bodLevelChoice.select(index);
    if (bodLevelChoice.itemIndex < 0) return;
    int lvl = bodLevelChoice.itemIndex;
    if (!isAvrDx && flag(devices::DeviceFlag::MegaUpdi)) {
        static constexpr int kShown[] = {0, 2, 7};
        lvl = kShown[bodLevelChoice.itemIndex];
    }
    store(1, (value(1) & 0x1F) | (lvl << 5));
}

void UpdiFuseEditor::setBodSampleFrequency(bool checked) {
    bodSampleFrequencyBox.checked = checked;
    store(1, checked ? value(1) & ~0x10 : value(1) | 0x10);
}

void UpdiFuseEditor::onBodActiveChosen(int index) {
    bodActiveChoice.select(index);
    if (bodActiveChoice.itemIndex < 0) return;
    store(1, (value(1) & ~0x0C) | (bodActiveChoice.itemIndex << 2));
}

void UpdiFuseEditor::onBodSleepChosen(int index) {
    bodSleepChoice.select(index);
    if (bodSleepChoice.itemIndex < 0) return;
    store(1, (value(1) & ~0x03) | bodSleepChoice.itemIndex);
}

// ---- FUSE02 OSCCFG ----

void UpdiFuseEditor::setupFuse2() {
    int v = value(2);
    const bool exSeries = flag(devices::DeviceFlag::OscHfFrequency);
    if (!flag(devices::DeviceFlag::Series2)) v &= exSeries ? 0x08 : 0x83;
    if (exSeries) {
        oscillatorLockBox.visible = false;
        oscillatorLockBox.checked = false;
        oscillatorChoice.caption = "Oscillator Frequency OSCHF";
        oscillatorChoice.items = {"0: Run at 16MHz", "1: Run at 20MHz"};
        oscillatorChoice.select((v & 0x08) ? 1 : 0);
    } else if (isAvrDx) {
        oscillatorLockBox.visible = false;
        oscillatorLockBox.checked = false;
        oscillatorChoice.caption = "Clock Select CLKSEL";
        oscillatorChoice.items = {"00: Internal HS Oscillator", "01: Internal 32.768KHz Oscillator"};
        oscillatorChoice.select(v & 0x01);
    } else {
        oscillatorLockBox.visible = true;
        oscillatorLockBox.checked = (v & 0x80) == 0;
        oscillatorChoice.caption = "Oscillator Frequency FREQSEL";
        oscillatorChoice.items = {"01: Run at 16MHz", "10: Run at 20MHz"};
        oscillatorChoice.itemIndex = -1;
        if (v & 0x01) oscillatorChoice.itemIndex = 0;
        if (v & 0x02) oscillatorChoice.itemIndex = 1;
    }
    store(2, v);
}

void UpdiFuseEditor::onOscillatorChosen(int index) {
    oscillatorChoice.select(index);
    if (oscillatorChoice.itemIndex < 0) return;
    if (flag(devices::DeviceFlag::OscHfFrequency)) {
        store(2, oscillatorChoice.itemIndex == 1 ? 0x08 : 0x00);
    } else if (isAvrDx) {
        store(2, oscillatorChoice.itemIndex);
    } else if (oscillatorChoice.itemIndex == 0) {
        store(2, (value(2) | 0x01) & ~0x02);
    } else {
        store(2, (value(2) | 0x02) & ~0x01);
    }
}

void UpdiFuseEditor::setOscillatorLock(bool checked) {
    oscillatorLockBox.checked = checked;
    store(2, checked ? value(2) & ~0x80 : value(2) | 0x80);
}

// ---- FUSE04 TCD0CFG ----

void UpdiFuseEditor::setupFuse4() {
    if (flag(devices::DeviceFlag::NoFuse4)) {
        tcd0ConfigList.visible = false;
        fuse4Note.visible = true;
        fuse4Label.caption = "FUSE04: RESERVED";
        // A reserved fuse is written erased; the copy this dialog stores on
        // "Close" says the same as the program settings.
        data_.fuse4 = "FF";
        store(4, 0xFF);
        return;
    }
    tcd0ConfigList.visible = true;
    fuse4Note.visible = false;
    fuse4Label.caption = "FUSE04: TCD0CFG";
    const int v = value(4);
    for (std::size_t i = 0; i < 8; ++i) tcd0ConfigList.items[i].checked = ((v >> (7 - i)) & 1) == 0;
    store(4, v);
}

void UpdiFuseEditor::onTcd0ConfigChecked(int index, bool checked) {
    if (index < 0 || index >= 8) return;
    tcd0ConfigList.items[static_cast<std::size_t>(index)].checked = checked;
    int v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (!tcd0ConfigList.items[i].checked) v |= 1 << (7 - i);
    }
    store(4, v);
}

// ---- FUSE05 SYSCFG0 ----

void UpdiFuseEditor::setupFuse5() {
    int v = value(5);
    timeOutDisableChoice.visible = flag(devices::DeviceFlag::TimeOutDisable);
    if (timeOutDisableChoice.visible) timeOutDisableChoice.select((v & 0x10) ? 1 : 0);
    crcSourceChoice.select((v >> 6) & 3);
    if (flag(devices::DeviceFlag::ResetPinConfig1)) {
        resetPinChoice.items = {"GPIO", "RESET"};
        resetPinChoice.select((v >> 3) & 1);
    } else {
        resetPinChoice.items = {"GPIO", isAvrDx ? "Reserved" : "UPDI", "RESET"};
        if (flag(devices::DeviceFlag::ResetPinConfig2))
            resetPinChoice.items.emplace_back("UPDI w/alternate RESET pin");
        if (isAvrDx) v &= ~0x04;
        resetPinChoice.select((v >> 2) & 3);
        if (!isAvrDx && resetPinChoice.selectedText() != "UPDI") warn(kRstWarning);
    }
    crcSelectBox.visible = isAvrDx;
    updiPinChoice.visible = isAvrDx && flag(devices::DeviceFlag::UpdiPinConfig);
    if (isAvrDx) crcSelectBox.checked = (v & 0x20) != 0;
    if (updiPinChoice.visible) {
        updiPinChoice.select((v & 0x10) ? 1 : 0);
        if ((v & 0x10) == 0) warn(kUpdiPinWarning);
    }
    eesaveBox.checked = (v & 0x01) != 0;
    bootSaveBox.visible = flag(devices::DeviceFlag::BootSave);
    if (bootSaveBox.visible) bootSaveBox.checked = (v & 0x02) != 0;
    store(5, v);
}

void UpdiFuseEditor::onTimeOutDisableChosen(int index) {
    timeOutDisableChoice.select(index);
    if (timeOutDisableChoice.itemIndex < 0) return;
    store(5, timeOutDisableChoice.itemIndex == 1 ? value(5) | 0x10 : value(5) & ~0x10);
}

void UpdiFuseEditor::onCrcSourceChosen(int index) {
    crcSourceChoice.select(index);
    if (crcSourceChoice.itemIndex < 0) return;
    store(5, (value(5) & 0x3F) | (crcSourceChoice.itemIndex << 6));
}

void UpdiFuseEditor::onResetPinChosen(int index) {
    resetPinChoice.select(index);
    if (resetPinChoice.itemIndex < 0) return;
    if (flag(devices::DeviceFlag::ResetPinConfig1)) {
        store(5, resetPinChoice.itemIndex == 1 ? value(5) | 0x08 : value(5) & ~0x08);
        return;
    }
    if (isAvrDx) {
        // There is no reserved setting to choose: it falls back to GPIO.
        if (resetPinChoice.selectedText() == "Reserved") resetPinChoice.itemIndex = 0;
    } else if (resetPinChoice.selectedText() != "UPDI") {
        warn(kRstChangeWarning);
    }
    store(5, (value(5) & ~0x0C) | (resetPinChoice.itemIndex << 2));
}

void UpdiFuseEditor::setCrcSelect(bool checked) {
    crcSelectBox.checked = checked;
    store(5, checked ? value(5) | 0x20 : value(5) & ~0x20);
}

void UpdiFuseEditor::onUpdiPinChosen(int index) {
    updiPinChoice.select(index);
    if (updiPinChoice.itemIndex < 0) return;
    if (updiPinChoice.itemIndex == 1) {
        store(5, value(5) | 0x10);
    } else {
        store(5, value(5) & ~0x10);
        warn(kUpdiPinChangeWarning);
    }
}

void UpdiFuseEditor::setEesave(bool checked) {
    eesaveBox.checked = checked;
    store(5, checked ? value(5) | 0x01 : value(5) & ~0x01);
}

void UpdiFuseEditor::setBootSave(bool checked) {
    bootSaveBox.checked = checked;
    store(5, checked ? value(5) | 0x02 : value(5) & ~0x02);
}

// ---- FUSE06 SYSCFG1 ----

void UpdiFuseEditor::setupFuse6() {
    const int v = value(6);
    startUpChoice.select(v & 0x07);
    const bool keepOthers = flag(devices::DeviceFlag::Series2);
    int result = keepOthers ? v : (v & 0x07);
    mvioChoice.visible = flag(devices::DeviceFlag::MvioConfig);
    if (mvioChoice.visible) {
        const bool single = ((v >> 3) & 3) >= 2;
        mvioChoice.select(single ? 1 : 0);
        result = (result & ~0x18) | ((single ? 2 : 1) << 3);
    }
    store(6, result);
}

void UpdiFuseEditor::onStartUpChosen(int index) {
    startUpChoice.select(index);
    if (startUpChoice.itemIndex < 0) return;
    store(6, (value(6) & 0xF8) | startUpChoice.itemIndex);
}

void UpdiFuseEditor::onMvioChosen(int index) {
    mvioChoice.select(index);
    if (mvioChoice.itemIndex < 0) return;
    store(6, (value(6) & ~0x18) | ((mvioChoice.itemIndex == 1 ? 2 : 1) << 3));
}

// ---- FUSE07, FUSE08 ----

void UpdiFuseEditor::onFuse7Edited(std::int32_t v) {
    fuse7Field.setValue(v);
    store(7, fuse7Field.value());
}

void UpdiFuseEditor::onFuse8Edited(std::int32_t v) {
    fuse8Field.setValue(v);
    store(8, fuse8Field.value());
}

// ---- lock ----

void UpdiFuseEditor::setupLock() {
    lockBox.checked = lockbits != "5C" && lockbits != "C5";
    showLock();
}

void UpdiFuseEditor::showLock() {
    if (isAvrDx) {
        summary[6].caption = lockBox.checked ? "0x3AA3A33A" : "0x5CC5C55C";
    } else {
        summary[6].caption = "0x" + lockbits;
    }
}

void UpdiFuseEditor::setLock(bool checked) {
    lockBox.checked = checked;
    lockbits = checked ? "3A" : "C5";
    showLock();
}

// ---- hex dialog ----

bool UpdiFuseEditor::editHex(const std::function<bool(UpdiHexDialogModel&)>& showModal) {
    const bool hasFuse4 = !flag(devices::DeviceFlag::NoFuse4);
    UpdiHexDialogModel dialog(hasFuse4);
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        dialog.fuse[i] = fuse[i];
    }
    dialog.onShow();
    if (showModal && showModal(dialog)) {
        dialog.close(isAvrDx);
    } else {
        dialog.cancel();
    }
    if (dialog.result != 1) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4 && !hasFuse4) continue;
        fuse[i] = dialog.fuse[i];
    }
    setupControls();
    return true;
}

// ---- generic access ----

std::vector<PageOption> UpdiFuseEditor::options() const {
    std::vector<PageOption> out;
    appendChoice(out, watchdogPeriodChoice, "");
    appendChoice(out, watchdogWindowChoice, "");
    appendChoice(out, bodLevelChoice, "");
    appendCheck(out, bodSampleFrequencyBox, "sampfreq1");
    appendChoice(out, bodActiveChoice, "");
    appendChoice(out, bodSleepChoice, "");
    appendChoice(out, oscillatorChoice, "");
    appendCheck(out, oscillatorLockBox, "osclock");
    if (tcd0ConfigList.visible) {
        static constexpr const char* kNames[] = {"CMPDEN", "CMPCEN", "CMPBEN", "CMPAEN",
                                                 "CMPD",   "CMPC",   "CMPB",   "CMPA"};
        for (std::size_t i = 0; i < 8; ++i) {
            out.push_back({kNames[i],
                           tcd0ConfigList.items[i].caption,
                           false,
                           tcd0ConfigList.items[i].checked,
                           {},
                           -1,
                           true});
        }
    }
    appendChoice(out, timeOutDisableChoice, "");
    appendChoice(out, crcSourceChoice, "");
    appendChoice(out, resetPinChoice, "");
    appendCheck(out, crcSelectBox, "crcsel1");
    appendChoice(out, updiPinChoice, "");
    appendCheck(out, eesaveBox, "eesave");
    appendCheck(out, bootSaveBox, "saveboot");
    appendChoice(out, startUpChoice, "");
    appendChoice(out, mvioChoice, "");
    appendCheck(out, lockBox, "lockbit");
    return out;
}

bool UpdiFuseEditor::setCheck(std::string_view name, bool on) {
    static constexpr const char* kTcd[] = {"CMPDEN", "CMPCEN", "CMPBEN", "CMPAEN",
                                           "CMPD",   "CMPC",   "CMPB",   "CMPA"};
    if (tcd0ConfigList.visible) {
        for (int i = 0; i < 8; ++i) {
            if (sameText(name, kTcd[i])) {
                onTcd0ConfigChecked(i, on);
                return true;
            }
        }
    }
    const std::pair<CheckBox*, void (UpdiFuseEditor::*)(bool)> boxes[] = {
        {&bodSampleFrequencyBox, &UpdiFuseEditor::setBodSampleFrequency}, {&oscillatorLockBox, &UpdiFuseEditor::setOscillatorLock},
        {&crcSelectBox, &UpdiFuseEditor::setCrcSelect},     {&eesaveBox, &UpdiFuseEditor::setEesave},
        {&bootSaveBox, &UpdiFuseEditor::setBootSave},   {&lockBox, &UpdiFuseEditor::setLock}};
    for (auto [box, handler] : boxes) {
        if (sameText(name, box->name) && box->visible && box->enabled) {
            (this->*handler)(on);
            return true;
        }
    }
    return false;
}

bool UpdiFuseEditor::setChoice(std::string_view name, int index) {
    const std::pair<Choice*, void (UpdiFuseEditor::*)(int)> lists[] = {
        {&watchdogPeriodChoice, &UpdiFuseEditor::onWatchdogPeriodChosen},
        {&watchdogWindowChoice, &UpdiFuseEditor::onWatchdogWindowChosen},
        {&bodLevelChoice, &UpdiFuseEditor::onBodLevelChosen},
        {&bodActiveChoice, &UpdiFuseEditor::onBodActiveChosen},
        {&bodSleepChoice, &UpdiFuseEditor::onBodSleepChosen},
        {&oscillatorChoice, &UpdiFuseEditor::onOscillatorChosen},
        {&timeOutDisableChoice, &UpdiFuseEditor::onTimeOutDisableChosen},
        {&crcSourceChoice, &UpdiFuseEditor::onCrcSourceChosen},
        {&resetPinChoice, &UpdiFuseEditor::onResetPinChosen},
        {&updiPinChoice, &UpdiFuseEditor::onUpdiPinChosen},
        {&startUpChoice, &UpdiFuseEditor::onStartUpChosen},
        {&mvioChoice, &UpdiFuseEditor::onMvioChosen}};
    for (auto [list, handler] : lists) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            (this->*handler)(index);
            return true;
        }
    }
    return false;
}

}  // namespace drumlo::fuses
