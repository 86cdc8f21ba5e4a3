#pragma once
// DRUMLO_BENCH_QUICK=1 runs a benchmark once on a small case, so the test
// run can show that it still builds and runs; its figures then mean nothing.

#include <cstdlib>
#include <string_view>

namespace drumlo::bench {

inline bool quickMode() {
    const char* quick = std::getenv("DRUMLO_BENCH_QUICK");
    return quick != nullptr && *quick != 0 && std::string_view(quick) != "0";
}

}  // namespace drumlo::bench
