/*
 * Declares one fuse page type that turns a device's fuse pattern and bit texts into form controls
 * and back. The Setup… overrides take a pattern text with a bits or defaults text for one byte, or
 * a line list for one choice, and fill the controls shown on two tabs: fuses, and lock bits with
 * boot options. The Get… overrides read the controls back, as a text for each fuse byte and as one
 * byte for the lock bits. The user-action methods and the setCheck and setChoice overrides change
 * the same controls afterwards, so reading back reflects both the setup and the user's edits.
 */
#pragma once
// Tatmega128f: the fuse page of every newer classic AVR, every Xmega and
// every TPI device. Named fuse bits become check items, clock source, boot
// size, brown-out level, ULP frequency and watchdog bits become lists.

#include "fuses/fuse_page.h"

namespace drumlo::fuses {

class Tatmega128f : public TBaseFuseForm {
  public:
    // Explicit, so a TPageContext never converts into a page by accident.
    explicit Tatmega128f(TPageContext context);

    // Reports a fixed enum value that names this page form, independent of the device loaded into
    // it.
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tatmega128f; }

    void SetupFuses(std::string_view Fuses, std::string_view Defaults) override;
    void SetupExtFuses(std::string_view pattern, std::string_view bits) override;
    void SetupHighFuses(std::string_view pattern, std::string_view bits) override;
    void SetupLockBits(std::string_view alockstr, std::string_view Defaults) override;
    std::string GetFuses() override;
    std::string GetExtFuses() override;
    std::string GetExtFuses2() override;
    std::string GetExtFuses3() override;
    std::string GetHighFuses() override;
    void SetupBootStrings(std::string_view AText) override;
    void SetupClockSourceStrings(std::string_view AText) override;
    void SetupBODlevelstrings(std::string_view AText) override;
    void SetupULPfrequencystrings(std::string_view AText) override;
    void SetupWatchdogPeriodLines(std::string_view AText) override;
    // Takes a device text instead of a pattern and bits pair.
    void setupSut(std::string_view device) override;
    void SetupExtFuses2(std::string_view pattern, std::string_view bits) override;
    void SetupExtFuses3(std::string_view pattern, std::string_view bits) override;
    // Returns the lock bits as one byte, while every fuse getter above returns a text.
    std::uint8_t GetLockBits() override;

    // User actions.
    void ClockSourceChange(int index);
    // Index picks an entry of GeneralOptions; checked is its new state.
    void GeneralOptionsClickCheck(int index, bool checked);
    void SutListClickCheck(int index, bool checked);
    // Takes the list by reference, so the caller names the target choice and the index to select
    // in it.
    void choose(TChoice& list, int index);

    // options, setCheck and setChoice expose the controls by name; the two setters return a bool
    // for the caller to test.
    std::vector<TPageOption> options() const override;
    bool setCheck(std::string_view name, bool on) override;
    bool setChoice(std::string_view name, int index) override;

    // "Fuses" tab.
    TChoice BodLevel;
    TCheckList GeneralOptions;
    TLabel SutLabel;
    TCheckList SutList;
    TLabel BODdetlevelLabel;
    TChoice BODdetlevel;
    TLabel ULPFrequencyLabel;
    TChoice ULPFrequency;
    TChoice BodPD;
    TChoice bodAct;
    TLabel ClockGroup;
    TLabel ClockSourceLabel;
    TChoice ClockSource;
    TLabel CKSELLabel;
    TCheckList CKSEL;
    TLabel WDperiodLabel;
    TChoice WDperiod;
    TLabel WDWindowLabel;
    TChoice WDWindow;
    TLabel MessageLab;
    TLabel CheckedNote;
    // "Lockbits & Boot Options" tab.
    TChoice LB;
    TLabel BootBlockB0Label;
    TChoice BootBlockB0;
    TLabel BootBlockB1Label;
    TChoice BootBlockB1;
    TLabel BootBlockBatLabel;
    TChoice BootBlockBat;
    TChoice ResetVector;
    TLabel BootSizeLabel;
    TChoice BootSize;

  private:
    void commonSetup(std::string_view p, std::string_view v);
    // Const, so it builds the returned text from a pattern and a previous bits text without
    // changing any control.
    std::string readBack(std::string_view pattern, std::string_view previous) const;
    // The optional result lets the method report no bit for a letter.
    std::optional<char> letterBit(char letter) const;

    // Keeps the third extended byte's pattern apart from the other bytes' state.
    std::string FExtFuseStr3Pattern;
};

}  // namespace drumlo::fuses
