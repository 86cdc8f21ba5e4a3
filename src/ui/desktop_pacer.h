#pragma once
// Pacers of the desktop program: the window repaints whenever the protocol
// lets it, and a real pause keeps the window responsive while it waits.

#include "link/pacer.h"

namespace drumlo::ui {

class DesktopPacer : public link::Pacer {
  public:
    void sleep(std::int32_t ms) override;
    void processEvents() override;
};

// The virtual programmer's clock (no real pauses) with repaints.
class DesktopVirtualPacer : public link::VirtualPacer {
  public:
    void processEvents() override;
};

}  // namespace drumlo::ui
