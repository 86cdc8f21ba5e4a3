/*
 * Builds the fuse pages of older AVR devices on the shared FusePage machinery. Each constructor
 * creates its choices and check boxes, registers which pattern letters each list or box decodes
 * with setLetterControls, and hands the shown controls to setControls. setupLowFuse and
 * setupHighFuse store the pattern and bits for one byte and call setupLetters, which selects the
 * registered lists. lowFuseBits and highFuseBits pass the same stored pair to readBack.
 * ClassicClockPage adds a CKSEL check list and a clock-source list that are decoded from letters
 * A, B, C and F, and it answers letterBit for those letters from the boxes. Lock bytes are built
 * from the selected lock modes.
 */
#include "fuses/classic_pages.h"

#include "common/text_lists.h"
#include "devices/fuse_bits.h"

namespace drumlo::fuses {

namespace {

// Only '1' counts as 1; '0' and any other character give 0.
int bit(char c) {
    return c == '1' ? 1 : 0;
}

// Mode 1, 2, 3 of the ISP lock selector as a lock byte with LB1, LB2 in bits 0 and 1.
std::uint8_t constantLock(int mode) {
    // Callers pass lockModeChoice.selectedIndex. Index 1 clears LB1 (0xFE), index 2 clears LB1 and
    // LB2 (0xFC), and index 0, -1 or any other value leaves the byte at 0xFF.
    switch (mode) {
        case 1:
            return 0xFE;
        case 2:
            return 0xFC;
        default:
            return 0xFF;
    }
}

// Gives the low-byte bits a clock-source change keeps, sized by how many CKSEL letters the pattern
// has. With 2 items, 0xFC frees bits 0–1; with 3, 0xF8 frees bits 0–2; with any other count, 0xF0
// frees the low nibble.
std::uint8_t keepMaskFor(std::size_t ckselItems) {
    switch (ckselItems) {
        case 2:
            return 0xFC;
        case 3:
            return 0xF8;
        default:
            return 0xF0;
    }
}

// The item list is moved in; the caption may be empty, as for the boot-size list.
forms::Choice makeChoice(const char* name, const char* caption, std::vector<std::string> items) {
    forms::Choice c;
    c.name = name;
    c.caption = caption;
    c.items = std::move(items);
    return c;
}

forms::CheckBox makeCheck(const char* name, const char* caption) {
    forms::CheckBox c;
    c.name = name;
    c.caption = caption;
    return c;
}

// Only letters present in the pattern get an item, so the list holds between zero and four
// entries, and keepMaskFor relies on that count. CKSEL3 is letter F, not D. An item is checked
// when its bit equals checkedWhen, and it stores its letter so that ckselBit can find it again.
void fillCksel(forms::CheckList& cksel, std::string_view p, std::string_view v, char checkedWhen) {
    static constexpr std::pair<char, const char*> kBits[] = {
        {'A', "CKSEL0"}, {'B', "CKSEL1"}, {'C', "CKSEL2"}, {'F', "CKSEL3"}};
    cksel.items.clear();
    for (auto [letter, caption] : kBits) {
        if (hasLetter(p, letter)) {
            cksel.items.push_back({caption, bitOf(p, v, letter, '1') == checkedWhen, letter});
        }
    }
}

int clockValue(std::string_view p, std::string_view v) {
    return bit(bitOf(p, v, 'F', '0')) * 8 + bit(bitOf(p, v, 'C', '0')) * 4 +
           bit(bitOf(p, v, 'B', '0')) * 2 + bit(bitOf(p, v, 'A', '0'));
}

// A checked box yields whenChecked and a cleared one yields the other bit. For example, with
// whenChecked '0', a checked CKSEL1 gives '0' and a cleared one gives '1'. A letter with no box
// yields nothing.
std::optional<char> ckselBit(const forms::CheckList& cksel, char letter, char whenChecked) {
    for (const auto& item : cksel.items) {
        if (item.letter == letter)
            return item.checked ? whenChecked : (whenChecked == '0' ? '1' : '0');
    }
    return std::nullopt;
}

// The four letters that fillCksel turns into boxes.
bool isClockLetter(char c) {
    return c == 'A' || c == 'B' || c == 'C' || c == 'F';
}

// A two-line list for one letter: the first line unprogrammed, the second
// programmed; enabled exactly when the low byte names `key`.
LetterList enabledByKey(forms::Choice& list, char letter, char key, char unselectedBit) {
    return {.list = &list,
            .letters = std::string(1, letter),
            .keys = std::string(1, key),
            .rule = KeyRule::EnabledByKey,
            .byte = FuseByte::Low,
            .lines = {.descending = true},
            .unselectedBit = unselectedBit};
}

}  // namespace

// ---------------- ClassicClockPage ----------------

ClassicClockPage::ClassicClockPage(PageContext context, char ckselChecked)
    : FusePage(std::move(context)), ckselChecked_(ckselChecked) {
    // ckselChecked_ is the bit value a ticked CKSEL box stands for: '0' on Mega163Page and '1' on
    // Tiny12Page.
    brownOutChoice = makeChoice("BrownOut", "Brown-out detection", {"Disabled", "Enabled"});
    bodLevelChoice =
        makeChoice("BodLevel", "Brown-out level", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    clockGroup = forms::makeLabel("ClockGroup", "Clock Source");
    // Starts with no lines; setupClockSourceLines fills it before setupClock selects a line.
    clockSourceChoice = makeChoice("ClockSource", "Clock Source", {});
    ckselList.name = "CKSEL";
}

// Both lists are keyed on H, the brown-out enable letter. They are returned by value so that each
// derived constructor can append its own lists before calling setLetterControls.
std::vector<LetterList> ClassicClockPage::brownOutLists() {
    return {enabledByKey(brownOutChoice, 'H', 'H', '1'),
            enabledByKey(bodLevelChoice, 'I', 'H', '1')};
}

void ClassicClockPage::setupClockSourceLines(std::string_view lines) {
    clockSourceChoice.items = splitLines(lines);
}

// The boxes are filled before the list is selected. The selected line is the CKSEL value itself,
// so line order must follow that value.
void ClassicClockPage::setupClock(std::string_view pattern, std::string_view bits) {
    fillCksel(ckselList, pattern, bits, ckselChecked_);
    clockSourceChoice.select(clockValue(pattern, bits));
}

// Answers the clock letters from the boxes so that the user's ticks reach the read-back; every
// other letter goes to the base page.
std::optional<char> ClassicClockPage::letterBit(char letter) const {
    if (isClockLetter(letter)) return ckselBit(ckselList, letter, ckselChecked_);
    return FusePage::letterBit(letter);
}

// The index is checked after select, so when nothing ends up selected (index below 0) the low byte
// is left unchanged. Otherwise the freed bits take the selected index.
void ClassicClockPage::onClockSourceChosen(int index) {
    clockSourceChoice.select(index);
    if (clockSourceChoice.selectedIndex < 0) return;
    replaceLowFuseBits(keepMaskFor(ckselList.items.size()), clockSourceChoice.selectedIndex);
}

// Routes by address: only this page's own clock-source list gets the CKSEL rewrite.
void ClassicClockPage::choose(forms::Choice& list, int index) {
    if (&list == &clockSourceChoice) {
        onClockSourceChosen(index);
        return;
    }
    FusePage::choose(list, index);
}

// ---------------- Mega163Page ----------------

Mega163Page::Mega163Page(PageContext context) : ClassicClockPage(std::move(context), '0') {
    spienBox = makeCheck("SPIEN", "Serial Programming Enabled");
    jtagenBox = makeCheck("JTAGEN", "JTAG Enable");
    eesaveBox = makeCheck("EESAVE", "EEPROM Save");
    ocdenBox = makeCheck("OCDEN", "OCDEN");
    resetVectorChoice =
        makeChoice("ResetVector", "Reset vector", {"Application ($0000)   ", "Boot Block"});
    bootSizeLabel = forms::makeLabel("BootSizeLabel", "Boot Block Size:");
    bootSizeChoice = makeChoice("BootSize", "", {});
    lockLabel.caption = "ISP Lock bits:";
    bootBlockGroup = forms::makeLabel("BootBlockGroup", "Boot Block Lock Bits:");
    bootBlockB0Choice =
        makeChoice("BootBlockB0", "Boot Block Lock Bits 0",
                   {"Mode 1 - No Restrictions", "Mode 2 - No Boot Section SPM writes to App",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No Boot Section LPM to App"});
    bootBlockB1Choice =
        makeChoice("BootBlockB1", "Boot Block Lock Bits 1",
                   {"Mode 1 - No Restrictions", "Mode 2 - No App SPM writes to Boot Loader.",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No App LPM to Boot Loader."});
    // Both boot-lock lists start at Mode 1, so lockBits has a valid index even when the lock
    // pattern lacks V or X.
    bootBlockB0Choice.selectedIndex = 0;
    bootBlockB1Choice.selectedIndex = 0;
    // Shown only when the patterns name them.
    spienBox.visible = spienBox.enabled = false;
    jtagenBox.visible = eesaveBox.visible = ocdenBox.visible = false;

    std::vector<LetterList> lists = brownOutLists();
    // Reset vector is decoded from letter N under the Manual rule, so its enabled state is set by
    // setupResetVector rather than by a key letter.
    lists.push_back({.list = &resetVectorChoice,
                     .letters = "N",
                     .rule = KeyRule::Manual,
                     .lines = {.descending = true},
                     .unselectedBit = '1'});
    // Boot size spans two letters, P and O, which setupLowFuse and setupHighFuse may find in
    // different bytes.
    lists.push_back({.list = &bootSizeChoice,
                     .letters = "PO",
                     .rule = KeyRule::Manual,
                     .lines = kBootSizeLines});
    // SPIEN stays programmed unless its box is shown and cleared.
    setLetterControls(std::move(lists), {{&spienBox, 'K', FuseByte::Low, true},
                                         {&eesaveBox, 'Q', FuseByte::High},
                                         {&jtagenBox, 'Z', FuseByte::High},
                                         {&ocdenBox, 'G', FuseByte::High}});
    setControls({{.box = &spienBox},
                 {.box = &jtagenBox},
                 {.box = &eesaveBox},
                 {.box = &ocdenBox},
                 {.items = &ckselList, .settable = false},
                 {.list = &clockSourceChoice},
                 {.list = &brownOutChoice},
                 {.list = &bodLevelChoice},
                 {.list = &resetVectorChoice},
                 {.list = &bootSizeChoice, .label = &bootSizeLabel},
                 {.list = &lockModeChoice, .label = &lockLabel},
                 {.list = &bootBlockB0Choice},
                 {.list = &bootBlockB1Choice}});
}

void Mega163Page::setupBootSizeLines(std::string_view lines) {
    bootSizeChoice.items = splitLines(lines);
}

// otherPattern is the other fuse byte's stored pattern. The list is disabled only when neither
// byte names N, so setting up one byte does not switch off a list that the other byte enabled.
void Mega163Page::setupResetVector(std::string_view p, std::string_view v,
                                   std::string_view otherPattern) {
    if (hasLetter(p, 'N')) {
        resetVectorChoice.enabled = true;
        selectFromLetters(*letterList(resetVectorChoice), p, v);
    } else if (!hasLetter(otherPattern, 'N')) {
        resetVectorChoice.enabled = false;
    }
}

// Pattern and bits are stored before the lists are decoded. The boot-size check reads
// highFusePattern, which holds whatever an earlier setupHighFuse stored, so the result depends on
// which byte is set up first. The clock controls are set up last.
void Mega163Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    setupLetters(FuseByte::Low, p, v);
    if (hasLetter(p, 'O')) {
        bootSizeChoice.visible = bootSizeLabel.visible = true;
        selectFromLetters(*letterList(bootSizeChoice), p, v);
    } else if (!hasLetter(highFusePattern, 'O')) {
        resetVectorChoice.enabled = false;
        bootSizeChoice.visible = bootSizeLabel.visible = false;
    }
    setupResetVector(p, v, highFusePattern);
    setupClock(p, v);
}

// Without P, boot size is hidden whatever the low byte showed; with P, it is also re-enabled.
void Mega163Page::setupHighFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    highFusePattern = p;
    highFuseBits_ = v;
    setupLetters(FuseByte::High, p, v);
    if (hasLetter(p, 'P')) {
        bootSizeChoice.visible = bootSizeChoice.enabled = bootSizeLabel.visible = true;
        selectFromLetters(*letterList(bootSizeChoice), p, v);
    } else {
        bootSizeChoice.visible = bootSizeLabel.visible = false;
    }
    setupResetVector(p, v, fusePattern);
}

// Both read-backs pass the pattern and bits stored by the matching setup call.
std::string Mega163Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}
std::string Mega163Page::highFuseBits() {
    return readBack(highFusePattern, highFuseBits_);
}

// Each boot-lock list is reselected only when the first letter of its pair (V or X) is in the
// pattern; otherwise it keeps its current mode, which is Mode 1 from the constructor.
void Mega163Page::setupLockBits(std::string_view pattern, std::string_view bits) {
    setupBaseLock(pattern, bits);
    const auto p = pattern;
    const auto v = bits;
    if (hasLetter(p, 'V')) {
        bootBlockB0Choice.select(modeFromPair(bitOf(p, v, 'V', '1'), bitOf(p, v, 'W', '1')));
    }
    if (hasLetter(p, 'X')) {
        bootBlockB1Choice.select(modeFromPair(bitOf(p, v, 'X', '1'), bitOf(p, v, 'Y', '1')));
    }
}

// Starts from the ISP lock byte, then applies the boot block modes with 2 and 4 as pair positions,
// after LB1 and LB2 in bits 0 and 1.
std::uint8_t Mega163Page::lockBits() {
    std::uint8_t result = constantLock(lockModeChoice.selectedIndex);
    result = applyModeToPair(result, bootBlockB0Choice.selectedIndex, 2);
    return applyModeToPair(result, bootBlockB1Choice.selectedIndex, 4);
}

// ---------------- Tiny12Page / At90s4433Page ----------------

Tiny12Page::Tiny12Page(PageContext context) : ClassicClockPage(std::move(context), '1') {
    caption = "Tiny 10/11 Fuses";
    resetDisableChoice =
        makeChoice("ResetDisable", "Reset Disable", {"Pin 1 is Reset", "Pin 1 is IO"});
    startUpChoice = makeChoice("StartUp", "Fast Start:", {});
    internalCapChoice = makeChoice("INtCap", "Int Cap", {});
    // No table pattern names the letters these stand for.
    startUpChoice.visible = internalCapChoice.visible = false;

    std::vector<LetterList> lists = brownOutLists();
    // Reset disable decodes D, keyed on D, and has no check boxes beside it.
    lists.push_back(enabledByKey(resetDisableChoice, 'D', 'D', '0'));
    setLetterControls(std::move(lists), {});
    setControls({{.items = &ckselList, .settable = false},
                 {.list = &clockSourceChoice},
                 {.list = &brownOutChoice},
                 {.list = &bodLevelChoice},
                 {.list = &resetDisableChoice},
                 {.list = &lockModeChoice, .label = &lockLabel}});
}

// Keeps every Tiny12Page control and letter list registered, and only hides reset disable and
// start-up.
At90s4433Page::At90s4433Page(PageContext context) : Tiny12Page(std::move(context)) {
    resetDisableChoice.visible = false;
    startUpChoice.visible = false;
}

void Tiny12Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    // Letters are decoded before the CKSEL boxes are rebuilt, the same order Mega163Page uses.
    setupLetters(FuseByte::Low, p, v);
    // This page's boxes show unprogrammed bits.
    setupClock(p, v);
}

// This page creates no SPIEN box, so letter K is reported as '0' instead of being looked up.
std::optional<char> Tiny12Page::letterBit(char letter) const {
    if (letter == 'K') return '0';
    return ClassicClockPage::letterBit(letter);
}

std::string Tiny12Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}

// Only the ISP lock pair; these pages have no boot block lists.
std::uint8_t Tiny12Page::lockBits() {
    return constantLock(lockModeChoice.selectedIndex);
}

// ---------------- Tiny22Page ----------------

Tiny22Page::Tiny22Page(PageContext context) : FusePage(std::move(context)) {
    rcenChoice = makeChoice("RCEN", "RCEN Fuse:", {"Use External Clock", "Use Internal RC"});
    fastStartChoice =
        makeChoice("FSTRT", "FSTRT Fuse:", {"Fast Start Disabled", "Fast Start Enabled"});
    spienBox = makeCheck("SPIEN", "Serial Programming Enabled");
    // The SPIEN box is created disabled and is passed to neither setLetterControls nor
    // setControls.
    spienBox.enabled = false;
    // RCEN and FSTRT each decode their own letter, gated by that same letter, and report '0' when
    // nothing is selected.
    setLetterControls(
        {enabledByKey(rcenChoice, 'L', 'L', '0'), enabledByKey(fastStartChoice, 'M', 'M', '0')},
        {});
    setControls({{.list = &rcenChoice},
                 {.list = &fastStartChoice},
                 {.list = &lockModeChoice, .label = &lockLabel}});
}

void Tiny22Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    setupLetters(FuseByte::Low, p, v);
}

