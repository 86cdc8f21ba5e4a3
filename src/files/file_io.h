#pragma once
// Whole-file reads and safe writes. A file is written beside its final name
// and renamed into place, so a failed write never leaves half a file where a
// good one was.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::files {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a file the program reads as input. Only a regular file is taken: a
// named pipe would hold the open until some writer came, a device such as
// /dev/zero never ends, and a directory holds no data. Throws FileLoadError
// naming the file and what it is.
FilePtr openRegularFile(const std::string& fileName);

// Reads a whole file. Throws FileLoadError when it cannot be opened or read,
// when it is not a regular file, or when it is longer than maxBytes.
std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes);

// Reads a small input that may also come through a pipe (a named pipe, a
// shell's process substitution, standard input) or a device that ends, such
// as /dev/null: a regular file as readWholeFile does, anything else until it
// ends. What sends more than maxBytes, or has not ended within `wait`, is
// refused rather than waited on for ever; so are terminals, directories and
// sockets.
std::string readSmallFileOrPipe(const std::string& fileName, std::uint64_t maxBytes,
                                std::chrono::milliseconds wait);

// Size of a regular file in bytes; throws FileLoadError when it cannot be
// examined or is not a regular file.
std::uint64_t fileSizeOf(const std::string& fileName);

// Writes a new file under a temporary name; commit() renames it into place.
// A writer destroyed without commit() removes the temporary file and leaves
// any earlier file of that name as it was. Failures throw FileLoadError.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::string fileName);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    void commit();

  private:
    std::string fileName_;
    std::string tmpName_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    int interruptTicket_ = -1;
};

// Replaces fileName with content through an AtomicFileWriter.
void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content);
void writeFileAtomically(const std::string& fileName, std::string_view content);

}  // namespace drumlo::files
