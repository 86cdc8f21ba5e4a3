/*
 * Sleeps for real on the calling thread; zero or negative waits return at once.
 */
#include "link/pacer.h"

#include <chrono>
#include <thread>

namespace drumlo::link {

void SystemPacer::sleep(std::int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace drumlo::link
