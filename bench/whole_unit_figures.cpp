// Figures for whole-programmer work:
//  - Copy Unit and Load Unit on every virtual programmer kind with every
//    slot full: protocol time on the virtual clock (which only advances by
//    the protocol's own pauses), the pages moved, and the pauses per page;
//  - writing and reading a full 8 MiB portable image as a PRG file, plain
//    and encrypted (file time on this machine);
//  - AES-256-CTR throughput of the cipher code on 64 MiB.
// bench/compare_aes.sh runs the last figure next to `openssl speed`.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cipher/aes_ctr.h"
#include "cipher/key_text.h"
#include "link/pacer.h"
#include "link/programmer.h"
#include "prompt/user_prompt.h"
#include "quick_mode.h"
#include "sim/virtual_programmer.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"
#include "support/scripted_prompt.h"
#include "wholeunit/prg_file.h"
#include "wholeunit/whole_unit.h"

namespace {

using namespace drumlo;
using Clock = std::chrono::steady_clock;

// Set when a figure could not be taken: the run then ends with exit code 1.
bool anyFailed = false;

// Milliseconds since t0 on the steady clock, as a fraction, so short file times keep their
// decimals.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Holds one virtual programmer and the link, prompt, slot, program list and password window that a
// whole-unit operation needs; one is built for each kind.
struct Rig {
    explicit Rig(const std::string& kind, const std::string& dataDir)
        : vp(sim::parseVirtualTarget(kind)),
          prog(vp, pacer, prompt, id, link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dataDir, ""}),
          ctx(prog, prompt, slot, list, window, std::string(cipher::kDefaultPrgKeyText)) {
        // A password dialog is answered at once by declining it, so a copy or load does not wait
        // for input.
        ctx.passwordHost = [](forms::PasswordDialogModel& w) {
            w.decline();
            return w.dialogResult;
        };
    }

    // Every slot holds a program whose data fills the slot.
    void fillEverySlot() {
        // Identifying first fills id with the slot, page and flash sizes the loop below depends
        // on.
        prog.identify();
        auto& mem = vp.board().memory();
        // A fixed seed makes every kind's data the same on every run.
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < mem.dataflash.size(); ++i)
            mem.dataflash.write(i, static_cast<std::uint8_t>(rng()));
        const auto slotBytes = static_cast<std::uint32_t>(id.slotSize);
        const auto pages = slotBytes / static_cast<std::uint32_t>(id.pageSize);
        const bool single = id.slotCount <= 1;
        for (std::int32_t s = 0; s < id.slotCount; ++s) {
            std::uint8_t header[240];
            std::fill(std::begin(header), std::end(header), 0xFF);
            // Bytes 0 and 1 hold next, low byte first, and byte 2 is zero. For pages = 1024 and s
            // = 2, next is 3072, stored as 0x00, 0x0C. A lone slot gets 0xFFFF.
            const std::uint32_t next = single ? 0xFFFF : static_cast<std::uint32_t>(s + 1) * pages;
            header[0] = static_cast<std::uint8_t>(next);
            header[1] = static_cast<std::uint8_t>(next >> 8);
            header[2] = 0;
            header[3] = static_cast<std::uint8_t>(pages);
            header[4] = static_cast<std::uint8_t>(pages >> 8);
            header[5] = 0;
            const std::string text = "full slot " + std::to_string(s + 1);
            std::copy(text.begin(), text.end(), header + 6);
            header[84] = 0x1E;
            header[85] = 0x95;
            header[86] = 0x0F;
            header[131] = 0;
            // A third-version portable gets type code 7; every other kind gets the code of its own
            // type.
            header[158] = prog.identity().isPortableV3() ? 7 : programmerTypeCode(id.type);
            // The checksum byte makes bytes 0 to 237 add up to 0.
            header[237] = 0;
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i < 237; ++i) sum = static_cast<std::uint8_t>(sum + header[i]);
            // Example: if bytes 0 to 236 sum to 0x37 modulo 256, byte 237 becomes 0xC9.
            header[237] = static_cast<std::uint8_t>(-sum);
            // A plain keyfob keeps its header at the start of EEPROM. The other kinds put slot s's
            // header at s times slotBytes in data flash.
            if (id.type == ProgrammerType::Keyfob) {
                std::copy(std::begin(header), std::end(header), mem.eeprom.begin());
            } else {
                for (std::size_t i = 0; i < sizeof header; ++i) {
                    mem.dataflash.write(std::size_t{slotBytes} * static_cast<std::size_t>(s) + i,
                                        header[i]);
                }
            }
        }
        Family family = Family::Isp;
        // Reading the list back gives the context's program list the slots just written, before
        // copyUnit runs.
        storage::readProgramList(prog, list, family);
        prog.close(false);
    }

    // Members are built in this order, and prog and ctx take references to members above them, so
    // moving either one higher would hand it unbuilt objects.
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog;
    storage::OperationSlot slot;
    storage::ProgramList list;
    forms::PasswordDialogModel window;
    wholeunit::WholeUnitContext ctx;
};

