#pragma once
// An exclusive lock on a lock file, held for the life of the object. A second
// holder, in this program or another, is told at once instead of waiting;
// the system lets go of it when the program ends, however it ends.

#include <string>

namespace drumlo::files {

class FileLock {
  public:
    enum class State {
        Held,         // this object holds the lock
        Busy,         // someone else holds it
        Unavailable,  // the lock file cannot be made (a folder without write access)
    };

    // Takes the lock on `path`, creating the file when it is missing.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }

  private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace drumlo::files
