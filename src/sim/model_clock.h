#pragma once
// The time of a modelled USB bus: it moves only when a transfer, a latency
// timer or a protocol pause would take time on real hardware, so a test can
// read the wall time a real unit would need without waiting for it.

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace drumlo::sim {

class ModelClock {
  public:
    double nowUs() const { return static_cast<double>(nanos_.load()) / 1000.0; }
    std::int64_t nowMs() const { return nanos_.load() / 1'000'000; }
    // Moves to `us` unless the clock is already past it.
    void advanceTo(double us) {
        const auto target = static_cast<std::int64_t>(us * 1000.0);
        std::int64_t now = nanos_.load();
        while (target > now && !nanos_.compare_exchange_weak(now, target)) {
        }
    }
    void advanceMs(double ms) { advanceTo(nowUs() + std::max(ms, 0.0) * 1000.0); }

  private:
    // Whole nanoseconds, so that readers on other threads never see half a
    // value.
    std::atomic<std::int64_t> nanos_{0};
};

}  // namespace drumlo::sim
