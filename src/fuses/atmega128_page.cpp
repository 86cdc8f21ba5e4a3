/*
 * Shows one AVR device's fuse and lock bytes as check lists and choice lists, and writes them
 * back. Each Setup method takes a pattern, whose characters name the bits, and the byte as a text
 * of '0' and '1'. Optional controls appear only when the pattern holds their letters, and a
 * checked control means the bit is programmed ('0'). The fuse, high and extended bytes share
 * GeneralOptions through commonSetup. The Get methods rebuild each byte through letterBit from the
 * stored pattern and byte; options, setCheck and setChoice reach the same controls by name.
 */
#include "fuses/atmega128_page.h"

#include <array>

#include "devices/fuse_bits.h"

namespace drumlo::fuses {

namespace {

// Pairs a pattern letter with the caption of its check item; the caption is also the key that
// indexOf and find look items up by.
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

// Captions of items added outside kOptionLetters; like the others, they serve as lookup keys, so
// read-back finds these items only under these exact texts.
constexpr const char* kFdact5 = "Fault Detection Action Timer 5";
constexpr const char* kFdact4 = "Fault Detection Action Timer 4";
constexpr const char* kSut0 = "SUT0 Programmed";
constexpr const char* kSut1 = "SUT1 Programmed";

// Linear search; nullptr for a letter that is not a general option, which lets letterBit try the
// next group.
const char* optionCaption(char letter) {
    for (const auto& o : kOptionLetters) {
        if (o.letter == letter) return o.caption;
    }
    return nullptr;
}

// Maps the four clock-select letters to CKSEL item captions; nullptr for every other letter.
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

// Any character other than '1', including '0', counts as 0.
int bit(char c) {
    return c == '1' ? 1 : 0;
}

// Sample / Enabled / Disabled from a pair of BOD mode bits.
int bodModeIndex(char high, char low) {
    // "11" gives 2 (Disabled), "10" gives 1 (Enabled), and "01" and "00" both give 0 (Sample), so
    // "00" reads back as "01".
    if (high == '1' && low == '1') return 2;
    if (high == '1' && low == '0') return 1;
    return 0;
}

// Names an item by the fuse-bit table's name for its letter, or by the letter itself when the
// table has none; options and setCheck use the same name.
std::string legendName(char letter) {
    if (const auto* info = devices::findFuseInfo(letter)) return std::string(info->Name);
    return std::string(1, letter);
}

}  // namespace

Tatmega128f::Tatmega128f(TPageContext context) : TBaseFuseForm(std::move(context)) {
    // Optional lists start hidden; a Setup method shows them only when the pattern contains their
    // letters.
    auto hidden = [](TChoice& c, const char* name, std::vector<std::string> items) {
        c.name = name;
        c.items = std::move(items);
        c.visible = false;
    };
    hidden(BodLevel, "BodLevel", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    BodLevel.caption = "Brown-out level";
    GeneralOptions.name = "GeneralOptions";
    SutLabel = makeLabel("SutLabel", "Start-up time:");
    SutList.name = "SutList";
    // Each SUT item carries its pattern letter, R or S, for read-back and naming.
    SutList.items = {{kSut0, false, 'R'}, {kSut1, false, 'S'}};
    BODdetlevelLabel = makeLabel("BODdetlevelLabel", "Brown-out trigger level:", false);
    hidden(BODdetlevel, "BODdetlevel", {});
    ULPFrequencyLabel = makeLabel("ULPFrequencyLabel", "ULP Frequency", false);
    hidden(ULPFrequency, "ULPFrequency", {});
    hidden(BodPD, "BodPD", {"Sample", "Enabled", "Disabled"});
    BodPD.caption = "BOD in power-down";
    hidden(bodAct, "bodAct", {"Sample", "Enabled", "Disabled"});
    bodAct.caption = "BOD in active mode";
    ClockGroup.name = "ClockGroup";
    ClockSourceLabel.name = "ClockSourceLabel";
    ClockSource.name = "ClockSource";
    CKSELLabel.name = "CKSELLabel";
    CKSEL.name = "CKSEL";
    WDperiodLabel = makeLabel("WDperiodLabel", "", false);
    hidden(WDperiod, "WDperiod", {});
    WDWindowLabel = makeLabel("WDWindowLabel", "", false);
    hidden(WDWindow, "WDWindow", {});
    MessageLab.name = "MessageLab";
    CheckedNote = makeLabel(
        "CheckedNote", "A checked box indicates that the fuse is programmed (Set to logical 0)");
    LB.name = "LB";
    LB.caption = "Lock bits";
    LB.items = {"Mode 1 (No Features Enabled)", "Mode 2 (No Program of Flash,EEPROM or fuses)",
                "Mode 3 (No Program/verify of flash/eeprom or fuses)"};
    LB.itemIndex = 0;
    // Builds the four boot-lock mode texts, which differ only in the area named.
    auto bootModes = [](const char* to, const char* from) {
        return std::vector<std::string>{"Mode 1 (No Features Enabled)",
                                        std::string("Mode 2 (No SPM writes ") + to + ")",
                                        std::string("Mode 3 (No SPM/LPM read/writes ") + to + ")",
                                        std::string("Mode 4 (No LPM reads ") + from + ")"};
    };
    BootBlockB0Label = makeLabel("BootBlockB0Label", "", false);
    hidden(BootBlockB0, "BootBlockB0", bootModes("to Application Area", "from Application Area"));
    BootBlockB1Label = makeLabel("BootBlockB1Label", "", false);
    hidden(BootBlockB1, "BootBlockB1", bootModes("to Boot loader", "from Boot loader"));
    BootBlockBatLabel = makeLabel("BootBlockBatLabel", "", false);
    hidden(BootBlockBat, "BootBlockBat",
           bootModes("to Application table", "from Application Table"));
    hidden(ResetVector, "ResetVector", {"Application", "Boot Block"});
    ResetVector.caption = "Reset vector";
    BootSizeLabel = makeLabel("BootSizeLabel", "Boot Block Size:", false);
    hidden(BootSize, "BootSize", {});
}

// ---- text lists ----

void Tatmega128f::SetupBootStrings(std::string_view AText) {
    BootSize.items = splitLines(AText);
}

void Tatmega128f::SetupClockSourceStrings(std::string_view AText) {
    ClockSource.items = splitLines(AText);
    // Xmega and TDI pages have no clock select, so captions are cleared and the lists hidden;
    // Xmega pages show the watchdog lists in their place.
    if (context().isXmega || context().isTDI) {
        // Clears any "Watchdog Timeout" caption, so on an Xmega page SetupWatchdogPeriodLines must
        // run after this for that caption to stay.
        ClockGroup.caption.clear();
        ClockSourceLabel.caption.clear();
        CKSELLabel.caption.clear();
        ClockSource.visible = false;
        CKSEL.visible = false;
        ClockSourceLabel.visible = false;
        CKSELLabel.visible = false;
        if (context().isXmega) {
            WDperiod.visible = WDWindow.visible = true;
            WDperiodLabel.visible = WDWindowLabel.visible = true;
        }
    } else {
        ClockGroup.caption = "Clock Sources";
        ClockSourceLabel.caption = "Device Clock Select:";
        CKSELLabel.caption = "CKSEL:";
    }
}

void Tatmega128f::SetupBODlevelstrings(std::string_view AText) {
    BODdetlevel.items = splitLines(AText);
}

void Tatmega128f::SetupULPfrequencystrings(std::string_view AText) {
    ULPFrequency.items = splitLines(AText);
    // Starts on the first line; commonSetup reselects it when the pattern carries the ULP letters.
    ULPFrequency.select(0);
}

void Tatmega128f::SetupWatchdogPeriodLines(std::string_view AText) {
    WDperiod.items = splitLines(AText);
    // Period and window offer the same lines.
    WDWindow.items = WDperiod.items;
    ClockGroup.caption = "Watchdog Timeout";
    WDperiodLabel.caption = "WDT Timeout Period (WDPER):";
    WDWindowLabel.caption = "WDT Window Timeout (WDWPER):";
}

void Tatmega128f::setupSut(std::string_view device) {
    const bool show = !context().isTDI;
    SutList.visible = show;
    SutLabel.visible = show;
    if (!show) return;
    // These three devices lose the SUT1 item, so letter S then finds no item and letterBit gives
    // it no value.
    if (device == "ATtiny1634" || device == "ATtiny441" || device == "ATtiny841") {
        const int i = SutList.indexOf(kSut1);
        if (i >= 0) SutList.items.erase(SutList.items.begin() + i);
    }
}

// ---- setup ----

void Tatmega128f::SetupFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    if (hasLetter(p, 'I')) {
        BodLevel.visible = true;
        // A programmed 'I' bit selects index 1, the 4.0V line; commonSetup repeats the same step.
        BodLevel.select(bitOf(p, v, 'I', '1') == '0' ? 1 : 0);
    }
    FFuseStr = p;
    FFuseVal = v;
    // Rebuilt on every call, highest bit first, so a second call does not duplicate items.
    CKSEL.items.clear();
    for (char letter : {'F', 'C', 'B', 'A'}) {
        if (hasLetter(p, letter)) {
            CKSEL.items.push_back({ckselCaption(letter), bitOf(p, v, letter, '1') == '0', letter});
        }
    }
    // Clock code from the four CKSEL bits: F, C, B, A of 0, 0, 0, 1 give 1, and 1, 1, 1, 1 give
    // 15.
    const int clock = bit(bitOf(p, v, 'F', '0')) * 8 + bit(bitOf(p, v, 'C', '0')) * 4 +
                      bit(bitOf(p, v, 'B', '0')) * 2 + bit(bitOf(p, v, 'A', '0'));
    commonSetup(p, v);
    // The source is matched by the binary number leading each line. With no break, the last line
    // with that number wins; if none matches, the earlier selection stays.
    if (hasLetter(p, 'A')) {
        for (std::size_t i = 0; i < ClockSource.items.size(); ++i) {
            if (leadingBinaryValue(ClockSource.items[i]) == clock) {
                ClockSource.itemIndex = static_cast<int>(i);
            }
        }
    }
}

void Tatmega128f::SetupHighFuses(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    // The pattern and byte are kept for GetHighFuses to rebuild from.
    FHighFuseStr = pattern;
    FHighFuseVal = bits;
    commonSetup(pattern, bits);
}

void Tatmega128f::SetupExtFuses(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    FExtFuseStr = pattern;
    FExtFuseVal = bits;
    commonSetup(pattern, bits);
}

void Tatmega128f::commonSetup(std::string_view p, std::string_view v) {
    if (hasLetter(p, 'I')) {
        BodLevel.visible = true;
        BodLevel.select(bitOf(p, v, 'I', '1') == '0' ? 1 : 0);
    }
    // An option already in the list is only rechecked, so repeated setups and several bytes add
    // each caption once. Items appear in the order bytes are set up, and within a byte in
    // kOptionLetters order.
    for (const auto& o : kOptionLetters) {
        if (!hasLetter(p, o.letter)) continue;
        int i = GeneralOptions.indexOf(o.caption);
        if (i < 0) {
            GeneralOptions.items.push_back({o.caption, false, o.letter});
            i = static_cast<int>(GeneralOptions.items.size()) - 1;
        }
        GeneralOptions.items[static_cast<std::size_t>(i)].checked =
            bitOf(p, v, o.letter, '1') == '0';
    }
    if (hasLetter(p, 'N')) {
        ResetVector.visible = true;
        ResetVector.select(bitOf(p, v, 'N', '1') == '0' ? 1 : 0);
    }
    if (hasLetter(p, 'P')) {
        BootSize.visible = true;
        BootSizeLabel.visible = true;
        // Boot size from P and O, index = 3 - (P*2 + O): P '1' with O '1' gives index 0, and P '0'
        // with O '0' gives index 3.
        BootSize.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    }
    for (char letter : {'R', 'S'}) {
        if (!hasLetter(p, letter)) continue;
        if (auto* item = SutList.find(letter == 'R' ? kSut0 : kSut1)) {
            item->checked = bitOf(p, v, letter, '1') == '0';
        }
    }
    // Every commonSetup call rewrites this caption, so the last byte set up decides which note
    // shows.
    MessageLab.caption = hasLetter(p, 'K')
                             ? "The SPIEN fuse is not programmable in Serial ISP mode and so has "
                               "been removed from the fuse options display"
                             : "Unimplemented Fuses are masked to 1";
    if (hasLetter(p, 'g')) {
        BODdetlevel.visible = true;
        BODdetlevelLabel.visible = true;
        const int level = bit(bitOf(p, v, 'i', '1')) * 4 + bit(bitOf(p, v, 'h', '1')) * 2 +
                          bit(bitOf(p, v, 'g', '1'));
        const int count = static_cast<int>(BODdetlevel.items.size());
        BODdetlevel.select(7 - level < count ? 7 - level : count - 1);
    }
    if (hasLetter(p, 'y')) {
        ULPFrequency.visible = true;
        ULPFrequencyLabel.visible = true;
        const int value = bit(bitOf(p, v, 'y', '1')) * 4 + bit(bitOf(p, v, 'z', '1')) * 2 +
                          bit(bitOf(p, v, '%', '1'));
        ULPFrequency.select(value >= 3 ? 7 - value : 0);
    }
    // Either letter of a pair shows the list.
    if (hasLetter(p, 'u') || hasLetter(p, 'v')) {
        BodPD.visible = true;
        BodPD.select(bodModeIndex(bitOf(p, v, 'u', '1'), bitOf(p, v, 'v', '1')));
    }
    if (hasLetter(p, 'w') || hasLetter(p, 'x')) {
        bodAct.visible = true;
        bodAct.select(bodModeIndex(bitOf(p, v, 'w', '1'), bitOf(p, v, 'x', '1')));
    }
}

void Tatmega128f::SetupExtFuses2(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    FExtFuseStr2 = pattern;
    FExtFuseVal2 = bits;
    // Period comes from bits 9, 8, 7, 6 and window from 5, 4, 3, 2, each read as a four-bit
    // number; pick caps an index past the list at its last line.
    const int period =
        bit(bitOf(pattern, bits, '9', '0')) * 8 + bit(bitOf(pattern, bits, '8', '0')) * 4 +
        bit(bitOf(pattern, bits, '7', '0')) * 2 + bit(bitOf(pattern, bits, '6', '0'));
    const int window =
        bit(bitOf(pattern, bits, '5', '0')) * 8 + bit(bitOf(pattern, bits, '4', '0')) * 4 +
        bit(bitOf(pattern, bits, '3', '0')) * 2 + bit(bitOf(pattern, bits, '2', '0'));
    auto pick = [](TChoice& list, int value) {
        const int count = static_cast<int>(list.items.size());
        list.select(value < count ? value : count - 1);
    };
    pick(WDperiod, period);
    pick(WDWindow, window);
}

void Tatmega128f::SetupExtFuses3(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    // The byte is kept as given; only its fault-detection bits have controls.
    FExtFuseStr3 = bits;
    FExtFuseStr3Pattern = pattern;
    // Adds the two fault-detection items to GeneralOptions once, the same way commonSetup does for
    // the other options.
    for (auto [letter, caption] : {std::pair{'[', kFdact5}, std::pair{']', kFdact4}}) {
        if (!hasLetter(pattern, letter)) continue;
        int i = GeneralOptions.indexOf(caption);
        if (i < 0) {
            GeneralOptions.items.push_back({caption, false, letter});
            i = static_cast<int>(GeneralOptions.items.size()) - 1;
        }
        GeneralOptions.items[static_cast<std::size_t>(i)].checked =
            bitOf(pattern, bits, letter, '1') == '0';
    }
}

void Tatmega128f::SetupLockBits(std::string_view alockstr, std::string_view Defaults) {
    requireByteTexts(alockstr, Defaults);
    FLockStr = alockstr;
    FLockVal = Defaults;
    const auto p = alockstr;
    const auto v = Defaults;
    // T set with U clear is no mode of the list: nothing is selected.
    LB.select(modeFromPair(bitOf(p, v, 'T', '1'), bitOf(p, v, 'U', '1')));
    const bool xmega = context().isXmega;
    // Boot-lock lists show only when their letter appears; Xmega pages use the BLBA/BLBB names.
    if (hasLetter(p, 'V')) {
        BootBlockB0.visible = BootBlockB0Label.visible = true;
        BootBlockB0Label.caption = xmega ? "BLBA" : "BLB0";
        BootBlockB0.select(modeFromPair(bitOf(p, v, 'V', '1'), bitOf(p, v, 'W', '1')));
    }
    if (hasLetter(p, 'X')) {
        BootBlockB1.visible = BootBlockB1Label.visible = true;
        BootBlockB1Label.caption = xmega ? "BLBB" : "BLB1";
        BootBlockB1.select(modeFromPair(bitOf(p, v, 'X', '1'), bitOf(p, v, 'Y', '1')));
    }
    if (hasLetter(p, '/')) {
        BootBlockBat.visible = BootBlockBatLabel.visible = true;
        BootBlockBatLabel.caption = "BLBAT:";
        // This pair is read from '-' and '/', though only '/' decides whether the list shows.
        BootBlockBat.select(modeFromPair(bitOf(p, v, '-', '1'), bitOf(p, v, '/', '1')));
    }
}

// ---- read-back ----

std::optional<char> Tatmega128f::letterBit(char letter) const {
    // A checked item or programmed state gives '0', otherwise '1'.
    auto zeroWhen = [](bool programmed) -> std::optional<char> { return programmed ? '0' : '1'; };
    if (const char* caption = optionCaption(letter)) {
        if (const auto* item = GeneralOptions.find(caption)) return zeroWhen(item->checked);
        // nullopt when the page has no item for the letter, for example an option that was never
        // added.
        return std::nullopt;
    }
    if (const char* caption = ckselCaption(letter)) {
        if (const auto* item = CKSEL.find(caption)) return zeroWhen(item->checked);
        return std::nullopt;
    }
    switch (letter) {
        case 'I':
            return zeroWhen(BodLevel.itemIndex == 1);
        case 'K':
            // 'K' has no control and is always written as '0'.
            return '0';
        case 'N':
            return zeroWhen(ResetVector.itemIndex == 1);
        case 'O':
            if (BootSize.itemIndex < 0) return std::nullopt;
            // Inverse of the boot-size setup, given as P then O: index 0 gives 1 1, index 1 gives
            // 1 0, index 2 gives 0 1 and index 3 gives 0 0.
            return BootSize.itemIndex == 0 || BootSize.itemIndex == 2 ? '1' : '0';
        case 'P':
            if (BootSize.itemIndex < 0) return std::nullopt;
            return BootSize.itemIndex == 0 || BootSize.itemIndex == 1 ? '1' : '0';
        case 'R':
        case 'S':
            if (const auto* item = SutList.find(letter == 'R' ? kSut0 : kSut1)) {
                return zeroWhen(item->checked);
            }
            return std::nullopt;
        case 'g':
        case 'h':
        case 'i': {
            if (BODdetlevel.itemIndex < 0) return std::nullopt;
            const int level = 7 - BODdetlevel.itemIndex;
            const int shift = letter == 'g' ? 0 : letter == 'h' ? 1 : 2;
            return ((level >> shift) & 1) ? '1' : '0';
        }
        case 'y':
        case 'z':
        case '%': {
            if (ULPFrequency.itemIndex < 0) return std::nullopt;
            const int value = 7 - ULPFrequency.itemIndex;
            const int shift = letter == 'y' ? 2 : letter == 'z' ? 1 : 0;
            return ((value >> shift) & 1) ? '1' : '0';
        }
        case 'u':
        case 'v':
        case 'w':
        case 'x': {
            const TChoice& list = (letter == 'u' || letter == 'v') ? BodPD : bodAct;
            if (list.itemIndex < 0) return std::nullopt;
            // Inverse of bodModeIndex: Sample is 01, Enabled 10, Disabled 11; the first character
            // is the high bit, for 'u' and 'w'.
            static constexpr const char* kPairs[] = {"01", "10", "11"};
            const bool high = letter == 'u' || letter == 'w';
            return kPairs[list.itemIndex][high ? 0 : 1];
        }
        default:
            return std::nullopt;
    }
}

std::string Tatmega128f::readBack(std::string_view pattern, std::string_view previous) const {
    // rebuild gets the pattern, the stored byte and letterBit as the source for each letter.
    return rebuild(pattern, previous, [this](char c) { return letterBit(c); });
}

std::string Tatmega128f::GetFuses() {
    return readBack(FFuseStr, FFuseVal);
}
std::string Tatmega128f::GetHighFuses() {
    return readBack(FHighFuseStr, FHighFuseVal);
}
std::string Tatmega128f::GetExtFuses() {
    return readBack(FExtFuseStr, FExtFuseVal);
}

std::string Tatmega128f::GetExtFuses2() {
    auto nibble = [](const TChoice& list, std::string_view previous, std::size_t from) {
        // A selected line gives its index as the nibble. With no selection, the nibble comes from
        // the stored byte: window from its first four characters, period from the last four.
        if (list.itemIndex >= 0) return list.itemIndex & 0x0F;
        return static_cast<int>(devices::bitTextToByte(previous.substr(from, 4)));
    };
    // A stored byte that is not eight characters long is replaced by all ones.
    const std::string_view prev = FExtFuseVal2.size() == 8 ? FExtFuseVal2 : "11111111";
    const int value = nibble(WDWindow, prev, 0) * 16 + nibble(WDperiod, prev, 4);
    return devices::byteToBitText(static_cast<std::uint8_t>(value));
}

std::string Tatmega128f::GetExtFuses3() {
    std::string value = FExtFuseStr3;
    // A byte or pattern shorter than two characters is given back unchanged.
    if (value.size() < 2 || FExtFuseStr3Pattern.size() < 2) return value;
    // Read-back writes '[' only when it is the first character of the pattern, and ']' only when
    // it is the second.
    if (FExtFuseStr3Pattern[0] == '[') {
        if (const auto* item = GeneralOptions.find(kFdact5)) value[0] = item->checked ? '0' : '1';
    }
    if (FExtFuseStr3Pattern[1] == ']') {
        if (const auto* item = GeneralOptions.find(kFdact4)) value[1] = item->checked ? '0' : '1';
    }
    return value;
}

std::uint8_t Tatmega128f::GetLockBits() {
    std::uint8_t result = 0xFF;
    // Lock mode sets the low two bits: Mode 1 gives 0xFF, Mode 2 0xFE and Mode 3 0xFC.
    switch (LB.itemIndex) {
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
    auto apply = [&result](const TChoice& list, int lowBit) {
        // Hidden lists leave their bit pair as it is, which is ones from the start value.
        if (!list.visible) return;
        result = applyModeToPair(result, list.itemIndex, lowBit);
    };
    // Xmega places BLBAT at low bit 2, BLBA at 4 and BLBB at 6; other devices place BLB0 at 2 and
    // BLB1 at 4.
    if (context().isXmega) {
        apply(BootBlockBat, 2);
        apply(BootBlockB0, 4);
        apply(BootBlockB1, 6);
    } else {
        apply(BootBlockB0, 2);
        apply(BootBlockB1, 4);
    }
    return result;
}

// ---- user actions ----

void Tatmega128f::ClockSourceChange(int index) {
    ClockSource.select(index);
    if (ClockSource.itemIndex < 0) return;
    // The CKSEL bits are taken as the low n bits of the fuse byte. With four items keep is 0xF0,
    // so current 0xE1 and a line starting 0100 give 0xE4.
    const auto n = CKSEL.items.size();
    const std::uint8_t keep = n == 0 ? 0x00 : static_cast<std::uint8_t>(0xFF << n);
    // Starts from the byte as the controls now hold it, so other options changed on the page are
    // kept.
    const std::uint8_t current = devices::bitTextToByte(GetFuses());
    const auto value = static_cast<std::uint8_t>((current & keep) |
                                                 leadingBinaryValue(ClockSource.selectedText()));
    // Re-running setup with the new byte updates the CKSEL items and the source selection
    // together.
    SetupFuses(FFuseStr, devices::byteToBitText(value));
    notifyChanged();
}

void Tatmega128f::GeneralOptionsClickCheck(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(GeneralOptions.items.size())) return;
    auto& item = GeneralOptions.items[static_cast<std::size_t>(index)];
    // The new state is set first; the warnings below do not undo it.
    item.checked = checked;
    const TFamily family = context().family;
    // JTAGEN warns only when cleared on the JTAG family, and RSTDISBL when set, with its own
    // wording for TPI. DWEN warns only when set on the ISP family.
    if (containsText(item.caption, "JTAGEN") && !checked && family == TFamily::jtag) {
        warn(
            "Are you sure you want to disable the JTAGEN FUSE?\r\n\r\nIf you do you will not be "
            "able to program the device again in JTAG \r\nprogramming mode.");
    }
    if (containsText(item.caption, "RSTDIS") && checked) {
        warn(family == TFamily::tpi
                 ? "If you program RSTDISBL fuse, you will need HVP selected to reprogram it"
                 : "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue "
                   "you will not be able to program the device again in serial \r\nprogramming "
                   "mode.");
    }
    if (containsText(item.caption, "DWEN") && checked && family == TFamily::isp) {
        warn(
            "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not "
            "be able to program \rthe device again in serial programming mode (ISP)\r\nand will "
            "have to use an AVR ICE.");
    }
    notifyChanged();
}

void Tatmega128f::SutListClickCheck(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(SutList.items.size())) return;
    SutList.items[static_cast<std::size_t>(index)].checked = checked;
    notifyChanged();
}

