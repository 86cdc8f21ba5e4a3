#pragma once
// ProgramSetup: the left half of the main window without its widgets. It
// chooses the programming family and the device, holds the speed, voltage
// and option controls, the fuse display and the service timing controls,
// and writes every choice into ProgramConfig or the main window's program::ProgramSettings.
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

#include "common/programmer_type.h"
#include "config/program_config.h"
#include "devices/device.h"
#include "forms/controls.h"
#include "forms/quick_search_dialog_model.h"
#include "fuses/fuse_editor.h"
#include "program/program_settings.h"
#include "prompt/user_prompt.h"

namespace drumlo::forms {

// Volts shown for a slider position, two decimals ("5.00" at 255).
std::string voltageText(std::int32_t position);
// The slider position for a voltage text, rounded half to even and limited
// to 0..maxValue; empty when the text is not a number.
std::optional<std::int32_t> voltagePosition(std::string_view text, std::int32_t maxValue);

// Header codes of the speed choices.
std::uint8_t ispSpeedCode(std::int32_t programmerSpeed);
std::uint8_t jtagSpeedCode(int index);
std::uint8_t pdiTpiBaudCode(int index);
std::uint8_t updiBaudCode(int index, ProgrammerType programmerType);
// The link's clock divisor for a "Loader Speed" choice.
std::int32_t loaderSpeedDivisor(int index);

// The quick-search support level of a programmer.
int quickSearchLevel(const ProgrammerKind& kind);

// "Device": the family, the device, the speed lists and the supply voltage.
struct DeviceBox {
    Choice familyChoice;              // programming family, with familyCodes
    std::vector<Family> familyCodes;  // the family of each entry
    Choice deviceChoice;
    Choice ispClockChoice;    // "Programmer Speed - ISP CLK"
    Choice jtagSpeedChoice;   // "JTAG Speed"
    Choice pdiTpiBaudChoice;  // "PDI/TPI Baud Rate"
    Choice updiBaudChoice;    // "UPDI Baud Rate"
    Label vccLabel;           // "VCC Level"
    Slider vccSlider;
    TextField vccField;
    Label vccUnit;  // "V"
};

// "Options": the option boxes, the program count and the repeat count.
struct OptionsBox {
    CheckBox matchDeviceIdBox;
    CheckBox skipFfBox;
    CheckBox verifyFlashBox;
    CheckBox programFusesBox;
    CheckBox programFusesFirstBox;
    CheckBox skipEepromVerifyBox;
    CheckBox resetPulseBox;
    CheckBox tpiHvpBox;
    CheckBox eraseWholeSlotBox;
    CheckBox lockProgrammerBox;
    CheckBox limitProgramsBox;
    CheckBox keepPowerOnBox;
    Label programCountLabel;
    SpinField programCountField;
    Label programsLeftLabel;  // "Current : " and the count left in a count-limited slot
    Label errorRepeatLabel;
    SpinField errorRepeatCount;  // red-flash repeat count
};

// "Fuses": the fuse display.
struct FusesBox {
    // Up to eight value lines, the lock line and the UPDI lock line;
    // fusesPanel carries the panel's hint.
    Label fusesPanel;
    std::array<Label, 8> fuseLines;
    Label lockLine;
    Label updiLockLine;
};

// "Files": the file fields, user row, boot row, serial number and description.
struct FilesBox {
    // Flash, EEPROM and ELF fields, the EEPROM field's label and browse
    // button, and the read-status labels beside the fields.
    TextField flashFileField;
    TextField eepromFileField;
    TextField elfFileField;
    Label eepromLabel;
    Control eepromBrowseButton;
    // What a slot read from the programmer names: its EEPROM, flash, ELF and
    // user-row files.
    std::array<Label, 4> fileReadLabels;
    // User row, boot row, serial number, calibration.
    Control userRowButton;
    Label userRowStatus;  // "User Row On" / "User Row Off"
    Control bootRowButton;
    Label bootRowStatus;
    Control serialNumberButton;
    Label serialNumberStatus;
    Control readCalibrationButton;
    TextField descriptionField;  // the program's description, kept in the settings
};

// The service timing controls the hidden keys show.
struct ServiceBox {
    Label loaderSpeedLabel;
    Choice loaderSpeedChoice;  // "Loader Speed"
    SpinField pageDelayField;
    SpinField halfPageDelayField;
};

// The setup's inputs named by what they set, so that a window (or the
// session that passes its inputs on) needs no reach into the boxes.
enum class SetupChoice : std::uint8_t {
    Family,
    Device,
    IspClock,
    JtagSpeed,
    PdiTpiBaud,
    UpdiBaud,
    LoaderSpeed,
};
// The option boxes, in the order the window shows them.
enum class SetupOption : std::uint8_t {
    MatchDeviceId,
    SkipFf,
    VerifyFlash,
    ProgramFuses,
    ProgramFusesFirst,
    SkipEepromVerify,
    ResetPulse,
    TpiHvp,
    EraseWholeSlot,
    LockProgrammer,
    KeepPowerOn,
    LimitPrograms,
};
inline constexpr std::array kSetupOptions{
    SetupOption::MatchDeviceId,     SetupOption::SkipFf,
    SetupOption::VerifyFlash,       SetupOption::ProgramFuses,
    SetupOption::ProgramFusesFirst, SetupOption::SkipEepromVerify,
    SetupOption::ResetPulse,        SetupOption::TpiHvp,
    SetupOption::EraseWholeSlot,    SetupOption::LockProgrammer,
    SetupOption::KeepPowerOn,       SetupOption::LimitPrograms,
};
enum class SetupCount : std::uint8_t { Programs, ErrorRepeats };
enum class SetupText : std::uint8_t { FlashFile, EepromFile, Description, Vcc };

class ProgramSetup {
  public:
    ProgramSetup(ProgramConfig& data, program::ProgramSettings& settings,
                 fuses::FuseEditor& fuseEditor, UserPrompt& prompt);
    ProgramSetup(const ProgramSetup&) = delete;
    ProgramSetup& operator=(const ProgramSetup&) = delete;

