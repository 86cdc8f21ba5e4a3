#pragma once
// The dialect readers and writers behind FileLoader.
//
// Detectors answer the file-type id of their dialect or 0. Loaders store the
// bytes of text their detector accepted; a byte beyond the image raises the
// image's out-of-range error and a record that cannot be read raises
// FileLoadError. Writers put the whole file text into the sink.

#include <cstdint>
#include <span>
#include <string>

#include "files/line_source.h"
#include "files/memory_image.h"
#include "files/text_sink.h"

namespace drumlo::files::dialects {

int detectIntel(LineSource& src);

// Intel HEX is detected and loaded in one walk: the records are stored while
// the detector checks them. `type` is the detector's answer; `stored` is
// false when a byte fell beyond the image (storing stops there).
struct IntelResult {
    int type = 0;
    bool stored = true;
};
IntelResult readIntel(LineSource& src, MemoryImage* into);
int detectMotorola(LineSource& src);
int detectExtTektronix(LineSource& src);
int detectTektronix(LineSource& src);
int detectGeneric(LineSource& src);
int detectBst(LineSource& src);

void loadMotorola(MemoryImage& data, LineSource& src);
void loadExtTektronix(MemoryImage& data, LineSource& src);
void loadTektronix(MemoryImage& data, LineSource& src);
void loadGeneric16(MemoryImage& data, LineSource& src);
void loadGeneric8(MemoryImage& data, LineSource& src);
void loadBst(MemoryImage& data, LineSource& src);

// The 16-byte rows of an image, as the row writers (Intel HEX, S-records,
// both Tektronix forms) walk them: in increasing order, each row once.
class ImageRows {
  public:
    virtual ~ImageRows() = default;
    // Number of rows to walk: up to the row of the last used location
    // (MemoryImage::lastUsedLocation()), but never past the image.
    virtual std::uint32_t count() const = 0;
    virtual std::int64_t lastUsedLocation() const = 0;
    // The bytes of row r from its first address up to its last byte that is
    // not 0xFF; empty when there is none. Valid until the next call.
    virtual std::span<const std::uint8_t> row(std::uint32_t r) = 0;
};

// The rows of an image held in memory.
class RowsOfImage : public ImageRows {
  public:
    explicit RowsOfImage(const MemoryImage& data) : data_(data) {}
    std::uint32_t count() const override;
    std::int64_t lastUsedLocation() const override { return data_.lastUsedLocation(); }
    std::span<const std::uint8_t> row(std::uint32_t r) override;

  private:
    const MemoryImage& data_;
};

void writeIntel(ImageRows& rows, TextSink& sink);
void writeMotorola(ImageRows& rows, TextSink& sink);
void writeExtTektronix(ImageRows& rows, TextSink& sink);
void writeTektronix(ImageRows& rows, TextSink& sink);
void writeGeneric8(const MemoryImage& data, TextSink& sink);
void writeBst(const MemoryImage& data, TextSink& sink);

// Stores a byte at an address computed wider than the image's 32 bits, so a
// record can never wrap around to low addresses.
void storeAt(MemoryImage& data, std::uint64_t address, std::uint8_t value);
// Stores a run of bytes as storeAt would one by one: the part inside the
// image is written, then the first address beyond it is reported.
void storeRun(MemoryImage& data, std::uint64_t address, std::span<const std::uint8_t> bytes);

// Raises the FileLoadError of a record the dialect cannot take apart, naming
// the source and the line it was found in.
[[noreturn]] void malformed(const LineSource& src);

// Raises the RecordChecksumError of a record whose stored checksum is not
// the one its bytes give, naming the source and the line.
[[noreturn]] void checksumMismatch(const LineSource& src, unsigned stored, unsigned computed);
// The same for a record found earlier, in line `line` (1-based).
[[noreturn]] void checksumMismatch(const LineSource& src, std::size_t line, unsigned stored,
                                   unsigned computed);

// Number of 16-byte rows the row writers cover: up to the row of
// MemoryImage::lastUsedLocation(), but never past the image.
std::uint32_t rowCount(const MemoryImage& data);

// The bytes a row writer puts into the record of row r: from the row's first
// address up to its last byte that is not 0xFF. Empty when there is none.
std::span<const std::uint8_t> rowBytes(const MemoryImage& data, std::uint32_t r);
// The same for the row that starts at `start` in `all`.
std::span<const std::uint8_t> trimmedRow(std::span<const std::uint8_t> all, std::size_t start);

}  // namespace drumlo::files::dialects