void Tatmega128f::choose(TChoice& list, int index) {
    // A clock source choice goes through ClockSourceChange so the CKSEL bits follow it.
    if (&list == &ClockSource) {
        ClockSourceChange(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

// ---- generic access ----

std::vector<TPageOption> Tatmega128f::options() const {
    std::vector<TPageOption> out;
    for (const auto& item : GeneralOptions.items) {
        // The fault-detection items are named FDACT5 and FDACT4; other items take their fuse-table
        // name.
        const std::string name = item.letter == '['   ? "FDACT5"
                                 : item.letter == ']' ? "FDACT4"
                                                      : legendName(item.letter);
        out.push_back({name, item.caption, false, item.checked, {}, -1, true});
    }
    // SUT items are listed only while visible, and CKSEL items only while the clock source list is
    // visible.
    if (SutList.visible) {
        for (const auto& item : SutList.items) {
            out.push_back(
                {legendName(item.letter), item.caption, false, item.checked, {}, -1, true});
        }
    }
    if (ClockSource.visible) {
        for (const auto& item : CKSEL.items) {
            out.push_back({item.caption, item.caption, false, item.checked, {}, -1, false});
        }
    }
    appendChoice(out, ClockSource, ClockSourceLabel.caption);
    appendChoice(out, BodLevel, BodLevel.caption);
    appendChoice(out, BODdetlevel, BODdetlevelLabel.caption);
    appendChoice(out, ULPFrequency, ULPFrequencyLabel.caption);
    appendChoice(out, BodPD, BodPD.caption);
    appendChoice(out, bodAct, bodAct.caption);
    appendChoice(out, WDperiod, WDperiodLabel.caption);
    appendChoice(out, WDWindow, WDWindowLabel.caption);
    appendChoice(out, ResetVector, ResetVector.caption);
    appendChoice(out, BootSize, BootSizeLabel.caption);
    appendChoice(out, LB, LB.caption);
    appendChoice(out, BootBlockB0, BootBlockB0Label.caption);
    appendChoice(out, BootBlockB1, BootBlockB1Label.caption);
    appendChoice(out, BootBlockBat, BootBlockBatLabel.caption);
    return out;
}

bool Tatmega128f::setCheck(std::string_view name, bool on) {
    // Names are matched against the same names options gives; the change goes through the click
    // handler, so its warnings and change notice follow.
    for (std::size_t i = 0; i < GeneralOptions.items.size(); ++i) {
        const auto& item = GeneralOptions.items[i];
        const std::string itemName = item.letter == '['   ? "FDACT5"
                                     : item.letter == ']' ? "FDACT4"
                                                          : legendName(item.letter);
        if (sameText(name, itemName)) {
            GeneralOptionsClickCheck(static_cast<int>(i), on);
            return true;
        }
    }
    if (SutList.visible) {
        for (std::size_t i = 0; i < SutList.items.size(); ++i) {
            if (sameText(name, legendName(SutList.items[i].letter))) {
                SutListClickCheck(static_cast<int>(i), on);
                return true;
            }
        }
    }
    // CKSEL items match nothing here; they change only through the clock source list.
    return false;
}

bool Tatmega128f::setChoice(std::string_view name, int index) {
    for (TChoice* list :
         {&ClockSource, &BodLevel, &BODdetlevel, &ULPFrequency, &BodPD, &bodAct, &WDperiod,
          &WDWindow, &ResetVector, &BootSize, &LB, &BootBlockB0, &BootBlockB1, &BootBlockBat}) {
        // Matched by control name; a hidden or disabled list is skipped and the call answers
        // false.
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

}  // namespace drumlo::fuses
