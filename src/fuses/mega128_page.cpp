#include "fuses/mega128_page.h"

#include <array>

#include "devices/fuse_bits.h"

namespace drumlo::fuses {

namespace {

struct OptionLetter {
    char letter;
    const char* caption;
};

// The letters shown as check items, in the order the items appear.
constexpr std::array<OptionLetter, 29> kOptionLetters = {{
    {'^', "Disable Clock Failure Detection (CFD)"},
    {'p', "Enable Hardware Boot Enable (HWBE)"},
    {'r', "PSC Reset Behaviour (PSCRB)"},
    {'s', "PSCOUTnA Reset Value (PSCRVA)"},
    {'t', "PSCOUTnB Reset Value (PSCRVB)"},
    {'o', "Enable PSCOUT Reset Value (PSCRV)"},
    {'l', "Enable PSC2 Reset Behaviour (PSC2RB)"},
    {'m', "Enable PSC1 Reset Behaviour (PSC1RB)"},
    {'n', "Enable PSC0 Reset Behaviour (PSC0RB)"},
    {'j', "Enable Self program (SPMEN/SELFPRGEN)"},
    {'k', "Enable debugWire (DWEN)"},
    {'d', "Enable Atmega161 compatibility mode (M161C)"},
    {'c', "Enable PLL internal clock"},
    {'b', "Enable AT90S8535 compatibility mode (S8535C)"},
    {'a', "Enable AT90S4414/8515 compatibility mode (S8515C)"},
    {'$', "Enable ATmega103 compatibility mode (M103C)"},
    {'+', "Watchdog Always On (WDTON)"},
    {'G', "Enable OCD (OCDEN)"},
    {'Z', "Enable JTAG (JTAGEN)"},
    {'!', "CKOPT Programmed"},
    {'Q', "EEPROM preserved after Chip Erase(EESAVE)"},
    {'H', "Enable Brown Out Detector (BODEN)"},
    {'D', "RESET Pin is I/O (RSTDISBL)"},
    {'e', "Enable Divide clock by 8 (CKDIV8)"},
    {'f', "Enable Clock Output (CKOUT)"},
    {'(', "TOSCAL Pin is Alternative(TOSCSEL)"},
    {')', "Voltage Spike Detector Enabled (DVDSON)"},
    {'*', "WDT Locked Enabled (WDLOCK)"},
}};

constexpr const char* kFdact5 = "Fault Detection Action Timer 5";
constexpr const char* kFdact4 = "Fault Detection Action Timer 4";
constexpr const char* kSut0 = "SUT0 Programmed";
constexpr const char* kSut1 = "SUT1 Programmed";

const char* optionCaption(char letter) {
    for (const auto& o : kOptionLetters) {
        if (o.letter == letter) return o.caption;
    }
    return nullptr;
}

const char* ckselCaption(char letter) {
    switch (letter) {
        case 'F':
            return "CKSEL3";
        case 'C':
            return "CKSEL2";
        case 'B':
            return "CKSEL1";
        case 'A':
            return "CKSEL0";
        default:
            return nullptr;
    }
}

int bit(char c) {
    return c == '1' ? 1 : 0;
}

// Sample / Enabled / Disabled from a pair of BOD mode bits.
int bodModeIndex(char high, char low) {
    if (high == '1' && low == '1') return 2;
    if (high == '1' && low == '0') return 1;
    return 0;
}

std::string legendName(char letter) {
    if (const auto* info = devices::findFuseLetter(letter)) return std::string(info->name);
    return std::string(1, letter);
}

}  // namespace

Mega128Page::Mega128Page(PageContext context) : FusePage(std::move(context)) {
    auto hidden = [](Choice& c, const char* name, std::vector<std::string> items) {
        c.name = name;
        c.items = std::move(items);
        c.visible = false;
    };
    hidden(bodLevelChoice, "BodLevel", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    bodLevelChoice.caption = "Brown-out level";
    fuseBitList.name = "GeneralOptions";
    startUpLabel = makeLabel("SutLabel", "Start-up time:");
    startUpList.name = "SutList";
    startUpList.items = {{kSut0, false, 'R'}, {kSut1, false, 'S'}};
    bodDetectLevelLabel = makeLabel("BODdetlevelLabel", "Brown-out trigger level:", false);
    hidden(bodDetectLevelChoice, "BODdetlevel", {});
    ulpFrequencyLabel = makeLabel("ULPFrequencyLabel", "ULP Frequency", false);
    hidden(ulpFrequencyChoice, "ULPFrequency", {});
    hidden(bodPowerDownChoice, "BodPD", {"Sample", "Enabled", "Disabled"});
    bodPowerDownChoice.caption = "BOD in power-down";
    hidden(bodActiveChoice, "bodAct", {"Sample", "Enabled", "Disabled"});
    bodActiveChoice.caption = "BOD in active mode";
    clockGroup.name = "ClockGroup";
    clockSourceLabel.name = "ClockSourceLabel";
    clockSourceChoice.name = "ClockSource";
    ckselLabel.name = "CKSELLabel";
    ckselList.name = "CKSEL";
    watchdogPeriodLabel = makeLabel("WDperiodLabel", "", false);
    hidden(watchdogPeriodChoice, "WDperiod", {});
    watchdogWindowLabel = makeLabel("WDWindowLabel", "", false);
    hidden(watchdogWindowChoice, "WDWindow", {});
    messageLabel.name = "MessageLab";
    checkedNote = makeLabel(
        "CheckedNote", "A checked box indicates that the fuse is programmed (Set to logical 0)");
    lockBitModeChoice.name = "LB";
    lockBitModeChoice.caption = "Lock bits";
    lockBitModeChoice.items = {"Mode 1 (No Features Enabled)", "Mode 2 (No Program of Flash,EEPROM or fuses)",
                "Mode 3 (No Program/verify of flash/eeprom or fuses)"};
    lockBitModeChoice.itemIndex = 0;
    auto bootModes = [](const char* to, const char* from) {
        return std::vector<std::string>{"Mode 1 (No Features Enabled)",
                                        std::string("Mode 2 (No SPM writes ") + to + ")",
                                        std::string("Mode 3 (No SPM/LPM read/writes ") + to + ")",
                                        std::string("Mode 4 (No LPM reads ") + from + ")"};
    };
    bootBlockB0Label = makeLabel("BootBlockB0Label", "", false);
    hidden(bootBlockB0Choice, "BootBlockB0", bootModes("to Application Area", "from Application Area"));
    bootBlockB1Label = makeLabel("BootBlockB1Label", "", false);
    hidden(bootBlockB1Choice, "BootBlockB1", bootModes("to Boot loader", "from Boot loader"));
    bootBlockAppTableLabel = makeLabel("BootBlockBatLabel", "", false);
    hidden(bootBlockAppTableChoice, "BootBlockBat",
           bootModes("to Application table", "from Application Table"));
    hidden(resetVectorChoice, "ResetVector", {"Application", "Boot Block"});
    resetVectorChoice.caption = "Reset vector";
    bootSizeLabel = makeLabel("BootSizeLabel", "Boot Block Size:", false);
    hidden(bootSizeChoice, "BootSize", {});
}

// ---- text lists ----

void Mega128Page::setupBootSizeLines(std::string_view lines) {
    bootSizeChoice.items = splitLines(lines);
}

void Mega128Page::setupClockSourceLines(std::string_view lines) {
    clockSourceChoice.items = splitLines(lines);
    if (context().isXmega || context().isTpi) {
        clockGroup.caption.clear();
        clockSourceLabel.caption.clear();
        ckselLabel.caption.clear();
        clockSourceChoice.visible = false;
        ckselList.visible = false;
        clockSourceLabel.visible = false;
        ckselLabel.visible = false;
        if (context().isXmega) {
            watchdogPeriodChoice.visible = watchdogWindowChoice.visible = true;
            watchdogPeriodLabel.visible = watchdogWindowLabel.visible = true;
        }
    } else {
        clockGroup.caption = "Clock Sources";
        clockSourceLabel.caption = "Device Clock Select:";
        ckselLabel.caption = "CKSEL:";
    }
}

void Mega128Page::setupBodLevelLines(std::string_view lines) {
    bodDetectLevelChoice.items = splitLines(lines);
}

void Mega128Page::setupUlpFrequencyLines(std::string_view lines) {
    ulpFrequencyChoice.items = splitLines(lines);
    ulpFrequencyChoice.select(0);
}

void Mega128Page::setupWatchdogPeriodLines(std::string_view lines) {
    watchdogPeriodChoice.items = splitLines(lines);
    watchdogWindowChoice.items = watchdogPeriodChoice.items;
    clockGroup.caption = "Watchdog Timeout";
    watchdogPeriodLabel.caption = "WDT Timeout Period (WDPER):";
    watchdogWindowLabel.caption = "WDT Window Timeout (WDWPER):";
}

void Mega128Page::setupStartUpTimes(std::string_view device) {
    const bool show = !context().isTpi;
    startUpList.visible = show;
    startUpLabel.visible = show;
    if (!show) return;
    if (device == "ATtiny1634" || device == "ATtiny441" || device == "ATtiny841") {
        const int i = startUpList.indexOf(kSut1);
        if (i >= 0) startUpList.items.erase(startUpList.items.begin() + i);
    }
}

// ---- setup ----

void Mega128Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    if (hasLetter(p, 'I')) {
        bodLevelChoice.visible = true;
        bodLevelChoice.select(bitOf(p, v, 'I', '1') == '0' ? 1 : 0);
    }
    fusePattern = p;
    fuseBits_ = v;
    ckselList.items.clear();
    for (char letter : {'F', 'C', 'B', 'A'}) {
        if (hasLetter(p, letter)) {
            ckselList.items.push_back({ckselCaption(letter), bitOf(p, v, letter, '1') == '0', letter});
        }
    }
    const int clock = bit(bitOf(p, v, 'F', '0')) * 8 + bit(bitOf(p, v, 'C', '0')) * 4 +
                      bit(bitOf(p, v, 'B', '0')) * 2 + bit(bitOf(p, v, 'A', '0'));
    commonSetup(p, v);
    if (hasLetter(p, 'A')) {
        for (std::size_t i = 0; i < clockSourceChoice.items.size(); ++i) {
            if (leadingBinaryValue(clockSourceChoice.items[i]) == clock) {
                clockSourceChoice.itemIndex = static_cast<int>(i);
            }
        }
    }
}

void Mega128Page::setupHighFuse(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    highFusePattern = pattern;
    highFuseBits_ = bits;
    commonSetup(pattern, bits);
}

void Mega128Page::setupExtFuse(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    extFusePattern = pattern;
    extFuseBits_ = bits;
    commonSetup(pattern, bits);
}

void Mega128Page::commonSetup(std::string_view p, std::string_view v) {
    if (hasLetter(p, 'I')) {
        bodLevelChoice.visible = true;
        bodLevelChoice.select(bitOf(p, v, 'I', '1') == '0' ? 1 : 0);
    }
    for (const auto& o : kOptionLetters) {
        if (!hasLetter(p, o.letter)) continue;
        int i = fuseBitList.indexOf(o.caption);
        if (i < 0) {
            fuseBitList.items.push_back({o.caption, false, o.letter});
            i = static_cast<int>(fuseBitList.items.size()) - 1;
        }
        fuseBitList.items[static_cast<std::size_t>(i)].checked =
            bitOf(p, v, o.letter, '1') == '0';
    }
    if (hasLetter(p, 'N')) {
        resetVectorChoice.visible = true;
        resetVectorChoice.select(bitOf(p, v, 'N', '1') == '0' ? 1 : 0);
    }
    if (hasLetter(p, 'P')) {
        bootSizeChoice.visible = true;
        bootSizeLabel.visible = true;
        bootSizeChoice.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    }
    for (char letter : {'R', 'S'}) {
        if (!hasLetter(p, letter)) continue;
        if (auto* item = startUpList.find(letter == 'R' ? kSut0 : kSut1)) {
            item->checked = bitOf(p, v, letter, '1') == '0';
        }
    }
    messageLabel.caption = hasLetter(p, 'K')
                             ? "The SPIEN fuse is not programmable in Serial ISP mode and so has "
                               "been removed from the fuse options display"
                             : "Unimplemented Fuses are masked to 1";
    if (hasLetter(p, 'g')) {
        bodDetectLevelChoice.visible = true;
        bodDetectLevelLabel.visible = true;
        const int level = bit(bitOf(p, v, 'i', '1')) * 4 + bit(bitOf(p, v, 'h', '1')) * 2 +
                          bit(bitOf(p, v, 'g', '1'));
        const int count = static_cast<int>(bodDetectLevelChoice.items.size());
        bodDetectLevelChoice.select(7 - level < count ? 7 - level : count - 1);
    }
    if (hasLetter(p, 'y')) {
        ulpFrequencyChoice.visible = true;
        ulpFrequencyLabel.visible = true;
        const int value = bit(bitOf(p, v, 'y', '1')) * 4 + bit(bitOf(p, v, 'z', '1')) * 2 +
                          bit(bitOf(p, v, '%', '1'));
        ulpFrequencyChoice.select(value >= 3 ? 7 - value : 0);
    }
    if (hasLetter(p, 'u') || hasLetter(p, 'v')) {
        bodPowerDownChoice.visible = true;
        bodPowerDownChoice.select(bodModeIndex(bitOf(p, v, 'u', '1'), bitOf(p, v, 'v', '1')));
    }
    if (hasLetter(p, 'w') || hasLetter(p, 'x')) {
        bodActiveChoice.visible = true;
        bodActiveChoice.select(bodModeIndex(bitOf(p, v, 'w', '1'), bitOf(p, v, 'x', '1')));
    }
}

void Mega128Page::setupExtFuse2(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    extFuse2Pattern = pattern;
    extFuse2Bits_ = bits;
    const int period =
        bit(bitOf(pattern, bits, '9', '0')) * 8 + bit(bitOf(pattern, bits, '8', '0')) * 4 +
        bit(bitOf(pattern, bits, '7', '0')) * 2 + bit(bitOf(pattern, bits, '6', '0'));
    const int window =
        bit(bitOf(pattern, bits, '5', '0')) * 8 + bit(bitOf(pattern, bits, '4', '0')) * 4 +
        bit(bitOf(pattern, bits, '3', '0')) * 2 + bit(bitOf(pattern, bits, '2', '0'));
    auto pick = [](Choice& list, int value) {
        const int count = static_cast<int>(list.items.size());
        list.select(value < count ? value : count - 1);
    };
    pick(watchdogPeriodChoice, period);
    pick(watchdogWindowChoice, window);
}

void Mega128Page::setupExtFuse3(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    // The byte is kept as given; only its fault-detection bits have controls.
    extFuse3Pattern = bits;
    extFuse3Layout_ = pattern;
    for (auto [letter, caption] : {std::pair{'[', kFdact5}, std::pair{']', kFdact4}}) {
        if (!hasLetter(pattern, letter)) continue;
        int i = fuseBitList.indexOf(caption);
        if (i < 0) {
            fuseBitList.items.push_back({caption, false, letter});
            i = static_cast<int>(fuseBitList.items.size()) - 1;
        }
        fuseBitList.items[static_cast<std::size_t>(i)].checked =
            bitOf(pattern, bits, letter, '1') == '0';
    }
}

void Mega128Page::setupLockBits(std::string_view alockstr, std::string_view bits) {
    requireByteTexts(alockstr, bits);
    lockPattern = alockstr;
    lockBits_ = bits;
    const auto p = alockstr;
    const auto v = bits;
    // T set with U clear is no mode of the list: nothing is selected.
    lockBitModeChoice.select(modeFromPair(bitOf(p, v, 'T', '1'), bitOf(p, v, 'U', '1')));
    const bool xmega = context().isXmega;
    if (hasLetter(p, 'V')) {
        bootBlockB0Choice.visible = bootBlockB0Label.visible = true;
        bootBlockB0Label.caption = xmega ? "BLBA" : "BLB0";
        bootBlockB0Choice.select(modeFromPair(bitOf(p, v, 'V', '1'), bitOf(p, v, 'W', '1')));
    }
    if (hasLetter(p, 'X')) {
        bootBlockB1Choice.visible = bootBlockB1Label.visible = true;
        bootBlockB1Label.caption = xmega ? "BLBB" : "BLB1";
        bootBlockB1Choice.select(modeFromPair(bitOf(p, v, 'X', '1'), bitOf(p, v, 'Y', '1')));
    }
    if (hasLetter(p, '/')) {
        bootBlockAppTableChoice.visible = bootBlockAppTableLabel.visible = true;
        bootBlockAppTableLabel.caption = "BLBAT:";
        bootBlockAppTableChoice.select(modeFromPair(bitOf(p, v, '-', '1'), bitOf(p, v, '/', '1')));
    }
}

// ---- read-back ----

std::optional<char> Mega128Page::letterBit(char letter) const {
    auto zeroWhen = [](bool programmed) -> std::optional<char> { return programmed ? '0' : '1'; };
    if (const char* caption = optionCaption(letter)) {
        if (const auto* item = fuseBitList.find(caption)) return zeroWhen(item->checked);
        return std::nullopt;
    }
    if (const char* caption = ckselCaption(letter)) {
        if (const auto* item = ckselList.find(caption)) return zeroWhen(item->checked);
        return std::nullopt;
    }
    switch (letter) {
        case 'I':
            return zeroWhen(bodLevelChoice.itemIndex == 1);
        case 'K':
            return '0';
        case 'N':
            return zeroWhen(resetVectorChoice.itemIndex == 1);
        case 'O':
            if (bootSizeChoice.itemIndex < 0) return std::nullopt;
            return bootSizeChoice.itemIndex == 0 || bootSizeChoice.itemIndex == 2 ? '1' : '0';
        case 'P':
            if (bootSizeChoice.itemIndex < 0) return std::nullopt;
            return bootSizeChoice.itemIndex == 0 || bootSizeChoice.itemIndex == 1 ? '1' : '0';
        case 'R':
        case 'S':
            if (const auto* item = startUpList.find(letter == 'R' ? kSut0 : kSut1)) {
                return zeroWhen(item->checked);
            }
            return std::nullopt;
        case 'g':
        case 'h':
        case 'i': {
            if (bodDetectLevelChoice.itemIndex < 0) return std::nullopt;
            const int level = 7 - bodDetectLevelChoice.itemIndex;
            const int shift = letter == 'g' ? 0 : letter == 'h' ? 1 : 2;
            return ((level >> shift) & 1) ? '1' : '0';
        }
        case 'y':
        case 'z':
        case '%': {
            if (ulpFrequencyChoice.itemIndex < 0) return std::nullopt;
            const int value = 7 - ulpFrequencyChoice.itemIndex;
            const int shift = letter == 'y' ? 2 : letter == 'z' ? 1 : 0;
            return ((value >> shift) & 1) ? '1' : '0';
        }
        case 'u':
        case 'v':
        case 'w':
        case 'x': {
            const Choice& list = (letter == 'u' || letter == 'v') ? bodPowerDownChoice : bodActiveChoice;
            if (list.itemIndex < 0) return std::nullopt;
            static constexpr const char* kPairs[] = {"01", "10", "11"};
            const bool high = letter == 'u' || letter == 'w';
            return kPairs[list.itemIndex][high ? 0 : 1];
        }
        default:
            return std::nullopt;
    }
}

std::string Mega128Page::readBack(std::string_view pattern, std::string_view previous) const {
    return rebuild(pattern, previous, [this](char c) { return letterBit(c); });
}

std::string Mega128Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}
std::string Mega128Page::highFuseBits() {
    return readBack(highFusePattern, highFuseBits_);
}
std::string Mega128Page::extFuseBits() {
    return readBack(extFusePattern, extFuseBits_);
}

