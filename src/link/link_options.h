#pragma once
// What the link takes from its surroundings: where its files are, whom the
// user is told to contact, and the main window's service choices.

#include <cstdint>
#include <functional>
#include <string>

namespace drumlo::link {

// Where the link finds its files and whom the user is told to contact.
struct LinkEnvironment {
    // Folder of progsetting.ini and the firmware files.
    std::string settingsFolder;
    // Folder for diagnostic dumps ("dferror.hex").
    std::string dataFolder;
    std::string supportEmail = "support@velto.com";
};

// The main window's choices that the link and the transfers follow.
struct LinkOptions {
    // Clock choice of the link's normal speed ("Loader Speed").
    std::int32_t clockChoice = 1;
    // Waits after a DataFlash page and after the first half of an 8-way page.
    std::int32_t pageDelayMs = 40;
    std::int32_t halfPageDelayMs = 15;
    // Blank pages are written too, so the whole slot is rewritten.
    bool eraseWholeSlot = false;
    // "Force Update": the next identification asks for a firmware update. It
    // switches the choice off again through onForceUpdateOff when that is
    // set (the window's menu item), or clears it.
    bool forceUpdate = false;
    std::function<void()> onForceUpdateOff;
    // The next identification is refused until the firmware is updated
    // (the state an interrupted update leaves).
    bool firmwareNeeded = false;
};

}  // namespace drumlo::link
