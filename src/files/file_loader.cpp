#include "files/file_loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "files/file_io.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"
#include "files/text_encoding.h"
#include "platform/utf8_path.h"

namespace drumlo::files {

namespace d = dialects;

namespace {

constexpr DialectFormat kDialects[] = {
    {Dialect::EmptyOrBinary, "File empty or binary"},
    {Dialect::NotFound, "File not found"},
    {Dialect::Auto, "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*"},
    {Dialect::Intel8, "Intel Intellex 8/MDS |*.hex", d::detectIntel, nullptr, nullptr,
     SaveFormat::Intel, d::writeIntel},
    {Dialect::Intel86, "Intel MCS-86 |*.hex"},
    {Dialect::Intel32, "Intel Hex-32 |*.hex"},
    {Dialect::MotorolaExorciser, "Motorola EXORciser |*.s", d::detectMotorola, d::loadMotorola,
     nullptr, SaveFormat::Motorola, d::writeMotorola},
    {Dialect::MotorolaExormacs, "Motorola EXORmacs |*.s", nullptr, d::loadMotorola},
    {Dialect::Motorola32, "Motorola 32-bit |*.s", nullptr, d::loadMotorola},
    {Dialect::ExtTektronix, "Extended Tektronix", d::detectExtTektronix, d::loadExtTektronix,
     nullptr, SaveFormat::ExtTektronix, d::writeExtTektronix},
    {Dialect::Tektronix, "Tektronix", d::detectTektronix, d::loadTektronix, nullptr,
     SaveFormat::Tektronix, d::writeTektronix},
    {Dialect::Generic16, "Atmel Generic 16-Bit |*.gen", d::detectGeneric, d::loadGeneric16},
    {Dialect::Generic8, "Atmel Generic 8-Bit |*.gen", nullptr, d::loadGeneric8, d::writeGeneric8,
     SaveFormat::Generic8},
    {Dialect::Bst, "Atmel BST |*.bst", d::detectBst, d::loadBst, d::writeBst, SaveFormat::Bst},
    {Dialect::Binary, "Binary File |*.bin", nullptr, nullptr, nullptr, SaveFormat::Binary},
};

// Save format 2 is an older number of Intel HEX that stored settings may
// still carry.
constexpr int kOldIntelSaveFormat = 2;

const DialectFormat* writerOf(SaveFormat format) {
    if (static_cast<int>(format) == kOldIntelSaveFormat) format = SaveFormat::Intel;
    for (const DialectFormat& f : kDialects) {
        if (f.saveAs == format) return &f;
    }
    return nullptr;
}

}  // namespace

std::span<const DialectFormat> dialectFormats() {
    return kDialects;
}

const DialectFormat& dialectFormat(Dialect id) {
    for (const DialectFormat& f : kDialects) {
        if (f.id == id) return f;
    }
    throw UnknownFileType("Unknown File ID");
}

std::string FileLoader::dialectName(Dialect dialect) {
    return std::string(dialectFormat(dialect).name);
}

namespace {

Dialect detectFrom(LineSource& src, bool skipIntel) {
    for (const DialectFormat& f : kDialects) {
        if (f.detect == nullptr || (skipIntel && f.id == Dialect::Intel8)) continue;
        src.rewind();
        if (const int found = f.detect(src); found != 0) return static_cast<Dialect>(found);
    }
    return Dialect::Auto;
}

bool hasLines(LineSource& src) {
    src.rewind();
    std::string_view first;
    return src.next(first);
}

Dialect detect(LineSource& src) {
    if (!hasLines(src)) return Dialect::EmptyOrBinary;
    return detectFrom(src, false);
}

// Loads src as the given dialect other than Intel HEX (which detectAndLoad
// loads while detecting); -1 when it is none or a byte does not fit.
int loadAs(MemoryImage& data, LineSource& src, Dialect dialect) {
    if (static_cast<int>(dialect) <= 0) return -1;
    const DialectFormat& format = dialectFormat(dialect);
    if (format.read == nullptr) return -1;
    src.rewind();
    try {
        format.read(data, src);
    } catch (const files::ImageError&) {
        return -1;  // a byte beyond the image: the caller reports the file as too large
    } catch (const RecordChecksumError&) {
        throw;  // a damaged record is reported as what it is
    } catch (const FileLoadError&) {
        return -1;  // a record the dialect's reader cannot take apart
    }
    return 0;
}

// Whether the first line that is not empty could open an Intel HEX file.
bool mayBeIntel(LineSource& src) {
    src.rewind();
    std::string_view line;
    while (src.next(line)) {
        if (!line.empty()) return line.size() >= 11 && line[0] == ':';
    }
    return false;
}

// Refuses a file that opens as hex text of some dialect and then stops being
// it: a damaged or cut-short file, not binary data, and not to be read as
// such. The first line that is not empty decides whether the text opened as
// a dialect; that dialect's detector then stops on the line that breaks it.
void refuseBrokenText(LineSource& src) {
    src.rewind();
    std::string_view line;
    while (src.next(line) && line.empty()) {
    }
    if (line.empty()) return;
    const TextLines first{std::string(line)};
    for (const DialectFormat& f : kDialects) {
        if (f.detect == nullptr) continue;
        TextLinesSource opening(first);
        const int opened = f.detect(opening);
        if (opened == 0) continue;
        src.rewind();
        if (f.detect(src) != 0) continue;
        const std::size_t at = src.lineIndex() + 1;
        std::string dialect(dialectFormat(static_cast<Dialect>(opened)).name);
        if (const auto bar = dialect.find(" |"); bar != std::string::npos) dialect.erase(bar);
        throw FileLoadError(src.name() + ": line " + std::to_string(at) + ": the " + dialect +
                                " text breaks off here; the file is damaged or cut short",
                            src.name(), at);
    }
}

// Detects the dialect and loads it into an image the caller has cleared.
// Intel HEX, by far the most common dialect, is stored during its own
// detection walk, which spares reading the text a second time.
int detectAndLoad(MemoryImage& data, LineSource& src, Dialect& found) {
    if (!hasLines(src)) {
        found = Dialect::EmptyOrBinary;
        return -1;
    }
    if (mayBeIntel(src)) {
        src.rewind();
        const d::IntelResult intel = d::readIntel(src, &data);
        if (intel.type != 0) {
            found = static_cast<Dialect>(intel.type);
            return intel.stored ? 0 : -1;
        }
        data.clear();
    }
    found = detectFrom(src, true);
    return loadAs(data, src, found);
}

// Streams the writers' text into a file that replaces the old one only when
// it is complete.
class FileSink : public TextSink {
  public:
    explicit FileSink(const std::string& fileName) : writer_(fileName) {}
    void flush() override {
        writer_.write(text());
        discard();
    }
    void commit() {
        flush();
        writer_.commit();
    }

