/*
 * Small helpers for command output: byte sizes with K and M suffixes, plain-text tables,
 * lower-casing, newline conversion for the terminal, six-digit hex addresses, and JsonWriter,
 * which builds an ordered JSON document through chained calls. JsonWriter keeps a stack of
 * pointers to the open containers. Each value goes into the innermost one, under the last key set
 * when that container is an object.
 */
#include "cli/cli_support.h"

#include <algorithm>

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

namespace drumlo::cli {

std::optional<std::uint64_t> parseByteSize(std::string_view text) {
    std::string_view digits = text;
    int base = 10;
    // The prefix needs at least one digit after it. In base 16 a trailing B is read as a digit and
    // K and M suffixes are refused, so hex sizes are plain byte counts.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars reports overflow of the number itself as an error, so that case is refused too.
    // Example: "4K" gives 4096, "2mb" gives 2097152.
    if (ec != std::errc() || end == digits.data()) return std::nullopt;
    std::string suffix(end, digits.data() + digits.size());
    for (auto& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint64_t unit = 1;
    if (suffix.empty() || suffix == "B") {
        unit = 1;
    } else if (base == 10 && (suffix == "K" || suffix == "KIB" || suffix == "KB")) {
        unit = 1024;
    } else if (base == 10 && (suffix == "M" || suffix == "MIB" || suffix == "MB")) {
        unit = 1024 * 1024;
    } else {
        return std::nullopt;
    }
    // Checking against UINT64_MAX / unit before multiplying keeps the product from wrapping.
    if (value > UINT64_MAX / unit) return std::nullopt;
    return value * unit;
}

std::string textTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width(header.size(), 0);
    auto measure = [&width](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) {
            width[c] = std::max(width[c], row[c].size());
        }
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    std::string out;
    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) {
            text += row[c];
            // Each cell but a row's last is padded to its column width plus two spaces; cells
            // beyond the header's column count are not shown.
            if (c + 1 < row.size()) text += std::string(width[c] - row[c].size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + '\n';
    };
    line(header);
    for (const auto& row : rows) line(row);
    return out;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string forTerminal(std::string text) {
    for (auto& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

std::string hexAddress(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // At least six digits: 31 gives 0x00001F, while larger values keep all their digits.
    if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
    return "0x" + s;
}

JsonWriter::JsonWriter() : root_(std::make_unique<nlohmann::ordered_json>()) {}

JsonWriter::~JsonWriter() = default;

// Pointers in open_ stay valid because only the innermost open container ever grows, and its
// ancestors are not touched until it is closed. With nothing open, the value replaces the whole
// document.
JsonWriter& JsonWriter::place(nlohmann::ordered_json v, bool open) {
    nlohmann::ordered_json* slot = root_.get();
    if (open_.empty()) {
        *root_ = std::move(v);
    } else if (nlohmann::ordered_json& parent = *open_.back(); parent.is_object()) {
        slot = &(parent[key_] = std::move(v));
    } else {
        parent.push_back(std::move(v));
        slot = &parent.back();
    }
    if (open) open_.push_back(slot);
    return *this;
}

JsonWriter& JsonWriter::beginObject() {
    return place(nlohmann::ordered_json::object(), true);
}

JsonWriter& JsonWriter::endObject() {
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    return place(nlohmann::ordered_json::array(), true);
}

JsonWriter& JsonWriter::endArray() {
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    key_ = k;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    return place(std::string(s), false);
}

JsonWriter& JsonWriter::number(std::int64_t n) {
    return place(n, false);
}

JsonWriter& JsonWriter::boolean(bool b) {
    return place(b, false);
}

JsonWriter& JsonWriter::null() {
    return place(nullptr, false);
}

std::string JsonWriter::str() const {
    // Compact output; invalid UTF-8 in strings is replaced rather than throwing.
    return root_->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace drumlo::cli