std::string Mega128Page::extFuse2Bits() {
    auto nibble = [](const Choice& list, std::string_view previous, std::size_t from) {
        if (list.itemIndex >= 0) return list.itemIndex & 0x0F;
        return static_cast<int>(devices::bitTextToByte(previous.substr(from, 4)));
    };
    const std::string_view prev = extFuse2Bits_.size() == 8 ? extFuse2Bits_ : "11111111";
    const int value = nibble(watchdogWindowChoice, prev, 0) * 16 + nibble(watchdogPeriodChoice, prev, 4);
    return devices::byteToBitText(static_cast<std::uint8_t>(value));
}

std::string Mega128Page::extFuse3Bits() {
    std::string value = extFuse3Pattern;
    if (value.size() < 2 || extFuse3Layout_.size() < 2) return value;
    if (extFuse3Layout_[0] == '[') {
        if (const auto* item = fuseBitList.find(kFdact5)) value[0] = item->checked ? '0' : '1';
    }
    if (extFuse3Layout_[1] == ']') {
        if (const auto* item = fuseBitList.find(kFdact4)) value[1] = item->checked ? '0' : '1';
    }
    return value;
}

std::uint8_t Mega128Page::lockBits() {
    std::uint8_t result = 0xFF;
    switch (lockBitModeChoice.itemIndex) {
        case 0:
            result = 0xFF;
            break;
        case 1:
            result = 0xFE;
            break;
        case 2:
            result = 0xFC;
            break;
        default:
            // A pair the list has no mode for is given back as it came.
            result = 0xFD;
            break;
    }
    auto apply = [&result](const Choice& list, int lowBit) {
        if (!list.visible) return;
        result = applyModeToPair(result, list.itemIndex, lowBit);
    };
    if (context().isXmega) {
        apply(bootBlockAppTableChoice, 2);
        apply(bootBlockB0Choice, 4);
        apply(bootBlockB1Choice, 6);
    } else {
        apply(bootBlockB0Choice, 2);
        apply(bootBlockB1Choice, 4);
    }
    return result;
}

