#include "fuses/fuse_page.h"

#include <stdexcept>

#include "devices/fuse_bits.h"
#include "fuses/atmega128_page.h"
#include "fuses/classic_pages.h"

namespace drumlo::fuses {

using devices::TGetFuseForm;

TFamily familyOfInterface(devices::TProgrammerSupportMember theHardware) {
    switch (theHardware) {
        case devices::ka_jtag:
            return TFamily::jtag;
        case devices::ka_tdi:
            return TFamily::tpi;
        case devices::ka_updi:
        case devices::ka_updi_avr:
            return TFamily::updi;
        case devices::ka_pdi:
            return TFamily::pdi;
        default:
            return TFamily::isp;
    }
}

char bitOf(std::string_view pattern, std::string_view bits, char letter, char missing) {
    const std::size_t pos = pattern.find(letter);
    if (pos == std::string_view::npos || pos >= bits.size()) return missing;
    return bits[pos];
}

std::string rebuild(std::string_view pattern, std::string_view previous,
                    const std::function<std::optional<char>(char)>& bit) {
    std::string out(pattern);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '0' || c == '1') continue;
        if (auto b = bit(c)) {
            out[i] = *b;
        } else if (i < previous.size()) {
            // No control on this page stands for the letter: keep the bit
            // rather than produce a text that is no value at all.
            out[i] = previous[i];
        }
    }
    return out;
}

void requireByteTexts(std::string_view pattern, std::string_view bits) {
    if (pattern.size() != 8 || bits.size() != 8) {
        throw std::invalid_argument("fuse page set up with pattern \"" + std::string(pattern) +
                                    "\" and value \"" + std::string(bits) + "\"");
    }
}

int modeFromPair(char low, char high) {
    if (low == '1' && high == '1') return 0;
    if (low == '0' && high == '1') return 1;
    if (low == '0' && high == '0') return 2;
    return 3;
}

std::uint8_t applyModeToPair(std::uint8_t value, int mode, int lowBit) {
    switch (mode) {
        case 1:
            return devices::ClearBit(value, lowBit);
        case 2:
            return devices::ClearBit(devices::ClearBit(value, lowBit), lowBit + 1);
        case 3:
            return devices::ClearBit(value, lowBit + 1);
        default:
            return value;
    }
}

void appendChoice(std::vector<TPageOption>& out, const TChoice& c, const std::string& caption) {
    if (!c.visible || !c.enabled) return;
    out.push_back(
        {c.name, caption.empty() ? c.caption : caption, true, false, c.items, c.itemIndex, true});
}

void appendCheck(std::vector<TPageOption>& out, const TCheckBox& c, const std::string& name) {
    if (!c.visible || !c.enabled) return;
    out.push_back({name, c.caption, false, c.checked, {}, -1, true});
}

TBaseFuseForm::TBaseFuseForm(TPageContext context) : context_(std::move(context)) {
    SecuritySelector.name = "SecuritySelector";
    SecuritySelector.items = {"Mode 1 - No Protection", "Mode 2 - No Further Writes",
                              "Mode 3 - No Further Reads or Writes"};
    SecuritySelector.itemIndex = 0;
}

void TBaseFuseForm::notifyChanged() const {
    if (context_.changed) context_.changed();
}

void TBaseFuseForm::warn(const std::string& text) const {
    if (context_.prompt != nullptr) context_.prompt->tell(link::PromptKind::Warning, text);
}

namespace {
[[noreturn]] void abstractCall(const char* what) {
    throw std::logic_error(std::string("this fuse page has no ") + what);
}
}  // namespace

