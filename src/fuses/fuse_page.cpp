/*
 * Provides the base fuse page, which holds the lock-mode list, along with helpers that link
 * eight-character byte patterns to page controls. In a pattern, '0' and '1' are fixed bits and
 * letters name bits bound to controls. Setup reads bits through bitOf into letter boxes and letter
 * lists, using LineMap to turn a value into a list line. readBack rebuilds a bit text from the
 * controls through rebuild and letterBit. The base class throws logic_error for fuse bytes;
 * makeFusePage picks the subclass. User actions fire the context's changed callback, and options,
 * setCheck and setChoice give name-based access over controls_.
 */
#include "fuses/fuse_page.h"

#include <stdexcept>

#include "common/text_lists.h"
#include "devices/fuse_bits.h"
#include "fuses/classic_pages.h"
#include "fuses/mega128_page.h"

namespace drumlo::fuses {

using devices::FusePageKind;

// For example, pattern "11111UT1" with bits "11111001" gives '0' for 'T' (position 6). An absent
// letter, or bits too short to reach it, gives `missing`. Only the first occurrence of a letter
// counts.
char bitOf(std::string_view pattern, std::string_view bits, char letter, char missing) {
    const std::size_t pos = pattern.find(letter);
    if (pos == std::string_view::npos || pos >= bits.size()) return missing;
    return bits[pos];
}

// Fixed bits are copied from the pattern. Each letter is replaced by bit(c), or by the previous
// bit when bit(c) has no answer. If previous is too short the letter itself stays. For example,
// "11111UT1" with U unanswered, T answered '0' and previous "11111101" gives "11111101".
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
    // Both texts must be exactly eight characters; anything else throws invalid_argument quoting
    // both.
    if (pattern.size() != 8 || bits.size() != 8) {
        throw std::invalid_argument("fuse page set up with pattern \"" + std::string(pattern) +
                                    "\" and value \"" + std::string(bits) + "\"");
    }
}

// Maps the T/U pair to a lock-list index: both '1' gives 0, low '0' with high '1' gives 1, both
// '0' gives 2. Low '1' with high '0', or any other character, gives 3, which has no list line.
int modeFromPair(char low, char high) {
    if (low == '1' && high == '1') return 0;
    if (low == '0' && high == '1') return 1;
    if (low == '0' && high == '0') return 2;
    return 3;
}

// Works in the opposite direction on a byte: mode 1 clears lowBit, mode 2 clears lowBit and
// lowBit+1, and mode 3 clears lowBit+1. Bits are only cleared, never set, so the caller passes a
// byte with both bits set. For example, 0xFF with mode 2 and lowBit 0 gives 0xFC.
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

int LineMap::line(int value, int maxValue, int lineCount) const {
    int line = 0;
    if (!lineOfValue.empty()) {
        line = value >= 0 && value < static_cast<int>(lineOfValue.size())
                   ? lineOfValue[static_cast<std::size_t>(value)]
                   : -1;
    } else {
        line = descending ? maxValue - value : value;
    }
    if (clampToLastLine && line >= lineCount) line = lineCount - 1;
    return line;
}

// A line outside the table gives value 0.
int LineMap::value(int line, int maxValue) const {
    if (!valueOfLine.empty()) {
        return line >= 0 && line < static_cast<int>(valueOfLine.size())
                   ? valueOfLine[static_cast<std::size_t>(line)]
                   : 0;
    }
    return descending ? maxValue - line : line;
}

const LineMap kBootSizeLines = {.descending = true, .valueOfLine = {3, 2, 1, 0}};

void appendChoice(std::vector<PageOption>& out, const forms::Choice& c,
                  const std::string& caption) {
    // Hidden or disabled lists are left out. An empty caption falls back to the list's own
    // caption.
    if (!c.visible || !c.enabled) return;
    out.push_back({c.name, caption.empty() ? c.caption : caption, true, false, c.items,
                   c.selectedIndex, true});
}

void appendCheck(std::vector<PageOption>& out, const forms::CheckBox& c, const std::string& name) {
    if (!c.visible || !c.enabled) return;
    out.push_back({name, c.caption, false, c.checked, {}, -1, true});
}

// The base page's only control entry is the lock-mode list with its label, starting at mode 1.
FusePage::FusePage(PageContext context) : context_(std::move(context)) {
    lockModeChoice.name = "SecuritySelector";
    lockModeChoice.items = {"Mode 1 - No Protection", "Mode 2 - No Further Writes",
                            "Mode 3 - No Further Reads or Writes"};
    lockModeChoice.selectedIndex = 0;
    controls_ = {{.list = &lockModeChoice, .label = &lockLabel}};
}

