/*
 * Tells what a name stands for and opens it for reading without ever waiting on it. fileKindOf
 * looks at the name alone: on Windows the reserved device names are settled from the text before
 * std::filesystem is asked, and elsewhere stat answers. openRegularForReading opens first and
 * judges the open handle or descriptor, so a name swapped after the look is still caught, and it
 * hands back a FILE only for a regular file. readStreamToEnd reads a pipe or character device on
 * POSIX with non-blocking reads and polls between them, until it ends, passes the limit or runs
 * out of time; on Windows it only reports the name's kind.
 */
#include "platform/input_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string_view>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace drumlo::platform {

#ifdef _WIN32

namespace {

// Equal only when the lengths match and each pair of characters matches after towupper, so "nul"
// and "NUL" are the same name.
bool sameLetters(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) ==
                      std::towupper(static_cast<wint_t>(y));
           });
}

// Names that stand for a device without being a file: those Windows keeps
// in every folder (CON, NUL, COM1, ..., with any extension) and the device
// namespace (\\.\NAME). Told by the name alone: opening a port to look at
// it can already change its lines.
FileKind deviceKindOfName(const std::filesystem::path& path) {
    const std::wstring_view name = path.native();
    // In the device namespace only what follows the four-character prefix counts: "\\.\PIPE\x" in
    // any case is a Pipe, "\\.\COM3" or any other such name is Other.
    if (name.starts_with(L"\\\\.\\")) {
        return sameLetters(name.substr(4, 5), L"pipe\\") ? FileKind::Pipe : FileKind::Other;
    }
    // The stem is the file name up to its first dot, with trailing spaces dropped: "C:\work\nul
    // .txt" gives "nul " and then "nul", a CharacterDevice.
    std::wstring stem = path.filename().native();
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (sameLetters(stem, device)) return FileKind::CharacterDevice;
    }
    // Numbered ports take a single digit from 1 to 9: "lpt3" matches, while "COM0" and "COM10"
    // fall through and are looked at as files.
    if (stem.size() == 4 &&
        (sameLetters(stem.substr(0, 3), L"COM") || sameLetters(stem.substr(0, 3), L"LPT")) &&
        stem[3] >= L'1' && stem[3] <= L'9') {
        return FileKind::CharacterDevice;
    }
    // Missing here only means no device name was found; fileKindOf goes on to ask the file system.
    return FileKind::Missing;
}

}  // namespace

FileKind fileKindOf(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path = pathFromUtf8(name);
    if (const FileKind device = deviceKindOfName(path); device != FileKind::Missing) return device;
    std::error_code ec;
    // The status call reports through ec instead of throwing; not_found and none both read as
    // Missing.
    switch (fs::status(path, ec).type()) {
        case fs::file_type::not_found:
        case fs::file_type::none:
            return FileKind::Missing;
        case fs::file_type::regular:
            return FileKind::Regular;
        case fs::file_type::directory:
            return FileKind::Directory;
        case fs::file_type::fifo:
            return FileKind::Pipe;
        case fs::file_type::character:
            return FileKind::CharacterDevice;
        case fs::file_type::block:
            return FileKind::BlockDevice;
        case fs::file_type::socket:
            return FileKind::Socket;
        default:
            // Any remaining type is Missing when the status call set an error and Other when it
            // did not.
            return ec ? FileKind::Missing : FileKind::Other;
    }
}

namespace {

// What an open handle is: the system knows disk files, character devices
// (the console among them) and pipes.
FileKind kindOfHandle(HANDLE h) {
    switch (::GetFileType(h)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info{};
            // A disk handle is a Directory only when its attributes can be read and say so;
            // otherwise it is taken as Regular.
            if (::GetFileInformationByHandle(h, &info) != 0 &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return FileKind::Directory;
            }
            return FileKind::Regular;
        }
        case FILE_TYPE_CHAR: {
            DWORD mode = 0;
            // Among character devices only the console answers GetConsoleMode, which tells a
            // Terminal from a device such as NUL.
            return ::GetConsoleMode(h, &mode) != 0 ? FileKind::Terminal : FileKind::CharacterDevice;
        }
        case FILE_TYPE_PIPE:
            return FileKind::Pipe;
        default:
            return FileKind::Other;
    }
}

}  // namespace

std::FILE* openRegularForReading(const std::string& name, FileKind& kind) {
    // Opening never waits here: a pipe with no free end fails at once.
    errno = 0;
    std::FILE* f = ::_wfopen(pathFromUtf8(name).c_str(), L"rb");
    if (f == nullptr) return nullptr;
    // The kind comes from the system handle behind the C descriptor, so it is what was actually
    // opened, not what the name looked like earlier.
    kind = kindOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f))));
    if (kind != FileKind::Regular) {
        std::fclose(f);
        // errno is reset after fclose, so the caller tells a refused kind (errno 0) from a failed
        // open.
        errno = 0;
        return nullptr;
    }
    return f;
}

