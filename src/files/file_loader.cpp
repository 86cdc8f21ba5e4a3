#include "files/file_loader.h"

#include <algorithm>
#include <cstring>

#include "files/file_io.h"
#include "files/hex_dialects.h"
#include "files/hex_text.h"

namespace drumlo::files {

namespace d = dialects;

std::string TFileLoader::WhatIs(int AFileId) {
    switch (AFileId) {
        case -2: return "File empty or binary";
        case -1: return "File not found";
        case 0: return "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*";
        case 1: return "Intel Intellex 8/MDS |*.hex";
        case 2: return "Intel MCS-86 |*.hex";
        case 3: return "Intel Hex-32 |*.hex";
        case 4: return "Motorola EXORciser |*.s";
        case 5: return "Motorola EXORmacs |*.s";
        case 6: return "Motorola 32-bit |*.s";
        case 7: return "Extended Tektronix";
        case 8: return "Tektronix";
        case 9: return "Atmel Generic 16-Bit |*.gen";
        case 10: return "Atmel Generic 8-Bit |*.gen";
        case 11: return "Atmel BST |*.bst";
        case 12: return "Binary File |*.bin";
        default: throw EUnknownFileType("Unknown File ID");
    }
}

namespace {

int detect(const TextLines& lines) {
    if (lines.empty()) return ft_empty_or_binary;
    for (auto detector : {d::detectIntel, d::detectMotorola, d::detectExtTektronix,
                          d::detectTektronix, d::detectGeneric, d::detectBst}) {
        if (const int type = detector(lines); type != 0) return type;
    }
    return 0;
}

TextLines readLines(const std::string& fileName) {
    return TextLines(readWholeFile(fileName, TFileLoader::kMaxTextFileBytes));
}

}  // namespace

int TFileLoader::GetFileType(const std::string& FileName, const TextLines* SourceText) {
    if (SourceText != nullptr) return detect(*SourceText);
    return detect(readLines(FileName));
}

int TFileLoader::LoadFromString(THexList& Data, const TextLines& SourceText, int AFileType) {
    Data.Clear();
    const int type = AFileType >= 0 ? detect(SourceText) : AFileType;
    try {
        switch (type) {
            case 1:
            case 2:
            case 3: d::loadIntel(Data, SourceText); break;
            case 4:
            case 5:
            case 6: d::loadMotorola(Data, SourceText); break;
            case 7: d::loadExtTektronix(Data, SourceText); break;
            case 8: d::loadTektronix(Data, SourceText); break;
            case 9: d::loadGeneric16(Data, SourceText); break;
            case 10: d::loadGeneric8(Data, SourceText); break;
            case 11: d::loadBst(Data, SourceText); break;
            default: return -1;
        }
    } catch (const ispdefs::EISPException&) {
        return -1;  // a byte beyond the image: the caller reports the file as too large
    } catch (const EFileLoader&) {
        return -1;  // a record the dialect's reader cannot take apart
    }
    return 0;
}

int TFileLoader::LoadFile(const std::string& FileName, THexList& Data, int AFileType) {
    Data.setFileName(FileName);
    Data.Clear();
    return LoadFromString(Data, readLines(FileName), AFileType);
}

std::string TFileLoader::FormatText(const THexList& Data, int saveId) {
    std::string out;
    switch (saveId) {
        case 1:
        case 2: d::writeIntel(Data, out); break;
        case 3: d::writeMotorola(Data, out); break;
        case 4: d::writeExtTektronix(Data, out); break;
        case 5: d::writeTektronix(Data, out); break;
        case 6: d::writeGeneric8(Data, out); break;
        case 7: d::writeBst(Data, out); break;
        default:
            if (saveId > save_bst) throw EFileLoader("not a text format: " + std::to_string(saveId));
            break;  // 0 or below: an empty text
    }
    return out;
}

void TFileLoader::WriteFile(const std::string& FileName, THexList& Data, int saveId) {
    if (saveId == save_binary) {
        SaveBinary(FileName, Data);
    } else if (saveId <= save_bst) {
        writeFileAtomically(FileName, FormatText(Data, saveId));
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
    const std::string content = readWholeFile(FileName, Data.Size());
    Data.setFileName(FileName);
    Data.Clear();
    auto out = Data.HexData();
    if (hextext::allHex(content)) {
        // A file of nothing but hex digits is hex text: two digits a byte.
        for (std::size_t i = 0; i + 1 < content.size(); i += 2) out[i / 2] = hextext::byteAt(content, i);
    } else {
        if (!content.empty()) std::memcpy(out.data(), content.data(), content.size());
    }
    return 0;
}

int TFileLoader::SaveBinary(const std::string& FileName, THexList& Data) {
    Data.setFileName(FileName);
    writeFileAtomically(FileName, std::span<const std::uint8_t>(Data.HexData()));
    return 0;
}

}  // namespace drumlo::files
