#pragma once
// The two errors the programmer link raises. ProgrammerError here carries a
// message only; the memory image has its own, richer one in files/isp_defs.h.

#include <stdexcept>
#include <string>

namespace drumlo::link {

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