StreamContent readStreamToEnd(const std::string& name, std::uint64_t /*maxBytes*/,
                              std::chrono::milliseconds /*wait*/) {
    StreamContent out;
    // The limit and the wait are unused here; only the name's kind is filled in.
    out.end = StreamContent::End::NotAStream;
    out.kind = fileKindOf(name);
    return out;
}

#else

namespace {

FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

// Closes a descriptor on every way out.
struct Descriptor {
    // -1 means nothing to close; release hands the descriptor over and leaves -1, so the
    // destructor skips it.
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Opens without waiting: a pipe opened for reading would otherwise wait for
// a writer, a terminal for its carrier.
int openWithoutWaiting(const std::string& name) {
    errno = 0;
    // O_NONBLOCK keeps the open itself from waiting; O_CLOEXEC keeps the descriptor out of
    // programs started later.
    return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FileKind kindOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FileKind::Other;
    const FileKind kind = kindOfMode(st.st_mode);
    // Only a character device that isatty accepts becomes Terminal; /dev/null stays a
    // CharacterDevice.
    return kind == FileKind::CharacterDevice && ::isatty(fd) != 0 ? FileKind::Terminal : kind;
}

}  // namespace

FileKind fileKindOf(const std::string& name) {
    struct stat st {};
    // Every stat failure, a missing file or a folder without search access alike, answers Missing.
    if (::stat(name.c_str(), &st) != 0) return FileKind::Missing;
    return kindOfMode(st.st_mode);
}

std::FILE* openRegularForReading(const std::string& name, FileKind& kind) {
    Descriptor fd(openWithoutWaiting(name));
    if (fd.fd < 0) return nullptr;
    kind = kindOfDescriptor(fd.fd);
    if (kind != FileKind::Regular) {
        errno = 0;
        return nullptr;
    }
    // Reads of the file itself wait as reads of a file do.
    const int flags = ::fcntl(fd.fd, F_GETFL);
    // When the flags cannot be read, clearing O_NONBLOCK is skipped and the descriptor is used as
    // it is.
    if (flags >= 0) ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK);
    errno = 0;
    std::FILE* f = ::fdopen(fd.fd, "rb");
    // Ownership passes to the FILE only when fdopen succeeded; otherwise the Descriptor closes it
    // on return.
    if (f != nullptr) fd.release();
    return f;
}

StreamContent readStreamToEnd(const std::string& name, std::uint64_t maxBytes,
                              std::chrono::milliseconds wait) {
    StreamContent out;
    const auto streamKind = [](FileKind k) {
        return k == FileKind::Pipe || k == FileKind::CharacterDevice;
    };
    // Looking at the name first means a regular file or folder is never opened here; a terminal is
    // only a CharacterDevice by name and shows as Terminal once open.
    out.kind = fileKindOf(name);
    if (!streamKind(out.kind)) {
        out.end = StreamContent::End::NotAStream;
        return out;
    }
    const Descriptor fd(openWithoutWaiting(name));
    // A failed open keeps end at its default Failed, with errno in error.
    if (fd.fd < 0) {
        out.error = errno;
        return out;
    }
    out.kind = kindOfDescriptor(fd.fd);
    if (!streamKind(out.kind)) {
        out.end = StreamContent::End::NotAStream;
        return out;
    }
    const bool pipe = out.kind == FileKind::Pipe;
    // One deadline covers the whole read, however many waits it takes.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool hungUp = false;
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(fd.fd, buf, sizeof buf);
        if (got > 0) {
            // Exactly maxBytes is accepted: with maxBytes 5000, content at 4096 and a read of
            // 1000, 5096 passes the limit and TooLarge comes back with the 4096 bytes kept.
            if (out.content.size() + static_cast<std::size_t>(got) > maxBytes) {
                out.end = StreamContent::End::TooLarge;
                return out;
            }
            out.content.append(buf, static_cast<std::size_t>(got));
            continue;
        }
        // A pipe no writer holds reads as ended. Before its writer has come
        // that means nothing yet; once it has sent or hung up, the end.
        if (got == 0 && (!pipe || hungUp || !out.content.empty())) {
            out.end = StreamContent::End::Ended;
            return out;
        }
        // EAGAIN (no data yet) and EINTR go on to the wait; any other error ends the read with
        // Failed.
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            out.error = errno;
            return out;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            out.end = StreamContent::End::TimedOut;
            return out;
        }
        pollfd p{fd.fd, POLLIN, 0};
        // poll waits at most the time left; a hang-up is remembered so the next zero read ends the
        // stream even when nothing was sent, and a failed or expired poll just leads to another
        // read and deadline check.
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0 && (p.revents & POLLHUP) != 0) {
            hungUp = true;
        }
    }
}

#endif

}  // namespace drumlo::platform
