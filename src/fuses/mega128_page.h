/*
 * Declares a FusePage subclass whose controls are public fields grouped under the two tabs it
 * names. Each fuse byte reaches the page through a setup override as a pattern and a bit string.
 * The string-returning bits overrides and lockBits give values back. The lines overrides fill the
 * lists the page offers.
 */
#pragma once
// Mega128Page: the fuse page of every newer classic AVR, every Xmega and
// every TPI device. Named fuse bits become check items, clock source, boot
// size, brown-out level, ULP frequency and watchdog bits become lists.

#include "fuses/fuse_page.h"

namespace drumlo::fuses {

class Mega128Page : public FusePage {
  public:
    explicit Mega128Page(PageContext context);

    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Mega128; }
    // The two captions are the tab names; the field groups below follow them in this order, each
    // under its tab's heading comment.
    std::vector<std::string> tabs() const override { return {"Fuses", "Lockbits & Boot Options"}; }

    // Each setup override takes a byte's pattern and its bits as text; lowFuseBits and the other
    // bits overrides below give a byte's bits back as a string.
    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    void setupExtFuse(std::string_view pattern, std::string_view bits) override;
    void setupHighFuse(std::string_view pattern, std::string_view bits) override;
    void setupLockBits(std::string_view lockPattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::string extFuseBits() override;
    std::string extFuse2Bits() override;
    std::string extFuse3Bits() override;
    std::string highFuseBits() override;
    // These take each list's lines as a single string_view.
    void setupBootSizeLines(std::string_view lines) override;
    void setupClockSourceLines(std::string_view lines) override;
    void setupBodLevelLines(std::string_view lines) override;
    void setupUlpFrequencyLines(std::string_view lines) override;
    void setupWatchdogPeriodLines(std::string_view lines) override;
    // Takes the device as text, not as a device record.
    void setupStartUpTimes(std::string_view device) override;
    void setupExtFuse2(std::string_view pattern, std::string_view bits) override;
    void setupExtFuse3(std::string_view pattern, std::string_view bits) override;
    std::uint8_t lockBits() override;

    // Public and outside FusePage's overrides, unlike choose below.
    void onClockSourceChosen(int index);
    void choose(forms::Choice& list, int index) override;
    // Some option bits warn before they lock the programmer out.
    void checkItem(forms::CheckList& list, int index, bool checked) override;

    // "pattern" tab.
    forms::Choice bodLevelChoice;
    forms::CheckList fuseBitList;
    forms::Label startUpLabel;
    forms::CheckList startUpList;
    forms::Label bodDetectLevelLabel;
    forms::Choice bodDetectLevelChoice;
    forms::Label ulpFrequencyLabel;
    forms::Choice ulpFrequencyChoice;
    forms::Choice bodPowerDownChoice;
    forms::Choice bodActiveChoice;
    forms::Label clockGroup;
    forms::Label clockSourceLabel;
    forms::Choice clockSourceChoice;
    forms::Label ckselLabel;
    forms::CheckList ckselList;
    forms::Label watchdogPeriodLabel;
    forms::Choice watchdogPeriodChoice;
    forms::Label watchdogWindowLabel;
    forms::Choice watchdogWindowChoice;
    forms::Label messageLabel;
    forms::Label checkedNote;
    // "Lockbits & Boot Options" tab.
    forms::Choice lockBitModeChoice;
    forms::Label bootBlockB0Label;
    forms::Choice bootBlockB0Choice;
    forms::Label bootBlockB1Label;
    forms::Choice bootBlockB1Choice;
    forms::Label bootBlockAppTableLabel;
    forms::Choice bootBlockAppTableChoice;
    forms::Choice resetVectorChoice;
    forms::Label bootSizeLabel;
    forms::Choice bootSizeChoice;

  protected:
    std::optional<char> letterBit(char letter) const override;

  private:
    void buildPatternTab();
    void buildLockTab();
    void describeControls();
    void commonSetup(FuseByte b, std::string_view p, std::string_view v);
    // Const, so giving the warning leaves the page's fields as they are.
    void warnBeforeLockOut(const std::string& item, bool checked) const;

    std::string extFuse3Layout_;
};

}  // namespace drumlo::fuses
