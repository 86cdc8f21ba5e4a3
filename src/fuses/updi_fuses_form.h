#pragma once
// TUpdiFusesForm: the fuse editor of UPDI devices (tinyAVR 0/1/2-series,
// megaAVR 0-series, AVR Dx and Ex) with their ten fuse bytes and lock value,
// and TeditHexForm, its small dialog for entering the values in hex. The
// editor works on copies and stores them into the program settings only on
// "Close".

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device.h"
#include "fuses/controls.h"
#include "fuses/fuse_page.h"
#include "fuses/hex_edit.h"
#include "link/user_prompt.h"
#include "program/program_data.h"

namespace drumlo::fuses {

// The default values of a UPDI device: FUSE0 to FUSE9 and the lock.
struct TUpdiValues {
    std::array<std::string, 10> fuse;
    std::string lockbits;
};
// `forDeviceChange`: the defaults taken when the device is newly chosen,
// which set FUSE01 to "00" directly; otherwise those of the "Defaults" button.
TUpdiValues updiDefaults(const devices::TDevice& device, bool forDeviceChange);
// The program settings' UPDI values reset to the device's defaults.
void setUpdiDefaults(program::TData& data, const devices::TDevice& device);

class TeditHexForm {
  public:
    explicit TeditHexForm(bool hasFuse4);

    // Puts each value into its field.
    void FormShow();
    // "Close": the fields' numbers become the texts; on AVR devices bit 2 of
    // FUSE05 is cleared first.
    void CloseButtonClick(bool isAVR);
    void CancelButtonClick() { TheResult = 2; }

    std::array<std::string, 7> fuse;  // FUSE00 to FUSE06; FUSE03 has no field
    int TheResult = 0;
    TLabel Heading = makeLabel("Heading", "Hex Values");
    std::array<TLabel, 7> labels;
    std::array<THexEdit, 7> edits;  // index 3 unused
    bool hasFuse4 = true;
};

class TUpdiFusesForm {
  public:
    TUpdiFusesForm(program::TData& data, link::UserPrompt& prompt);
    TUpdiFusesForm(const TUpdiFusesForm&) = delete;
    TUpdiFusesForm& operator=(const TUpdiFusesForm&) = delete;

    // Showing the dialog for a device: the program settings' values into the
    // working copies, then every control from them.
    void show(const devices::TDevice& device);
    void setupFuses();
    void loadDefaultFuses();
    void copyFuses();

    void CloseButtonClick();
    void CancelButtonClick() { TheResult = 2; }
    void DefaultsButtonClick();
    // "Edit HEX": `showModal` runs the dialog and answers true for its "Close".
    bool editHex(const std::function<bool(TeditHexForm&)>& showModal);

    // Control changes.
    void WdtTimeoutChange(int index);
    void WDWindowChange(int index);
    void LVLChange(int index);
    void sampfreq1Click(bool checked);
    void BodActiveChange(int index);
    void BodSleepChange(int index);
    void oscFreqChange(int index);
    void osclockClick(bool checked);
    void tcd0cfgClickCheck(int index, bool checked);
    void toutdisChange(int index);
    void crcSrcChange(int index);
    void rstPinCfgChange(int index);
    void crcsel1Click(bool checked);
    void UpdiPinCFGChange(int index);
    void eesaveClick(bool checked);
    void savebootClick(bool checked);
    void sutChange(int index);
    void mvsyscfgChange(int index);
    void fuse7Change(std::int32_t value);
    void fuse8Change(std::int32_t value);
    void lockbitClick(bool checked);

    // Every control a user can set, shown and enabled.
    std::vector<TPageOption> options() const;
    bool setCheck(std::string_view name, bool on);
    bool setChoice(std::string_view name, int index);

    // Working copies, two upper-case hex digits each.
    std::array<std::string, 10> fuse;
    std::string lockbits;
    bool isAVR128 = false;
    int TheResult = 0;

    std::string Caption = "UPDI Fuses Form";
    TLabel DeviceLabel = makeLabel("DeviceLabel");
    // FUSE00 WDTCFG
    TChoice WdtTimeout;
    TChoice WDWindow;
    // FUSE01 BODCFG
    TChoice LVL;
    TCheckBox sampfreq1;
    TChoice BodActive;
    TChoice BodSleep;
    // FUSE02 OSCCFG
    TChoice oscFreq;
    TCheckBox osclock;
    // FUSE04 TCD0CFG
    TLabel fuse4Label;
    TLabel fuse4Note;
    TCheckList tcd0cfg;
    // FUSE05 SYSCFG0
    TChoice toutdis;
    TLabel crcSrcLabel;
    TChoice crcSrc;
    TCheckBox bootCrc;
    TCheckBox appCrc;
    TChoice rstPinCfg;
    TCheckBox crcsel1;
    TChoice UpdiPinCFG;
    TCheckBox eesave;
    TCheckBox saveboot;
    // FUSE06 SYSCFG1
    TChoice sut;
    TChoice mvsyscfg;
    // FUSE07, FUSE08
    TLabel fuse7Label;
    THexEdit fuse7Edit;
    TLabel fuse8Label;
    THexEdit fuse8Edit;
    // FUSE0A
    TLabel lockLabel;
    TCheckBox lockbit;
    // The summary panel: FUSE00, 01, 02, 04, 05, 06 and the lock.
    std::array<TLabel, 7> summary;

  private:
    bool flag(devices::TDeviceFlag f) const;
    int value(int index) const;
    void store(int index, int v);
    void setupFuse0();
    void setupFuse1();
    void setupFuse2();
    void setupFuse4();
    void setupFuse5();
    void setupFuse6();
    void setupLock();
    void showLock();
    void warn(const std::string& text) const;

    program::TData& data_;
    link::UserPrompt& prompt_;
    const devices::TDevice* device_ = nullptr;
};

}  // namespace drumlo::fuses