// ---- user actions ----

void Mega128Page::onClockSourceChosen(int index) {
    clockSourceChoice.select(index);
    if (clockSourceChoice.itemIndex < 0) return;
    const auto n = ckselList.items.size();
    const std::uint8_t keep = n == 0 ? 0x00 : static_cast<std::uint8_t>(0xFF << n);
    const std::uint8_t current = devices::bitTextToByte(lowFuseBits());
    const auto value = static_cast<std::uint8_t>((current & keep) |
                                                 leadingBinaryValue(clockSourceChoice.selectedText()));
    setupLowFuse(fusePattern, devices::byteToBitText(value));
    notifyChanged();
}

void Mega128Page::onFuseBitChecked(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(fuseBitList.items.size())) return;
    auto& item = fuseBitList.items[static_cast<std::size_t>(index)];
    item.checked = checked;
    const Family family = context().family;
    if (containsText(item.caption, "JTAGEN") && !checked && family == Family::Jtag) {
        warn(
            "Are you sure you want to disable the JTAGEN FUSE?\r\n\r\nIf you do you will not be "
            "able to program the device again in JTAG \r\nprogramming mode.");
    }
    if (containsText(item.caption, "RSTDIS") && checked) {
        warn(family == Family::Tpi
                 ? "If you program RSTDISBL fuse, you will need HVP selected to reprogram it"
                 : "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue "
                   "you will not be able to program the device again in serial \r\nprogramming "
                   "mode.");
    }
    if (containsText(item.caption, "DWEN") && checked && family == Family::Isp) {
        warn(
            "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not "
            "be able to program \rthe device again in serial programming mode (ISP)\r\nand will "
            "have to use an AVR ICE.");
    }
    notifyChanged();
}

