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
    std::vector<std::string> tabs() const override { return {"Fuses", "Lockbits & Boot Options"}; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    void setupExtFuse(std::string_view pattern, std::string_view bits) override;
    void setupHighFuse(std::string_view pattern, std::string_view bits) override;
    void setupLockBits(std::string_view lockPattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::string extFuseBits() override;
    std::string extFuse2Bits() override;
    std::string extFuse3Bits() override;
    std::string highFuseBits() override;
    void setupBootSizeLines(std::string_view lines) override;
    void setupClockSourceLines(std::string_view lines) override;
    void setupBodLevelLines(std::string_view lines) override;
    void setupUlpFrequencyLines(std::string_view lines) override;
    void setupWatchdogPeriodLines(std::string_view lines) override;
    void setupStartUpTimes(std::string_view device) override;
    void setupExtFuse2(std::string_view pattern, std::string_view bits) override;
    void setupExtFuse3(std::string_view pattern, std::string_view bits) override;
    std::uint8_t lockBits() override;

    void onClockSourceChosen(int index);
    void choose(Choice& list, int index) override;
    // Some option bits warn before they lock the programmer out.
    void checkItem(CheckList& list, int index, bool checked) override;

    // "pattern" tab.
    Choice bodLevelChoice;
    CheckList fuseBitList;
    Label startUpLabel;
    CheckList startUpList;
    Label bodDetectLevelLabel;
    Choice bodDetectLevelChoice;
    Label ulpFrequencyLabel;
    Choice ulpFrequencyChoice;
    Choice bodPowerDownChoice;
    Choice bodActiveChoice;
    Label clockGroup;
    Label clockSourceLabel;
    Choice clockSourceChoice;
    Label ckselLabel;
    CheckList ckselList;
    Label watchdogPeriodLabel;
    Choice watchdogPeriodChoice;
    Label watchdogWindowLabel;
    Choice watchdogWindowChoice;
    Label messageLabel;
    Label checkedNote;
    // "Lockbits & Boot Options" tab.
    Choice lockBitModeChoice;
    Label bootBlockB0Label;
    Choice bootBlockB0Choice;
    Label bootBlockB1Label;
    Choice bootBlockB1Choice;
    Label bootBlockAppTableLabel;
    Choice bootBlockAppTableChoice;
    Choice resetVectorChoice;
    Label bootSizeLabel;
    Choice bootSizeChoice;

  protected:
    std::optional<char> letterBit(char letter) const override;

  private:
    void buildPatternTab();
    void buildLockTab();
    void describeControls();
    void commonSetup(FuseByte b, std::string_view p, std::string_view v);
    void warnBeforeLockOut(const std::string& item, bool checked) const;

    std::string extFuse3Layout_;
};

}  // namespace drumlo::fuses
