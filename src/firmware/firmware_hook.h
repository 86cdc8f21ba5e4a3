#pragma once
// Fills an operation runner's firmware hook: the update runs on a second
// link object over the same USB interface, carries over what the last
// identification learnt, reports its steps and progress through the runner
// and hands the lock-bits switch back to the caller.

#include <functional>
#include <string>

#include "link/programmer_link.h"
#include "storage/operation_runner.h"

namespace drumlo::firmware {

struct UpdateParts {
    link::UsbDriver& usb;
    link::Pacer& pacer;
    UserPrompt& prompt;
    link::ProgrammerIdentity& identity;
    link::LinkEnvironment environment;
    link::ProgrammerLink& identified;  // the session's link, identified last
    bool& lockavr;                // the main window's lock-bits switch
};

std::function<void(storage::OperationRunner&, const std::string&)> firmwareUpdateHook(
    UpdateParts parts);

}  // namespace drumlo::firmware