    ProgramConfig& data() { return data_; }
    const ProgramConfig& data() const { return data_; }
    program::ProgramSettings& settings() { return settings_; }
    const program::ProgramSettings& settings() const { return settings_; }
    fuses::FuseEditor& fuseEditor() { return fuseEditor_; }
    UserPrompt& prompt() { return prompt_; }
    const ProgrammerKind& programmer() const { return kind_; }
    // The selected device; nullptr only before the first family choice.
    const devices::Device* device() const { return settings_.device; }

    // Window adaptation after a read of the programmer (or the demo-mode
    // choice): rebuilds the family list, keeping the previous choice where it
    // still means the same family, shows the controls the type offers and
    // applies the family.
    void adaptToProgrammer(const ProgrammerKind& kind);

    // The family at a list position.
    Family familyAt(int index) const;
    // The list position of a family; -1 when the programmer does not offer it.
    int familyIndex(Family f) const;

    // Applies the family selected in the family list.
    void onFamilyChosen();
    // Selects a list position (0 when outside the list) and applies it.
    void selectFamily(int index);
    // Applies the device selected in the device list.
    void onDeviceChosen();
    // Selects a device of the current list by name (any case) and applies
    // it; false when the list does not hold it.
    bool selectDevice(std::string_view name);

    // The device name for a signature text such as "1E9651"; empty when none.
    std::string deviceNameBySignature(std::string_view sig) const;

    // Quick search: `runModal` plays the dialog and answers true for "OK".
    void runQuickSearch(const std::function<bool(QuickSearchDialogModel&)>& runModal);
    // The main window's part after "OK": the device and its family.
    void applyQuickSearch(const std::optional<std::string>& name, bool jtagMode);

    // Voltage: the slider moved, or the text field edited. An edited text
    // that is not a number leaves the slider where it was and throws
    // std::invalid_argument.
    void onVccSliderMoved(std::int32_t position);
    void onVccEdited(std::string_view text);

    // The inputs by name: a list position chosen, a box ticked or cleared, a
    // count set, a text edited. An edited voltage that is not a number
    // leaves the slider where it was and answers false.
    void choose(SetupChoice which, int index);
    void setOption(SetupOption which, bool checked);
    const CheckBox& option(SetupOption which) const;
    const Choice& choice(SetupChoice which) const;
    void setCount(SetupCount which, std::int64_t value);
    const SpinField& count(SetupCount which) const;
    bool editText(SetupText which, std::string_view text);

