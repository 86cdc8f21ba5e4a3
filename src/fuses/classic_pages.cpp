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

TChoice makeChoice(const char* name, const char* caption, std::vector<std::string> items) {
    TChoice c;
    c.name = name;
    c.caption = caption;
    c.items = std::move(items);
    return c;
}

TCheckBox makeCheck(const char* name, const char* caption) {
    TCheckBox c;
    c.name = name;
    c.caption = caption;
    return c;
}

void fillCksel(TCheckList& cksel, std::string_view p, std::string_view v, char checkedWhen) {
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

std::optional<char> ckselBit(const TCheckList& cksel, char letter, char whenChecked) {
    for (const auto& item : cksel.items) {
        if (item.letter == letter)
            return item.checked ? whenChecked : (whenChecked == '0' ? '1' : '0');
    }
    return std::nullopt;
}

bool isClockLetter(char c) {
    return c == 'A' || c == 'B' || c == 'C' || c == 'F';
}

void appendCkselView(std::vector<TPageOption>& out, const TCheckList& cksel) {
    for (const auto& item : cksel.items) {
        out.push_back({item.caption, item.caption, false, item.checked, {}, -1, false});
    }
}

}  // namespace

// ---------------- Tfmega83163 ----------------

Tfmega83163::Tfmega83163(TPageContext context) : TBaseFuseForm(std::move(context)) {
    SPIEN = makeCheck("SPIEN", "Serial Programming Enabled");
    BrownOut = makeChoice("BrownOut", "Brown-out detection", {"Disabled", "Enabled"});
    BodLevel = makeChoice("BodLevel", "Brown-out level", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    JTAGEN = makeCheck("JTAGEN", "JTAG Enable");
    EESAVE = makeCheck("EESAVE", "EEPROM Save");
    OCDEN = makeCheck("OCDEN", "OCDEN");
    ResetVector =
        makeChoice("ResetVector", "Reset vector", {"Application ($0000)   ", "Boot Block"});
    BootSizeLabel = makeLabel("BootSizeLabel", "Boot Block Size:");
    BootSize = makeChoice("BootSize", "", {});
    ClockGroup = makeLabel("ClockGroup", "Clock Source");
    ClockSource = makeChoice("ClockSource", "Clock Source", {});
    CKSEL.name = "CKSEL";
    LockLabel.caption = "ISP Lock bits:";
    BootBlockGroup = makeLabel("BootBlockGroup", "Boot Block Lock Bits:");
    BootBLockB0 =
        makeChoice("BootBLockB0", "Boot Block Lock Bits 0",
                   {"Mode 1 - No Restrictions", "Mode 2 - No Boot Section SPM writes to App",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No Boot Section LPM to App"});
    BootBlockB1 =
        makeChoice("BootBlockB1", "Boot Block Lock Bits 1",
                   {"Mode 1 - No Restrictions", "Mode 2 - No App SPM writes to Boot Loader.",
                    "Mode 3 - Mode 2 + Mode 4", "Mode 4 - No App LPM to Boot Loader."});
    BootBLockB0.itemIndex = 0;
    BootBlockB1.itemIndex = 0;
    // Shown only when the patterns name them.
    SPIEN.visible = SPIEN.enabled = false;
    JTAGEN.visible = EESAVE.visible = OCDEN.visible = false;
}

void Tfmega83163::SetupBootStrings(std::string_view AText) {
    BootSize.items = splitLines(AText);
}

void Tfmega83163::SetupClockSourceStrings(std::string_view AText) {
    ClockSource.items = splitLines(AText);
}

void Tfmega83163::setupNandO(std::string_view p, std::string_view v) {
    if (hasLetter(p, 'N')) {
        ResetVector.enabled = true;
        ResetVector.select(bitOf(p, v, 'N', '1') == '1' ? 0 : 1);
    }
}

void Tfmega83163::SetupFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    FFuseStr = p;
    FFuseVal = v;
    CKSEL.items.clear();
    SPIEN.visible = SPIEN.enabled = hasLetter(p, 'K');
    // A checked box means programmed, as everywhere else on the pages.
    if (SPIEN.visible) SPIEN.checked = bitOf(p, v, 'K', '0') == '0';
    fillCksel(CKSEL, p, v, '0');
    const int clock = clockValue(p, v);
    if (hasLetter(p, 'O')) {
        BootSize.visible = BootSizeLabel.visible = true;
        BootSize.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    } else if (!hasLetter(FHighFuseStr, 'O')) {
        ResetVector.enabled = false;
        BootSize.visible = BootSizeLabel.visible = false;
    }
    if (hasLetter(p, 'H')) {
        BrownOut.enabled = BodLevel.enabled = true;
        BrownOut.select(bitOf(p, v, 'H', '1') == '1' ? 0 : 1);
        BodLevel.select(bitOf(p, v, 'I', '1') == '1' ? 0 : 1);
    } else {
        BrownOut.enabled = BodLevel.enabled = false;
    }
    if (hasLetter(p, 'N')) {
        setupNandO(p, v);
    } else if (!hasLetter(FHighFuseStr, 'N')) {
        ResetVector.enabled = false;
    }
    ClockSource.select(clock);
}

void Tfmega83163::SetupHighFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    FHighFuseStr = p;
    FHighFuseVal = v;
    for (auto [letter, box] :
         {std::pair{'Q', &EESAVE}, std::pair{'Z', &JTAGEN}, std::pair{'G', &OCDEN}}) {
        box->visible = box->enabled = hasLetter(p, letter);
        if (box->visible) box->checked = bitOf(p, v, letter, '1') == '0';
    }
    if (hasLetter(p, 'P')) {
        BootSize.visible = BootSize.enabled = BootSizeLabel.visible = true;
        BootSize.select(3 - (bit(bitOf(p, v, 'P', '1')) * 2 + bit(bitOf(p, v, 'O', '1'))));
    } else {
        BootSize.visible = BootSizeLabel.visible = false;
    }
    if (hasLetter(p, 'N')) {
        setupNandO(p, v);
    } else if (!hasLetter(FFuseStr, 'N')) {
        ResetVector.enabled = false;
    }
}

std::string Tfmega83163::readBack(std::string_view pattern, std::string_view previous) const {
    return rebuild(pattern, previous, [this](char c) -> std::optional<char> {
        if (isClockLetter(c)) return ckselBit(CKSEL, c, '0');
        switch (c) {
            case 'H':
                return zeroWhen(BrownOut.itemIndex == 1);
            case 'I':
                return zeroWhen(BodLevel.itemIndex == 1);
            case 'N':
                return zeroWhen(ResetVector.itemIndex == 1);
            case 'G':
                return zeroWhen(OCDEN.checked);
            case 'Q':
                return zeroWhen(EESAVE.checked);
            case 'Z':
                return zeroWhen(JTAGEN.checked);
            case 'O':
                if (BootSize.itemIndex < 0) return std::nullopt;
                return BootSize.itemIndex == 0 || BootSize.itemIndex == 2 ? '1' : '0';
            case 'P':
                if (BootSize.itemIndex < 0) return std::nullopt;
                return BootSize.itemIndex == 0 || BootSize.itemIndex == 1 ? '1' : '0';
            case 'K':
                // SPIEN stays programmed unless its box is shown and cleared.
                return zeroWhen(!SPIEN.visible || SPIEN.checked);
            default:
                return std::nullopt;
        }
    });
}

std::string Tfmega83163::GetFuses() {
    return readBack(FFuseStr, FFuseVal);
}
std::string Tfmega83163::GetHighFuses() {
    return readBack(FHighFuseStr, FHighFuseVal);
}

void Tfmega83163::SetupLockBits(std::string_view alockstr, std::string_view Defaults) {
    setupBaseLock(alockstr, Defaults);
    const auto p = alockstr;
    const auto v = Defaults;
    if (hasLetter(p, 'V')) {
        BootBLockB0.select(modeFromPair(bitOf(p, v, 'V', '1'), bitOf(p, v, 'W', '1')));
    }
    if (hasLetter(p, 'X')) {
        BootBlockB1.select(modeFromPair(bitOf(p, v, 'X', '1'), bitOf(p, v, 'Y', '1')));
    }
}

std::uint8_t Tfmega83163::GetLockBits() {
    std::uint8_t result = constantLock(SecuritySelector.itemIndex);
    auto apply = [&result](const TChoice& list, int lowBit) {
        result = applyModeToPair(result, list.itemIndex, lowBit);
    };
    apply(BootBLockB0, 2);
    apply(BootBlockB1, 4);
    return result;
}

void Tfmega83163::ClockSourceChange(int index) {
    ClockSource.select(index);
    if (ClockSource.itemIndex < 0) return;
    const auto current = devices::bitTextToByte(GetFuses());
    const auto value = static_cast<std::uint8_t>((current & keepMaskFor(CKSEL.items.size())) |
                                                 ClockSource.itemIndex);
    SetupFuses(FFuseStr, devices::byteToBitText(value));
    notifyChanged();
}

void Tfmega83163::click(TCheckBox& box, bool checked) {
    box.checked = checked;
    notifyChanged();
}

void Tfmega83163::choose(TChoice& list, int index) {
    if (&list == &ClockSource) {
        ClockSourceChange(index);
        return;
    }
    if (&list == &SecuritySelector) {
        SecuritySelectorClick(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

std::vector<TPageOption> Tfmega83163::options() const {
    std::vector<TPageOption> out;
    appendCheck(out, SPIEN, "SPIEN");
    appendCheck(out, JTAGEN, "JTAGEN");
    appendCheck(out, EESAVE, "EESAVE");
    appendCheck(out, OCDEN, "OCDEN");
    appendCkselView(out, CKSEL);
    appendChoice(out, ClockSource, "");
    appendChoice(out, BrownOut, "");
    appendChoice(out, BodLevel, "");
    appendChoice(out, ResetVector, "");
    appendChoice(out, BootSize, BootSizeLabel.caption);
    appendChoice(out, SecuritySelector, LockLabel.caption);
    appendChoice(out, BootBLockB0, "");
    appendChoice(out, BootBlockB1, "");
    return out;
}

bool Tfmega83163::setCheck(std::string_view name, bool on) {
    for (TCheckBox* box : {&SPIEN, &JTAGEN, &EESAVE, &OCDEN}) {
        if (sameText(name, box->name) && box->visible && box->enabled) {
            click(*box, on);
            return true;
        }
    }
    return false;
}

bool Tfmega83163::setChoice(std::string_view name, int index) {
    for (TChoice* list : {&ClockSource, &BrownOut, &BodLevel, &ResetVector, &BootSize,
                          &SecuritySelector, &BootBLockB0, &BootBlockB1}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

// ---------------- Tftiny1011 / Tftiny2 ----------------

Tftiny1011::Tftiny1011(TPageContext context) : TBaseFuseForm(std::move(context)) {
    Caption = "Tiny 10/11 Fuses";
    BrownOut = makeChoice("BrownOut", "Brown-out detection", {"Disabled", "Enabled"});
    BodLevel = makeChoice("BodLevel", "Brown-out level", {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"});
    ResetDisable = makeChoice("ResetDisable", "Reset Disable", {"Pin 1 is Reset", "Pin 1 is IO"});
    StartUp = makeChoice("StartUp", "Fast Start:", {});
    INtCap = makeChoice("INtCap", "Int Cap", {});
    // No table pattern names the letters these stand for.
    StartUp.visible = INtCap.visible = false;
    ClockGroup = makeLabel("ClockGroup", "Clock Source");
    ClockSource = makeChoice("ClockSource", "Clock Source", {});
    CKSEL.name = "CKSEL";
}

Tftiny2::Tftiny2(TPageContext context) : Tftiny1011(std::move(context)) {
    ResetDisable.visible = false;
    StartUp.visible = false;
}

void Tftiny1011::SetupClockSourceStrings(std::string_view AText) {
    ClockSource.items = splitLines(AText);
}

void Tftiny1011::SetupFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    FFuseStr = p;
    FFuseVal = v;
    ResetDisable.enabled = hasLetter(p, 'D');
    if (ResetDisable.enabled) ResetDisable.select(bitOf(p, v, 'D', '1') == '1' ? 0 : 1);
    BrownOut.enabled = BodLevel.enabled = hasLetter(p, 'H');
    if (BrownOut.enabled) {
        BrownOut.select(bitOf(p, v, 'H', '1') == '1' ? 0 : 1);
        BodLevel.select(bitOf(p, v, 'I', '1') == '1' ? 0 : 1);
    }
    // This page's boxes show unprogrammed bits.
    fillCksel(CKSEL, p, v, '1');
    ClockSource.select(clockValue(p, v));
}

std::string Tftiny1011::GetFuses() {
    return rebuild(FFuseStr, FFuseVal, [this](char c) -> std::optional<char> {
        if (isClockLetter(c)) return ckselBit(CKSEL, c, '1');
        switch (c) {
            case 'D':
                return ResetDisable.itemIndex == 0 ? '1' : '0';
            case 'K':
                return '0';
            case 'H':
                return zeroWhen(BrownOut.itemIndex == 1);
            case 'I':
                return zeroWhen(BodLevel.itemIndex == 1);
            default:
                return std::nullopt;
        }
    });
}

std::uint8_t Tftiny1011::GetLockBits() {
    return constantLock(SecuritySelector.itemIndex);
}

void Tftiny1011::ClockSourceChange(int index) {
    ClockSource.select(index);
    if (ClockSource.itemIndex < 0) return;
    const auto current = devices::bitTextToByte(GetFuses());
    const auto value = static_cast<std::uint8_t>((current & keepMaskFor(CKSEL.items.size())) |
                                                 ClockSource.itemIndex);
    SetupFuses(FFuseStr, devices::byteToBitText(value));
    notifyChanged();
}

void Tftiny1011::choose(TChoice& list, int index) {
    if (&list == &ClockSource) {
        ClockSourceChange(index);
        return;
    }
    if (&list == &SecuritySelector) {
        SecuritySelectorClick(index);
        return;
    }
    list.select(index);
    notifyChanged();
}

std::vector<TPageOption> Tftiny1011::options() const {
    std::vector<TPageOption> out;
    appendCkselView(out, CKSEL);
    appendChoice(out, ClockSource, "");
    appendChoice(out, BrownOut, "");
    appendChoice(out, BodLevel, "");
    appendChoice(out, ResetDisable, "");
    appendChoice(out, SecuritySelector, LockLabel.caption);
    return out;
}

bool Tftiny1011::setChoice(std::string_view name, int index) {
    for (TChoice* list : {&ClockSource, &BrownOut, &BodLevel, &ResetDisable, &SecuritySelector}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            choose(*list, index);
            return true;
        }
    }
    return false;
}

// ---------------- Tf8535tiny22 ----------------

Tf8535tiny22::Tf8535tiny22(TPageContext context) : TBaseFuseForm(std::move(context)) {
    RCEN = makeChoice("RCEN", "RCEN Fuse:", {"Use External Clock", "Use Internal RC"});
    FSTRT = makeChoice("FSTRT", "FSTRT Fuse:", {"Fast Start Disabled", "Fast Start Enabled"});
    SPIEN = makeCheck("SPIEN", "Serial Programming Enabled");
    SPIEN.enabled = false;
}

void Tf8535tiny22::SetupFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    FFuseStr = p;
    FFuseVal = v;
    RCEN.enabled = hasLetter(p, 'L');
    if (RCEN.enabled) RCEN.select(bitOf(p, v, 'L', '1') == '1' ? 0 : 1);
    FSTRT.enabled = hasLetter(p, 'M');
    if (FSTRT.enabled) FSTRT.select(bitOf(p, v, 'M', '1') == '1' ? 0 : 1);
}

std::string Tf8535tiny22::GetFuses() {
    return rebuild(FFuseStr, FFuseVal, [this](char c) -> std::optional<char> {
        if (c == 'L') return RCEN.itemIndex == 0 ? '1' : '0';
        if (c == 'M') return FSTRT.itemIndex == 0 ? '1' : '0';
        return std::nullopt;
    });
}

std::uint8_t Tf8535tiny22::GetLockBits() {
    return constantLock(SecuritySelector.itemIndex);
}

std::vector<TPageOption> Tf8535tiny22::options() const {
    std::vector<TPageOption> out;
    appendChoice(out, RCEN, "");
    appendChoice(out, FSTRT, "");
    appendChoice(out, SecuritySelector, LockLabel.caption);
    return out;
}

bool Tf8535tiny22::setChoice(std::string_view name, int index) {
    for (TChoice* list : {&RCEN, &FSTRT}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            list->select(index);
            notifyChanged();
            return true;
        }
    }
    return TBaseFuseForm::setChoice(name, index);
}

// ---------------- Tfmega103 ----------------

Tfmega103::Tfmega103(TPageContext context) : TBaseFuseForm(std::move(context)) {
    EESAVE = makeChoice("EESAVE", "EESAVE", {"Unprogrammed", "Programmed"});
    Startup = makeChoice("Startup", "Start-up time",
                         {"5 CK (SUT 00)", "512 WDT CYCLES (SUT 01)", "4K WDT CYCLES (SUT 10)",
                          "16K WDT CYCLES (SUT 11)"});
}

void Tfmega103::SetupFuses(std::string_view p, std::string_view v) {
    requireByteTexts(p, v);
    FFuseStr = p;
    FFuseVal = v;
    if (hasLetter(p, 'Q')) EESAVE.select(bitOf(p, v, 'Q', '1') == '1' ? 0 : 1);
    if (hasLetter(p, 'R') || hasLetter(p, 'S')) {
        Startup.select(bit(bitOf(p, v, 'S', '0')) * 2 + bit(bitOf(p, v, 'R', '0')));
    }
}

std::string Tfmega103::GetFuses() {
    return rebuild(FFuseStr, FFuseVal, [this](char c) -> std::optional<char> {
        switch (c) {
            case 'Q':
                return EESAVE.itemIndex == 0 ? '1' : '0';
            case 'R':
                if (Startup.itemIndex < 0) return std::nullopt;
                return (Startup.itemIndex & 1) ? '1' : '0';
            case 'S':
                if (Startup.itemIndex < 0) return std::nullopt;
                return (Startup.itemIndex & 2) ? '1' : '0';
            default:
                return std::nullopt;
        }
    });
}

std::vector<TPageOption> Tfmega103::options() const {
    std::vector<TPageOption> out;
    appendChoice(out, EESAVE, "");
    appendChoice(out, Startup, "");
    appendChoice(out, SecuritySelector, LockLabel.caption);
    return out;
}

bool Tfmega103::setChoice(std::string_view name, int index) {
    for (TChoice* list : {&EESAVE, &Startup}) {
        if (sameText(name, list->name) && list->visible && list->enabled) {
            list->select(index);
            notifyChanged();
            return true;
        }
    }
    return TBaseFuseForm::setChoice(name, index);
}

}  // namespace drumlo::fuses
