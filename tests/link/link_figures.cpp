// Prints the link's figures per programmer kind: USB transactions and protocol
// time (virtual clock) to write and to read one full slot, and the CPU time
// per page. Not a test: run it by hand, build type Release or RelWithDebInfo.
//
// The CPU time covers the host link and the virtual programmer together, so
// it is an upper bound for the host's share.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>

#include "link/programmer.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"

using namespace drumlo;

namespace {

double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main() {
    std::printf("%-12s %6s %6s | %9s %9s %9s %8s | %9s %9s %8s | %s\n", "kind", "pages", "page",
                "wr:USBwr", "wr:USBrd", "wr:ms", "wr:us/pg", "rd:USBwr", "rd:USBrd", "rd:ms",
                "rd:us/pg");
    // DRUMLO_BENCH_QUICK=1: the smallest kind only, to show that it runs.
    const char* quick = std::getenv("DRUMLO_BENCH_QUICK");
    const bool quickMode = quick != nullptr && *quick != 0 && std::string_view(quick) != "0";
    for (const auto& kind : sim::allKinds()) {
        if (quickMode && kind.name != "keyfob") continue;
        sim::VirtualProgrammer vp(sim::parseVirtualTarget(kind.name));
        link::VirtualPacer pacer;
        testing::ScriptedPrompt prompt;
        link::ProgrammerIdentity id;
        link::Programmer prog(vp, pacer, prompt, id,
                              link::LinkEnvironment{DRUMLO_SHIPPED_DATA, "/tmp"});
        prog.identify();
        const std::int32_t page = id.pageSize;
        const std::int32_t pages = id.slotSize / page;
        files::MemoryImage image(static_cast<std::uint32_t>(id.slotSize));
        for (std::uint32_t i = 0; i < image.size(); ++i) {
            image.set(i, static_cast<std::uint8_t>(i * 7 + 3));
        }
        link::SlotWrite entry;
        entry.pageCount = pages;

        vp.resetCounters();
        auto t0 = pacer.nowMs();
        double c0 = cpuSeconds();
        prog.storage().writeSlot(image, entry);
        const double writeCpu = cpuSeconds() - c0;
        const auto writeMs = pacer.nowMs() - t0;
        const auto writeCounts = vp.counters();

        vp.resetCounters();
        prog.storage().readBuffer =
            std::make_unique<files::MemoryImage>(static_cast<std::uint32_t>(page));
        t0 = pacer.nowMs();
        c0 = cpuSeconds();
        for (std::int32_t p = 0; p < pages; ++p) prog.storage().readBlock(p, page, 1);
        const double readCpu = cpuSeconds() - c0;
        const auto readMs = pacer.nowMs() - t0;
        const auto readCounts = vp.counters();

        std::printf(
            "%-12s %6d %6d | %9llu %9llu %9lld %8.1f | %9llu %9llu %9lld %8.1f | %s\n",
            kind.name.c_str(), pages, page, static_cast<unsigned long long>(writeCounts.writes),
            static_cast<unsigned long long>(writeCounts.reads), static_cast<long long>(writeMs),
            1e6 * writeCpu / pages, static_cast<unsigned long long>(readCounts.writes),
            static_cast<unsigned long long>(readCounts.reads), static_cast<long long>(readMs),
            1e6 * readCpu / pages, vp.protocolErrors().empty() ? "clean" : "PROTOCOL ERRORS");
    }
    return 0;
}