    // Option boxes: the new state of the box; each copies it into its setting.
    void setMatchDeviceId(bool checked);
    void setSkipFf(bool checked);
    void setVerifyFlash(bool checked);
    void setProgramFuses(bool checked);
    void setProgramFusesFirst(bool checked);
    void setSkipEepromVerify(bool checked);
    void setEraseWholeSlot(bool checked);
    void setLimitPrograms(bool checked);
    void setLockProgrammer(bool checked) { optionsBox.lockProgrammerBox.checked = checked; }
    void setResetPulse(bool checked) { optionsBox.resetPulseBox.checked = checked; }
    void setTpiHvp(bool checked) { optionsBox.tpiHvpBox.checked = checked; }
    // Speed lists.
    void onIspClockChosen(int index);
    void onJtagSpeedChosen(int index) { deviceBox.jtagSpeedChoice.selectIfPresent(index); }
    void onPdiTpiBaudChosen(int index) { deviceBox.pdiTpiBaudChoice.selectIfPresent(index); }
    void onUpdiBaudChosen(int index) { deviceBox.updiBaudChoice.selectIfPresent(index); }
    void onLoaderSpeedChosen(int index) { serviceBox.loaderSpeedChoice.selectIfPresent(index); }

    // File fields: the text typed into the field (a name in the field's
    // folder, or a full path).
    void onFlashFileEdited(std::string_view text);
    void onEepromFileEdited(std::string_view text);
    // A full path chosen for the field: folder and name.
    void setFlashFile(const std::string& path);
    void setEepromFile(const std::string& path);

    // User row and boot row from files; false (after the message) when the
    // file cannot be loaded.
    bool loadUserRow(const std::string& filename);
    bool loadBootRow(const std::string& filename);
    // The device's user-row size.
    std::int32_t userRowSize() const;

    // Recomputes the fuse labels from ProgramConfig.
    void showFuseLines();
    // Shows the service timing controls.
    void showServiceControls();

    // Header values read from the controls.
    std::uint8_t ispSpeedCode() const { return forms::ispSpeedCode(data_.programmerSpeed); }
    std::uint8_t jtagSpeedCode() const;
    std::uint8_t pdiTpiBaudCode() const;
    std::uint8_t updiBaudCode() const;
    std::uint8_t voltagePosition() const {
        return static_cast<std::uint8_t>(deviceBox.vccSlider.position);
    }
    std::uint8_t repeatCount() const {
        return static_cast<std::uint8_t>(optionsBox.errorRepeatCount.value);
    }
    // The count limit, or 0xFFFF when programs are not limited.
    std::uint16_t countLimit() const;
    std::int32_t loaderClockDivisor() const {
        return loaderSpeedDivisor(serviceBox.loaderSpeedChoice.selectedIndex);
    }

    // --- Controls, by the box of the window that shows them ---
    DeviceBox deviceBox;
    OptionsBox optionsBox;
    FusesBox fusesBox;
    FilesBox filesBox;
    ServiceBox serviceBox;
    // The selected grid row: its description (read-only) and slot number.
    TextField selectedDescriptionField;
    Label selectedSlotCaption;
    Label selectedSlotNumber;

  private:
    std::vector<std::string> familyDeviceList(Family f, int index) const;
    std::int32_t* lastPosition(Family f);
    void setErrorCodeHint(bool isp);
    void setDefaultFuses(const devices::Device& device);
    void setup12VoltBox(const devices::Device& device);
    bool deviceFlag(devices::DeviceFlag f) const;
    void showTypeControls();
    void createSpeedControls();
    void createOptionBoxes();
    void createFuseDisplay();
    void createFileControls();
    void createServiceControls();
    void resetFamilyControls();
    void showFamilyControls(Family f);
    void chooseFamilyDevice(Family f, int index);

    ProgramConfig& data_;
    program::ProgramSettings& settings_;
    fuses::FuseEditor& fuseEditor_;
    UserPrompt& prompt_;
    ProgrammerKind kind_;
    std::string searchDevice_;  // the quick-search choice being applied
};

}  // namespace drumlo::forms
