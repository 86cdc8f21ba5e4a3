#pragma once
// Upkeep of the USB interface's product ID. The ID lives in the interface's
// EEPROM: 0x6001 works only with old vendor drivers, 0x6010 with current
// ones. Opening the link offers the move to 0x6010 once per run; the service
// command moves an interface back.

#include <cstdint>

#include "link/usb_driver.h"
#include "prompt/user_prompt.h"

namespace drumlo::link {

class ProductIdUpkeep {
  public:
    static constexpr std::uint16_t kOldProductId = 0x6001;
    static constexpr std::uint16_t kNewProductId = 0x6010;

    ProductIdUpkeep(UsbDriver& usb, UserPrompt& prompt) : usb_(usb), prompt_(prompt) {}

    // On an open interface: offers to move 0x6001 to 0x6010. Answers the ID
    // the interface has afterwards (0 when the question is no longer asked).
    std::uint16_t update();
    // Offers to move 0x6010 back to 0x6001; the caller closes the link after.
    void restore();
    // The interface at `index` lists without a serial number. When its
    // EEPROM holds a change of product ID that stopped between its two
    // writes (unplugged), offers to finish it; true when it was finished.
    // The interface is closed again either way.
    bool repairCutShort(int index);

    // The question may still be asked in this run; a "No" ends that.
    bool mayAsk() const { return mayAsk_; }
    void setMayAsk(bool v) { mayAsk_ = v; }

  private:
    UsbDriver& usb_;
    UserPrompt& prompt_;
    bool mayAsk_ = true;
};

}  // namespace drumlo::link
