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

#include "files/file_io.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files {

namespace d = dialects;

namespace {

constexpr DialectFormat kDialects[] = {
    {Dialect::EmptyOrBinary, "File empty or binary"},
    {Dialect::NotFound, "File not found"},
    {Dialect::Auto, "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*"},
    {Dialect::Intel8, "Intel Intellex 8/MDS |*.hex", d::detectIntel, nullptr, d::writeIntel,
     SaveFormat::Intel},
    {Dialect::Intel86, "Intel MCS-86 |*.hex"},
    {Dialect::Intel32, "Intel Hex-32 |*.hex"},
    {Dialect::MotorolaExorciser, "Motorola EXORciser |*.s", d::detectMotorola, d::loadMotorola,
     d::writeMotorola, SaveFormat::Motorola},
    {Dialect::MotorolaExormacs, "Motorola EXORmacs |*.s", nullptr, d::loadMotorola},
    {Dialect::Motorola32, "Motorola 32-bit |*.s", nullptr, d::loadMotorola},
    {Dialect::ExtTektronix, "Extended Tektronix", d::detectExtTektronix, d::loadExtTektronix,
     d::writeExtTektronix, SaveFormat::ExtTektronix},
    {Dialect::Tektronix, "Tektronix", d::detectTektronix, d::loadTektronix, d::writeTektronix,
     SaveFormat::Tektronix},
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
    if (writer != nullptr && writer->write != nullptr) writer->write(data, sink);
    // Any other number gives an empty text.
}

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
    return detectAndLoad(data, src, found);
}

int FileLoader::loadFileDetected(const std::string& fileName, MemoryImage& data,
                                 Dialect& detected) {
    FileLineSource src(fileName);
    // A file that is plain binary (the usual reason to call this) is told
    // apart before the image is touched.
    if (!mayBeIntel(src)) {
        detected = hasLines(src) ? detectFrom(src, true) : Dialect::EmptyOrBinary;
        if (static_cast<int>(detected) <= 0) return -1;
    }
    data.setFileName(fileName);
    data.clear();
    return detectAndLoad(data, src, detected);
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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) throw FileLoadError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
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
    std::string ext = std::filesystem::path(fileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".bin") return true;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) return false;  // the loader reports the file it cannot open
    std::array<unsigned char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = buffer[i];
            const bool text = (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n' ||
                              c == '\f' || c == 0x1A;
            if (!text) return true;
        }
    }
    return false;
}

int FileLoader::loadRawBinary(const std::string& fileName, MemoryImage& data,
                              std::uint64_t maxBytes) {
    const std::uint64_t size = fileSizeOf(fileName);
    if (size > maxBytes || size > data.size()) return -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) throw FileLoadError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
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