void FusePage::notifyChanged() const {
    if (context_.changed) context_.changed();
}

void FusePage::warn(const std::string& text) const {
    if (context_.prompt != nullptr) context_.prompt->tell(PromptKind::Warning, text);
}

namespace {
// [[noreturn]] lets the throwing getters below end without a return statement.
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

void FusePage::setupLockBits(std::string_view pattern, std::string_view bits) {
    setupBaseLock(pattern, bits);
}

std::uint8_t FusePage::lockBits() {
    return baseLockBits();
}

// Stores the layout and bits, then selects the list line from T and U, with a missing letter
// counting as '1'. For example, "11111UT1" with "11111101" has U='1' and T='0', so modeFromPair
// gives 1, which is Mode 2.
void FusePage::setupBaseLock(std::string_view pattern, std::string_view bits) {
    requireByteTexts(pattern, bits);
    lockPattern = pattern;
    lockBits_ = bits;
    const char t = bitOf(pattern, bits, 'T', '1');
    const char u = bitOf(pattern, bits, 'U', '1');
    const int mode = modeFromPair(t, u);
    // T set with U clear is no mode of the list: the selection stays.
    if (mode < 3) lockModeChoice.selectedIndex = mode;
}

// Rebuilds the byte from the stored layout: selection 0 sets T and U to '1', selection 1 clears T,
// and selection 2 clears both.
std::uint8_t FusePage::baseLockBits() const {
    std::string text = lockPattern;
    for (char& c : text) {
        if (c == 'T') c = lockModeChoice.selectedIndex == 0 ? '1' : '0';
        if (c == 'U') c = lockModeChoice.selectedIndex == 2 ? '0' : '1';
    }
    return devices::bitTextToByte(text);
}

// With a read pattern, the bits are decoded by that layout but the page keeps its own pattern for
// later writes.
void FusePage::reloadLockBits(std::string_view bits, std::string_view readPattern) {
    if (readPattern.empty()) {
        setupLockBits(lockPattern, bits);
        return;
    }
    const std::string keep = lockPattern;
    setupLockBits(readPattern, bits);
    lockPattern = keep;
}

// ---- letter-bound controls ----

namespace {

// Letters are read most significant first: for "AB" with A='1' and B='0' the value is 2.
int letterValue(std::string_view letters, std::string_view pattern, std::string_view bits,
                char missing) {
    int value = 0;
    for (char letter : letters) {
        value = value * 2 + (bitOf(pattern, bits, letter, missing) == '1' ? 1 : 0);
    }
    return value;
}

// For example, two letters give 3.
int maxValueOf(std::string_view letters) {
    return (1 << letters.size()) - 1;
}

// A checked box means programmed, which is bit '0'.
std::optional<char> zeroWhen(bool programmed) {
    return programmed ? '0' : '1';
}

}  // namespace

void FusePage::setLetterControls(std::vector<LetterList> lists, std::vector<LetterBox> boxes) {
    letterLists_ = std::move(lists);
    letterBoxes_ = std::move(boxes);
}

void FusePage::selectFromLetters(const LetterList& row, std::string_view pattern,
                                 std::string_view bits) {
    const int value = letterValue(row.letters, pattern, bits, row.missing);
    const int lines = static_cast<int>(row.list->items.size());
    row.list->select(row.lines.line(value, maxValueOf(row.letters), lines));
}

void FusePage::setupLetters(FuseByte b, std::string_view pattern, std::string_view bits) {
    for (const LetterBox& row : letterBoxes_) {
        if (row.byte != b) continue;
        forms::CheckBox& box = *row.box;
        // A box shows only when its letter occurs in the pattern, and it is checked when that bit
        // is '0'.
        box.visible = box.enabled = hasLetter(pattern, row.letter);
        if (box.visible) box.checked = bitOf(pattern, bits, row.letter, '1') == '0';
    }
    for (const LetterList& row : letterLists_) {
        // Manual lists are skipped, and a list bound to a byte reacts only to that byte. A list
        // counts as keyed when any of its key characters appears in the pattern.
        if (row.rule == KeyRule::Manual || (row.byte && *row.byte != b)) continue;
        const bool keyed = row.keys.find_first_of(pattern) != std::string::npos;
        if (row.rule == KeyRule::EnabledByKey) {
            row.list->enabled = keyed;
        } else if (keyed) {
            row.list->visible = true;
            if (row.label != nullptr) row.label->visible = true;
        }
        if (keyed) selectFromLetters(row, pattern, bits);
    }
}

// Found by address, so it must be the very control registered in letterLists_.
const LetterList* FusePage::letterList(const forms::Choice& list) const {
    for (const LetterList& row : letterLists_) {
        if (row.list == &list) return &row;
    }
    return nullptr;
}

// Boxes are checked before lists. A box gives '0' when checked, or when it is hidden and marked
// programmedWhenHidden. For a list, the selected line becomes a value and the letter's bit is
// taken from it: with letters "ABC" and value 5 (101), 'B' is shifted by 1 and gives '0'.
std::optional<char> FusePage::letterBit(char letter) const {
    for (const LetterBox& row : letterBoxes_) {
        if (row.letter != letter) continue;
        return zeroWhen(row.box->checked || (row.programmedWhenHidden && !row.box->visible));
    }
    for (const LetterList& row : letterLists_) {
        const std::size_t pos = row.letters.find(letter);
        if (pos == std::string::npos) continue;
        if (row.list->selectedIndex < 0) return row.unselectedBit;
        const int value = row.lines.value(row.list->selectedIndex, maxValueOf(row.letters));
        const auto shift = static_cast<int>(row.letters.size() - 1 - pos);
        return ((value >> shift) & 1) != 0 ? '1' : '0';
    }
    return std::nullopt;
}

std::string FusePage::readBack(std::string_view pattern, std::string_view previous) const {
    return rebuild(pattern, previous, [this](char c) { return letterBit(c); });
}

// Keeps the bits of the mask and ORs in the new ones. For example, current 0xFF with keep 0xF0 and
// bits 0x02 gives 0xF2.
void FusePage::replaceLowFuseBits(std::uint8_t keep, int bits) {
    const std::uint8_t current = devices::bitTextToByte(lowFuseBits());
    const auto value = static_cast<std::uint8_t>((current & keep) | bits);
    setupLowFuse(fusePattern, devices::byteToBitText(value));
    notifyChanged();
}

// ---- user actions and generic access ----

void FusePage::choose(forms::Choice& list, int index) {
    list.select(index);
    notifyChanged();
}

void FusePage::click(forms::CheckBox& box, bool checked) {
    box.checked = checked;
    notifyChanged();
}

void FusePage::checkItem(forms::CheckList& list, int index, bool checked) {
    // An out-of-range index is ignored without a change notification.
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    list.items[static_cast<std::size_t>(index)].checked = checked;
    notifyChanged();
}

namespace {

// Uses the known letter's name, or the letter itself when it has no entry.
std::string legendName(char letter) {
    if (const auto* info = devices::findFuseLetter(letter)) return std::string(info->name);
    return std::string(1, letter);
}

// Settable items are named by their letter's legend; the rest are named by caption.
std::string itemName(const PageControl& control, const forms::CheckList::Item& item) {
    return control.settable ? legendName(item.letter) : item.caption;
}

}  // namespace

// Options follow the order of controls_. Item lists appear only when visible, and each item
// carries its list's settable flag.
std::vector<PageOption> FusePage::options() const {
    std::vector<PageOption> out;
    for (const PageControl& c : controls_) {
        if (c.list != nullptr) appendChoice(out, *c.list, c.label ? c.label->caption : "");
        if (c.box != nullptr) appendCheck(out, *c.box, c.box->name);
        if (c.items == nullptr || !c.items->visible) continue;
        for (const auto& item : c.items->items) {
            out.push_back(
                {itemName(c, item), item.caption, false, item.checked, {}, -1, c.settable});
        }
    }
    return out;
}

// The first match wins. A box must be visible and enabled, and an item must sit in a visible,
// settable list.
bool FusePage::setCheck(std::string_view name, bool on) {
    for (const PageControl& c : controls_) {
        if (c.box != nullptr && sameText(name, c.box->name) && c.box->visible && c.box->enabled) {
            click(*c.box, on);
            return true;
        }
        if (c.items == nullptr || !c.settable || !c.items->visible) continue;
        for (std::size_t i = 0; i < c.items->items.size(); ++i) {
            if (sameText(name, itemName(c, c.items->items[i]))) {
                checkItem(*c.items, static_cast<int>(i), on);
                return true;
            }
        }
    }
    return false;
}

// The index is not range-checked here; it goes straight to choose and then to select.
bool FusePage::setChoice(std::string_view name, int index) {
    for (const PageControl& c : controls_) {
        if (c.list != nullptr && sameText(name, c.list->name) && c.list->visible &&
            c.list->enabled) {
            choose(*c.list, index);
            return true;
        }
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
    // LockBitsOnly, and any kind not listed above, gives the base page with just the lock list.
    return std::make_unique<FusePage>(std::move(context));
}

}  // namespace drumlo::fuses
