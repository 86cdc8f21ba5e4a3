#include "files/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "files/file_loader.h"
#include "files/interrupt_cleanup.h"

namespace drumlo::files {

namespace {

std::string reason(int err) {
    return err != 0 ? std::strerror(err) : "unknown error";
}

[[noreturn]] void cannotOpen(const std::string& fileName, int err) {
    throw FileLoadError("Cannot open file \"" + fileName + "\": " + reason(err));
}

[[noreturn]] void notRegular(const std::string& fileName, const std::string& kind) {
    throw FileLoadError("Cannot read file \"" + fileName + "\": it is " + kind +
                        ", not a regular file");
}

#ifndef _WIN32

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// Closes a descriptor on every way out.
struct Descriptor {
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
int openWithoutWaiting(const std::string& fileName) {
    errno = 0;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) cannotOpen(fileName, errno);
    return fd;
}

#endif

// Refuses a name that is there but is no regular file. Looked at before the
// file is opened, since opening a pipe waits and opening a device can have
// effects of its own.
void refuseUnlessRegular(const std::string& fileName) {
#ifdef _WIN32
    std::error_code ec;
    const auto status = std::filesystem::status(fileName, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        notRegular(fileName, std::filesystem::is_directory(status) ? "a directory" : "a device");
    }
#else
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        notRegular(fileName, kindOf(st.st_mode));
    }
#endif
}

}  // namespace

FilePtr openRegularFile(const std::string& fileName) {
    refuseUnlessRegular(fileName);
#ifdef _WIN32
    errno = 0;
    FilePtr f(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!f) cannotOpen(fileName, errno);
    return f;
#else
    // Looked at again once open, in case the name changed meanwhile.
    Descriptor fd(openWithoutWaiting(fileName));
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) cannotOpen(fileName, errno);
    if (!S_ISREG(st.st_mode)) notRegular(fileName, kindOf(st.st_mode));
    const int flags = ::fcntl(fd.fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK);
    errno = 0;
    std::FILE* f = ::fdopen(fd.fd, "rb");
    if (f == nullptr) cannotOpen(fileName, errno);
    fd.release();
    return FilePtr(f, &std::fclose);
#endif
}

std::uint64_t fileSizeOf(const std::string& fileName) {
    refuseUnlessRegular(fileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) throw FileLoadError("Cannot open file \"" + fileName + "\": " + ec.message());
    return size;
}

std::string readSmallFileOrPipe(const std::string& fileName, std::uint64_t maxBytes,
                                std::chrono::milliseconds wait) {
#ifdef _WIN32
    (void)wait;
    return readWholeFile(fileName, maxBytes);
#else
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return readWholeFile(fileName, maxBytes);
    }
    // A pipe, or a device that ends (/dev/null) or is cut off by the size
    // limit (/dev/zero). A terminal would wait for its user: refused.
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) notRegular(fileName, kindOf(st.st_mode));
    const Descriptor fd(openWithoutWaiting(fileName));
    if (::fstat(fd.fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        notRegular(fileName, kindOf(st.st_mode));
    }
    if (::isatty(fd.fd) != 0) notRegular(fileName, "a terminal");
    const bool pipe = S_ISFIFO(st.st_mode);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string content;
    bool hungUp = false;
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(fd.fd, buf, sizeof buf);
        if (got > 0) {
            if (content.size() + static_cast<std::size_t>(got) > maxBytes) {
                throw FileLoadError("File \"" + fileName + "\" is too large (more than " +
                                    std::to_string(maxBytes) + " bytes)");
            }
            content.append(buf, static_cast<std::size_t>(got));
            continue;
        }
        // A pipe no writer holds reads as ended. Before its writer has come
        // that means nothing yet; once it has sent or hung up, the end.
        if (got == 0 && (!pipe || hungUp || !content.empty())) return content;
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            throw FileLoadError("Cannot read file \"" + fileName + "\": " + reason(errno));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw FileLoadError("Cannot read file \"" + fileName + "\": it did not end within " +
                                (wait.count() % 1000 == 0
                                     ? std::to_string(wait.count() / 1000) + " seconds"
                                     : std::to_string(wait.count()) + " ms"));
        }
        pollfd p{fd.fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0 && (p.revents & POLLHUP) != 0) {
            hungUp = true;
        }
    }
#endif
}

std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes) {
    const FilePtr f = openRegularFile(fileName);
    std::string content;
    std::error_code ec;
    const auto expected = std::filesystem::file_size(fileName, ec);
    if (!ec && expected <= maxBytes) content.reserve(static_cast<std::size_t>(expected));
    char buf[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        if (content.size() + got > maxBytes) {
            throw FileLoadError("File \"" + fileName + "\" is too large (more than " +
                                std::to_string(maxBytes) + " bytes)");
        }
        content.append(buf, got);
        if (got < sizeof buf) {
            if (std::ferror(f.get())) {
                throw FileLoadError("Cannot read file \"" + fileName + "\": " + reason(errno));
            }
            break;
        }
    }
    return content;
}

AtomicFileWriter::AtomicFileWriter(std::string fileName)
    : fileName_(std::move(fileName)), file_(nullptr, &std::fclose) {
    std::random_device rd;
    tmpName_ = fileName_ + ".tmp" + std::to_string(rd() % 1000000u);
    // Listed before it exists, so no moment is left in which an interrupt
    // would leave it behind.
    interruptTicket_ = removeOnInterrupt(tmpName_);
    errno = 0;
    file_.reset(std::fopen(tmpName_.c_str(), "wb"));
    if (!file_) {
        const int err = errno;
        forgetOnInterrupt(interruptTicket_);
        throw FileLoadError("Cannot create file \"" + fileName_ + "\": " + reason(err), fileName_);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (file_) {
        file_.reset();
        std::remove(tmpName_.c_str());
    }
    forgetOnInterrupt(interruptTicket_);
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + reason(errno), fileName_);
    }
}

void AtomicFileWriter::write(std::string_view text) {
    write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size()));
}

void AtomicFileWriter::commit() {
    errno = 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed) {
        const int err = errno;
        std::remove(tmpName_.c_str());
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + reason(err), fileName_);
    }
    std::error_code ec;
    std::filesystem::rename(tmpName_, fileName_, ec);
    if (ec) {
        std::remove(tmpName_.c_str());
        forgetOnInterrupt(std::exchange(interruptTicket_, -1));
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + ec.message(), fileName_);
    }
    forgetOnInterrupt(std::exchange(interruptTicket_, -1));
}

void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content) {
    AtomicFileWriter w(fileName);
    w.write(content);
    w.commit();
}

void writeFileAtomically(const std::string& fileName, std::string_view content) {
    AtomicFileWriter w(fileName);
    w.write(content);
    w.commit();
}

}  // namespace drumlo::files
