#include "link/product_id.h"

namespace drumlo::link {

std::uint16_t ProductIdUpkeep::update() {
    if (!mayAsk_) return 0;
    std::uint16_t pid = 0;
    usb_.readProductId(pid);
    if (pid != kOldProductId) return pid;
    if (prompt_.ask(PromptKind::Information,
                    "Dongle2 detected.\r\rClick Yes to update dongle to work with latest FTDI "
                    "driver (2.12.36+)",
                    {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) == PromptButton::Yes) {
        usb_.programProductId(kNewProductId);
        return kNewProductId;
    }
    mayAsk_ = false;
    return kOldProductId;
}

void ProductIdUpkeep::restore() {
    std::uint16_t pid = 0;
    usb_.readProductId(pid);
    if (pid != kNewProductId) {
        prompt_.tell(PromptKind::Information, "Dongle PID is already set to 0x6001");
    } else if (prompt_.ask(PromptKind::Information,
                           "Dongle3 detected.\rClick Yes to downgrade dongle to work with older "
                           "software versions.\r\rUpdated Dongle will no longer work with latest "
                           "FTDI driver",
                           {PromptButton::Yes, PromptButton::No},
                           PromptButton::Yes) == PromptButton::Yes) {
        usb_.programProductId(kOldProductId);
    }
}

}  // namespace drumlo::link
