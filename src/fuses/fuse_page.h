#pragma once
// FusePage: the fuse page hosted by the fuse editor window. It turns a
// fuse or lock value (an eight-character bit text) into the state of its
// controls, guided by the byte's bit pattern, and turns the controls back
// into bit texts. The base page shows the lock bits only; the family pages
// derive from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device.h"
#include "devices/family.h"
#include "forms/controls.h"
#include "fuses/raw_fuse_dialog.h"
#include "prompt/user_prompt.h"

namespace drumlo::fuses {

// What a page knows of the window that hosts it.
struct PageContext {
    bool isXmega = false;
    bool isTpi = false;
    Family family = Family::Isp;
    UserPrompt* prompt = nullptr;
    // Recomputes the editor's summary; every control change calls it.
    std::function<void()> changed;
};

// One control a user can set, in a form that needs no knowledge of the
// page class (the command line lists and sets options through it).
struct PageOption {
    std::string name;  // a fuse-bit name ("CKDIV8") or a control name ("ClockSource")
    std::string caption;
    bool choice = false;  // lines to choose from rather than an on/off box
    bool checked = false;
    std::vector<std::string> items;
    int selectedIndex = -1;
    bool settable = true;
};

// How the lines of a list stand for the values of a bit field.
struct LineMap {
    // Line 0 stands for the field's highest value (every bit unprogrammed)
    // rather than for 0.
    bool descending = false;
    // The line of each value (-1: none), where the order does not tell it.
    std::vector<int> lineOfValue{};
    // The value of each line, where the order does not tell it.
    std::vector<int> valueOfLine{};
    // A value past the last line shows the last line rather than none.
    bool clampToLastLine = false;

    // The line of a value; -1 or a number past `lineCount` for none.
    int line(int value, int maxValue, int lineCount) const;
    int value(int line, int maxValue) const;
};

// BOOTSZ1 and BOOTSZ0: the first line is 11.
extern const LineMap kBootSizeLines;

// When a letter-bound list follows the pattern of the byte being set up.
enum class KeyRule : std::uint8_t {
    // Enabled exactly when the pattern names a key letter, and then set.
    EnabledByKey,
    // Shown, with its label, once a pattern names a key letter, and then set;
    // never hidden again.
    ShownByKey,
    // Set up by the page's own code; only read back here.
    Manual,
};

// A list standing for letters of a byte's pattern: the letters, most
// significant first, are the binary digits of the value its lines show.
struct LetterList {
    forms::Choice* list = nullptr;
    std::string letters{};
    std::string keys{};  // the list is set up when the pattern names one of these
    KeyRule rule = KeyRule::ShownByKey;
    std::optional<FuseByte> byte{};  // the byte whose setup sets it; none: any byte
    forms::Label* label = nullptr;   // shown with the list
    char missing = '1';              // a letter the pattern lacks reads as this
    LineMap lines{};
    // The bit given back while no line is selected; none: the bit stays.
    std::optional<char> unselectedBit{};
};

// A check box for one letter; checked means programmed (0). It is shown
// and enabled exactly when its byte's pattern names the letter.
struct LetterBox {
    forms::CheckBox* box = nullptr;
    char letter = 0;
    FuseByte byte = FuseByte::Low;
    bool programmedWhenHidden = false;
};

// A control of a page as its option list shows it, in screen order.
// An entry with only a label is a note shown between the controls.
struct PageControl {
    forms::Choice* list = nullptr;
    forms::CheckBox* box = nullptr;
    forms::CheckList* items = nullptr;    // each item is an option of its own
    const forms::Label* label = nullptr;  // a list's caption when this one's is not empty
    int tab = 0;                          // the page's tab that holds it (see FusePage::tabs)
    // Items that only show bits another control sets are listed by caption
    // and cannot be set; the others are named by their letter's legend.
    bool settable = true;
};

class FusePage {
  public:
    explicit FusePage(PageContext context);
    virtual ~FusePage() = default;
    FusePage(const FusePage&) = delete;
    FusePage& operator=(const FusePage&) = delete;

    virtual devices::FusePageKind pageClass() const { return devices::FusePageKind::LockBitsOnly; }

    // Setup operations take the byte's pattern and value, both eight
    // characters; read-back operations answer eight-character bit texts.
    virtual void setupLowFuse(std::string_view pattern, std::string_view bits);
    virtual void setupExtFuse(std::string_view pattern, std::string_view bits);
    virtual void setupHighFuse(std::string_view pattern, std::string_view bits);
    virtual void setupLockBits(std::string_view lockPattern, std::string_view bits);
    virtual std::string lowFuseBits();
    virtual std::string extFuseBits();
    virtual std::string extFuse2Bits();
    virtual std::string extFuse3Bits();
    virtual std::string highFuseBits();
    virtual void setupBootSizeLines(std::string_view /*lines*/) {}
    virtual void setupClockSourceLines(std::string_view /*lines*/) {}
    virtual void setupBodLevelLines(std::string_view /*lines*/) {}
    virtual void setupUlpFrequencyLines(std::string_view /*lines*/) {}
    virtual void setupWatchdogPeriodLines(std::string_view lines);
    virtual void setupStartUpTimes(std::string_view /*device*/) {}
    virtual void setupExtFuse2(std::string_view pattern, std::string_view bits);
    virtual void setupExtFuse3(std::string_view pattern, std::string_view bits);
    virtual std::uint8_t lockBits();

