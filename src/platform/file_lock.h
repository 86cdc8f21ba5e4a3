#pragma once
// An exclusive lock on a lock file, held for the life of the object. A second
// holder, in this program or another, is told at once instead of waiting;
// the system lets go of it when the program ends, however it ends.

#include <string>

namespace drumlo::platform {

class FileLock {
  public:
    enum class State {
        Held,         // this object holds the lock
        Busy,         // someone else holds it
        Unavailable,  // the lock file cannot be made (a folder without write access)
    };

    // Takes the lock on `path` (UTF-8), creating the file when it is missing.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }

  private:
#ifdef _WIN32
    void* handle_ = nullptr;  // the lock file's HANDLE
#else
    int fd_ = -1;
#endif
    State state_ = State::Unavailable;
};

}  // namespace drumlo::platform
