#pragma once
// ProgramSetup: the left half of the main window without its widgets. It
// chooses the programming family and the device, holds the speed, voltage
// and option controls, the fuse display and the service timing controls,
// and writes every choice into TData or the main window's ProgramSettings.
// A widget mirrors one control here (visible, enabled, caption, hint, items,
// selection) and reports the user's action through the handler named after
// it; the command line drives the same handlers.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device.h"
#include "fuses/controls.h"
#include "fuses/form_holder.h"
#include "link/user_prompt.h"
#include "program/program_data.h"
#include "program/program_settings.h"
#include "program/quick_search.h"

namespace drumlo::program {

using fuses::TCheckBox;
using fuses::TChoice;
using fuses::TControl;
using fuses::TLabel;

// A text field.
struct TEdit : TControl {
    std::string text;
};

// A number field with bounds.
struct TSpinEdit : TControl {
    std::int32_t value = 0;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 0;
    // Stores the value limited to the bounds.
    void setValue(std::int64_t v);
};

// The supply-voltage slider.
struct TTrackBar : TControl {
    std::int32_t position = 255;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 255;
    std::int32_t frequency = 2;
};

// What the window is adapted to: the identified (or chosen) programmer.
struct ProgrammerKind {
    std::uint8_t ProgrammerType = 255;
    bool IsV3Handheld = false;
    bool SuperV3 = false;  // third-version portable programmer

    // A third-version programmer of any kind.
    bool isV3() const { return IsV3Handheld || SuperV3 || ProgrammerType == 6; }
    bool isMultiSlot() const {
        return ProgrammerType == 2 || ProgrammerType == 3 || ProgrammerType == 5;
    }
    bool isKeyfob() const { return ProgrammerType == 4 || ProgrammerType == 6; }
};

// Volts shown for a slider position, two decimals ("5.00" at 255).
std::string voltageText(std::int32_t position);
// The slider position for a voltage text, rounded half to even and limited
// to 0..maxValue; empty when the text is not a number.
std::optional<std::int32_t> voltagePosition(std::string_view text, std::int32_t maxValue);

// Header codes of the speed choices.
std::uint8_t ispSpeedCode(std::int32_t programmerSpeed);
std::uint8_t jtagSpeedCode(int index);
std::uint8_t pdiTpiBaudCode(int index);
std::uint8_t updiBaudCode(int index, std::uint8_t programmerType);
// The link's clock divisor for a "Loader Speed" choice.
std::int32_t loaderSpeedDivisor(int index);

// The quick-search support level of a programmer.
int quickSearchLevel(const ProgrammerKind& kind);

class ProgramSetup {
  public:
    ProgramSetup(TData& data, ProgramSettings& settings, fuses::TFormHolder& fuseEditor,
                 link::UserPrompt& prompt);
    ProgramSetup(const ProgramSetup&) = delete;
    ProgramSetup& operator=(const ProgramSetup&) = delete;

    TData& data() { return data_; }
    const TData& data() const { return data_; }
    ProgramSettings& settings() { return settings_; }
    const ProgramSettings& settings() const { return settings_; }
    fuses::TFormHolder& fuseEditor() { return fuseEditor_; }
    link::UserPrompt& prompt() { return prompt_; }
    const ProgrammerKind& programmer() const { return kind_; }
    // The selected device; nullptr only before the first family choice.
    const devices::TDevice* device() const { return settings_.device; }

    // Window adaptation after a read of the programmer (or the demo-mode
    // choice): rebuilds the family list, keeping the previous choice where it
    // still means the same family, shows the controls the type offers and
    // applies the family.
    void adaptToProgrammer(const ProgrammerKind& kind);

    // The family at a list position.
    TFamily familyAt(int index) const;
    // The list position of a family; -1 when the programmer does not offer it.
    int familyIndex(TFamily f) const;

    // Applies the family selected in `family`.
    void familyClick();
    // Selects a list position (0 when outside the list) and applies it.
    void selectFamily(int index);
    // Applies the device selected in `deviceList1`.
    void deviceList1Change();
    // Selects a device of the current list by name (any case) and applies
    // it; false when the list does not hold it.
    bool selectDevice(std::string_view name);

    // The device name for a signature text such as "1E9651"; empty when none.
    std::string GetdeviceNameBySig(std::string_view sig) const;

    // Quick search: `runModal` plays the dialog and answers true for "OK".
    void quickSearchButtonClick(const std::function<bool(TQuickSearchForm&)>& runModal);
    // The main window's part after "OK": the device and its family.
    void applyQuickSearch(const std::optional<std::string>& name, bool jtagMode);

    // Voltage: the slider moved, or the text field edited. An edited text
    // that is not a number leaves the slider where it was and throws
    // std::invalid_argument.
    void TrackBar1Change(std::int32_t position);
    void VccChange(std::string_view text);

