#pragma once
// TFileLoader: readers and writers for the hex dialects and raw binary. The
// readers work out the dialect from the text itself.

#include <stdexcept>
#include <string>

#include "files/hex_list.h"
#include "files/text_lines.h"

namespace drumlo::files {

class EFileLoader : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EUnknownFileType : public EFileLoader {
  public:
    using EFileLoader::EFileLoader;
};

// File-type ids as the readers report them.
enum FileTypeId : int {
    ft_empty_or_binary = -2,
    ft_not_found = -1,
    ft_auto = 0,
    ft_intel_8 = 1,
    ft_intel_86 = 2,
    ft_intel_32 = 3,
    ft_motorola_exorciser = 4,
    ft_motorola_exormacs = 5,
    ft_motorola_32 = 6,
    ft_ext_tektronix = 7,
    ft_tektronix = 8,
    ft_generic_16 = 9,
    ft_generic_8 = 10,
    ft_bst = 11,
    ft_binary = 12,
};

// Output formats of SaveFile, numbered on their own scale.
enum SaveId : int {
    save_intel = 1,
    save_motorola = 3,
    save_ext_tektronix = 4,
    save_tektronix = 5,
    save_generic_8 = 6,
    save_bst = 7,
    save_binary = 8,
};

class TFileLoader {
  public:
    static std::string WhatIs(int AFileId);

    // Detects the dialect of SourceText, or of the file's lines when
    // SourceText is null. -2 for no lines at all, 0 when no dialect fits.
    static int GetFileType(const std::string& FileName, const TextLines* SourceText = nullptr);

    // 0 on success, -1 when nothing is detected, the text is empty or a byte
    // lies beyond the image. Data is cleared first.
    static int LoadFromString(THexList& Data, const TextLines& SourceText, int AFileType);
    static int LoadFile(const std::string& FileName, THexList& Data, int AFileType);
    // LoadFile that also tells which dialect it found (0 or -2 for none), so
    // a caller can report it or fall back to binary. Data is cleared and
    // named only when the file is hex text.
    static int LoadFileDetected(const std::string& FileName, THexList& Data, int& detectedType);

    // 0, or 1 when the file could not be built or written.
    static int SaveFile(const std::string& FileName, THexList& Data, int AFileType);
    static int LoadBinary(const std::string& FileName, THexList& Data);
    static int SaveBinary(const std::string& FileName, THexList& Data);

    // The text SaveFile writes for a text save id (1 to 7, 0 or below for an
    // empty text). Throws EFileLoader when the image cannot be expressed in
    // that format.
    static std::string FormatText(const THexList& Data, int saveId);
    // SaveFile that reports why it failed instead of answering 1.
    static void WriteFile(const std::string& FileName, THexList& Data, int saveId);
};

}  // namespace drumlo::files
