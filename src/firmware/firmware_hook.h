#pragma once
// Fills an operation runner's firmware hook: the update runs over the
// session's programmer, reports its steps and progress through the runner
// and hands the lock-bits switch back to the caller. After an update the
// programmer is identified again and left open; a failure closes it.

#include <functional>
#include <string>

#include "link/programmer.h"
#include "storage/operation_runner.h"

namespace drumlo::firmware {

struct UpdateParts {
    link::Programmer& programmer;  // the session's programmer, identified last
    bool& lockChip;                // the main window's lock-bits switch
};

std::function<void(storage::OperationRunner&, const std::string&)> firmwareUpdateHook(
    UpdateParts parts);

}  // namespace drumlo::firmware
