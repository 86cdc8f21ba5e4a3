#pragma once
// Pieces every drumlo-cli command shares: the failure that ends a command with
// exit code 1, byte-size arguments and a small JSON writer.

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace drumlo::cli {

// A command that could not do its work. main() prints the message on one line,
// unless the terminal has just shown it, and exits with 1.
class CommandFailed : public std::runtime_error {
  public:
    explicit CommandFailed(const std::string& message, bool alreadyShown = false)
        : std::runtime_error(message), alreadyShown_(alreadyShown) {}
    bool alreadyShown() const { return alreadyShown_; }

  private:
    bool alreadyShown_ = false;
};

// The programmer's firmware must be updated first; main() exits with 3.
class UpdateNeeded : public CommandFailed {
  public:
    using CommandFailed::CommandFailed;
};
inline constexpr int kExitUpdateNeeded = 3;

// A message of the core, whose line breaks are CR, as terminal lines.
std::string forTerminal(std::string text);

// Rows under a header, each column as wide as its widest cell, two spaces
// between columns.
std::string textTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);

// Parses "8388608", "0x800000", "8M", "8MiB", "512K"; empty optional when the
// text is not a size.
std::optional<std::uint64_t> parseByteSize(std::string_view text);

// Address or size as "0x" and at least six upper-case hex digits.
std::string hexAddress(std::uint64_t value);

// Builds one JSON value. Keys and strings are escaped; callers nest with
// beginObject/endObject and beginArray/endArray.
class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view k);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    template <std::integral T>
    JsonWriter& value(T n) {
        if constexpr (std::same_as<T, bool>) {
            return boolean(n);
        } else {
            return number(static_cast<std::int64_t>(n));
        }
    }
    JsonWriter& number(std::int64_t n);
    JsonWriter& boolean(bool b);
    JsonWriter& null();
    const std::string& str() const { return out_; }

  private:
    void separate();
    std::string out_;
    bool needComma_ = false;
};

std::string jsonEscape(std::string_view s);

}  // namespace drumlo::cli
