#pragma once
// Read-only access to an INI file's keys, matched without regard to case.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace drumlo::link {

class IniSettings {
  public:
    // Parses INI text: "[Section]" lines, "key=value" lines, ';' and '#'
    // comment lines. Surrounding blanks are dropped from names and values.
    static IniSettings parse(std::string_view text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key,
                      const std::string& fallback) const;

  private:
    std::map<std::string, std::string> values_;  // "section\nkey" in lower case
};

// "$C1" (hexadecimal) or "193" (decimal); only the low byte counts. Empty
// when the text is neither.
std::optional<std::uint8_t> parseVersionByte(std::string_view text);

}  // namespace drumlo::link