std::string Tiny22Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}

std::uint8_t Tiny22Page::lockBits() {
    return constantLock(lockModeChoice.selectedIndex);
}

// ---------------- Mega103Page ----------------

Mega103Page::Mega103Page(PageContext context) : FusePage(std::move(context)) {
    // EESAVE is a two-line choice here, not a check box as on Mega163Page.
    eesaveChoice = makeChoice("EESAVE", "EESAVE", {"Unprogrammed", "Programmed"});
    startUpChoice = makeChoice("Startup", "Start-up time",
                               {"5 CK (SUT 00)", "512 WDT CYCLES (SUT 01)",
                                "4K WDT CYCLES (SUT 10)", "16K WDT CYCLES (SUT 11)"});
    setLetterControls({{.list = &eesaveChoice,
                        .letters = "Q",
                        .keys = "Q",
                        .lines = {.descending = true},
                        .unselectedBit = '0'},
                       // SUT1 and SUT0 in line order; a missing one reads as 0.
                       {.list = &startUpChoice, .letters = "SR", .keys = "RS", .missing = '0'}},
                      {});
    setControls({{.list = &eesaveChoice},
                 {.list = &startUpChoice},
                 {.list = &lockModeChoice, .label = &lockLabel}});
}

// Stores the pattern and bits, then decodes the two registered lists; this page has no clock
// controls.
void Mega103Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    setupLetters(FuseByte::Low, p, v);
}

std::string Mega103Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}

}  // namespace drumlo::fuses
