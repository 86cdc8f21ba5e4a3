#pragma once
// FileLoader: readers and writers for the hex dialects and raw binary. The
// readers work out the dialect from the text itself.

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/memory_image.h"
#include "files/text_lines.h"

namespace drumlo::files {

namespace dialects {
class ImageRows;
}

// A file could not be read, written or understood. When the fault lies in
// one line of a text file, the error names the file and the line (1-based).
class FileLoadError : public std::runtime_error {
  public:
    explicit FileLoadError(const std::string& message, std::string fileName = {},
                           std::size_t line = 0)
        : std::runtime_error(message), fileName_(std::move(fileName)), line_(line) {}

    const std::string& fileName() const { return fileName_; }
    // 0 when the error is not about one line.
    std::size_t line() const { return line_; }

  private:
    std::string fileName_;
    std::size_t line_ = 0;
};

// A record whose checksum does not match its bytes: the file was changed or
// damaged, and its data must not be programmed.
class RecordChecksumError : public FileLoadError {
  public:
    using FileLoadError::FileLoadError;
};

// A dialect number that names no dialect.
class UnknownFileType : public FileLoadError {
  public:
    using FileLoadError::FileLoadError;
};

// The dialects as the readers report them. The negative values and Auto are
// answers of detection rather than dialects; the numbers are the ones files
// and callers have always used.
enum class Dialect : int {
    EmptyOrBinary = -2,
    NotFound = -1,
    Auto = 0,
    Intel8 = 1,
    Intel86 = 2,
    Intel32 = 3,
    MotorolaExorciser = 4,
    MotorolaExormacs = 5,
    Motorola32 = 6,
    ExtTektronix = 7,
    Tektronix = 8,
    Generic16 = 9,
    Generic8 = 10,
    Bst = 11,
    Binary = 12,
};

// Output formats of the writers, numbered on their own scale.
enum class SaveFormat : int {
    Intel = 1,
    Motorola = 3,
    ExtTektronix = 4,
    Tektronix = 5,
    Generic8 = 6,
    Bst = 7,
    Binary = 8,
};

class LineSource;
class TextSink;

// Everything known about one dialect, in detection order. A detector is
// listed with the first dialect of its family and answers any dialect of
// that family (or 0); Intel HEX has no separate reader because it is stored
// while it is detected. A writer is listed with the dialect it writes and
// the save format that selects it.
struct DialectFormat {
    Dialect id;
    std::string_view name;  // as the file chooser lists it
    int (*detect)(LineSource&) = nullptr;
    void (*read)(MemoryImage&, LineSource&) = nullptr;
    void (*write)(const MemoryImage&, TextSink&) = nullptr;
    std::optional<SaveFormat> saveAs{};
    // Formats written row by row, which can also come straight from a file.
    void (*writeRows)(dialects::ImageRows&, TextSink&) = nullptr;
};

// What FileLoader::convertBinaryFile did.
enum class BinaryConversion {
    Done,
    // Not a case it handles: the file is hex text (or only hex digits), or
    // the format is not written row by row. Nothing was written.
    NotApplicable,
    // The file holds more bytes than the image. Nothing was written.
    TooLarge,
};

// Every dialect, Auto and the two detection answers included.
std::span<const DialectFormat> dialectFormats();
// The row of a dialect; throws UnknownFileType ("Unknown File ID") for a
// number that names none.
const DialectFormat& dialectFormat(Dialect id);

class FileLoader {
  public:
    static std::string dialectName(Dialect dialect);

    // Detects the dialect of sourceText, or of the file's lines when
    // sourceText is null. EmptyOrBinary for no lines at all, Auto when no
    // dialect fits.
    static Dialect detectDialect(const std::string& fileName,
                                 const TextLines* sourceText = nullptr);

    // 0 on success, -1 when nothing is detected, the text is empty or a byte
    // lies beyond the image. data is cleared first. A negative dialect names
    // no dialect and answers -1.
    static int loadFromString(MemoryImage& data, const TextLines& sourceText, Dialect dialect);
    static int loadFile(const std::string& fileName, MemoryImage& data, Dialect dialect);
    // loadFile that also tells which dialect it found (Auto or EmptyOrBinary
    // for none), so a caller can report it or fall back to binary. data is
    // cleared and named only when the file is hex text.
    static int loadFileDetected(const std::string& fileName, MemoryImage& data, Dialect& detected);

    // 0, or 1 when the file could not be built or written.
    static int saveFile(const std::string& fileName, MemoryImage& data, SaveFormat format);
    static int loadBinary(const std::string& fileName, MemoryImage& data);
    // Whether a flash or EEPROM file is raw binary rather than hex text:
    // named .bin, or holding a byte no hex text has (a control character
    // other than tab, CR, LF, form feed and Ctrl-Z, or any byte above 0x7E).
    static bool isRawBinary(const std::string& fileName);
    // Loads the file's bytes from address 0 as they are; -1 when it holds
    // more than maxBytes (or more than the image). Raises FileLoadError
    // when it cannot be read.
    static int loadRawBinary(const std::string& fileName, MemoryImage& data,
                             std::uint64_t maxBytes);
    static int saveBinary(const std::string& fileName, MemoryImage& data);

    // The text saveFile writes for a text format; a number that names no
    // format gives an empty text. Throws FileLoadError for Binary and when
    // the image cannot be expressed in that format.
    static std::string formatText(const MemoryImage& data, SaveFormat format);
    // saveFile that reports why it failed instead of answering 1.
    static void writeFile(const std::string& fileName, MemoryImage& data, SaveFormat format);

    // Writes a raw binary file as text in a row format without holding the
    // image in memory: the result is the file loadBinary would read into an
    // image of imageSize bytes, written with writeFile. When `detect` is set,
    // only a file whose first line shows it is not text is taken; any other
    // is left alone (NotApplicable) for loadFileDetected, which would have
    // loaded it had it been hex text. Throws FileLoadError when a file cannot
    // be read or written.
    static BinaryConversion convertBinaryFile(const std::string& inName, std::uint32_t imageSize,
                                              bool detect, const std::string& outName,
                                              SaveFormat format);
};

}  // namespace drumlo::files