    // Option boxes: the new state of the box; each copies it into its setting.
    void matchDeviceIDClick(bool checked);
    void skipFF1Click(bool checked);
    void verifyFlash1Click(bool checked);
    void programFuses1Click(bool checked);
    void ProgramFusesFirst1Click(bool checked);
    void skipe2verify1Click(bool checked);
    void erasewholeslot11Click(bool checked);
    void limitProgramsClick(bool checked);
    void lockprogrammer1Click(bool checked) { lockprogrammer1.checked = checked; }
    void Rst_PulseClick(bool checked) { Rst_Pulse.checked = checked; }
    void tpiHvpClick(bool checked) { tpiHvp.checked = checked; }
    // Speed lists.
    void RadioGroup1Click(int index);
    void jtagspeedChange(int index) { jtagspeed.selectIfPresent(index); }
    void baudrateChange(int index) { baudrate.selectIfPresent(index); }
    void updiBaudRateChange(int index) { updiBaudRate.selectIfPresent(index); }
    void ComboBox1Change(int index) { ComboBox1.selectIfPresent(index); }

    // File fields: the text typed into the field (a name in the field's
    // folder, or a full path).
    void Edit1Change(std::string_view text);
    void Edit2Change(std::string_view text);
    // A full path chosen for the field: folder and name.
    void setFlashFile(const std::string& path);
    void setEepromFile(const std::string& path);

    // User row and boot row from files; false (after the message) when the
    // file cannot be loaded.
    bool LoadUserID(const std::string& filename);
    bool LoadBootRow(const std::string& filename);
    // The device's user-row size.
    std::int32_t userRowSize() const;

    // Recomputes the fuse labels from TData.
    void showFuseLabels();
    // Shows the service timing controls.
    void showServiceControls();

    // Header values read from the controls.
    std::uint8_t ispSpeedCode() const { return program::ispSpeedCode(data_.programmerSpeed); }
    std::uint8_t jtagSpeedCode() const;
    std::uint8_t pdiTpiBaudCode() const;
    std::uint8_t updiBaudCode() const;
    std::uint8_t voltagePosition() const { return static_cast<std::uint8_t>(TrackBar1.position); }
    std::uint8_t repeatCount() const { return static_cast<std::uint8_t>(SpinEdit1.value); }
    // The count limit, or 0xFFFF when programs are not limited.
    std::uint16_t countLimit() const;
    std::int32_t OscFreq() const { return loaderSpeedDivisor(ComboBox1.itemIndex); }

    // --- Controls ---
    TChoice family;                    // programming family, with familyCodes
    std::vector<TFamily> familyCodes;  // the family of each entry
    TChoice deviceList1;
    TChoice RadioGroup1;   // "Programmer Speed - ISP CLK"
    TChoice jtagspeed;     // "JTAG Speed"
    TChoice baudrate;      // "PDI/TPI Baud Rate"
    TChoice updiBaudRate;  // "UPDI Baud Rate"
    TLabel vccLabel;       // "VCC Level"
    TTrackBar TrackBar1;
    TEdit Vcc;
    TLabel vccUnit;  // "V"
    TCheckBox matchDeviceID;
    TCheckBox skipFF1;
    TCheckBox verifyFlash1;
    TCheckBox programFuses1;
    TCheckBox ProgramFusesFirst1;
    TCheckBox skipe2verify1;
    TCheckBox Rst_Pulse;
    TCheckBox tpiHvp;
    TCheckBox erasewholeslot11;
    TCheckBox lockprogrammer1;
    TCheckBox limitPrograms;
    TCheckBox keepPowerOn;
    TLabel ProgCountLabel;
    TSpinEdit ProgCount;
    TLabel Label11;  // "Current : " and the count left in a count-limited slot
    TLabel repeatLabel;
    TSpinEdit SpinEdit1;  // red-flash repeat count
    // Fuse display: up to eight value lines, the lock line, and the UPDI lock
    // line; `fusesPanel` carries the panel's hint.
    TLabel fusesPanel;
    std::array<TLabel, 8> fuseLabel;
    TLabel lockLabel;
    TLabel updiLockLabel;
    // Files: flash, EEPROM and ELF fields, the EEPROM field's label and
    // browse button, and the read-status labels beside the fields.
    TEdit Edit1;
    TEdit Edit2;
    TEdit Edit3;
    TLabel eepromLabel;
    TControl eepromBrowse;
    std::array<TLabel, 4> readLabels;  // Label5, Label20, Label31, Label33
    // User row, boot row, serial number, calibration.
    TControl userIdButton;
    TLabel Label27;  // "User Row On" / "User Row Off"
    TControl BootRowButton;
    TLabel bootLabel;
    TControl serialNumButton;
    TLabel serNumUsedLabel;
    TControl readCalibrationButton;
    TEdit description;  // the program's description, kept in ProgCaption
    // The selected grid row: its description (read-only) and slot number.
    TEdit ProgCaption2;
    TLabel Label13;
    TLabel Label16;
    // Service timing controls.
    TLabel loaderSpeedLabel;
    TChoice ComboBox1;  // "Loader Speed"
    TSpinEdit DataFlashDel;
    TSpinEdit HalfDelay;

  private:
    std::vector<std::string> familyDeviceList(TFamily f, int index) const;
    std::int32_t* lastPosition(TFamily f);
    void setErrorCodeHint(bool isp);
    void setDefaultFuses(const devices::TDevice& device);
    void setup12VBox(const devices::TDevice& device);
    bool deviceFlag(devices::TDeviceFlag f) const;
    void showTypeControls();

    TData& data_;
    ProgramSettings& settings_;
    fuses::TFormHolder& fuseEditor_;
    link::UserPrompt& prompt_;
    ProgrammerKind kind_;
    std::string searchDevice_;  // the quick-search choice being applied
};

}  // namespace drumlo::program
