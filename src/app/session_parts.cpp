/*
 * Builds the models one session owns and ties them together through the constructor arguments: the
 * programmer gets the identity, the fuse editors and setup get the config, and the upload and unit
 * commands get the program list and flags.
 */
#include "app/session_parts.h"

#include <string>

#include "cipher/key_text.h"

namespace drumlo::app {

// The unit commands start with the default PRG key text.
SessionParts::SessionParts(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt,
                           const link::LinkEnvironment& where)
    : programmer(usb, pacer, prompt, identity, where),
      updater(programmer),
      fuseEditor(config, prompt),
      updiFuseEditor(config, prompt),
      setup(config, settings, fuseEditor, prompt),
      upload(setup, programs, {}, flags),
      unit(programmer, prompt, operationSlot, programs, passwordWindow,
           std::string(cipher::kDefaultPrgKeyText),
           wholeunit::WholeUnitState{flags, config.locked,
                                     setup.optionsBox.lockProgrammerBox.checked, config.family,
                                     settings.flashFolder}) {
    // Only "Read" asks whether a dongle is attached.
    programmer.link().setAskForDongle(false);
}

}  // namespace drumlo::app
