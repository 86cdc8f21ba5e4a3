#pragma once
// TBaseFuseForm: the fuse page hosted by the fuse editor window. It turns a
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
#include "fuses/controls.h"
#include "link/user_prompt.h"

namespace drumlo::fuses {

// Programming family as the main window counts it.
enum class TFamily : std::uint8_t { isp = 0, jtag = 1, tpi = 2, updi = 3, pdi = 4 };
TFamily familyOfInterface(devices::TProgrammerSupportMember theHardware);

// What a page knows of the window that hosts it.
struct TPageContext {
    bool isXmega = false;
    bool isTDI = false;
    TFamily family = TFamily::isp;
    link::UserPrompt* prompt = nullptr;
    // Recomputes the editor's summary; every control change calls it.
    std::function<void()> changed;
};

// One control a user can set, in a form that needs no knowledge of the
// page class (the command line lists and sets options through it).
struct TPageOption {
    std::string name;  // a fuse-bit name ("CKDIV8") or a control name ("ClockSource")
    std::string caption;
    bool choice = false;  // lines to choose from rather than an on/off box
    bool checked = false;
    std::vector<std::string> items;
    int itemIndex = -1;
    bool settable = true;
};

class TBaseFuseForm {
  public:
    explicit TBaseFuseForm(TPageContext context);
    virtual ~TBaseFuseForm() = default;
    TBaseFuseForm(const TBaseFuseForm&) = delete;
    TBaseFuseForm& operator=(const TBaseFuseForm&) = delete;

    virtual devices::TGetFuseForm pageClass() const { return devices::TGetFuseForm::TBaseFuseForm; }

    // Setup operations take the byte's pattern and value, both eight
    // characters; read-back operations answer eight-character bit texts.
    virtual void SetupFuses(std::string_view Fuses, std::string_view Defaults);
    virtual void SetupExtFuses(std::string_view pattern, std::string_view bits);
    virtual void SetupHighFuses(std::string_view pattern, std::string_view bits);
    virtual void SetupLockBits(std::string_view alockstr, std::string_view Defaults);
    virtual std::string GetFuses();
    virtual std::string GetExtFuses();
    virtual std::string GetExtFuses2();
    virtual std::string GetExtFuses3();
    virtual std::string GetHighFuses();
    virtual void SetupBootStrings(std::string_view /*AText*/) {}
    virtual void SetupClockSourceStrings(std::string_view /*AText*/) {}
    virtual void SetupBODlevelstrings(std::string_view /*AText*/) {}
    virtual void SetupULPfrequencystrings(std::string_view /*AText*/) {}
    virtual void SetupWatchdogPeriodLines(std::string_view AText);
    virtual void setupSut(std::string_view /*device*/) {}
    virtual void SetupExtFuses2(std::string_view pattern, std::string_view bits);
    virtual void SetupExtFuses3(std::string_view pattern, std::string_view bits);
    virtual std::uint8_t GetLockBits();

    // Re-run a setup with the stored pattern and new bits.
    void ReadFuses(std::string_view NewDefaults) { SetupFuses(FFuseStr, NewDefaults); }
    void ReadExtFuses(std::string_view NewDefaults) { SetupExtFuses(FExtFuseStr, NewDefaults); }
    void ReadHighFuses(std::string_view NewDefaults) { SetupHighFuses(FHighFuseStr, NewDefaults); }
    void ReadLockBits(std::string_view NewDefaults, std::string_view ReadPatternString = {});

    // The user picked a line of the lock selector.
    void SecuritySelectorClick(int index);
    void MyClick() { notifyChanged(); }

    // Every control a user can set, shown and enabled, in screen order.
    virtual std::vector<TPageOption> options() const;
    // Acts as the user's click would; false when the page has no such
    // control shown and enabled.
    virtual bool setCheck(std::string_view name, bool on);
    virtual bool setChoice(std::string_view name, int index);

    std::string Caption = "Device Fuses";
    TLabel LockLabel = makeLabel("LockLabel", "Lock bits:");
    TChoice SecuritySelector;

    // The patterns last set up.
    std::string FFuseStr, FExtFuseStr, FHighFuseStr, FLockStr, FExtFuseStr2, FExtFuseStr3;

  protected:
    const TPageContext& context() const { return context_; }
    void notifyChanged() const;
    void warn(const std::string& text) const;

    // Base-page lock handling: the mode from the T and U bits, and back.
    void setupBaseLock(std::string_view alockstr, std::string_view bits);
    std::uint8_t baseLockBits() const;

    // The values last set up, by byte, so letters a page has no control for
    // keep what they were given.
    std::string FFuseVal, FExtFuseVal, FHighFuseVal, FLockVal, FExtFuseVal2;

  private:
    TPageContext context_;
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
void appendChoice(std::vector<TPageOption>& out, const TChoice& c, const std::string& caption);
void appendCheck(std::vector<TPageOption>& out, const TCheckBox& c, const std::string& name);

std::unique_ptr<TBaseFuseForm> GetNewForm(devices::TGetFuseForm form, TPageContext context);

}  // namespace drumlo::fuses
