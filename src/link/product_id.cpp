/*
 * Keeps the interface's USB product ID as the user chooses, asking through the prompt before each
 * EEPROM write and reporting failures through tellFailure. update offers to move the old ID to the
 * new one, and restore offers the reverse. repairCutShort finishes a change that an unplug cut
 * short, on an interface that findInterface found without a serial.
 */
#include "link/product_id.h"

#include "link/ftdi_eeprom.h"

namespace drumlo::link {

namespace {

// Tells the user why the product ID stayed as it was; the question comes
// again at the next open.
void tellFailure(UserPrompt& prompt, UsbStatus status) {
    if (status == UsbStatus::EepromNotRecognised) {
        prompt.tell(PromptKind::Error,
                    "The USB dongle's EEPROM holds a configuration drumlo does not recognise; "
                    "its product ID was left unchanged.");
    } else {
        prompt.tell(PromptKind::Error,
                    "The USB dongle's product ID could not be changed: its EEPROM did not take "
                    "the new value.");
    }
}

}  // namespace

bool ProductIdUpkeep::repairCutShort(int index) {
    // The interface has no serial to open it by, so it is opened by driver index; a failed open
    // counts as not repaired.
    if (usb_.openByIndex(index) != UsbStatus::Ok) return false;
    EepromImage image;
    bool finished = false;
    // The user is asked only when the image reads and is marked cut short; an unreadable EEPROM or
    // a No leaves it untouched and returns false.
    if (usb_.readEepromImage(image) == UsbStatus::Ok && image.cutShort &&
        prompt_.ask(PromptKind::Warning,
                    "The USB dongle was unplugged while its product ID was changed: its "
                    "configuration is incomplete, so it shows no serial number and drumlo "
                    "cannot find it.\r\rClick Yes to finish the change.",
                    {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) == PromptButton::Yes) {
        const UsbStatus st = usb_.finishProductIdChange();
        finished = st == UsbStatus::Ok;
        if (!finished) tellFailure(prompt_, st);
    }
    // Closes whether or not the change was made, so the index opened here is not left held.
    usb_.close();
    return finished;
}

std::uint16_t ProductIdUpkeep::update() {
    if (!mayAsk_) return 0;
    std::uint16_t pid = 0;
    // A failed read leaves pid at 0, which is returned as it is unless it equals kOldProductId.
    usb_.readProductId(pid);
    if (pid != kOldProductId) return pid;
    if (prompt_.ask(PromptKind::Information,
                    "Dongle2 detected.\r\rClick Yes to update dongle to work with latest FTDI "
                    "driver (2.12.36+)",
                    {PromptButton::Yes, PromptButton::No},
                    PromptButton::Yes) == PromptButton::Yes) {
        const UsbStatus st = usb_.programProductId(kNewProductId);
        // On a failed write the old ID is returned and mayAsk_ stays set, so the next open asks
        // again.
        if (st == UsbStatus::Ok) return kNewProductId;
        tellFailure(prompt_, st);
        return kOldProductId;
    }
    // Declining silences the question: later calls return 0 at once without reading the ID.
    mayAsk_ = false;
    return kOldProductId;
}

void ProductIdUpkeep::restore() {
    std::uint16_t pid = 0;
    usb_.readProductId(pid);
    // Any ID other than the new one, including the 0 a failed read leaves, is reported as already
    // old.
    if (pid != kNewProductId) {
        prompt_.tell(PromptKind::Information, "Dongle PID is already set to 0x6001");
    } else if (prompt_.ask(PromptKind::Information,
                           "Dongle3 detected.\rClick Yes to downgrade dongle to work with older "
                           "software versions.\r\rUpdated Dongle will no longer work with latest "
                           "FTDI driver",
                           {PromptButton::Yes, PromptButton::No},
                           PromptButton::Yes) == PromptButton::Yes) {
        const UsbStatus st = usb_.programProductId(kOldProductId);
        if (st != UsbStatus::Ok) tellFailure(prompt_, st);
    }
}

}  // namespace drumlo::link
