/*
 * Builds a fuse page with a fuse tab and a lock tab, and maps fuse and lock bytes onto them
 * through the letters of each byte's pattern. Each byte setup checks both texts, stores the
 * pattern and value, sets the letter-bound lists through the base page, and adds or updates the
 * option, CKSEL and start-up check items by caption. Read-back of the low, high and extended bytes
 * rebuilds their bits from the stored pattern, asking letterBit for each letter; extended bytes 2
 * and 3 and the lock byte are assembled directly from controls. The text-list setups fill lines
 * and must run before the byte setups that select lines in them. Choosing a clock line rewrites
 * the low byte's CKSEL bits, and checking some option items warns the user.
 */
#include "fuses/mega128_page.h"

#include <array>
#include <span>

#include "common/text_lists.h"
#include "devices/fuse_bits.h"

namespace drumlo::fuses {

namespace {

// A pattern letter and the caption of its check item. Setup and read-back both find items by this
// caption, so the caption is the link between the two.
struct OptionLetter {
    char letter;
    const char* caption;
};

// The letters shown as check items, in the order the items appear.
constexpr auto kOptionLetters = std::to_array<OptionLetter>({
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
});

// The fault-detection bits of Xmega FUSEBYTE6, shown with the option bits.
constexpr auto kFaultLetters = std::to_array<OptionLetter>({
    {'[', "Fault Detection Action Timer 5"},
    {']', "Fault Detection Action Timer 4"},
});

// These captions also serve as lookup keys into the check lists, so setup and read-back must use
// exactly these texts.
constexpr const char* kFdact5 = kFaultLetters[0].caption;
constexpr const char* kFdact4 = kFaultLetters[1].caption;
constexpr const char* kSut0 = "SUT0 Programmed";
constexpr const char* kSut1 = "SUT1 Programmed";

// nullptr tells letterBit that a letter is not an option item, so the lookup moves on to the next
// kind of control.
const char* optionCaption(char letter) {
    for (const auto& o : kOptionLetters) {
        if (o.letter == letter) return o.caption;
    }
    return nullptr;
}

// The letters F, C, B, A are CKSEL3 down to CKSEL0, in the order their items are built.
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

// Any character other than '1' counts as 0, including the '0' given for a letter the pattern
// lacks.
int bit(char c) {
    return c == '1' ? 1 : 0;
}

// A checked item means programmed, so it reads back as '0'.
std::optional<char> zeroWhen(bool programmed) {
    return programmed ? '0' : '1';
}

// Adds an item for each letter the pattern names, in table order, or updates
// the one there is; checked means programmed.
void showOptionItems(forms::CheckList& list, std::span<const OptionLetter> letters,
                     std::string_view p, std::string_view v) {
    for (const auto& o : letters) {
        if (!hasLetter(p, o.letter)) continue;
        // Looking the caption up first keeps one item per letter across repeated setups of any
        // byte. Items are only added or updated here, never removed.
        int i = list.indexOf(o.caption);
        if (i < 0) {
            list.items.push_back({o.caption, false, o.letter});
            i = static_cast<int>(list.items.size()) - 1;
        }
        // E.g. the letter Q over a '0' in the value checks the EESAVE item.
        list.items[static_cast<std::size_t>(i)].checked = bitOf(p, v, o.letter, '1') == '0';
    }
}

// BODPD and BODACT: Sample (01), Enabled (10), Disabled (11); 00 shows as
// the first line.
const LineMap kBodModeLines = {.lineOfValue = {0, 0, 1, 2}, .valueOfLine = {1, 2, 3}};

// ULP frequency: the lines run down from 111; values below 011 show the first line.
const LineMap kUlpLines = {.descending = true, .lineOfValue = {0, 0, 0, 4, 3, 2, 1, 0}};

// The boot lock lists: their pattern letters (the list is set up when the
// key is named) and their bit pairs in a classic and an Xmega lock byte.
struct BootLock {
    // Member pointers let one table drive both the setup and the read-back of each boot list.
    forms::Choice Mega128Page::*list;
    forms::Label Mega128Page::*label;
    // key shows the list when the pattern names it; low and high are the letters of its bit pair,
    // passed to modeFromPair in that order.
    char key, low, high;
    const char* caption;
    const char* xmegaCaption;
    int lowBit;  // -1: not in a classic lock byte
    // Position of the pair's low bit in an Xmega lock byte; the high bit sits one above it.
    int xmegaLowBit;
};

// E.g. BLB0 reads V (low) and W (high) and writes bits 2 and 3 of a classic lock byte, or bits 4
// and 5 of an Xmega one. The application-table list has lowBit -1, so it only writes Xmega bytes.
constexpr BootLock kBootLocks[] = {
    {&Mega128Page::bootBlockB0Choice, &Mega128Page::bootBlockB0Label, 'V', 'V', 'W', "BLB0", "BLBA",
     2, 4},
    {&Mega128Page::bootBlockB1Choice, &Mega128Page::bootBlockB1Label, 'X', 'X', 'Y', "BLB1", "BLBB",
     4, 6},
    {&Mega128Page::bootBlockAppTableChoice, &Mega128Page::bootBlockAppTableLabel, '/', '-', '/',
     "BLBAT:", "BLBAT:", -1, 2},
};

// Gives a list its name and lines and hides it until a setup shows it.
void hide(forms::Choice& c, const char* name, std::vector<std::string> items) {
    c.name = name;
    c.items = std::move(items);
    c.visible = false;
}

// Four lines in modeFromPair order, so a selected index is also the mode that applyModeToPair
// takes back.
std::vector<std::string> bootModes(const char* to, const char* from) {
    return {"Mode 1 (No Features Enabled)", std::string("Mode 2 (No SPM writes ") + to + ")",
            std::string("Mode 3 (No SPM/LPM read/writes ") + to + ")",
            std::string("Mode 4 (No LPM reads ") + from + ")"};
}

}  // namespace

// The build steps set names, lines and captions; describeControls then records the addresses of
// these members, so the page must stay where it was built.
Mega128Page::Mega128Page(PageContext context) : FusePage(std::move(context)) {
    buildPatternTab();
    buildLockTab();
    describeControls();
}

void Mega128Page::buildPatternTab() {
    hide(bodLevelChoice, "BodLevel", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    bodLevelChoice.caption = "Brown-out level";
    fuseBitList.name = "GeneralOptions";
    startUpLabel = forms::makeLabel("SutLabel", "Start-up time:");
    startUpList.name = "SutList";
    // The items carry the letters R and S, but commonSetup and letterBit find them by caption.
    startUpList.items = {{kSut0, false, 'R'}, {kSut1, false, 'S'}};
    bodDetectLevelLabel = forms::makeLabel("BODdetlevelLabel", "Brown-out trigger level:", false);
    hide(bodDetectLevelChoice, "BODdetlevel", {});
    ulpFrequencyLabel = forms::makeLabel("ULPFrequencyLabel", "ULP Frequency", false);
    hide(ulpFrequencyChoice, "ULPFrequency", {});
    hide(bodPowerDownChoice, "BodPD", {"Sample", "Enabled", "Disabled"});
    bodPowerDownChoice.caption = "BOD in power-down";
    hide(bodActiveChoice, "bodAct", {"Sample", "Enabled", "Disabled"});
    bodActiveChoice.caption = "BOD in active mode";
    clockGroup.name = "ClockGroup";
    clockSourceLabel.name = "ClockSourceLabel";
    clockSourceChoice.name = "ClockSource";
    ckselLabel.name = "CKSELLabel";
    ckselList.name = "CKSEL";
    watchdogPeriodLabel = forms::makeLabel("WDperiodLabel", "", false);
    hide(watchdogPeriodChoice, "WDperiod", {});
    watchdogWindowLabel = forms::makeLabel("WDWindowLabel", "", false);
    hide(watchdogWindowChoice, "WDWindow", {});
    messageLabel.name = "MessageLab";
    checkedNote = forms::makeLabel(
        "CheckedNote", "A checked box indicates that the fuse is programmed (Set to logical 0)");
}

void Mega128Page::buildLockTab() {
    lockBitModeChoice.name = "LB";
    lockBitModeChoice.caption = "Lock bits";
    lockBitModeChoice.items = {"Mode 1 (No Features Enabled)",
                               "Mode 2 (No Program of Flash,EEPROM or fuses)",
                               "Mode 3 (No Program/verify of flash/eeprom or fuses)"};
    // Starting on the first mode makes lockBits answer 0xFF before any lock setup.
    lockBitModeChoice.selectedIndex = 0;
    bootBlockB0Label = forms::makeLabel("BootBlockB0Label", "", false);
    hide(bootBlockB0Choice, "BootBlockB0",
         bootModes("to Application Area", "from Application Area"));
    bootBlockB1Label = forms::makeLabel("BootBlockB1Label", "", false);
    hide(bootBlockB1Choice, "BootBlockB1", bootModes("to Boot loader", "from Boot loader"));
    bootBlockAppTableLabel = forms::makeLabel("BootBlockBatLabel", "", false);
    hide(bootBlockAppTableChoice, "BootBlockBat",
         bootModes("to Application table", "from Application Table"));
    hide(resetVectorChoice, "ResetVector", {"Application", "Boot Block"});
    resetVectorChoice.caption = "Reset vector";
    bootSizeLabel = forms::makeLabel("BootSizeLabel", "Boot Block Size:", false);
    hide(bootSizeChoice, "BootSize", {});
}

void Mega128Page::describeControls() {
    const LineMap oneBit = {.descending = true};
    // Every list keeps the default ShownByKey rule for any byte: it appears once a pattern names
    // its key, then takes its line from its letters. E.g. bootSizeChoice reads P and O once P is
    // present.
    setLetterControls(
        {{.list = &bodLevelChoice,
          .letters = "I",
          .keys = "I",
          .lines = oneBit,
          .unselectedBit = '1'},
         {.list = &resetVectorChoice,
          .letters = "N",
          .keys = "N",
          .lines = oneBit,
          .unselectedBit = '1'},
         {.list = &bootSizeChoice,
          .letters = "PO",
          .keys = "P",
          .label = &bootSizeLabel,
          .lines = kBootSizeLines},
         {.list = &bodDetectLevelChoice,
          .letters = "ihg",
          .keys = "g",
          .label = &bodDetectLevelLabel,
          .lines = {.descending = true, .clampToLastLine = true}},
         {.list = &ulpFrequencyChoice,
          .letters = "yz%",
          .keys = "y",
          .label = &ulpFrequencyLabel,
          .lines = kUlpLines},
         {.list = &bodPowerDownChoice, .letters = "uv", .keys = "uv", .lines = kBodModeLines},
         {.list = &bodActiveChoice, .letters = "wx", .keys = "wx", .lines = kBodModeLines}},
        {});
    // Screen order of the option list: tab 0 is the fuse tab and tab 1 the lock tab. ckselList
    // cannot be set because its items only show bits that the clock-source list writes.
    setControls({{.items = &fuseBitList},
                 {.label = &startUpLabel},
                 {.items = &startUpList},
                 {.list = &bodLevelChoice},
                 {.list = &bodDetectLevelChoice, .label = &bodDetectLevelLabel},
                 {.list = &ulpFrequencyChoice, .label = &ulpFrequencyLabel},
                 {.list = &bodPowerDownChoice},
                 {.list = &bodActiveChoice},
                 {.label = &clockGroup},
                 {.list = &clockSourceChoice, .label = &clockSourceLabel},
                 {.label = &ckselLabel},
                 {.items = &ckselList, .settable = false},
                 {.list = &watchdogPeriodChoice, .label = &watchdogPeriodLabel},
                 {.list = &watchdogWindowChoice, .label = &watchdogWindowLabel},
                 {.label = &messageLabel},
                 {.label = &checkedNote},
                 {.list = &lockBitModeChoice, .tab = 1},
                 {.list = &resetVectorChoice, .tab = 1},
                 {.list = &bootSizeChoice, .label = &bootSizeLabel, .tab = 1},
                 {.list = &bootBlockB0Choice, .label = &bootBlockB0Label, .tab = 1},
                 {.list = &bootBlockB1Choice, .label = &bootBlockB1Label, .tab = 1},
                 {.list = &bootBlockAppTableChoice, .label = &bootBlockAppTableLabel, .tab = 1}});
}

// ---- text lists ----

void Mega128Page::setupBootSizeLines(std::string_view lines) {
    // Only the lines are replaced; a later byte setup naming P selects the line.
    bootSizeChoice.items = splitLines(lines);
}

void Mega128Page::setupClockSourceLines(std::string_view lines) {
    clockSourceChoice.items = splitLines(lines);
    // Xmega and TPI parts get no CKSEL selection, so the clock controls and their captions are
    // hidden.
    if (context().isXmega || context().isTpi) {
        clockGroup.caption.clear();
        clockSourceLabel.caption.clear();
        ckselLabel.caption.clear();
        clockSourceChoice.visible = false;
        ckselList.visible = false;
        clockSourceLabel.visible = false;
        ckselLabel.visible = false;
        // On Xmega this group holds the watchdog lists instead. This branch clears the group
        // caption and setupWatchdogPeriodLines sets it, so the heading only survives if that call
        // comes after this one.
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
    // The first line shows until a pattern naming y sets the list.
    ulpFrequencyChoice.select(0);
}

void Mega128Page::setupWatchdogPeriodLines(std::string_view lines) {
    watchdogPeriodChoice.items = splitLines(lines);
    // The window list offers the same lines as the period list.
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
    // These three devices lose the SUT1 item. letterBit then answers nullopt for S, so that bit
    // keeps its previous value.
    if (device == "ATtiny1634" || device == "ATtiny441" || device == "ATtiny841") {
        const int i = startUpList.indexOf(kSut1);
        if (i >= 0) startUpList.items.erase(startUpList.items.begin() + i);
    }
}

// ---- setup ----

void Mega128Page::setupLowFuse(std::string_view p, std::string_view v) {
    // Throws before any state changes if either text is not eight characters.
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    // Rebuilt on every low setup in CKSEL3-to-CKSEL0 order, one item per letter the pattern names;
    // an item is checked when its bit is 0.
    ckselList.items.clear();
    for (char letter : {'F', 'C', 'B', 'A'}) {
        if (hasLetter(p, letter)) {
            ckselList.items.push_back(
                {ckselCaption(letter), bitOf(p, v, letter, '1') == '0', letter});
        }
    }
    // Letters the pattern lacks count as 0 here. E.g. F, C, B, A bits 1, 0, 0, 1 give 8 + 0 + 0 +
    // 1 = 9.
    const int clock = bit(bitOf(p, v, 'F', '0')) * 8 + bit(bitOf(p, v, 'C', '0')) * 4 +
                      bit(bitOf(p, v, 'B', '0')) * 2 + bit(bitOf(p, v, 'A', '0'));
    commonSetup(FuseByte::Low, p, v);
    // The clock line is matched only when the pattern names A, and it needs the lines from
    // setupClockSourceLines. If several lines match, the last one wins; if none matches, the
    // previous selection stays.
    if (hasLetter(p, 'A')) {
        for (std::size_t i = 0; i < clockSourceChoice.items.size(); ++i) {
            if (leadingBinaryValue(clockSourceChoice.items[i]) == clock) {
                clockSourceChoice.selectedIndex = static_cast<int>(i);
            }
        }
    }
}

void Mega128Page::setupHighFuse(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    highFusePattern = pattern;
    highFuseBits_ = bits;
    commonSetup(FuseByte::High, pattern, bits);
}

void Mega128Page::setupExtFuse(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    extFusePattern = pattern;
    extFuseBits_ = bits;
    commonSetup(FuseByte::Ext, pattern, bits);
}

// Shared by the low, high and extended bytes, so a given letter is handled the same way whichever
// of these bytes holds it.
void Mega128Page::commonSetup(FuseByte b, std::string_view p, std::string_view v) {
    setupLetters(b, p, v);
    showOptionItems(fuseBitList, kOptionLetters, p, v);
    // SUT items are only updated here; an item erased by setupStartUpTimes stays absent.
    for (char letter : {'R', 'S'}) {
        if (!hasLetter(p, letter)) continue;
        if (auto* item = startUpList.find(letter == 'R' ? kSut0 : kSut1)) {
            item->checked = bitOf(p, v, letter, '1') == '0';
        }
    }
    // The note reflects only the byte set up last.
    messageLabel.caption = hasLetter(p, 'K')
                               ? "The SPIEN fuse is not programmable in Serial ISP mode and so has "
                                 "been removed from the fuse options display"
                               : "Unimplemented Fuses are masked to 1";
}

void Mega128Page::setupExtFuse2(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    extFuse2Pattern = pattern;
    extFuse2Bits_ = bits;
    // The period comes from letters 9, 8, 7, 6 and the window from 5, 4, 3, 2, most significant
    // first, with absent letters as 0. E.g. bits 0, 1, 1, 0 under 9 to 6 give a period of 6.
    const int period =
        bit(bitOf(pattern, bits, '9', '0')) * 8 + bit(bitOf(pattern, bits, '8', '0')) * 4 +
        bit(bitOf(pattern, bits, '7', '0')) * 2 + bit(bitOf(pattern, bits, '6', '0'));
    const int window =
        bit(bitOf(pattern, bits, '5', '0')) * 8 + bit(bitOf(pattern, bits, '4', '0')) * 4 +
        bit(bitOf(pattern, bits, '3', '0')) * 2 + bit(bitOf(pattern, bits, '2', '0'));
    // A period past the last line shows the last line.
    const LineMap lines = {.clampToLastLine = true};
    for (auto [list, value] :
         {std::pair{&watchdogPeriodChoice, period}, std::pair{&watchdogWindowChoice, window}}) {
        // 15 is the largest four-bit value. With 12 lines, a value of 13 shows the last line,
        // index 11.
        list->select(lines.line(value, 15, static_cast<int>(list->items.size())));
    }
}

void Mega128Page::setupExtFuse3(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    // The byte is kept as given; only its fault-detection bits have controls.
    extFuse3Pattern = bits;
    // extFuse3Pattern now holds the bits and extFuse3Layout_ holds the pattern; extFuse3Bits
    // starts from the former and checks the latter.
    extFuse3Layout_ = pattern;
    showOptionItems(fuseBitList, kFaultLetters, pattern, bits);
}

void Mega128Page::setupLockBits(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    lockPattern = pattern;
    lockBits_ = bits;
    const auto p = pattern;
    const auto v = bits;
    // T set with U clear is no mode of the list: nothing is selected.
    lockBitModeChoice.select(modeFromPair(bitOf(p, v, 'T', '1'), bitOf(p, v, 'U', '1')));
    const bool xmega = context().isXmega;
    // A boot list whose key is absent keeps its current visibility; a list already shown is not
    // hidden here.
    for (const BootLock& lock : kBootLocks) {
        if (!hasLetter(p, lock.key)) continue;
        forms::Choice& list = this->*lock.list;
        forms::Label& label = this->*lock.label;
        list.visible = label.visible = true;
        // The caption names the pair as the classic or the Xmega lock byte calls it.
        label.caption = xmega ? lock.xmegaCaption : lock.caption;
        // E.g. V = '0' and W = '1' give mode 1, the "No SPM writes" line.
        list.select(modeFromPair(bitOf(p, v, lock.low, '1'), bitOf(p, v, lock.high, '1')));
    }
}

// ---- read-back ----

std::optional<char> Mega128Page::letterBit(char letter) const {
    // Lookups run in this order: option items, CKSEL items, then K, R and S, then the base page. A
    // letter with a caption but no item answers nullopt, so its bit keeps the value last set up.
    if (const char* caption = optionCaption(letter)) {
        if (const auto* item = fuseBitList.find(caption)) return zeroWhen(item->checked);
        return std::nullopt;
    }
    if (const char* caption = ckselCaption(letter)) {
        if (const auto* item = ckselList.find(caption)) return zeroWhen(item->checked);
        return std::nullopt;
    }
    switch (letter) {
        case 'K':
            // K always reads back as programmed; the message note explains why it is not shown.
            return '0';
        case 'R':
        case 'S':
            if (const auto* item = startUpList.find(letter == 'R' ? kSut0 : kSut1)) {
                return zeroWhen(item->checked);
            }
            return std::nullopt;
        default:
            return FusePage::letterBit(letter);
    }
}

std::string Mega128Page::lowFuseBits() {
    // readBack asks letterBit for each letter of the stored pattern and keeps the stored bit
    // wherever no answer comes.
    return readBack(fusePattern, fuseBits_);
}
std::string Mega128Page::highFuseBits() {
    return readBack(highFusePattern, highFuseBits_);
}
std::string Mega128Page::extFuseBits() {
    return readBack(extFusePattern, extFuseBits_);
}

std::string Mega128Page::extFuse2Bits() {
    auto nibble = [](const forms::Choice& list, std::string_view previous, std::size_t from) {
        // A selected line's index is the field value; & 0x0F keeps it to four bits.
        if (list.selectedIndex >= 0) return list.selectedIndex & 0x0F;
        // With no line selected, the nibble keeps the four bits last set up.
        return static_cast<int>(devices::bitTextToByte(previous.substr(from, 4)));
    };
    // A stored text that is not eight characters counts as all unprogrammed.
    const std::string prev = extFuse2Bits_.size() == 8 ? extFuse2Bits_ : std::string("11111111");
    const int value =
        nibble(watchdogWindowChoice, prev, 0) * 16 + nibble(watchdogPeriodChoice, prev, 4);
    return devices::byteToBitText(static_cast<std::uint8_t>(value));
}

std::string Mega128Page::extFuse3Bits() {
    std::string value = extFuse3Pattern;
    // Until a setup has stored both texts, the stored text is returned unchanged.
    if (value.size() < 2 || extFuse3Layout_.size() < 2) return value;
    // Only characters 0 and 1 can change. Each is overwritten when the layout names its fault
    // letter and the item exists, with a checked item giving '0'.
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
    // Mode index to the low two bits: 0 leaves both set (0xFF), 1 clears bit 0 (0xFE), 2 clears
    // bits 0 and 1 (0xFC).
    switch (lockBitModeChoice.selectedIndex) {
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
    const bool xmega = context().isXmega;
    for (const BootLock& lock : kBootLocks) {
        const forms::Choice& list = this->*lock.list;
        const int lowBit = xmega ? lock.xmegaLowBit : lock.lowBit;
        // Hidden lists leave their bits as they are, and so does the application-table list on a
        // classic byte.
        if (!list.visible || lowBit < 0) continue;
        // E.g. classic BLB0 on mode 1 clears bit 2, so 0xFF becomes 0xFB. With no line selected
        // (-1), the pair is left unchanged.
        result = applyModeToPair(result, list.selectedIndex, lowBit);
    }
    return result;
}

// ---- user actions ----

void Mega128Page::onClockSourceChosen(int index) {
    clockSourceChoice.select(index);
    // Nothing is written while the list has no selected line.
    if (clockSourceChoice.selectedIndex < 0) return;
    // The line's leading digits are the CKSEL value; the CKSEL bits are the lowest.
    const auto n = ckselList.items.size();
    // The mask keeps the bits above the CKSEL items. With 4 items, 0xFF << 4 truncates to 0xF0, so
    // the upper four bits stay and the lower four take the line's value. With no items, the mask
    // is 0 and no bit is kept.
    const std::uint8_t keep = n == 0 ? 0x00 : static_cast<std::uint8_t>(0xFF << n);
    replaceLowFuseBits(keep, leadingBinaryValue(clockSourceChoice.selectedText()));
}

void Mega128Page::choose(forms::Choice& list, int index) {
    // Clock-source picks are handled here because they rewrite the low byte; every other list goes
    // to the base page.
    if (&list == &clockSourceChoice) {
        onClockSourceChosen(index);
        return;
    }
    FusePage::choose(list, index);
}

void Mega128Page::checkItem(forms::CheckList& list, int index, bool checked) {
    if (&list != &fuseBitList) {
        FusePage::checkItem(list, index, checked);
        return;
    }
    // An index outside the items is ignored, and no change is notified.
    if (index < 0 || index >= static_cast<int>(fuseBitList.items.size())) return;
    auto& item = fuseBitList.items[static_cast<std::size_t>(index)];
    item.checked = checked;
    // The check is set before the warning and is not undone here.
    warnBeforeLockOut(item.caption, checked);
    notifyChanged();
}

// Matches by substring of the item caption, e.g. "RSTDIS" within "RESET Pin is I/O (RSTDISBL)".
// JTAGEN warns only when cleared on the JTAG family, RSTDISBL whenever it is set (with its own
// text for TPI), and DWEN only when set on the ISP family.
void Mega128Page::warnBeforeLockOut(const std::string& item, bool checked) const {
    const Family family = context().family;
    if (containsText(item, "JTAGEN") && !checked && family == Family::Jtag) {
        warn(
            "Are you sure you want to disable the JTAGEN FUSE?\r\n\r\nIf you do you will not be "
            "able to program the device again in JTAG \r\nprogramming mode.");
    }
    if (containsText(item, "RSTDIS") && checked) {
        warn(family == Family::Tpi
                 ? "If you program RSTDISBL fuse, you will need HVP selected to reprogram it"
                 : "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue "
                   "you will not be able to program the device again in serial \r\nprogramming "
                   "mode.");
    }
    if (containsText(item, "DWEN") && checked && family == Family::Isp) {
        warn(
            "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not "
            "be able to program \rthe device again in serial programming mode (ISP)\r\nand will "
            "have to use an AVR ICE.");
    }
}

}  // namespace drumlo::fuses
