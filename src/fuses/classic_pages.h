#pragma once
// The fuse pages of the oldest devices: ATmega323/161/163 (Mega163Page),
// ATtiny12/15 (Tiny12Page) and AT90S2333/4433 (At90s4433Page), ATtiny22 and
// AT90S2323/2343/8535 (Tiny22Page), ATmega103 (Mega103Page).

#include "fuses/fuse_page.h"

namespace drumlo::fuses {

class Mega163Page : public FusePage {
  public:
    explicit Mega163Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Mega163; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    void setupHighFuse(std::string_view pattern, std::string_view bits) override;
    void setupLockBits(std::string_view lockPattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    std::string highFuseBits() override;
    void setupBootSizeLines(std::string_view lines) override;
    void setupClockSourceLines(std::string_view lines) override;
    std::uint8_t lockBits() override;

    void onClockSourceChosen(int index);
    void click(CheckBox& box, bool checked);
    void choose(Choice& list, int index);

    std::vector<PageOption> options() const override;
    bool setCheck(std::string_view name, bool on) override;
    bool setChoice(std::string_view name, int index) override;

    CheckBox spienBox;
    Choice brownOutChoice;
    Choice bodLevelChoice;
    CheckBox jtagenBox;
    CheckBox eesaveBox;
    CheckBox ocdenBox;
    Choice resetVectorChoice;
    Label bootSizeLabel;
    Choice bootSizeChoice;
    Label clockGroup;
    Choice clockSourceChoice;
    CheckList ckselList;
    Label bootBlockGroup;
    Choice bootBlockB0Choice;
    Choice bootBlockB1Choice;

  private:
    std::string readBack(std::string_view pattern, std::string_view previous) const;
    void setupNandO(std::string_view p, std::string_view v);
};

class Tiny12Page : public FusePage {
  public:
    explicit Tiny12Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Tiny12; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    std::string lowFuseBits() override;
    void setupClockSourceLines(std::string_view lines) override;
    std::uint8_t lockBits() override;

    void onClockSourceChosen(int index);
    void choose(Choice& list, int index);

    std::vector<PageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    Choice brownOutChoice;
    Choice bodLevelChoice;
    Choice resetDisableChoice;
    Choice startUpChoice;
    Choice internalCapChoice;
    Label clockGroup;
    Choice clockSourceChoice;
    CheckList ckselList;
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

    std::vector<PageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    Choice rcenChoice;
    Choice fastStartChoice;
    CheckBox spienBox;
};

class Mega103Page : public FusePage {
  public:
    explicit Mega103Page(PageContext context);
    devices::FusePageKind pageClass() const override { return devices::FusePageKind::Mega103; }

    void setupLowFuse(std::string_view pattern, std::string_view bits) override;
    std::string lowFuseBits() override;

    std::vector<PageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    Choice eesaveChoice;
    Choice startUpChoice;
};

}  // namespace drumlo::fuses
