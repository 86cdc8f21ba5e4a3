#include "fuses/classic_pages.h"

#include "devices/fuse_bits.h"

namespace drumlo::fuses {

namespace {

int bit(char c) {
    return c == '1' ? 1 : 0;
}

std::optional<char> zeroWhen(bool programmed) {
    return programmed ? '0' : '1';
}

// Mode 1, 2, 3 of the ISP lock selector as a lock byte with LB1, LB2 in bits 0 and 1.
std::uint8_t constantLock(int mode) {
    switch (mode) {
        case 1:
            return 0xFE;
        case 2:
            return 0xFC;
        default:
            return 0xFF;
    }
}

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

Choice makeChoice(const char* name, const char* caption, std::vector<std::string> items) {
    Choice c;
    c.name = name;
    c.caption = caption;
    c.items = std::move(items);
    return c;
}

CheckBox makeCheck(const char* name, const char* caption) {
    CheckBox c;
    c.name = name;
    c.caption = caption;
    return c;
}

void fillCksel(CheckList& cksel, std::string_view p, std::string_view v, char checkedWhen) {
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

std::optional<char> ckselBit(const CheckList& cksel, char letter, char whenChecked) {
    for (const auto& item : cksel.items) {
        if (item.letter == letter)
            return item.checked ? whenChecked : (whenChecked == '0' ? '1' : '0');
    }
    return std::nullopt;
}

bool isClockLetter(char c) {
    return c == 'A' || c == 'B' || c == 'C' || c == 'F';
}

void appendCkselView(std::vector<PageOption>& out, const CheckList& cksel) {
    for (const auto& item : cksel.items) {
        out.push_back({item.caption, item.caption, false, item.checked, {}, -1, false});
    }
}

}  // namespace

// ---------------- Mega163Page ----------------

Mega163Page::Mega163Page(PageContext context) : FusePage(std::move(context)) {
    spienBox = makeCheck("SPIEN", "Serial Programming Enabled");
    brownOutChoice = makeChoice("BrownOut", "Brown-out detection", {"Disabled", "Enabled"});
    bodLevelChoice = makeChoice("BodLevel", "Brown-out level", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    jtagenBox = makeCheck("JTAGEN", "JTAG Enable");
    eesaveBox = makeCheck("EESAVE", "EEPROM Save");
    ocdenBox = makeCheck("OCDEN", "OCDEN");
    resetVectorChoice =
        makeChoice("ResetVector", "Reset vector", {"Application ($0000)   ", "Boot Block"});
    bootSizeLabel = makeLabel("BootSizeLabel", "Boot Block Size:");
    bootSizeChoice = makeChoice("BootSize", "", {});
    clockGroup = makeLabel("ClockGroup", "Clock Source");
    clockSourceChoice = makeChoice("ClockSource", "Clock Source", {});
    ckselList.name = "CKSEL";
    lockLabel.caption = "ISP Lock bits:";
    bootBlockGroup = makeLabel("BootBlockGroup", "Boot Block Lock Bits:");
    bootBlockB0Choice =
        makeChoice("BootBLockB0", "Boot Block Lock Bits 0",
                   {"Mode 1 - No Restrictions", "Mode 2 - No Boot Section SPM writes to App",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No Boot Section LPM to App"});
    bootBlockB1Choice =
        makeChoice("BootBlockB1", "Boot Block Lock Bits 1",
                   {"Mode 1 - No Restrictions", "Mode 2 - No App SPM writes to Boot Loader.",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No App LPM to Boot Loader."});
    bootBlockB0Choice.itemIndex = 0;
    bootBlockB1Choice.itemIndex = 0;
    // Shown only when the patterns name them.
    spienBox.visible = spienBox.enabled = false;
    jtagenBox.visible = eesaveBox.visible = ocdenBox.visible = false;
}

void Mega163Page::setupBootSizeLines(std::string_view lines) {
    bootSizeChoice.items = splitLines(lines);
}

void Mega163Page::setupClockSourceLines(std::string_view lines) {
    clockSourceChoice.items = splitLines(lines);
}

void Mega163Page::setupNandO(std::string_view p, std::string_view v) {
    if (hasLetter(p, 'N')) {
        resetVectorChoice.enabled = true;
        resetVectorChoice.select(bitOf(p, v, 'N', '1') == '1' ? 0 : 1);
    }
}

void Mega163Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    ckselList.items.clear();
    spienBox.visible = spienBox.enabled = hasLetter(p, 'K');
    // A checked box means programmed, as everywhere else on the pages.
    if (spienBox.visible) spienBox.checked = bitOf(p, v, 'K', '0') == '0';
    fillCksel(ckselList, p, v, '0');
    const int clock = clockValue(p, v);
    if (hasLetter(p, 'O')) {
        bootSizeChoice.visible = bootSizeLabel.visible = true;
        bootSizeChoice.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    } else if (!hasLetter(highFusePattern, 'O')) {
        resetVectorChoice.enabled = false;
        bootSizeChoice.visible = bootSizeLabel.visible = false;
    }
    if (hasLetter(p, 'H')) {
        brownOutChoice.enabled = bodLevelChoice.enabled = true;
        brownOutChoice.select(bitOf(p, v, 'H', '1') == '1' ? 0 : 1);
        bodLevelChoice.select(bitOf(p, v, 'I', '1') == '1' ? 0 : 1);
    } else {
        brownOutChoice.enabled = bodLevelChoice.enabled = false;
    }
    if (hasLetter(p, 'N')) {
        setupNandO(p, v);
    } else if (!hasLetter(highFusePattern, 'N')) {
        resetVectorChoice.enabled = false;
    }
    clockSourceChoice.select(clock);
}

void Mega163Page::setupHighFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    highFusePattern = p;
    highFuseBits_ = v;
    for (auto [letter, box] :
         {std::pair{'Q', &eesaveBox}, std::pair{'Z', &jtagenBox}, std::pair{'G', &ocdenBox}}) {
        box->visible = box->enabled = hasLetter(p, letter);
        if (box->visible) box->checked = bitOf(p, v, letter, '1') == '0';
    }
    if (hasLetter(p, 'P')) {
        bootSizeChoice.visible = bootSizeChoice.enabled = bootSizeLabel.visible = true;
        bootSizeChoice.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    } else {
        bootSizeChoice.visible = bootSizeLabel.visible = false;
    }
    if (hasLetter(p, 'N')) {
        setupNandO(p, v);
    } else if (!hasLetter(fusePattern, 'N')) {
        resetVectorChoice.enabled = false;
    }
}

std::string Mega163Page::readBack(std::string_view pattern, std::string_view previous) const {
    return rebuild(pattern, previous, [this](char c) -> std::optional<char> {
        if (isClockLetter(c)) return ckselBit(ckselList, c, '0');
        switch (c) {
            case 'H':
                return zeroWhen(brownOutChoice.itemIndex == 1);
            case 'I':
                return zeroWhen(bodLevelChoice.itemIndex == 1);
            case 'N':
                return zeroWhen(resetVectorChoice.itemIndex == 1);
            case 'G':
                return zeroWhen(ocdenBox.checked);
            case 'Q':
                return zeroWhen(eesaveBox.checked);
            case 'Z':
                return zeroWhen(jtagenBox.checked);
            case 'O':
                if (bootSizeChoice.itemIndex < 0) return std::nullopt;
                return bootSizeChoice.itemIndex == 0 || bootSizeChoice.itemIndex == 2 ? '1' : '0';
            case 'P':
                if (bootSizeChoice.itemIndex < 0) return std::nullopt;
                return bootSizeChoice.itemIndex == 0 || bootSizeChoice.itemIndex == 1 ? '1' : '0';
            case 'K':
                // SPIEN stays programmed unless its box is shown and cleared.
                return zeroWhen(!spienBox.visible || spienBox.checked);
            default:
                return std::nullopt;
        }
    });
}

std::string Mega163Page::lowFuseBits() {
    return readBack(fusePattern, fuseBits_);
}
std::string Mega163Page::highFuseBits() {
    return readBack(highFusePattern, highFuseBits_);
}

void Mega163Page::setupLockBits(std::string_view alockstr, std::string_view bits) {
    setupBaseLock(alockstr, bits);
    const auto p = alockstr;
    const auto v = bits;
    if (hasLetter(p, 'V')) {
        bootBlockB0Choice.select(modeFromPair(bitOf(p, v, 'V', '1'), bitOf(p, v, 'W', '1')));
    }
    if (hasLetter(p, 'X')) {
        bootBlockB1Choice.select(modeFromPair(bitOf(p, v, 'X', '1'), bitOf(p, v, 'Y', '1')));
    }
}

std::uint8_t Mega163Page::lockBits() {
    std::uint8_t result = constantLock(lockModeChoice.itemIndex);
    auto apply = [&result](const Choice& list, int lowBit) {
        result = applyModeToPair(result, list.itemIndex, lowBit);
    };
    apply(bootBlockB0Choice, 2);
    apply(bootBlockB1Choice, 4);
    return result;
}

void Mega163Page::onClockSourceChosen(int index) {
    clockSourceChoice.select(index);
    if (clockSourceChoice.itemIndex < 0) return;
    const auto current = devices::bitTextToByte(lowFuseBits());
    const auto value = static_cast<std::uint8_t>((current & keepMaskFor(ckselList.items.size())) |
                                                 clockSourceChoice.itemIndex);
    setupLowFuse(fusePattern, devices::byteToBitText(value));
    notifyChanged();
}

void Mega163Page::click(CheckBox& box, bool checked) {
    box.checked = checked;
    notifyChanged();
}

void Mega163Page::choose(Choice& list, int index) {
    if (&list == &clockSourceChoice) {
        onClockSourceChosen(index);
        return;
    }
    if (&list == &lockModeChoice) {
        onLockModeChosen(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

std::vector<PageOption> Mega163Page::options() const {
    std::vector<PageOption> out;
    appendCheck(out, spienBox, "SPIEN");
    appendCheck(out, jtagenBox, "JTAGEN");
    appendCheck(out, eesaveBox, "EESAVE");
    appendCheck(out, ocdenBox, "OCDEN");
    appendCkselView(out, ckselList);
    appendChoice(out, clockSourceChoice, "");
    appendChoice(out, brownOutChoice, "");
    appendChoice(out, bodLevelChoice, "");
    appendChoice(out, resetVectorChoice, "");
    appendChoice(out, bootSizeChoice, bootSizeLabel.caption);
    appendChoice(out, lockModeChoice, lockLabel.caption);
    appendChoice(out, bootBlockB0Choice, "");
    appendChoice(out, bootBlockB1Choice, "");
    return out;
}

bool Mega163Page::setCheck(std::string_view name, bool on) {
    for (CheckBox* box : {&spienBox, &jtagenBox, &eesaveBox, &ocdenBox}) {
        if (sameText(name, box->name) && box->visible && box->enabled) {
            click(*box, on);
            return true;
        }
    }
    return false;
}

bool Mega163Page::setChoice(std::string_view name, int index) {
    for (Choice* list : {&clockSourceChoice, &brownOutChoice, &bodLevelChoice, &resetVectorChoice, &bootSizeChoice,
                          &lockModeChoice, &bootBlockB0Choice, &bootBlockB1Choice}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

// ---------------- Tiny12Page / At90s4433Page ----------------

Tiny12Page::Tiny12Page(PageContext context) : FusePage(std::move(context)) {
    caption = "Tiny 10/11 Fuses";
    brownOutChoice = makeChoice("BrownOut", "Brown-out detection", {"Disabled", "Enabled"});
    bodLevelChoice = makeChoice("BodLevel", "Brown-out level", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    resetDisableChoice = makeChoice("ResetDisable", "Reset Disable", {"Pin 1 is Reset", "Pin 1 is IO"});
    startUpChoice = makeChoice("StartUp", "Fast Start:", {});
    internalCapChoice = makeChoice("INtCap", "Int Cap", {});
    // No table pattern names the letters these stand for.
    startUpChoice.visible = internalCapChoice.visible = false;
    clockGroup = makeLabel("ClockGroup", "Clock Source");
    clockSourceChoice = makeChoice("ClockSource", "Clock Source", {});
    ckselList.name = "CKSEL";
}

At90s4433Page::At90s4433Page(PageContext context) : Tiny12Page(std::move(context)) {
    resetDisableChoice.visible = false;
    startUpChoice.visible = false;
}

void Tiny12Page::setupClockSourceLines(std::string_view lines) {
    clockSourceChoice.items = splitLines(lines);
}

void Tiny12Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    resetDisableChoice.enabled = hasLetter(p, 'D');
    if (resetDisableChoice.enabled) resetDisableChoice.select(bitOf(p, v, 'D', '1') == '1' ? 0 : 1);
    brownOutChoice.enabled = bodLevelChoice.enabled = hasLetter(p, 'H');
    if (brownOutChoice.enabled) {
        brownOutChoice.select(bitOf(p, v, 'H', '1') == '1' ? 0 : 1);
        bodLevelChoice.select(bitOf(p, v, 'I', '1') == '1' ? 0 : 1);
    }
    // This page's boxes show unprogrammed bits.
    fillCksel(ckselList, p, v, '1');
    clockSourceChoice.select(clockValue(p, v));
}

std::string Tiny12Page::lowFuseBits() {
    return rebuild(fusePattern, fuseBits_, [this](char c) -> std::optional<char> {
        if (isClockLetter(c)) return ckselBit(ckselList, c, '1');
        switch (c) {
            case 'D':
                return resetDisableChoice.itemIndex == 0 ? '1' : '0';
            case 'K':
                return '0';
            case 'H':
                return zeroWhen(brownOutChoice.itemIndex == 1);
            case 'I':
                return zeroWhen(bodLevelChoice.itemIndex == 1);
            default:
                return std::nullopt;
        }
    });
}

std::uint8_t Tiny12Page::lockBits() {
    return constantLock(lockModeChoice.itemIndex);
}

void Tiny12Page::onClockSourceChosen(int index) {
    clockSourceChoice.select(index);
    if (clockSourceChoice.itemIndex < 0) return;
    const auto current = devices::bitTextToByte(lowFuseBits());
    const auto value = static_cast<std::uint8_t>((current & keepMaskFor(ckselList.items.size())) |
                                                 clockSourceChoice.itemIndex);
    setupLowFuse(fusePattern, devices::byteToBitText(value));
    notifyChanged();
}

void Tiny12Page::choose(Choice& list, int index) {
    if (&list == &clockSourceChoice) {
        onClockSourceChosen(index);
        return;
    }
    if (&list == &lockModeChoice) {
        onLockModeChosen(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

std::vector<PageOption> Tiny12Page::options() const {
    std::vector<PageOption> out;
    appendCkselView(out, ckselList);
    appendChoice(out, clockSourceChoice, "");
    appendChoice(out, brownOutChoice, "");
    appendChoice(out, bodLevelChoice, "");
    appendChoice(out, resetDisableChoice, "");
    appendChoice(out, lockModeChoice, lockLabel.caption);
    return out;
}

bool Tiny12Page::setChoice(std::string_view name, int index) {
    for (Choice* list : {&clockSourceChoice, &brownOutChoice, &bodLevelChoice, &resetDisableChoice, &lockModeChoice}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

// ---------------- Tiny22Page ----------------

Tiny22Page::Tiny22Page(PageContext context) : FusePage(std::move(context)) {
    rcenChoice = makeChoice("RCEN", "RCEN Fuse:", {"Use External Clock", "Use Internal RC"});
    fastStartChoice = makeChoice("FSTRT", "FSTRT Fuse:", {"Fast Start Disabled", "Fast Start Enabled"});
    spienBox = makeCheck("SPIEN", "Serial Programming Enabled");
    spienBox.enabled = false;
}

void Tiny22Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    rcenChoice.enabled = hasLetter(p, 'L');
    if (rcenChoice.enabled) rcenChoice.select(bitOf(p, v, 'L', '1') == '1' ? 0 : 1);
    fastStartChoice.enabled = hasLetter(p, 'M');
    if (fastStartChoice.enabled) fastStartChoice.select(bitOf(p, v, 'M', '1') == '1' ? 0 : 1);
}

std::string Tiny22Page::lowFuseBits() {
    return rebuild(fusePattern, fuseBits_, [this](char c) -> std::optional<char> {
        if (c == 'L') return rcenChoice.itemIndex == 0 ? '1' : '0';
        if (c == 'M') return fastStartChoice.itemIndex == 0 ? '1' : '0';
        return std::nullopt;
    });
}

std::uint8_t Tiny22Page::lockBits() {
    return constantLock(lockModeChoice.itemIndex);
}

std::vector<PageOption> Tiny22Page::options() const {
    std::vector<PageOption> out;
    appendChoice(out, rcenChoice, "");
    appendChoice(out, fastStartChoice, "");
    appendChoice(out, lockModeChoice, lockLabel.caption);
    return out;
}

bool Tiny22Page::setChoice(std::string_view name, int index) {
    for (Choice* list : {&rcenChoice, &fastStartChoice}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            list->select(index);
            notifyChanged();
            return true;
        }
    }
    return FusePage::setChoice(name, index);
}

// ---------------- Mega103Page ----------------

Mega103Page::Mega103Page(PageContext context) : FusePage(std::move(context)) {
    eesaveChoice = makeChoice("EESAVE", "EESAVE", {"Unprogrammed", "Programmed"});
    startUpChoice = makeChoice("Startup", "Start-up time",
                         {"5 CK (SUT 00)", "512 WDT CYCLES (SUT 01)", "4K WDT CYCLES (SUT 10)",
                          "16K WDT CYCLES (SUT 11)"});
}

void Mega103Page::setupLowFuse(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    fusePattern = p;
    fuseBits_ = v;
    if (hasLetter(p, 'Q')) eesaveChoice.select(bitOf(p, v, 'Q', '1') == '1' ? 0 : 1);
    if (hasLetter(p, 'R') || hasLetter(p, 'S')) {
        startUpChoice.select(bit(bitOf(p, v, 'S', '0')) * 2 + bit(bitOf(p, v, 'R', '0')));
    }
}

std::string Mega103Page::lowFuseBits() {
    return rebuild(fusePattern, fuseBits_, [this](char c) -> std::optional<char> {
        switch (c) {
            case 'Q':
                return eesaveChoice.itemIndex == 0 ? '1' : '0';
            case 'R':
                if (startUpChoice.itemIndex < 0) return std::nullopt;
                return (startUpChoice.itemIndex & 1) ? '1' : '0';
            case 'S':
                if (startUpChoice.itemIndex < 0) return std::nullopt;
                return (startUpChoice.itemIndex & 2) ? '1' : '0';
            default:
                return std::nullopt;
        }
    });
}

std::vector<PageOption> Mega103Page::options() const {
    std::vector<PageOption> out;
    appendChoice(out, eesaveChoice, "");
    appendChoice(out, startUpChoice, "");
    appendChoice(out, lockModeChoice, lockLabel.caption);
    return out;
}

bool Mega103Page::setChoice(std::string_view name, int index) {
    for (Choice* list : {&eesaveChoice, &startUpChoice}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            list->select(index);
            notifyChanged();
            return true;
        }
    }
    return FusePage::setChoice(name, index);
}

}  // namespace drumlo::fuses
