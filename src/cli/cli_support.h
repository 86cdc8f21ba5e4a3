#pragma once
// Pieces every drumlo-cli command shares: the failure that ends a command with
// exit code 1, byte-size arguments and the JSON writer.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// Names as the user may type them: ASCII letters in lower case.
std::string lowerCase(std::string_view text);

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

// Builds one JSON value for --json output, in the order it is written. Keys
// and strings that are not valid UTF-8 come out with U+FFFD in place of the
// bad bytes, so the output is always valid JSON. Callers nest with
// beginObject/endObject and beginArray/endArray.
class JsonWriter {
  public:
    JsonWriter();
    ~JsonWriter();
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
    std::string str() const;

  private:
    JsonWriter& place(nlohmann::ordered_json v, bool open);
    std::unique_ptr<nlohmann::ordered_json> root_;
    // The containers still open, outermost first. Only the innermost one
    // grows, so the pointers to the others stay valid.
    std::vector<nlohmann::ordered_json*> open_;
    std::string key_;
};

}  // namespace drumlo::cli