  private:
    AtomicFileWriter writer_;
};

void format(const MemoryImage& data, SaveFormat saveFormat, TextSink& sink) {
    const DialectFormat* writer = writerOf(saveFormat);
    if (writer != nullptr && writer->writeRows != nullptr) {
        d::RowsOfImage rows(data);
        writer->writeRows(rows, sink);
    } else if (writer != nullptr && writer->write != nullptr) {
        writer->write(data, sink);
    }
    // Any other number gives an empty text.
}

// The rows of a raw binary file as loadBinary would put it into an image of
// `imageSize` bytes (0xFF beyond the file), read from the file a window at a
// time. A large image then never has to be held, nor its memory touched.
class BinaryFileRows : public d::ImageRows {
  public:
    BinaryFileRows(std::FILE* file, std::string fileName, std::uint64_t fileSize,
                   std::uint32_t imageSize)
        : file_(file), fileName_(std::move(fileName)), fileSize_(fileSize), window_(kWindow) {
        const std::int64_t last = lastNonBlank();
        lastUsed_ = last >= 0 ? (last | 15) : static_cast<std::int64_t>(imageSize) - 1;
        const std::int64_t end = std::min<std::int64_t>(lastUsed_, std::int64_t{imageSize} - 1);
        count_ = end < 0 ? 0 : static_cast<std::uint32_t>(end / 16 + 1);
        seek(0);
    }

    std::uint32_t count() const override { return count_; }
    std::int64_t lastUsedLocation() const override { return lastUsed_; }

    std::span<const std::uint8_t> row(std::uint32_t r) override {
        const std::uint64_t start = std::uint64_t{r} * 16;
        if (start >= fileSize_) return {};
        while (start >= windowStart_ + windowSize_) {
            // Rows come in order: the next window follows this one.
            windowStart_ += windowSize_;
            fill();
        }
        return d::trimmedRow(std::span<const std::uint8_t>(window_.data(), windowSize_),
                             static_cast<std::size_t>(start - windowStart_));
    }

  private:
    static constexpr std::size_t kWindow = 256 * 1024;  // a multiple of 16