void TBaseFuseForm::SetupFuses(std::string_view, std::string_view) {
    abstractCall("low fuse byte");
}
void TBaseFuseForm::SetupExtFuses(std::string_view, std::string_view) {
    abstractCall("extended fuse byte");
}
void TBaseFuseForm::SetupHighFuses(std::string_view, std::string_view) {
    abstractCall("high fuse byte");
}
void TBaseFuseForm::SetupExtFuses2(std::string_view, std::string_view) {
    abstractCall("second extended fuse byte");
}
void TBaseFuseForm::SetupExtFuses3(std::string_view, std::string_view) {
    abstractCall("third extended fuse byte");
}
void TBaseFuseForm::SetupWatchdogPeriodLines(std::string_view) {
    abstractCall("watchdog period");
}
std::string TBaseFuseForm::GetFuses() {
    abstractCall("low fuse byte");
}
std::string TBaseFuseForm::GetExtFuses() {
    abstractCall("extended fuse byte");
}
std::string TBaseFuseForm::GetExtFuses2() {
    abstractCall("second extended fuse byte");
}
std::string TBaseFuseForm::GetExtFuses3() {
    abstractCall("third extended fuse byte");
}
std::string TBaseFuseForm::GetHighFuses() {
    abstractCall("high fuse byte");
}

void TBaseFuseForm::SetupLockBits(std::string_view alockstr, std::string_view Defaults) {
    setupBaseLock(alockstr, Defaults);
}

std::uint8_t TBaseFuseForm::GetLockBits() {
    return baseLockBits();
}

void TBaseFuseForm::setupBaseLock(std::string_view alockstr, std::string_view bits) {
    requireByteTexts(alockstr, bits);
    FLockStr = alockstr;
    FLockVal = bits;
    const char t = bitOf(alockstr, bits, 'T', '1');
    const char u = bitOf(alockstr, bits, 'U', '1');
    const int mode = modeFromPair(t, u);
    // T set with U clear is no mode of the list: the selection stays.
    if (mode < 3) SecuritySelector.itemIndex = mode;
}

std::uint8_t TBaseFuseForm::baseLockBits() const {
    std::string text = FLockStr;
    for (char& c : text) {
        if (c == 'T') c = SecuritySelector.itemIndex == 0 ? '1' : '0';
        if (c == 'U') c = SecuritySelector.itemIndex == 2 ? '0' : '1';
    }
    return devices::bitTextToByte(text);
}

void TBaseFuseForm::ReadLockBits(std::string_view NewDefaults, std::string_view ReadPatternString) {
    if (ReadPatternString.empty()) {
        SetupLockBits(FLockStr, NewDefaults);
        return;
    }
    const std::string keep = FLockStr;
    SetupLockBits(ReadPatternString, NewDefaults);
    FLockStr = keep;
}

void TBaseFuseForm::SecuritySelectorClick(int index) {
    SecuritySelector.select(index);
    notifyChanged();
}

std::vector<TPageOption> TBaseFuseForm::options() const {
    std::vector<TPageOption> out;
    if (SecuritySelector.visible && SecuritySelector.enabled) {
        out.push_back({SecuritySelector.name, LockLabel.caption, true, false,
                       SecuritySelector.items, SecuritySelector.itemIndex, true});
    }
    return out;
}

bool TBaseFuseForm::setCheck(std::string_view, bool) {
    return false;
}

bool TBaseFuseForm::setChoice(std::string_view name, int index) {
    if (sameText(name, SecuritySelector.name) && SecuritySelector.visible &&
        SecuritySelector.enabled) {
        SecuritySelectorClick(index);
        return true;
    }
    return false;
}

std::unique_ptr<TBaseFuseForm> GetNewForm(TGetFuseForm form, TPageContext context) {
    switch (form) {
        case TGetFuseForm::Tatmega128f:
            return std::make_unique<Tatmega128f>(std::move(context));
        case TGetFuseForm::Tfmega83163:
            return std::make_unique<Tfmega83163>(std::move(context));
        case TGetFuseForm::Tftiny1011:
            return std::make_unique<Tftiny1011>(std::move(context));
        case TGetFuseForm::Tftiny2:
            return std::make_unique<Tftiny2>(std::move(context));
        case TGetFuseForm::Tf8535tiny22:
            return std::make_unique<Tf8535tiny22>(std::move(context));
        case TGetFuseForm::Tfmega103:
            return std::make_unique<Tfmega103>(std::move(context));
        case TGetFuseForm::TBaseFuseForm:
            break;
    }
    return std::make_unique<TBaseFuseForm>(std::move(context));
}

}  // namespace drumlo::fuses
