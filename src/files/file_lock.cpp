#include "files/file_lock.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace drumlo::files {

#ifndef _WIN32

FileLock::FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // flock rather than fcntl locks: those are per process, so a second
    // holder in the same program would not be told.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
    } else {
        state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
        ::close(fd_);
        fd_ = -1;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

#else

// No lock on Windows yet: every holder is told it holds it.
FileLock::FileLock(const std::string&) : state_(State::Held) {}
FileLock::~FileLock() = default;

#endif

}  // namespace drumlo::files
