#pragma once
// FuseEditor: the fuse and lock-bit editor window. It hosts the fuse page
// of the selected device, shows a two-line summary of the values, offers
// free editing in binary or hex, and reads and writes the fuse and lock
// values of the program settings.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/program_config.h"
#include "devices/device.h"
#include "files/hex_text.h"
#include "forms/controls.h"
#include "fuses/fuse_page.h"
#include "fuses/raw_fuse_dialog.h"
#include "prompt/user_prompt.h"

namespace drumlo::fuses {

// The lock layout and value used for a record without lock bits.
inline constexpr std::string_view kBaseLockPattern = "11111UT1";
inline constexpr std::string_view kBaseLockValue = "11111111";

class FuseEditor {
  public:
    FuseEditor(ProgramConfig& data, UserPrompt& prompt);
    FuseEditor(const FuseEditor&) = delete;
    FuseEditor& operator=(const FuseEditor&) = delete;

    // Prepares the window for a device and the main window's interface.
    void loadDevice(const devices::Device& device, devices::Interface theHardware);
    // Loads the program settings' values into the page.
    void loadFuseValues();
    // "Defaults": the device's default values into the page and the settings.
    void loadDefaults();
    // Recomputes the two summary lines.
    void updateSummary();
    // Forces the bits fixed to 1 in the pattern into the byte.
    static std::uint8_t maskFuses(std::string_view s, std::uint8_t fuse);

    // Free editing: prepares the dialog, lets `showModal` run it (true for
    // OK), then stores what it holds. Answers whether values were stored.
    bool editFuses(bool binary, const std::function<bool(RawFuseDialogModel&)>& showModal);
    // The two halves of editFuses, for a caller that runs the dialog itself.
    RawFuseDialogModel& prepareFuseEdit(bool binary);
    void storeFuseEdit();
    void arrangeRawFuseRows();

    // Buttons.
    void editInHex(const std::function<bool(RawFuseDialogModel&)>& showModal) {
        editFuses(false, showModal);
    }
    void editInBinary(const std::function<bool(RawFuseDialogModel&)>& showModal) {
        editFuses(true, showModal);
    }
    void restoreDefaults() { loadDefaults(); }
    void cancel() { result = 2; }
    void close() { result = 1; }
    void open() { updateSummary(); }

    // The main window's "Edit Fuses" for a device edited here: caption, show
    // (`runModal` plays the user's part and ends with Close or Cancel), and on
    // Close the page's values into the program settings.
    void editFromMainWindow(const std::function<void(FuseEditor&)>& runModal);
    // Copies the page's values into the program settings.
    void copyPageValues();
    // The fuse and lock values of the program settings reset to the device's
    // defaults (UPDI devices: their ten fuses and lock value).
    void setDefaultFuseValues();
    // After a device change in the main window: a new device gets its
    // defaults, the same device keeps its values.
    void deviceChanged(const devices::Device& device, devices::Interface theHardware);

    bool finishedLoading() const { return finishedLoading_; }
    FusePage* page() const { return page_.get(); }
    const devices::Device* device() const { return device_; }
    // The device's record for the selected interface; nullptr when none.
    const devices::DeviceOptions* options() const;
    bool hasByte(FuseByte b) const;
    // The pattern of a byte ("" when the device has none); the lock byte
    // falls back to the base layout.
    std::string pattern(FuseByte b) const;
    // The page's current value of a byte as a bit text.
    std::string pageValue(FuseByte b) const;

    std::string caption = "Fuses and Lock Bits";
    forms::Label summaryLine1 = forms::makeLabel("summaryLine1");
    forms::Label summaryLine2 = forms::makeLabel("summaryLine2");
    bool isJtag = false;
    bool isXmega = false;
    bool isTpi = false;
    int result = 0;
    RawFuseDialogModel rawFuseDialog;

  private:
    FuseValue* dataField(FuseByte b) const;
    const devices::FuseTexts* record(FuseByte b) const;
    void setupByte(FuseByte b, std::string_view pattern, std::string_view bits);

    ProgramConfig& data_;
    UserPrompt& prompt_;
    const devices::Device* device_ = nullptr;
    devices::Interface hardware_ = devices::Interface::Eisp;
    bool finishedLoading_ = false;
    std::unique_ptr<FusePage> page_;
};

using files::hextext::hexByte;

}  // namespace drumlo::fuses