void Mega128Page::onStartUpChecked(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(startUpList.items.size())) return;
    startUpList.items[static_cast<std::size_t>(index)].checked = checked;
    notifyChanged();
}

void Mega128Page::choose(Choice& list, int index) {
    if (&list == &clockSourceChoice) {
        onClockSourceChosen(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

// ---- generic access ----

std::vector<PageOption> Mega128Page::options() const {
    std::vector<PageOption> out;
    for (const auto& item : fuseBitList.items) {
        const std::string name = item.letter == '['   ? "FDACT5"
                                 : item.letter == ']' ? "FDACT4"
                                                      : legendName(item.letter);
        out.push_back({name, item.caption, false, item.checked, {}, -1, true});
    }
    if (startUpList.visible) {
        for (const auto& item : startUpList.items) {
            out.push_back(
                {legendName(item.letter), item.caption, false, item.checked, {}, -1, true});
        }
    }
    if (clockSourceChoice.visible) {
        for (const auto& item : ckselList.items) {
            out.push_back({item.caption, item.caption, false, item.checked, {}, -1, false});
        }
    }
    appendChoice(out, clockSourceChoice, clockSourceLabel.caption);
    appendChoice(out, bodLevelChoice, bodLevelChoice.caption);
    appendChoice(out, bodDetectLevelChoice, bodDetectLevelLabel.caption);
    appendChoice(out, ulpFrequencyChoice, ulpFrequencyLabel.caption);
    appendChoice(out, bodPowerDownChoice, bodPowerDownChoice.caption);
    appendChoice(out, bodActiveChoice, bodActiveChoice.caption);
    appendChoice(out, watchdogPeriodChoice, watchdogPeriodLabel.caption);
    appendChoice(out, watchdogWindowChoice, watchdogWindowLabel.caption);
    appendChoice(out, resetVectorChoice, resetVectorChoice.caption);
    appendChoice(out, bootSizeChoice, bootSizeLabel.caption);
    appendChoice(out, lockBitModeChoice, lockBitModeChoice.caption);
    appendChoice(out, bootBlockB0Choice, bootBlockB0Label.caption);
    appendChoice(out, bootBlockB1Choice, bootBlockB1Label.caption);
    appendChoice(out, bootBlockAppTableChoice, bootBlockAppTableLabel.caption);
    return out;
}

bool Mega128Page::setCheck(std::string_view name, bool on) {
    for (std::size_t i = 0; i < fuseBitList.items.size(); ++i) {
        const auto& item = fuseBitList.items[i];
        const std::string itemName = item.letter == '['   ? "FDACT5"
                                     : item.letter == ']' ? "FDACT4"
                                                          : legendName(item.letter);
        if (sameText(name, itemName)) {
            onFuseBitChecked(static_cast<int>(i), on);
            return true;
        }
    }
    if (startUpList.visible) {
        for (std::size_t i = 0; i < startUpList.items.size(); ++i) {
            if (sameText(name, legendName(startUpList.items[i].letter))) {
                onStartUpChecked(static_cast<int>(i), on);
                return true;
            }
        }
    }
    return false;
}

bool Mega128Page::setChoice(std::string_view name, int index) {
    for (Choice* list :
         {&clockSourceChoice, &bodLevelChoice, &bodDetectLevelChoice, &ulpFrequencyChoice, &bodPowerDownChoice, &bodActiveChoice, &watchdogPeriodChoice,
          &watchdogWindowChoice, &resetVectorChoice, &bootSizeChoice, &lockBitModeChoice, &bootBlockB0Choice, &bootBlockB1Choice, &bootBlockAppTableChoice}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

}  // namespace drumlo::fuses
