// Moving the USB interface between its two product IDs: 0x6001 works only
// with old FTDI drivers, 0x6010 with current ones.

#include "link/programmer_link.h"

namespace drumlo::link {

namespace {
constexpr std::uint16_t kOldPid = 0x6001;
constexpr std::uint16_t kNewPid = 0x6010;
}  // namespace

// Returns the product ID after the check: 0 when offers are off, any ID other than 0x6001 as read,
// 0x6010 after an accepted update, and 0x6001 when the user declines.
std::uint16_t ProgrammerLink::updateProductId() {
    if (!mayUpdateProductId) return 0;
    std::uint16_t pid = 0;
    note(usb_.readProductId(pid));
    if (pid != kOldPid) return pid;
    if (prompt_.ask(PromptKind::Information,
                    "Dongle2 detected.\r\rClick Yes to update dongle to work with latest FTDI "
                    "driver (2.12.36+)",
                    {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) == PromptButton::Yes) {
        note(usb_.programProductId(kNewPid));
        // The new ID is returned without reading it back; the write's status goes only to note.
        return kNewPid;
    }
    // Declining switches the offer off for this object, so later calls return 0 at once without
    // reading the EEPROM.
    mayUpdateProductId = false;
    return kOldPid;
}

void ProgrammerLink::restoreProductId() {
    std::uint16_t pid = 0;
    note(usb_.readProductId(pid));
    if (pid != kNewPid) {
        prompt_.tell(PromptKind::Information, "Dongle PID is already set to 0x6001");
    } else if (prompt_.ask(PromptKind::Information,
                           "Dongle3 detected.\rClick Yes to downgrade dongle to work with older "
                           "software versions.\r\rUpdated Dongle will no longer work with latest "
                           "FTDI driver",
                           {PromptButton::Yes, PromptButton::No},
                           PromptButton::Yes) == PromptButton::Yes) {
        note(usb_.programProductId(kOldPid));
    }
    // The link is closed on every path, whether or not anything was written.
    close(false);
}

}  // namespace drumlo::link
