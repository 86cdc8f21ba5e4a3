#include "platform/file_lock.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace drumlo::platform {

#ifdef _WIN32

FileLock::FileLock(const std::string& path) {
    // Others may read, write and remove the lock file itself: only the
    // lock on its first byte says who holds it.
    const HANDLE h = ::CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // Byte-range locks belong to the handle, so a second holder in the same
    // program is told too, as with flock.
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) {
        handle_ = h;
        state_ = State::Held;
        return;
    }
    state_ = ::GetLastError() == ERROR_LOCK_VIOLATION ? State::Busy : State::Unavailable;
    ::CloseHandle(h);
}

FileLock::~FileLock() {
    // Closing the handle releases its lock.
    if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
}

#else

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

#endif

}  // namespace drumlo::platform
