#pragma once
// An INI document that can be read and changed in place: sections and keys
// are matched without regard to case, writing a key changes only that key,
// and every other line (unknown keys, comments, other sections) is written
// back as it was read. Settings, profiles, fob files and the firmware
// catalogue in progsetting.ini use it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drumlo::files {

class IniFile {
  public:
    IniFile() = default;
    static IniFile parse(std::string_view text);
    // Reads a file; a missing file gives an empty document. Throws
    // FileLoadError when the file exists but cannot be read.
    static IniFile load(const std::string& fileName);
    // Reads a file the user chose: a missing file is an error too.
    static IniFile read(const std::string& fileName);

    bool hasKey(std::string_view section, std::string_view key) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal with "$" or "0x"; the fallback when missing or
    // not a number.
    std::int64_t readInteger(std::string_view section, std::string_view key,
                             std::int64_t fallback) const;
    // True when the integer value is not 0.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    std::string text() const;
    // Writes the document through a temporary file renamed into place.
    // Throws FileLoadError when it cannot be written.
    void save(const std::string& fileName) const;

  private:
    struct Line {
        std::string text;  // the line as read, or as composed for a written key
        std::string key;   // empty for section headers, comments and blank lines
        std::string value;
    };
    struct Section {
        std::string name;         // empty for lines before the first header
        std::vector<Line> lines;  // the header line first, when there is one
    };
    const Line* find(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
    std::string newline_ = "\r\n";
    bool byteOrderMark_ = false;  // written back in front, as it was read
};

}  // namespace drumlo::files