void unitFigures(const std::string& dir) {
    std::printf("%-12s %6s %6s %12s %9s %12s %9s\n", "kind", "slots", "pages", "copy (s)",
                "ms/page", "load (s)", "ms/page");
    std::vector<const char*> kinds{"single-v1", "single-v2",  "single-v3", "8way-v1",
                                   "8way-v2",   "8way-v3",    "keyfob",    "keyfob-v3",
                                   "portable",  "portable-v3"};
    if (drumlo::bench::quickMode()) kinds = {"keyfob"};
    for (const char* kind : kinds) {
        Rig rig(kind, dir);
        rig.fillEverySlot();
        const std::string file = dir + "/figures.prg";
        // The per-page figures divide by the pages of the whole data flash, not of one slot.
        const auto pages = rig.id.dataFlashSize / rig.id.pageSize;

        // Each operation gets its file name and answers queued before it starts: one Yes for the
        // copy, Yes then No for the load.
        rig.prompt.files.push_back(file);
        rig.prompt.answers = {PromptButton::Yes};
        const auto copyFrom = rig.pacer.nowMs();
        const auto copied = wholeunit::copyUnit(rig.ctx);
        // Both times are read from the pacer's clock, not the wall clock, so they do not depend on
        // this machine's speed.
        const double copyMs = static_cast<double>(rig.pacer.nowMs() - copyFrom);

        rig.prompt.files.push_back(file);
        rig.prompt.answers = {PromptButton::Yes, PromptButton::No};
        const auto loadFrom = rig.pacer.nowMs();
        const auto loaded = wholeunit::loadUnit(rig.ctx);
        const double loadMs = static_cast<double>(rig.pacer.nowMs() - loadFrom);
        // A failed copy or load prints both messages, marks the run failed and skips that kind's
        // row.
        if (!copied.ok || !loaded.ok) {
            anyFailed = true;
            std::printf("%-12s failed: %s %s\n", kind, copied.message.c_str(),
                        loaded.message.c_str());
            continue;
        }
        // Example: 2000 ms over 4096 pages prints 2.0 s and 0.5 ms per page.
        std::printf("%-12s %6d %6d %12.1f %9.1f %12.1f %9.1f\n", kind, rig.id.slotCount, pages,
                    copyMs / 1000, copyMs / pages, loadMs / 1000, loadMs / pages);
    }
}

