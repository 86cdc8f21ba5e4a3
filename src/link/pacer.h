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
};

// Sleeps on the calling thread. Operations run on a thread of their own, so
// the desktop window repaints meanwhile without help from the protocol.
class SystemPacer : public Pacer {
  public:
    void sleep(std::int32_t ms) override;
};

// Never sleeps: counts the time that would have passed.
class VirtualPacer : public Pacer {
  public:
    void sleep(std::int32_t ms) override {
        if (ms > 0) nowMs_ += ms;
    }

    // Milliseconds slept since construction.
    std::int64_t nowMs() const { return nowMs_; }

  private:
    std::int64_t nowMs_ = 0;
};

}  // namespace drumlo::link
