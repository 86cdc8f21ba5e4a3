#include "fuses/fuse_page.h"

#include <stdexcept>

#include "devices/fuse_bits.h"
#include "fuses/mega128_page.h"
#include "fuses/classic_pages.h"

namespace drumlo::fuses {

using devices::FusePageKind;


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
            return devices::clearBit(value, lowBit);
        case 2:
            return devices::clearBit(devices::clearBit(value, lowBit), lowBit + 1);
        case 3:
            return devices::clearBit(value, lowBit + 1);
        default:
            return value;
    }
}

void appendChoice(std::vector<PageOption>& out, const Choice& c, const std::string& caption) {
    if (!c.visible || !c.enabled) return;
    out.push_back(
        {c.name, caption.empty() ? c.caption : caption, true, false, c.items, c.itemIndex, true});
}

void appendCheck(std::vector<PageOption>& out, const CheckBox& c, const std::string& name) {
    if (!c.visible || !c.enabled) return;
    out.push_back({name, c.caption, false, c.checked, {}, -1, true});
}

FusePage::FusePage(PageContext context) : context_(std::move(context)) {
    lockModeChoice.name = "SecuritySelector";
    lockModeChoice.items = {"Mode 1 - No Protection", "Mode 2 - No Further Writes",
                              "Mode 3 - No Further Reads or Writes"};
    lockModeChoice.itemIndex = 0;
}

void FusePage::notifyChanged() const {
    if (context_.changed) context_.changed();
}

void FusePage::warn(const std::string& text) const {
    if (context_.prompt != nullptr) context_.prompt->tell(PromptKind::Warning, text);
}

namespace {
[[noreturn]] void abstractCall(const char* what) {
    throw std::logic_error(std::string("this fuse page has no ") + what);
}
}  // namespace

void FusePage::setupLowFuse(std::string_view, std::string_view) {
    abstractCall("low fuse byte");
}
void FusePage::setupExtFuse(std::string_view, std::string_view) {
    abstractCall("extended fuse byte");
}
void FusePage::setupHighFuse(std::string_view, std::string_view) {
    abstractCall("high fuse byte");
}
void FusePage::setupExtFuse2(std::string_view, std::string_view) {
    abstractCall("second extended fuse byte");
}
void FusePage::setupExtFuse3(std::string_view, std::string_view) {
    abstractCall("third extended fuse byte");
}
void FusePage::setupWatchdogPeriodLines(std::string_view) {
    abstractCall("watchdog period");
}
std::string FusePage::lowFuseBits() {
    abstractCall("low fuse byte");
}
std::string FusePage::extFuseBits() {
    abstractCall("extended fuse byte");
}
std::string FusePage::extFuse2Bits() {
    abstractCall("second extended fuse byte");
}
std::string FusePage::extFuse3Bits() {
    abstractCall("third extended fuse byte");
}
std::string FusePage::highFuseBits() {
    abstractCall("high fuse byte");
}

void FusePage::setupLockBits(std::string_view alockstr, std::string_view bits) {
    setupBaseLock(alockstr, bits);
}

std::uint8_t FusePage::lockBits() {
    return baseLockBits();
}

void FusePage::setupBaseLock(std::string_view alockstr, std::string_view bits) {
    requireByteTexts(alockstr, bits);
    lockPattern = alockstr;
    lockBits_ = bits;
    const char t = bitOf(alockstr, bits, 'T', '1');
    const char u = bitOf(alockstr, bits, 'U', '1');
    const int mode = modeFromPair(t, u);
    // T set with U clear is no mode of the list: the selection stays.
    if (mode < 3) lockModeChoice.itemIndex = mode;
}

std::uint8_t FusePage::baseLockBits() const {
    std::string text = lockPattern;
    for (char& c : text) {
        if (c == 'T') c = lockModeChoice.itemIndex == 0 ? '1' : '0';
        if (c == 'U') c = lockModeChoice.itemIndex == 2 ? '0' : '1';
    }
    return devices::bitTextToByte(text);
}

void FusePage::reloadLockBits(std::string_view bits, std::string_view readPattern) {
    if (readPattern.empty()) {
        setupLockBits(lockPattern, bits);
        return;
    }
    const std::string keep = lockPattern;
    setupLockBits(readPattern, bits);
    lockPattern = keep;
}

void FusePage::onLockModeChosen(int index) {
    lockModeChoice.select(index);
    notifyChanged();
}

std::vector<PageOption> FusePage::options() const {
    std::vector<PageOption> out;
    if (lockModeChoice.visible && lockModeChoice.enabled) {
        out.push_back({lockModeChoice.name, lockLabel.caption, true, false,
                       lockModeChoice.items, lockModeChoice.itemIndex, true});
    }
    return out;
}

bool FusePage::setCheck(std::string_view, bool) {
    return false;
}

bool FusePage::setChoice(std::string_view name, int index) {
    if (sameText(name, lockModeChoice.name) && lockModeChoice.visible &&
        lockModeChoice.enabled) {
        onLockModeChosen(index);
        return true;
    }
    return false;
}

std::unique_ptr<FusePage> makeFusePage(FusePageKind form, PageContext context) {
    switch (form) {
        case FusePageKind::Mega128:
            return std::make_unique<Mega128Page>(std::move(context));
        case FusePageKind::Mega163:
            return std::make_unique<Mega163Page>(std::move(context));
        case FusePageKind::Tiny12:
            return std::make_unique<Tiny12Page>(std::move(context));
        case FusePageKind::At90s4433:
            return std::make_unique<At90s4433Page>(std::move(context));
        case FusePageKind::Tiny22:
            return std::make_unique<Tiny22Page>(std::move(context));
        case FusePageKind::Mega103:
            return std::make_unique<Mega103Page>(std::move(context));
        case FusePageKind::LockBitsOnly:
            break;
    }
    return std::make_unique<FusePage>(std::move(context));
}

}  // namespace drumlo::fuses
