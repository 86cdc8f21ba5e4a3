#pragma once
// The one clock every protocol pause goes through. The desktop program sleeps
// for real; tests and the virtual programmer add the time up instead, which
// keeps the suite fast and makes the protocol time of an operation measurable.

#include <cstdint>

namespace drumlo::link {

class Pacer {
  public:
    virtual ~Pacer() = default;
    // Waits ms milliseconds (0 or less: returns at once).
    virtual void sleep(std::int32_t ms) = 0;
    // Lets the user interface repaint between pages of a long transfer.
    virtual void processEvents() = 0;
};

// Sleeps on the calling thread; processEvents forwards to an optional hook
// that the GUI sets.
class SystemPacer : public Pacer {
  public:
    void sleep(std::int32_t ms) override;
    void processEvents() override;

    void (*eventHook)(void*) = nullptr;
    void* eventHookContext = nullptr;
};

// Never sleeps: counts the time that would have passed.
class VirtualPacer : public Pacer {
  public:
    void sleep(std::int32_t ms) override {
        if (ms > 0) nowMs_ += ms;
    }
    void processEvents() override { ++eventRounds_; }

    // Milliseconds slept since construction.
    std::int64_t nowMs() const { return nowMs_; }
    std::int64_t eventRounds() const { return eventRounds_; }

  private:
    std::int64_t nowMs_ = 0;
    std::int64_t eventRounds_ = 0;
};

}  // namespace drumlo::link