    // The address of the file's last byte that is not 0xFF; -1 when none is.
    // Read backwards from the end, where it usually is.
    std::int64_t lastNonBlank() {
        std::uint64_t end = fileSize_;
        while (end > 0) {
            const std::uint64_t begin = end > kWindow ? end - kWindow : 0;
            seek(begin);
            windowStart_ = begin;
            windowSize_ = 0;
            read(static_cast<std::size_t>(end - begin));
            for (std::size_t i = windowSize_; i > 0; --i) {
                if (window_[i - 1] != 0xFF) return static_cast<std::int64_t>(begin + i - 1);
            }
            end = begin;
        }
        return -1;
    }

    void seek(std::uint64_t at) {
        if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) failed();
        windowStart_ = at;
        windowSize_ = 0;
    }

    void fill() {
        windowSize_ = 0;
        read(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, fileSize_ - windowStart_)));
    }

    // Reads exactly n bytes into the window: a file that shrank meanwhile is
    // an error, not a shorter image.
    void read(std::size_t n) {
        if (std::fread(window_.data(), 1, n, file_) != n) failed();
        windowSize_ = n;
    }

    [[noreturn]] void failed() const {
        const int err = errno;
        throw FileLoadError("Cannot read file \"" + fileName_ + "\": " +
                            (std::ferror(file_) != 0 && err != 0
                                 ? std::string(std::strerror(err))
                                 : std::string("it changed while it was read")));
    }

    std::FILE* file_;
    std::string fileName_;
    std::uint64_t fileSize_;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    std::int64_t lastUsed_ = -1;
    std::uint32_t count_ = 0;
};

}  // namespace

Dialect FileLoader::detectDialect(const std::string& fileName, const TextLines* sourceText) {
    if (sourceText != nullptr) {
        TextLinesSource src(*sourceText);
        return detect(src);
    }
    FileLineSource src(fileName);
    return detect(src);
}

int FileLoader::loadFromString(MemoryImage& data, const TextLines& sourceText, Dialect dialect) {
    data.clear();
    if (static_cast<int>(dialect) < 0) return -1;  // a negative number names no dialect
    TextLinesSource src(sourceText);
    Dialect found = Dialect::Auto;
    return detectAndLoad(data, src, found);
}

int FileLoader::loadFile(const std::string& fileName, MemoryImage& data, Dialect dialect) {
    data.setFileName(fileName);
    data.clear();
    FileLineSource src(fileName);
    if (static_cast<int>(dialect) < 0) return -1;
    Dialect found = Dialect::Auto;
    const int result = detectAndLoad(data, src, found);
    if (found == Dialect::Auto) refuseBrokenText(src);
    return result;
}

int FileLoader::loadFileDetected(const std::string& fileName, MemoryImage& data,
                                 Dialect& detected) {
    FileLineSource src(fileName);
    // A file that is plain binary (the usual reason to call this) is told
    // apart before the image is touched.
    if (!mayBeIntel(src)) {
        detected = hasLines(src) ? detectFrom(src, true) : Dialect::EmptyOrBinary;
        if (detected == Dialect::Auto) refuseBrokenText(src);
        if (static_cast<int>(detected) <= 0) return -1;
    }
    data.setFileName(fileName);
    data.clear();
    const int result = detectAndLoad(data, src, detected);
    if (detected == Dialect::Auto) refuseBrokenText(src);
    return result;
}

std::string FileLoader::formatText(const MemoryImage& data, SaveFormat saveFormat) {
    if (saveFormat == SaveFormat::Binary ||
        static_cast<int>(saveFormat) > static_cast<int>(SaveFormat::Binary)) {
        throw FileLoadError("not a text format: " + std::to_string(static_cast<int>(saveFormat)));
    }
    TextSink sink;
    format(data, saveFormat, sink);
    return sink.take();
}

void FileLoader::writeFile(const std::string& fileName, MemoryImage& data, SaveFormat saveFormat) {
    if (saveFormat == SaveFormat::Binary) {
        saveBinary(fileName, data);
    } else if (static_cast<int>(saveFormat) < static_cast<int>(SaveFormat::Binary)) {
        FileSink sink(fileName);
        format(data, saveFormat, sink);
        sink.commit();
    }
    // Any other number writes no file.
}

namespace {

// Whether the file is raw binary beyond doubt: its first line that is not
// empty holds a byte no hex text has. Every dialect's detector turns such a
// line down, except that Extended Tektronix skips its symbol records ("%"),
// so a line opening with "%" proves nothing.
bool binaryFromItsFirstLine(const std::string& fileName) {
    FileLineSource src(fileName);
    std::string_view line;
    while (src.next(line)) {
        if (line.empty()) continue;
        return line.front() != '%' && !std::all_of(line.begin(), line.end(), [](char c) {
                   return isTextByte(static_cast<unsigned char>(c));
               });
    }
    return false;
}

}  // namespace

