#pragma once
// UpdiFuseEditor: the fuse editor of UPDI devices (tinyAVR 0/1/2-series,
// megaAVR 0-series, AVR Dx and Ex) with their ten fuse bytes and lock value,
// and UpdiHexDialogModel, its small dialog for entering the values in hex. The
// editor works on copies and stores them into the program settings only on
// "Close".

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/program_config.h"
#include "devices/device.h"
#include "forms/controls.h"
#include "fuses/fuse_page.h"
#include "fuses/hex_edit_field.h"
#include "prompt/user_prompt.h"

namespace drumlo::fuses {

// The default values of a UPDI device: FUSE0 to FUSE9 and the lock.
struct UpdiFuseValues {
    std::array<std::string, 10> fuse;
    std::string lockbits;
};
// `forDeviceChange`: the defaults taken when the device is newly chosen,
// which set FUSE01 to "00" directly; otherwise those of the "Defaults" button.
UpdiFuseValues updiDefaults(const devices::Device& device, bool forDeviceChange);
// The program settings' UPDI values reset to the device's defaults.
void setUpdiDefaults(ProgramConfig& data, const devices::Device& device);

class UpdiHexDialogModel {
  public:
    explicit UpdiHexDialogModel(bool hasFuse4);

    // Puts each value into its field.
    void open();
    // "Close": the fields' numbers become the texts; on AVR devices bit 2 of
    // FUSE05 is cleared first.
    void close(bool isAVR);
    void cancel() { result = 2; }

    std::array<std::string, 7> fuse;  // FUSE00 to FUSE06; FUSE03 has no field
    int result = 0;
    forms::Label heading = forms::makeLabel("Heading", "Hex Values");
    std::array<forms::Label, 7> labels;
    std::array<HexEditField, 7> fields;  // index 3 unused
    bool hasFuse4 = true;
};

class UpdiFuseEditor {
  public:
    UpdiFuseEditor(ProgramConfig& data, UserPrompt& prompt);
    UpdiFuseEditor(const UpdiFuseEditor&) = delete;
    UpdiFuseEditor& operator=(const UpdiFuseEditor&) = delete;

    // Showing the dialog for a device: the program settings' values into the
    // working copies, then every control from them.
    void show(const devices::Device& device);
    void setupControls();
    void loadDefaults();
    void storeValues();

    void close();
    void cancel() { result = 2; }
    void restoreDefaults();
    // "Edit HEX": `showModal` runs the dialog and answers true for its "Close".
    bool editHex(const std::function<bool(UpdiHexDialogModel&)>& showModal);

    // The user's actions: a line picked in a list, a box clicked (the lock
    // box too), an item of the TCD0CFG list checked, a hex field edited.
    void choose(forms::Choice& list, int index);
    void click(forms::CheckBox& box, bool checked);
    void onTcd0ConfigChecked(int index, bool checked);
    void onFieldEdited(HexEditField& field, std::int32_t value);
    void setLock(bool checked);

    // Every control a user can set, shown and enabled.
    std::vector<PageOption> options() const;
    // The controls of the fuse fields in screen order, shown or not, each
    // with the fuse (0 to 6) it edits: what a window builds the editor from.
    struct FieldControl {
        int fuse = 0;
        forms::Choice* list = nullptr;
        forms::CheckBox* box = nullptr;
        forms::CheckList* items = nullptr;
    };
    std::vector<FieldControl> controls();
    bool setCheck(std::string_view name, bool on);
    bool setChoice(std::string_view name, int index);

    // Working copies, two upper-case hex digits each.
    std::array<std::string, 10> fuse;
    std::string lockbits;
    bool isAvrDx = false;
    int result = 0;

    std::string caption = "UPDI Fuses Form";
    forms::Label deviceLabel = forms::makeLabel("DeviceLabel");
    // FUSE00 WDTCFG
    forms::Choice watchdogPeriodChoice;
    forms::Choice watchdogWindowChoice;
    // FUSE01 BODCFG
    forms::Choice bodLevelChoice;
    forms::CheckBox bodSampleFrequencyBox;
    forms::Choice bodActiveChoice;
    forms::Choice bodSleepChoice;
    // FUSE02 OSCCFG
    forms::Choice oscillatorChoice;
    forms::CheckBox oscillatorLockBox;
    // FUSE04 TCD0CFG
    forms::Label fuse4Label;
    forms::Label fuse4Note;
    forms::CheckList tcd0ConfigList;
    // FUSE05 SYSCFG0
    forms::Choice timeOutDisableChoice;
    forms::Label crcSourceLabel;
    forms::Choice crcSourceChoice;
    forms::CheckBox bootCrcBox;
    forms::CheckBox appCrcBox;
    forms::Choice resetPinChoice;
    forms::CheckBox crcSelectBox;
    forms::Choice updiPinChoice;
    forms::CheckBox eesaveBox;
    forms::CheckBox bootSaveBox;
    // FUSE06 SYSCFG1
    forms::Choice startUpChoice;
    forms::Choice mvioChoice;
    // FUSE07, FUSE08
    forms::Label fuse7Label;
    HexEditField fuse7Field;
    forms::Label fuse8Label;
    HexEditField fuse8Field;
    // FUSE0A
    forms::Label lockLabel;
    forms::CheckBox lockBox;
    // The summary panel: FUSE00, 01, 02, 04, 05, 06 and the lock.
    std::array<forms::Label, 7> summary;

  private:
    // How a list's lines stand for its bits, for the device shown.
    struct Layout;
    // One control of the editor: its fuse byte, bits and lines, and when it shows.
    struct ControlRow;
    static const std::vector<ControlRow> kControlRows;
    forms::Control& controlOf(const ControlRow& row);
    const forms::Control& controlOf(const ControlRow& row) const;
    const ControlRow* rowOf(const forms::Control& control) const;
    Layout layoutOf(const ControlRow& row) const;
    Layout bodLevelLayout() const;
    Layout oscillatorLayout() const;
    Layout resetPinLayout() const;
    bool shown(const ControlRow& row) const;

    bool flag(devices::DeviceFlag f) const;
    int value(int index) const;
    void store(int index, int v);
    int keptBits(int index) const;
    void setupByte(int index);
    void showBox(const ControlRow& row, int v);
    void setupTcd0Config();
    void setupLock();
    void showLock();
    void captionFields();
    void warnUnlessSafe(const forms::Choice& list, const Layout& layout, const char* text) const;
    void warn(const std::string& text) const;

    ProgramConfig& data_;
    UserPrompt& prompt_;
    const devices::Device* device_ = nullptr;
};

}  // namespace drumlo::fuses
