#pragma once
// The fuse pages of the oldest devices: ATmega323/161/163 (Tfmega83163),
// ATtiny12/15 (Tftiny1011) and AT90S2333/4433 (Tftiny2), ATtiny22 and
// AT90S2323/2343/8535 (Tf8535tiny22), ATmega103 (Tfmega103).

#include "fuses/fuse_page.h"

namespace drumlo::fuses {

class Tfmega83163 : public TBaseFuseForm {
  public:
    explicit Tfmega83163(TPageContext context);
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tfmega83163; }

    void SetupFuses(std::string_view Fuses, std::string_view Defaults) override;
    void SetupHighFuses(std::string_view pattern, std::string_view bits) override;
    void SetupLockBits(std::string_view alockstr, std::string_view Defaults) override;
    std::string GetFuses() override;
    std::string GetHighFuses() override;
    void SetupBootStrings(std::string_view AText) override;
    void SetupClockSourceStrings(std::string_view AText) override;
    std::uint8_t GetLockBits() override;

    void ClockSourceChange(int index);
    void click(TCheckBox& box, bool checked);
    void choose(TChoice& list, int index);

    std::vector<TPageOption> options() const override;
    bool setCheck(std::string_view name, bool on) override;
    bool setChoice(std::string_view name, int index) override;

    TCheckBox SPIEN;
    TChoice BrownOut;
    TChoice BodLevel;
    TCheckBox JTAGEN;
    TCheckBox EESAVE;
    TCheckBox OCDEN;
    TChoice ResetVector;
    TLabel BootSizeLabel;
    TChoice BootSize;
    TLabel ClockGroup;
    TChoice ClockSource;
    TCheckList CKSEL;
    TLabel BootBlockGroup;
    TChoice BootBLockB0;
    TChoice BootBlockB1;

  private:
    std::string readBack(std::string_view pattern, std::string_view previous) const;
    void setupNandO(std::string_view p, std::string_view v);
};

class Tftiny1011 : public TBaseFuseForm {
  public:
    explicit Tftiny1011(TPageContext context);
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tftiny1011; }

    void SetupFuses(std::string_view Fuses, std::string_view Defaults) override;
    std::string GetFuses() override;
    void SetupClockSourceStrings(std::string_view AText) override;
    std::uint8_t GetLockBits() override;

    void ClockSourceChange(int index);
    void choose(TChoice& list, int index);

    std::vector<TPageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    TChoice BrownOut;
    TChoice BodLevel;
    TChoice ResetDisable;
    TChoice StartUp;
    TChoice INtCap;
    TLabel ClockGroup;
    TChoice ClockSource;
    TCheckList CKSEL;
};

// The same page for AT90S2333/4433; its form has no reset or start-up choice.
class Tftiny2 : public Tftiny1011 {
  public:
    explicit Tftiny2(TPageContext context);
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tftiny2; }
};

class Tf8535tiny22 : public TBaseFuseForm {
  public:
    explicit Tf8535tiny22(TPageContext context);
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tf8535tiny22; }

    void SetupFuses(std::string_view Fuses, std::string_view Defaults) override;
    std::string GetFuses() override;
    std::uint8_t GetLockBits() override;

    std::vector<TPageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    TChoice RCEN;
    TChoice FSTRT;
    TCheckBox SPIEN;
};

class Tfmega103 : public TBaseFuseForm {
  public:
    explicit Tfmega103(TPageContext context);
    devices::TGetFuseForm pageClass() const override { return devices::TGetFuseForm::Tfmega103; }

    void SetupFuses(std::string_view Fuses, std::string_view Defaults) override;
    std::string GetFuses() override;

    std::vector<TPageOption> options() const override;
    bool setChoice(std::string_view name, int index) override;

    TChoice EESAVE;
    TChoice Startup;
};

}  // namespace drumlo::fuses
