#include "platform/interrupt_cleanup.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace drumlo::platform {

namespace {

// The handler may only touch lock-free atomics and fixed storage: no
// allocation, no locks. A slot's path is written before the slot is marked
// live and is not changed while it is.
enum class SlotState { Free, Filling, Live };
static_assert(std::atomic<SlotState>::is_always_lock_free);

#ifdef _WIN32
// Paths as the system's wide calls take them.
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathChars = 4096;

struct Slot {
    std::atomic<SlotState> state{SlotState::Free};
    std::array<PathChar, kPathChars> path{};
};

std::array<Slot, kSlots> slots;

#ifdef _WIN32

// Runs on a thread the system starts for the event. Returning FALSE passes
// the event on to the default handler, which ends the program as Ctrl-C
// always did (the shell sees it was interrupted).
BOOL WINAPI removeTemporaryFiles(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        for (Slot& s : slots) {
            if (s.state.load(std::memory_order_acquire) == SlotState::Live) {
                ::DeleteFileW(s.path.data());
            }
        }
    }
    return FALSE;
}

void installHandlers() {
    ::SetConsoleCtrlHandler(removeTemporaryFiles, TRUE);
}

std::basic_string<PathChar> systemPath(const std::string& path) {
    return pathFromUtf8(path).native();
}

#else

constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};

extern "C" void removeTemporaryFiles(int sig) {
    for (Slot& s : slots) {
        if (s.state.load(std::memory_order_acquire) == SlotState::Live) ::unlink(s.path.data());
    }
    // Then end as the signal would have ended the program: with its default
    // action, so the parent sees it (a shell reports the Ctrl-C).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

void installHandlers() {
    for (const int sig : kSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0) continue;
        // A program that handles or ignores the signal itself keeps its choice.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = removeTemporaryFiles;
        sigemptyset(&ours.sa_mask);
        for (const int other : kSignals) sigaddset(&ours.sa_mask, other);
        sigaction(sig, &ours, nullptr);
    }
}

const std::string& systemPath(const std::string& path) {
    return path;
}

#endif

}  // namespace

int removeOnInterrupt(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    const auto& name = systemPath(path);
    if (name.empty() || name.size() >= kPathChars) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        SlotState expected = SlotState::Free;
        if (!slots[i].state.compare_exchange_strong(expected, SlotState::Filling,
                                                    std::memory_order_acquire)) {
            continue;
        }
        std::memcpy(slots[i].path.data(), name.c_str(), (name.size() + 1) * sizeof(PathChar));
        slots[i].state.store(SlotState::Live, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void forgetOnInterrupt(int ticket) {
    if (ticket < 0 || static_cast<std::size_t>(ticket) >= kSlots) return;
    slots[static_cast<std::size_t>(ticket)].state.store(SlotState::Free, std::memory_order_release);
}

}  // namespace drumlo::platform
