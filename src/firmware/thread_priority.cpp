#include "firmware/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace drumlo::firmware {

#if defined(__linux__)

// On Linux a thread's nice value is its own; the highest ordinary priority
// (nice -20) is the counterpart of a time-critical thread. Real-time
// scheduling is not used: a busy USB loop at real-time priority could starve
// the rest of the machine.
ThreadPriorityBoost::ThreadPriorityBoost() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    previous_ = current;
    raised_ = ::setpriority(PRIO_PROCESS, tid, -20) == 0;
}

ThreadPriorityBoost::~ThreadPriorityBoost() {
    if (!raised_) return;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, previous_);
}

#elif defined(_WIN32)

// The thread's own priority within the process, as the update always ran.
ThreadPriorityBoost::ThreadPriorityBoost() {
    const int current = ::GetThreadPriority(::GetCurrentThread());
    if (current == THREAD_PRIORITY_ERROR_RETURN) return;
    previous_ = current;
    raised_ = ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

ThreadPriorityBoost::~ThreadPriorityBoost() {
    if (!raised_) return;
    ::SetThreadPriority(::GetCurrentThread(), previous_);
}

#else

ThreadPriorityBoost::ThreadPriorityBoost() = default;
ThreadPriorityBoost::~ThreadPriorityBoost() = default;

#endif

}  // namespace drumlo::firmware
