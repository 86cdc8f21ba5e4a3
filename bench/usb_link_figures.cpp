// The wall time a real unit takes to write and to read one full slot, per
// programmer kind and interface chip, against the physical limit of that
// operation: the protocol's own pauses plus every byte's SPI clock time at
// the divisor in use. The unmodified libftdi and LibFtdiDriver run on the
// USB model, whose clock adds USB frames, packets, the latency timer and the
// clocked bytes; the pauses go to the same clock, so what overlaps on real
// hardware overlaps here too.
//
// Run by hand (RelWithDebInfo or Release): bin/drumlo_usb_link_figures.
// Goals: at most 1.15x the limit on an FT2232D and 1.05x on an FT2232H.

#include <cstdio>
#include <memory>
#include <string>

#include "link/libftdi_driver.h"
#include "link/programmer.h"
#include "quick_mode.h"
#include "sim/ftdi_usb_device.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"

using namespace drumlo;

namespace {

// Protocol pauses on the bus's clock, counted apart as well.
class ModelPacer : public link::Pacer {
  public:
    explicit ModelPacer(sim::ModelClock& clock) : clock_(clock) {}
    void sleep(std::int32_t ms) override {
        if (ms <= 0) return;
        clock_.advanceMs(ms);
        pausedMs_ += ms;
    }
    double pausedMs() const { return pausedMs_; }

  private:
    sim::ModelClock& clock_;
    double pausedMs_ = 0;
};

// The block reads a whole-unit copy makes for one slot.
bool readSlot(link::Programmer& prog) {
    const auto& id = prog.identity();
    auto& storage = prog.storage();
    const ProgrammerType t = id.type;
    const std::int32_t page = id.pageSize;
    if (t == ProgrammerType::Portable) {
        for (std::int32_t b = 0; b < id.slotSize / 2048; ++b) {
            if (!storage.readBlock((2048 / page) * b, 2048, 0)) return false;
        }
        return true;
    }
    const std::int32_t pages = id.slotSize / page;
    for (std::int32_t p = 0; p < pages; ++p) {
        bool ok = true;
        if (isEightWay(t) && !id.isV3Handheld()) {
            ok = storage.readBlock(p, page / 2, 1) && storage.readBlock(p, page / 2, 2);
        } else if (isSingleHandheld(t) && id.isV3Handheld()) {
            if (p % 2 == 0) ok = storage.readBlock(p, 2 * page, 0);
        } else if (t == ProgrammerType::KeyfobV3) {
            if (p % 4 == 0) ok = storage.readBlock(p, 4 * page, 0);
        } else {
            ok = storage.readBlock(p, page, 0);
        }
        if (!ok) return false;
    }
    return true;
}

struct Figure {
    double modelledMs = 0;
    double limitMs = 0;
    bool ok = false;
};

struct Measure {
    sim::ModelClock& clock;
    ModelPacer& pacer;
    sim::MpsseEngine& engine;
    template <class F>
    Figure operator()(F&& work) {
        const double t0 = clock.nowUs();
        const double p0 = pacer.pausedMs();
        const double w0 = engine.wireMicroseconds();
        Figure f;
        f.ok = work();
        f.modelledMs = (clock.nowUs() - t0) / 1000.0;
        f.limitMs = pacer.pausedMs() - p0 + (engine.wireMicroseconds() - w0) / 1000.0;
        return f;
    }
};

}  // namespace

int main() {
    std::printf("%-12s %-4s %6s | %10s %10s %6s | %10s %10s %6s | %s\n", "kind", "chip", "pages",
                "write ms", "limit ms", "ratio", "read ms", "limit ms", "ratio", "result");
    int port = 0;
    bool allOk = true;
    // Quick: the smallest kind on one chip.
    const bool quick = drumlo::bench::quickMode();
    for (const char* chip : {"D", "H"}) {
        if (quick && *chip == 'H') break;
        for (const auto& kind : sim::allKinds()) {
            if (quick && kind.name != "keyfob") continue;
            sim::VirtualProgrammer vp(sim::parseVirtualTarget(kind.name + ",chip=" + chip));
            sim::ModelClock clock;
            sim::FtdiUsbOptions where;
            where.bus = 3;
            where.ports = {static_cast<std::uint8_t>(++port)};
            where.address = static_cast<std::uint8_t>(port + 1);
            sim::FtdiUsbDevice device(vp.chip(), clock, where);
            sim::UsbModel::instance().plug(device);
            {
                link::LibFtdiDriver driver(link::boundLibrary(sim::UsbModel::instance().library()),
                                           "3-" + std::to_string(port),
                                           [&clock] { return clock.nowMs(); });
                ModelPacer pacer(clock);
                testing::ScriptedPrompt prompt;
                link::ProgrammerIdentity id;
                link::Programmer prog(driver, pacer, prompt, id,
                                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, "/tmp"});
                prog.identify();
                const std::int32_t pages = id.slotSize / id.pageSize;
                files::MemoryImage image(static_cast<std::uint32_t>(id.slotSize));
                for (std::uint32_t i = 0; i < image.size(); ++i) {
                    image.set(i, static_cast<std::uint8_t>(i * 7 + 3));
                }
                link::SlotWrite entry;
                entry.pageCount = pages;
                Measure measure{clock, pacer, vp.engine()};
                const Figure write =
                    measure([&] { return prog.storage().writeSlot(image, entry); });
                prog.storage().readAll = true;
                prog.storage().readBuffer = std::make_unique<files::MemoryImage>(
                    static_cast<std::uint32_t>(id.dataFlashSize + 240));
                const Figure read = measure([&] { return readSlot(prog); });
                bool same = true;
                for (std::uint32_t i = 0; i < image.size() && same; ++i) {
                    same = prog.storage().readBuffer->at(i) == image.at(i);
                }
                prog.close(false);
                std::printf("%-12s %-4s %6d | %10.0f %10.0f %6.3f | %10.0f %10.0f %6.3f | %s\n",
                            kind.name.c_str(), chip, pages, write.modelledMs, write.limitMs,
                            write.modelledMs / write.limitMs, read.modelledMs, read.limitMs,
                            read.modelledMs / read.limitMs,
                            write.ok && read.ok && same ? "ok" : "FAILED");
                allOk = allOk && write.ok && read.ok && same;
                std::fflush(stdout);
            }
            sim::UsbModel::instance().unplug(device);
        }
    }
    return allOk ? 0 : 1;
}
