#pragma once
// Pacers of the desktop program: a real pause on the GUI thread keeps the
// window responsive while it waits.

#include "link/pacer.h"

namespace drumlo::ui {

class DesktopPacer : public link::Pacer {
  public:
    void sleep(std::int32_t ms) override;
};

// The virtual programmer's clock with repaints. It adds the time up without
// waiting, unless DRUMLO_VIRTUAL_PACE=F (0 < F <= 1) asks for F times each
// pause in real time, as drumlo-cli does: then an operation lasts long
// enough to be watched, or to be tried to interrupt.
class DesktopVirtualPacer : public link::VirtualPacer {
  public:
    DesktopVirtualPacer();
    void sleep(std::int32_t ms) override;

    // The share of each pause waited in real time; 0 for none.
    double pace() const { return pace_; }
    void setPace(double share) { pace_ = share > 0 && share <= 1 ? share : 0; }

  private:
    double pace_ = 0;
    double owedMs_ = 0;  // real time not yet waited, below a millisecond
};

}  // namespace drumlo::ui
