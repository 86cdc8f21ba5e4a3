/*
 * Reads input files whole, after making sure that any name which exists is a regular file, and
 * writes output through a temporary file that is then renamed over the target. openRegularFile is
 * the gate for every read here: readWholeFile opens through it, and readSmallFileOrPipe hands
 * regular or missing names to readWholeFile while sending pipes and devices to a bounded, timed
 * stream read. AtomicFileWriter holds the open temporary file and an interrupt ticket; write may
 * be called any number of times, then commit once, and the destructor removes whatever commit did
 * not put in place. Every failure is a FileLoadError naming the file.
 */
#include "files/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "files/file_loader.h"
#include "platform/file_access.h"
#include "platform/input_file.h"
#include "platform/interrupt_cleanup.h"
#include "platform/utf8_path.h"

namespace drumlo::files {

namespace {

using platform::FileKind;

// An errno of 0 means no cause was recorded, so the message says "unknown error" rather than
// strerror's text for 0.
std::string reason(int err) {
    return err != 0 ? std::strerror(err) : "unknown error";
}

[[noreturn]] void cannotOpen(const std::string& fileName, int err) {
    throw FileLoadError("Cannot open file \"" + fileName + "\": " + reason(err));
}

std::string kindText(FileKind kind) {
    switch (kind) {
        case FileKind::Directory:
            return "a directory";
        case FileKind::Pipe:
            return "a pipe";
        case FileKind::CharacterDevice:
            return "a character device";
        case FileKind::BlockDevice:
            return "a block device";
        case FileKind::Socket:
            return "a socket";
        case FileKind::Terminal:
            return "a terminal";
        default:
            return "something else";
    }
}

[[noreturn]] void notRegular(const std::string& fileName, FileKind kind) {
    throw FileLoadError("Cannot read file \"" + fileName + "\": it is " + kindText(kind) +
                        ", not a regular file");
}

// Refuses a name that is there but is no regular file. Looked at before the
// file is opened, since opening a pipe waits and opening a device can have
// effects of its own.
void refuseUnlessRegular(const std::string& fileName) {
    const FileKind kind = platform::fileKindOf(fileName);
    // A missing name passes so that the open which follows fails with errno set and reports
    // "Cannot open".
    if (kind != FileKind::Missing && kind != FileKind::Regular) notRegular(fileName, kind);
}

}  // namespace

FilePtr openRegularFile(const std::string& fileName) {
    refuseUnlessRegular(fileName);
    // Looked at again once open, in case the name changed meanwhile.
    FileKind kind = FileKind::Missing;
    FilePtr f(platform::openRegularForReading(fileName, kind), &std::fclose);
    if (f) return f;
    // A null handle with errno set is an open failure; with errno at 0 the platform refused on the
    // kind it found after opening.
    if (errno != 0) cannotOpen(fileName, errno);
    notRegular(fileName, kind);
}

std::uint64_t fileSizeOf(const std::string& fileName) {
    refuseUnlessRegular(fileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::pathFromUtf8(fileName), ec);
    // A missing file passes refuseUnlessRegular and is reported here through the filesystem
    // error's message.
    if (ec) throw FileLoadError("Cannot open file \"" + fileName + "\": " + ec.message());
    return size;
}

std::string readSmallFileOrPipe(const std::string& fileName, std::uint64_t maxBytes,
                                std::chrono::milliseconds wait) {
    const FileKind kind = platform::fileKindOf(fileName);
    // A missing name goes to readWholeFile as well, whose open reports it.
    if (kind == FileKind::Missing || kind == FileKind::Regular) {
        return readWholeFile(fileName, maxBytes);
    }
    platform::StreamContent got = platform::readStreamToEnd(fileName, maxBytes, wait);
    switch (got.end) {
        case platform::StreamContent::End::Ended:
            return std::move(got.content);
        case platform::StreamContent::End::TooLarge:
            throw FileLoadError("File \"" + fileName + "\" is too large (more than " +
                                std::to_string(maxBytes) + " bytes)");
        case platform::StreamContent::End::TimedOut:
            // The wait is shown in whole seconds when it divides evenly: 2000 ms reads "2
            // seconds", 1500 ms reads "1500 ms".
            throw FileLoadError("Cannot read file \"" + fileName + "\": it did not end within " +
                                (wait.count() % 1000 == 0
                                     ? std::to_string(wait.count() / 1000) + " seconds"
                                     : std::to_string(wait.count()) + " ms"));
        case platform::StreamContent::End::NotAStream:
            // notRegular never returns, so control does not fall into the Failed case.
            notRegular(fileName, got.kind);
        case platform::StreamContent::End::Failed:
            break;
    }
    throw FileLoadError("Cannot read file \"" + fileName + "\": " + reason(got.error));
}

std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes) {
    const FilePtr f = openRegularFile(fileName);
    std::string content;
    std::error_code ec;
    const auto expected = std::filesystem::file_size(platform::pathFromUtf8(fileName), ec);
    // The reserve is only a hint; the size is checked again on each read, since the file may
    // differ from what file_size saw.
    if (!ec && expected <= maxBytes) content.reserve(static_cast<std::size_t>(expected));
    char buf[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        // The check comes before the append, so content never grows beyond maxBytes. With maxBytes
        // 100 and a 150-byte file, the first read gets 150 bytes and 0 + 150 > 100 throws.
        if (content.size() + got > maxBytes) {
            throw FileLoadError("File \"" + fileName + "\" is too large (more than " +
                                std::to_string(maxBytes) + " bytes)");
        }
        content.append(buf, got);
        // A short read ends the loop, and ferror tells a read error apart from end of file. A file
        // of exactly 65536 bytes takes a second read that returns 0.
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
    // The temporary sits beside the target, for example "a.hex" becomes "a.hex.tmp" followed by up
    // to six random digits.
    tmpName_ = fileName_ + ".tmp" + std::to_string(rd() % 1000000u);
    // Listed before it exists, so no moment is left in which an interrupt
    // would leave it behind.
    interruptTicket_ = platform::removeOnInterrupt(tmpName_);
    // errno is cleared so that a failure which sets no errno reports "unknown error" rather than a
    // stale cause.
    errno = 0;
    file_.reset(platform::createFile(tmpName_));
    if (!file_) {
        const int err = errno;
        // The destructor does not run when the constructor throws, so the ticket is released here.
        platform::forgetOnInterrupt(interruptTicket_);
        throw FileLoadError("Cannot create file \"" + fileName_ + "\": " + reason(err), fileName_);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    // file_ is still set only when commit never ran, so the unfinished temporary is closed and
    // removed.
    if (file_) {
        file_.reset();
        platform::removeFile(tmpName_);
    }
    platform::forgetOnInterrupt(interruptTicket_);
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // On a short write the temporary file stays open; the destructor removes it, leaving the
    // target untouched.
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
    // release comes first, so file_ is null whether or not the close succeeds and the destructor
    // never closes it again. fclose also flushes buffered data, so a late write error shows up
    // here.
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed) {
        const int err = errno;
        // The ticket is kept on this path; the destructor releases it.
        platform::removeFile(tmpName_);
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + reason(err), fileName_);
    }
    std::error_code ec;
    platform::replaceFile(tmpName_, fileName_, ec);
    if (ec) {
        platform::removeFile(tmpName_);
        platform::forgetOnInterrupt(std::exchange(interruptTicket_, -1));
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + ec.message(), fileName_);
    }
    platform::forgetOnInterrupt(std::exchange(interruptTicket_, -1));
}

void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content) {
    // If write or commit throws, w's destructor removes the temporary and leaves any earlier file
    // as it was.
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
