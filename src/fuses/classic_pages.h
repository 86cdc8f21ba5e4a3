#pragma once
// The fuse pages of the oldest devices: ATmega323/161/163 (Mega163Page),
// ATtiny12/15 (Tiny12Page) and AT90S2333/4433 (At90s4433Page), ATtiny22 and
// AT90S2323/2343/8535 (Tiny22Page), ATmega103 (Mega103Page).

#include "fuses/fuse_page.h"

namespace drumlo::fuses {

// What the Mega163 and Tiny12 pages share: a clock-source list whose line
// number is the CKSEL value, the CKSEL bits shown as check items, and the
// brown-out lists.
class ClassicClockPage : public FusePage {
  public:
    void setupClockSourceLines(std::string_view lines) override;
    void onClockSourceChosen(int index);
    void choose(forms::Choice& list, int index) override;

    forms::Choice brownOutChoice;
    forms::Choice bodLevelChoice;
    forms::Label clockGroup;
    forms::Choice clockSourceChoice;
    forms::CheckList ckselList;

  protected:
    // `ckselChecked`: the bit a checked CKSEL item stands for.
    ClassicClockPage(PageContext context, char ckselChecked);
    // The brown-out lists, enabled by the BODEN letter of the low byte.
    std::vector<LetterList> brownOutLists();
    // Shows the CKSEL bits and the clock line of the low byte.
    void setupClock(std::string_view pattern, std::string_view bits);
    std::optional<char> letterBit(char letter) const override;

  private:
    char ckselChecked_;
};

class Mega163Page : public ClassicClockPage {
  public:
    explicit Mega163Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Mega163; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    void setupHighFuse(std::string_view pattern, std::string_view bits) override;
    void setupLockBits(std::string_view lockPattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::string highFuseBits() override;
    void setupBootSizeLines(std::string_view lines) override;
    std::uint8_t lockBits() override;

    forms::CheckBox spienBox;
    forms::CheckBox jtagenBox;
    forms::CheckBox eesaveBox;
    forms::CheckBox ocdenBox;
    forms::Choice resetVectorChoice;
    forms::Label bootSizeLabel;
    forms::Choice bootSizeChoice;
    forms::Label bootBlockGroup;
    forms::Choice bootBlockB0Choice;
    forms::Choice bootBlockB1Choice;

  private:
    // The reset vector may be in either byte; it is disabled only when
    // neither names it. `otherPattern` is the other byte's pattern.
    void setupResetVector(std::string_view pattern, std::string_view bits,
                          std::string_view otherPattern);
};

class Tiny12Page : public ClassicClockPage {
  public:
    explicit Tiny12Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Tiny12; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::uint8_t lockBits() override;

    forms::Choice resetDisableChoice;
    forms::Choice startUpChoice;
    forms::Choice internalCapChoice;

  protected:
    std::optional<char> letterBit(char letter) const override;
};

// The same page for AT90S2333/4433; its form has no reset or start-up choice.
class At90s4433Page : public Tiny12Page {
  public:
    explicit At90s4433Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::At90s4433; }
};

class Tiny22Page : public FusePage {
  public:
    explicit Tiny22Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Tiny22; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::uint8_t lockBits() override;

    forms::Choice rcenChoice;
    forms::Choice fastStartChoice;
    forms::CheckBox spienBox;
};

class Mega103Page : public FusePage {
  public:
    explicit Mega103Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Mega103; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    std::string lowFuseBits() override;

    forms::Choice eesaveChoice;
    forms::Choice startUpChoice;
};

}  // namespace drumlo::fuses