    // Re-run a setup with the stored pattern and new bits.
    void reloadLowFuse(std::string_view bits) { setupLowFuse(fusePattern, bits); }
    void reloadExtFuse(std::string_view bits) { setupExtFuse(extFusePattern, bits); }
    void reloadHighFuse(std::string_view bits) { setupHighFuse(highFusePattern, bits); }
    void reloadLockBits(std::string_view bits, std::string_view readPattern = {});

    // The user's actions: a line picked in a list, a box or an item of a
    // check list clicked.
    virtual void choose(forms::Choice& list, int index);
    void click(forms::CheckBox& box, bool checked);
    virtual void checkItem(forms::CheckList& list, int index, bool checked);
    void onLockModeChosen(int index) { choose(lockModeChoice, index); }
    void onControlChanged() { notifyChanged(); }

    // Every control a user can set, shown and enabled, in screen order.
    std::vector<PageOption> options() const;
    // Every control and note of the page in screen order, shown or not: what
    // a window builds the page from.
    const std::vector<PageControl>& controls() const { return controls_; }
    // The captions of the page's tabs; none for a page in one piece.
    virtual std::vector<std::string> tabs() const { return {}; }
    // Acts as the user's click would; false when the page has no such
    // control shown and enabled.
    bool setCheck(std::string_view name, bool on);
    bool setChoice(std::string_view name, int index);

    std::string caption = "Device Fuses";
    forms::Label lockLabel = forms::makeLabel("LockLabel", "Lock bits:");
    forms::Choice lockModeChoice;

    // The patterns last set up.
    std::string fusePattern, extFusePattern, highFusePattern, lockPattern, extFuse2Pattern,
        extFuse3Pattern;

  protected:
    const PageContext& context() const { return context_; }
    void notifyChanged() const;
    void warn(const std::string& text) const;

    // The page's controls in screen order; they drive options(), setCheck()
    // and setChoice().
    void setControls(std::vector<PageControl> controls) { controls_ = std::move(controls); }
    // The lists and boxes that stand for pattern letters.
    void setLetterControls(std::vector<LetterList> lists, std::vector<LetterBox> boxes);
    // Sets the letter controls of byte `b` from its pattern and value.
    void setupLetters(FuseByte b, std::string_view pattern, std::string_view bits);
    // Selects the line of a list for the value its letters have.
    static void selectFromLetters(const LetterList& row, std::string_view pattern,
                                  std::string_view bits);
    const LetterList* letterList(const forms::Choice& list) const;

    // The bit a control of the page gives a pattern letter; none keeps the
    // bit it had.
    virtual std::optional<char> letterBit(char letter) const;
    std::string readBack(std::string_view pattern, std::string_view previous) const;

    // Sets the low byte up again with its bits outside `keep` replaced by
    // `bits`, as a clock line chosen does.
    void replaceLowFuseBits(std::uint8_t keep, int bits);

    // Base-page lock handling: the mode from the T and U bits, and back.
    void setupBaseLock(std::string_view lockPattern, std::string_view bits);
    std::uint8_t baseLockBits() const;

    // The values last set up, by byte, so letters a page has no control for
    // keep what they were given.
    std::string fuseBits_, extFuseBits_, highFuseBits_, lockBits_, extFuse2Bits_;

  private:
    PageContext context_;
    std::vector<PageControl> controls_;
    std::vector<LetterList> letterLists_;
    std::vector<LetterBox> letterBoxes_;
};

// Pattern helpers shared by the pages.
// Index of a letter in a pattern; npos when absent.
inline std::size_t letterPos(std::string_view pattern, char letter) {
    return pattern.find(letter);
}
inline bool hasLetter(std::string_view pattern, char letter) {
    return pattern.find(letter) != std::string_view::npos;
}
// The value's character at the letter's position; `missing` when the letter
// is not in the pattern.
char bitOf(std::string_view pattern, std::string_view bits, char letter, char missing);
// Rebuilds a bit text from a pattern: fixed digits stay, every letter is
// asked of `bit`; letters it does not answer keep the character of
// `previous` at that position.
std::string rebuild(std::string_view pattern, std::string_view previous,
                    const std::function<std::optional<char>(char)>& bit);
// Throws std::invalid_argument unless both texts are eight characters: an
// empty or short text here is a programming error of the caller.
void requireByteTexts(std::string_view pattern, std::string_view bits);
// Selection from a pair of lock bits (low, high): 11 -> 0, 0 1 -> 1, 00 -> 2, 1 0 -> 3.
int modeFromPair(char low, char high);
// The inverse: value with the pair at lowBit, lowBit + 1 cleared as mode
// (0 to 3) asks; other modes leave it as it is.
std::uint8_t applyModeToPair(std::uint8_t value, int mode, int lowBit);
// Add a control to an option list when it is shown and enabled.
void appendChoice(std::vector<PageOption>& out, const forms::Choice& c, const std::string& caption);
void appendCheck(std::vector<PageOption>& out, const forms::CheckBox& c, const std::string& name);

std::unique_ptr<FusePage> makeFusePage(devices::FusePageKind form, PageContext context);

}  // namespace drumlo::fuses
