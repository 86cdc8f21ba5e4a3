#include "files/file_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/file_io.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files {

namespace d = dialects;

std::string TFileLoader::WhatIs(int AFileId) {
    switch (AFileId) {
        case -2:
            return "File empty or binary";
        case -1:
            return "File not found";
        case 0:
            return "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*";
        case 1:
            return "Intel Intellex 8/MDS |*.hex";
        case 2:
            return "Intel MCS-86 |*.hex";
        case 3:
            return "Intel Hex-32 |*.hex";
        case 4:
            return "Motorola EXORciser |*.s";
        case 5:
            return "Motorola EXORmacs |*.s";
        case 6:
            return "Motorola 32-bit |*.s";
        case 7:
            return "Extended Tektronix";
        case 8:
            return "Tektronix";
        case 9:
            return "Atmel Generic 16-Bit |*.gen";
        case 10:
            return "Atmel Generic 8-Bit |*.gen";
        case 11:
            return "Atmel BST |*.bst";
        case 12:
            return "Binary File |*.bin";
        default:
            throw EUnknownFileType("Unknown File ID");
    }
}

namespace {

int detectFrom(LineSource& src, bool skipIntel) {
    const auto detectors = {d::detectIntel,     d::detectMotorola, d::detectExtTektronix,
                            d::detectTektronix, d::detectGeneric,  d::detectBst};
    for (auto it = detectors.begin() + (skipIntel ? 1 : 0); it != detectors.end(); ++it) {
        src.rewind();
        if (const int type = (*it)(src); type != 0) return type;
    }
    return 0;
}

bool hasLines(LineSource& src) {
    src.rewind();
    std::string_view first;
    return src.next(first);
}

int detect(LineSource& src) {
    if (!hasLines(src)) return ft_empty_or_binary;
    return detectFrom(src, false);
}

// Loads src as the given dialect other than Intel HEX (which detectAndLoad
// loads while detecting); -1 when it is none or a byte does not fit.
int loadAs(THexList& Data, LineSource& src, int type) {
    src.rewind();
    try {
        switch (type) {
            case 4:
            case 5:
            case 6:
                d::loadMotorola(Data, src);
                break;
            case 7:
                d::loadExtTektronix(Data, src);
                break;
            case 8:
                d::loadTektronix(Data, src);
                break;
            case 9:
                d::loadGeneric16(Data, src);
                break;
            case 10:
                d::loadGeneric8(Data, src);
                break;
            case 11:
                d::loadBst(Data, src);
                break;
            default:
                return -1;
        }
    } catch (const ispdefs::EISPException&) {
        return -1;  // a byte beyond the image: the caller reports the file as too large
    } catch (const EFileLoader&) {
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
int detectAndLoad(THexList& Data, LineSource& src, int& type) {
    if (!hasLines(src)) {
        type = ft_empty_or_binary;
        return -1;
    }
    if (mayBeIntel(src)) {
        src.rewind();
        const d::IntelResult intel = d::readIntel(src, &Data);
        if (intel.type != 0) {
            type = intel.type;
            return intel.stored ? 0 : -1;
        }
        Data.Clear();
    }
    type = detectFrom(src, true);
    return loadAs(Data, src, type);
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

void format(const THexList& Data, int saveId, TextSink& sink) {
    switch (saveId) {
        case 1:
        case 2:
            d::writeIntel(Data, sink);
            break;
        case 3:
            d::writeMotorola(Data, sink);
            break;
        case 4:
            d::writeExtTektronix(Data, sink);
            break;
        case 5:
            d::writeTektronix(Data, sink);
            break;
        case 6:
            d::writeGeneric8(Data, sink);
            break;
        case 7:
            d::writeBst(Data, sink);
            break;
        default:
            break;  // 0 or below: an empty text
    }
}

}  // namespace

int TFileLoader::GetFileType(const std::string& FileName, const TextLines* SourceText) {
    if (SourceText != nullptr) {
        TextLinesSource src(*SourceText);
        return detect(src);
    }
    FileLineSource src(FileName);
    return detect(src);
}

int TFileLoader::LoadFromString(THexList& Data, const TextLines& SourceText, int AFileType) {
    Data.Clear();
    if (AFileType < 0) return -1;  // a negative type is used as it is, and names no dialect
    TextLinesSource src(SourceText);
    int type = 0;
    return detectAndLoad(Data, src, type);
}

int TFileLoader::LoadFile(const std::string& FileName, THexList& Data, int AFileType) {
    Data.setFileName(FileName);
    Data.Clear();
    FileLineSource src(FileName);
    if (AFileType < 0) return -1;
    int type = 0;
    return detectAndLoad(Data, src, type);
}

int TFileLoader::LoadFileDetected(const std::string& FileName, THexList& Data, int& detectedType) {
    FileLineSource src(FileName);
    // A file that is plain binary (the usual reason to call this) is told
    // apart before the image is touched.
    if (!mayBeIntel(src)) {
        detectedType = hasLines(src) ? detectFrom(src, true) : ft_empty_or_binary;
        if (detectedType <= 0) return -1;
    }
    Data.setFileName(FileName);
    Data.Clear();
    return detectAndLoad(Data, src, detectedType);
}

std::string TFileLoader::FormatText(const THexList& Data, int saveId) {
    if (saveId > save_bst) throw EFileLoader("not a text format: " + std::to_string(saveId));
    TextSink sink;
    format(Data, saveId, sink);
    return sink.take();
}

void TFileLoader::WriteFile(const std::string& FileName, THexList& Data, int saveId) {
    if (saveId == save_binary) {
        SaveBinary(FileName, Data);
    } else if (saveId <= save_bst) {
        FileSink sink(FileName);
        format(Data, saveId, sink);
        sink.commit();
    }
    // Any other id writes no file.
}

int TFileLoader::SaveFile(const std::string& FileName, THexList& Data, int AFileType) {
    try {
        WriteFile(FileName, Data, AFileType);
    } catch (const std::exception&) {
        return 1;  // the caller only learns that the file was not written
    }
    return 0;
}

int TFileLoader::LoadBinary(const std::string& FileName, THexList& Data) {
    if (fileSizeOf(FileName) > Data.Size()) return -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(FileName.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) throw EFileLoader("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
    Data.setFileName(FileName);
    // Read straight into the image; the bounded read also catches a file
    // that grew meanwhile.
    auto out = Data.HexData();
    const std::size_t n = std::fread(out.data(), 1, out.size(), f.get());
    Data.ResetAfterBulkWrite(static_cast<std::uint32_t>(n));
    if (std::ferror(f.get())) {
        throw EFileLoader("Cannot read file \"" + FileName + "\": " + std::strerror(errno));
    }
    const std::string_view content(reinterpret_cast<const char*>(out.data()), n);
    if (hextext::allHex(content)) {
        // A file of nothing but hex digits is hex text: two digits a byte.
        for (std::size_t i = 0; i + 1 < n; i += 2) out[i / 2] = hextext::byteAt(content, i);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(n / 2),
                  out.begin() + static_cast<std::ptrdiff_t>(n), Data.FillByte());
    }
    return 0;
}

int TFileLoader::SaveBinary(const std::string& FileName, THexList& Data) {
    Data.setFileName(FileName);
    writeFileAtomically(FileName, std::span<const std::uint8_t>(Data.HexData()));
    return 0;
}

}  // namespace drumlo::files