void fileFigures(const std::string& dir) {
    // The image is 240 bytes longer than the 8 MiB given below as the target's dataFlashSize.
    const std::uint32_t size = 8u * 1024 * 1024 + 240;
    files::MemoryImage image(size);
    std::mt19937 rng(9);
    for (auto& b : image.bytes()) b = static_cast<std::uint8_t>(rng());
    // A portable (SuperV3) header in front, so the file passes the checks.
    auto h = image.bytes();
    // The header is filled as fillEverySlot fills it. Bytes 0 to 1 and 3 to 4 each hold 0x0400,
    // and 1024 pages of 256 bytes make the 256 KiB slotSize given to the target.
    std::fill(h.begin(), h.begin() + 240, 0xFF);
    h[0] = 0x00;
    h[1] = 0x04;
    h[2] = 0;
    h[3] = 0x00;
    h[4] = 0x04;
    h[5] = 0;
    h[131] = 0;
    // Type code 7 is the code fillEverySlot writes for a third-version portable, matching
    // target.thirdVersion below.
    h[158] = 7;
    h[237] = 0;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 237; ++i) sum = static_cast<std::uint8_t>(sum + h[i]);
    h[237] = static_cast<std::uint8_t>(-sum);
    forms::PasswordDialogModel window;
    // Each pass saves and reads the same image, first without a password and then with one.
    for (const bool encrypted : {false, true}) {
        const std::string file = dir + (encrypted ? "/enc.prg" : "/plain.prg");
        const std::optional<std::string> password =
            encrypted ? std::optional<std::string>("secret") : std::nullopt;
        auto t0 = Clock::now();
        wholeunit::writePrgFile(file, image, password, cipher::kDefaultPrgKeyText);
        const double saveMs = msSince(t0);
        wholeunit::PrgTarget target;
        target.type = ProgrammerType::Portable;
        target.thirdVersion = true;
        target.dataFlashSize = 8 * 1024 * 1024;
        target.slotSize = 256 * 1024;
        target.pageSize = 256;
        t0 = Clock::now();
        // The host supplies the password the file was saved with and accepts, so the encrypted
        // read can go on.
        forms::PasswordWindowHost host = [&](forms::PasswordDialogModel& w) {
            w.setPassword("secret");
            w.accept();
            return w.dialogResult;
        };
        std::string loadNote;
        try {
            const auto loaded =
                wholeunit::readPrgFile(file, target, window, host, cipher::kDefaultPrgKeyText);
            loadNote = loaded ? "" : " (not loaded)";
            // A read that returns nothing and a read that throws both count as failures, but the
            // row is still printed.
            anyFailed = anyFailed || !loaded;
        } catch (const std::exception& e) {
            loadNote = std::string(" (refused: ") + e.what() + ")";
            anyFailed = true;
        }
        const double loadMs = msSince(t0);
        std::printf("8 MiB PRG %-9s save %7.0f ms, read %7.0f ms%s, file %zu bytes\n",
                    encrypted ? "encrypted" : "plain", saveMs, loadMs, loadNote.c_str(),
                    static_cast<std::size_t>(std::filesystem::file_size(file)));
    }
}

void aesFigure() {
    std::vector<std::uint8_t> data(drumlo::bench::quickMode() ? 1u << 20 : 64u << 20, 0x5A);
    cipher::AesKey key{};
    const auto iv = cipher::randomIv();
    cipher::aes256Ctr(key, iv, data);  // first touch of the buffer
    const auto t0 = Clock::now();
    cipher::aes256Ctr(key, iv, data);
    const double ms = msSince(t0);
    // Example: 64 MiB is 67,108,864 bytes; in 200 ms this prints 336 MB/s, in decimal megabytes.
    std::printf("AES-256-CTR, %zu MiB in one call: %.0f MB/s\n", data.size() >> 20,
                static_cast<double>(data.size()) / 1e6 / (ms / 1000));
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument picks the figures: "units", "files", "aes" or, by default, "all". Any
    // other word runs none and exits 0.
    const std::string what = argc > 1 ? argv[1] : "all";
    // A folder of this run's own: two runs at once (two builds' tests) must
    // not remove each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("drumlo-figures-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    if (what == "all" || what == "units") unitFigures(dir.string());
    if (what == "all" || what == "files") fileFigures(dir.string());
    if (what == "all" || what == "aes") aesFigure();
    std::filesystem::remove_all(dir);
    return anyFailed ? 1 : 0;
}
