#pragma once
// Opening what the program reads as input. A name may stand for something
// that is no file: a named pipe (opening one waits for a writer), a terminal
// (waits for its carrier), a device that never ends or acts when opened, a
// folder. These look before they open, and open without waiting, so that
// the caller can refuse such a name by what it is.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace drumlo::platform {

enum class FileKind {
    Missing,  // not there, or it cannot be looked at
    Regular,
    Directory,
    Pipe,
    CharacterDevice,
    BlockDevice,
    Socket,
    Terminal,
    Other,
};

// What the name is, looked at without opening it.
FileKind fileKindOf(const std::string& name);

// Opens the name for reading without waiting on it. Null with errno set when
// it cannot be opened. Otherwise `kind` says what it was once open (the name
// may have been changed after it was looked at); only a regular file is
// handed back, anything else is closed again and null returned with errno 0.
std::FILE* openRegularForReading(const std::string& name, FileKind& kind);

// What reading a pipe or a device to its end gave.
struct StreamContent {
    enum class End {
        Ended,       // content holds all it sent
        TooLarge,    // it sent more than the limit
        TimedOut,    // it had not ended when the wait was over
        NotAStream,  // it is no pipe or ending device: `kind` says what
        Failed,      // a read failed: `error` holds errno
    };
    End end = End::Failed;
    std::string content;
    FileKind kind = FileKind::Other;
    int error = 0;
};

// Reads a pipe, or a device that ends (/dev/null) or is cut off by the limit
// (/dev/zero), until it ends, keeping at most maxBytes and waiting at most
// `wait` for it. A terminal would wait for its user and is no stream here.
// Windows: its named pipes are not what a user names on a command line
// (there is no process substitution), so every name is NotAStream there.
StreamContent readStreamToEnd(const std::string& name, std::uint64_t maxBytes,
                              std::chrono::milliseconds wait);

}  // namespace drumlo::platform
