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

void writeIntel(const MemoryImage& data, TextSink& sink);
void writeMotorola(const MemoryImage& data, TextSink& sink);
void writeExtTektronix(const MemoryImage& data, TextSink& sink);
void writeTektronix(const MemoryImage& data, TextSink& sink);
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

}  // namespace drumlo::files::dialects
