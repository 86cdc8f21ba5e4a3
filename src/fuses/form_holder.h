#pragma once
// TFormHolder: the fuse and lock-bit editor window. It hosts the fuse page
// of the selected device, shows a two-line summary of the values, offers
// free editing in binary or hex, and reads and writes the fuse and lock
// values of the program settings.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/device.h"
#include "files/hex_text.h"
#include "fuses/controls.h"
#include "fuses/edit_binary_form.h"
#include "fuses/fuse_page.h"
#include "link/user_prompt.h"
#include "program/program_data.h"

namespace drumlo::fuses {

// The lock layout and value used for a record without lock bits.
inline constexpr std::string_view kBaseLockPattern = "11111UT1";
inline constexpr std::string_view kBaseLockValue = "11111111";

class TFormHolder {
  public:
    TFormHolder(program::TData& data, link::UserPrompt& prompt);
    TFormHolder(const TFormHolder&) = delete;
    TFormHolder& operator=(const TFormHolder&) = delete;

    // Prepares the window for a device and the main window's interface.
    void loadscreen(const devices::TDevice& adevice, devices::TProgrammerSupportMember theHardware);
    // Loads the program settings' values into the page.
    void loadFuseValues();
    // "Defaults": the device's default values into the page and the settings.
    void loadDefaults();
    // Recomputes the two summary lines.
    void updateFuseLabel();
    // Forces the bits fixed to 1 in the pattern into the byte.
    static std::uint8_t maskFuses(std::string_view s, std::uint8_t fuse);

    // Free editing: prepares the dialog, lets `showModal` run it (true for
    // OK), then stores what it holds. Answers whether values were stored.
    bool editFuses(bool binary, const std::function<bool(TeditBinaryForm&)>& showModal);
    // The two halves of editFuses, for a caller that runs the dialog itself.
    TeditBinaryForm& prepareFuseEdit(bool binary);
    void storeFuseEdit();
    void moveFuseLabels();

    // Buttons.
    void editHexButton1Click(const std::function<bool(TeditBinaryForm&)>& showModal) {
        editFuses(false, showModal);
    }
    void editBinaryButton1Click(const std::function<bool(TeditBinaryForm&)>& showModal) {
        editFuses(true, showModal);
    }
    void DefaultsButtonClick() { loadDefaults(); }
    void CancelButtonClick() { TheResult = 2; }
    void CloseButtonClick() { TheResult = 1; }
    void FormShow() { updateFuseLabel(); }

    // The main window's "Edit Fuses" for a device edited here: caption, show
    // (`runModal` plays the user's part and ends with Close or Cancel), and on
    // Close the page's values into the program settings.
    void editFromMainWindow(const std::function<void(TFormHolder&)>& runModal);
    // Copies the page's values into the program settings.
    void copyPageValues();
    // The fuse and lock values of the program settings reset to the device's
    // defaults (UPDI devices: their ten fuses and lock value).
    void setDefaultFuseValues();
    // After a device change in the main window: a new device gets its
    // defaults, the same device keeps its values.
    void deviceChanged(const devices::TDevice& adevice,
                       devices::TProgrammerSupportMember theHardware);

    bool finishedLoading() const { return ffinishedloading; }
    TBaseFuseForm* FuseForm() const { return FFuseForm.get(); }
    const devices::TDevice* device() const { return device_; }
    // The device's record for the selected interface; nullptr when none.
    const devices::TDeviceOptions* options() const;
    bool hasByte(TFuseByte b) const;
    // The pattern of a byte ("" when the device has none); the lock byte
    // falls back to the base layout.
    std::string pattern(TFuseByte b) const;
    // The page's current value of a byte as a bit text.
    std::string pageValue(TFuseByte b) const;

    std::string Caption = "Fuses and Lock Bits";
    TLabel Label1 = makeLabel("Label1");
    TLabel Label2 = makeLabel("Label2");
    bool isJtag = false;
    bool isXmega = false;
    bool isTDI = false;
    int TheResult = 0;
    TeditBinaryForm editBinaryForm;

  private:
    std::string* dataField(TFuseByte b) const;
    const devices::TFuseOptions* record(TFuseByte b) const;
    void setupByte(TFuseByte b, std::string_view pattern, std::string_view bits);

    program::TData& data_;
    link::UserPrompt& prompt_;
    const devices::TDevice* device_ = nullptr;
    devices::TProgrammerSupportMember hardware_ = devices::ka_eisp;
    bool ffinishedloading = false;
    std::unique_ptr<TBaseFuseForm> FFuseForm;
};

using files::hextext::hexByte;

}  // namespace drumlo::fuses
