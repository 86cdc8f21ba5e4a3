#pragma once
// The models one programmer's run is made of, wired together: the link and
// its identity, the firmware updater, the program list, the program being
// set up (its data, settings, fuse editors and setup model), the PRG
// password window, the operation slot and the contexts the program and unit
// commands run in.
//
// The window's Session owns one and acts on it only through its commands.
// The command line runs those operations itself, with its own writer, answers
// and progress, and so takes the parts directly.

#include "common/window_flags.h"
#include "config/program_config.h"
#include "firmware/firmware_updater.h"
#include "forms/password_dialog_model.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "fuses/updi_fuse_editor.h"
#include "link/programmer.h"
#include "program/program_settings.h"
#include "program/upload.h"
#include "prompt/user_prompt.h"
#include "storage/operation_runner.h"
#include "storage/program_entry.h"
#include "wholeunit/whole_unit.h"

namespace drumlo::app {

struct SessionParts {
    SessionParts(link::UsbDriver& usb, link::Pacer& pacer, UserPrompt& prompt,
                 const link::LinkEnvironment& where);
    SessionParts(const SessionParts&) = delete;
    SessionParts& operator=(const SessionParts&) = delete;

    link::ProgrammerIdentity identity;
    link::Programmer programmer;
    firmware::FirmwareUpdater updater;
    storage::ProgramList programs;
    ProgramConfig config;
    program::ProgramSettings settings;
    fuses::FuseEditor fuseEditor;
    fuses::UpdiFuseEditor updiFuseEditor;
    forms::ProgramSetup setup;
    forms::PasswordDialogModel passwordWindow;
    storage::OperationSlot operationSlot;
    WindowFlags flags;
    // The contexts of the program commands ("New", "Replace", "Delete") and
    // of the unit commands ("Copy Unit", "Load Unit", "Erase Unit").
    program::UploadContext upload;
    wholeunit::WholeUnitContext unit;
};

}  // namespace drumlo::app
