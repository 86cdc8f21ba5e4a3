#pragma once
// The two errors of the programmer link and the operations on it. The
// memory image has its own, richer one in files/image_error.h.

#include <stdexcept>
#include <string>

namespace drumlo::link {

// The programmer cannot be reached or an operation on it failed; the message
// is the text to show.
class ProgrammerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The programmer's firmware is missing, old or was asked to be replaced;
// start-up turns this into an offer to update.
class FirmwareUpdateNeeded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace drumlo::link