BinaryConversion FileLoader::convertBinaryFile(const std::string& inName, std::uint32_t imageSize,
                                               bool detect, const std::string& outName,
                                               SaveFormat saveFormat) {
    const DialectFormat* writer = writerOf(saveFormat);
    if (writer == nullptr || writer->writeRows == nullptr) return BinaryConversion::NotApplicable;
    if (detect && !binaryFromItsFirstLine(inName)) {
        // Text, or perhaps text: loadFileDetected settles it in one walk.
        return BinaryConversion::NotApplicable;
    }
    const std::uint64_t size = fileSizeOf(inName);
    if (size > imageSize) return BinaryConversion::TooLarge;
    const FilePtr f = openRegularFile(inName);
    // A file of nothing but hex digits is hex text to loadBinary: leave it
    // to the image. Any other byte settles it at once.
    {
        std::array<char, 64 * 1024> chunk{};
        bool allDigits = true;
        std::size_t got = 0;
        while (allDigits && (got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0) {
            allDigits = hextext::allHex(std::string_view(chunk.data(), got));
        }
        if (allDigits) return BinaryConversion::NotApplicable;
    }
    BinaryFileRows rows(f.get(), inName, size, imageSize);
    FileSink sink(outName);
    writer->writeRows(rows, sink);
    sink.commit();
    return BinaryConversion::Done;
}

int FileLoader::saveFile(const std::string& fileName, MemoryImage& data, SaveFormat saveFormat) {
    try {
        writeFile(fileName, data, saveFormat);
    } catch (const std::exception&) {
        return 1;  // the caller only learns that the file was not written
    }
    return 0;
}

int FileLoader::loadBinary(const std::string& fileName, MemoryImage& data) {
    if (fileSizeOf(fileName) > data.size()) return -1;
    const FilePtr f = openRegularFile(fileName);
    data.setFileName(fileName);
    // Read straight into the image; the bounded read also catches a file
    // that grew meanwhile.
    auto out = data.bytes();
    const std::size_t n = std::fread(out.data(), 1, out.size(), f.get());
    data.resetAfterBulkWrite(static_cast<std::uint32_t>(n));
    if (std::ferror(f.get())) {
        throw FileLoadError("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
    }
    const std::string_view content(reinterpret_cast<const char*>(out.data()), n);
    if (hextext::allHex(content)) {
        // A file of nothing but hex digits is hex text: two digits a byte.
        for (std::size_t i = 0; i + 1 < n; i += 2) out[i / 2] = hextext::byteAt(content, i);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(n / 2),
                  out.begin() + static_cast<std::ptrdiff_t>(n), data.fillByte());
    }
    return 0;
}

bool FileLoader::isRawBinary(const std::string& fileName) {
    std::string ext = platform::utf8FromPath(platform::pathFromUtf8(fileName).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".bin") return true;
    FilePtr f(nullptr, &std::fclose);
    try {
        f = openRegularFile(fileName);
    } catch (const FileLoadError&) {
        return false;  // the text loader reports the file it cannot read
    }
    std::array<unsigned char, 65536> buffer{};
    std::size_t n = 0;
    bool first = true;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
        std::size_t from = 0;
        if (first) {
            // UTF-16 is text too, which the text loader refuses by name; a
            // UTF-8 byte-order mark is no data.
            first = false;
            const TextStart start = textStartOf(std::span<const unsigned char>(buffer.data(), n));
            if (start == TextStart::Utf16) return false;
            if (start == TextStart::Utf8Bom) from = kUtf8BomBytes;
        }
        for (std::size_t i = from; i < n; ++i) {
            if (!isTextByte(buffer[i])) return true;
        }
    }
    return false;
}

int FileLoader::loadRawBinary(const std::string& fileName, MemoryImage& data,
                              std::uint64_t maxBytes) {
    const std::uint64_t size = fileSizeOf(fileName);
    if (size > maxBytes || size > data.size()) return -1;
    const FilePtr f = openRegularFile(fileName);
    data.setFileName(fileName);
    auto out = data.bytes();
    const std::size_t n = std::fread(out.data(), 1, static_cast<std::size_t>(size), f.get());
    data.resetAfterBulkWrite(static_cast<std::uint32_t>(n));
    if (std::ferror(f.get()) || n != size) {
        throw FileLoadError("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
    }
    return 0;
}

int FileLoader::saveBinary(const std::string& fileName, MemoryImage& data) {
    data.setFileName(fileName);
    writeFileAtomically(fileName, std::span<const std::uint8_t>(data.bytes()));
    return 0;
}

}  // namespace drumlo::files
