#pragma once
// Whole-file reads and safe writes. A file is written beside its final name
// and renamed into place, so a failed write never leaves half a file where a
// good one was.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::files {

// Reads a whole file. Throws FileLoadError when it cannot be opened or read, or
// when it is longer than maxBytes.
std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes);

// Size of a file in bytes; throws FileLoadError when it cannot be examined.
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
};

// Replaces fileName with content through an AtomicFileWriter.
void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content);
void writeFileAtomically(const std::string& fileName, std::string_view content);

}  // namespace drumlo::files
