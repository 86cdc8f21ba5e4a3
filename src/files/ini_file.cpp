#include "files/ini_file.h"

#include <cctype>
#include <charconv>
#include <filesystem>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "platform/utf8_path.h"

namespace drumlo::files {

namespace {

// Settings files are small; anything far larger is not one.
constexpr std::uint64_t kMaxIniBytes = 16u << 20;

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    ini.sections_.push_back({});
    // Editors on Windows put a UTF-8 byte order mark in front; it is not part
    // of the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        ini.byteOrderMark_ = true;
    }
    if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos) {
        ini.newline_ = "\n";
    }
    // CR LF, LF and a lone CR each end a line. A CR kept inside a line would
    // be written back in front of the document's line end and so read back
    // as part of that end: the value would change on every save.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
        const std::string_view t = trim(raw);
        Line line{std::string(raw), {}, {}};
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            const std::string_view name = trim(t.substr(1, t.find(']') - 1));
            ini.sections_.push_back({std::string(name), {std::move(line)}});
            continue;
        }
        if (!t.empty() && t.front() != ';' && t.front() != '#') {
            const auto eq = t.find('=');
            if (eq != std::string_view::npos && eq > 0) {
                line.key = std::string(trim(t.substr(0, eq)));
                std::string_view v = trim(t.substr(eq + 1));
                // A value in matching double quotes is read without them.
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                    v = v.substr(1, v.size() - 2);
                }
                line.value = std::string(v);
            }
        }
        ini.sections_.back().lines.push_back(std::move(line));
    }
    return ini;
}

IniFile IniFile::load(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::pathFromUtf8(fileName), ec)) return {};
    return parse(readWholeFile(fileName, kMaxIniBytes));
}

IniFile IniFile::read(const std::string& fileName) {
    return parse(readWholeFile(fileName, kMaxIniBytes));
}

const IniFile::Line* IniFile::find(std::string_view section, std::string_view key) const {
    // The first section of that name and the first key in it, as the
    // operating system's INI reader finds them.
    for (const auto& s : sections_) {
        if (s.name.empty() || !sameName(s.name, section)) continue;
        for (const auto& l : s.lines) {
            if (!l.key.empty() && sameName(l.key, key)) return &l;
        }
    }
    return nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return find(section, key) != nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Line* l = find(section, key);
    if (l == nullptr) return std::nullopt;
    return l->value;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& fallback) const {
    auto v = value(section, key);
    return v ? *v : fallback;
}

std::int64_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int64_t fallback) const {
    const auto v = value(section, key);
    if (!v) return fallback;
    std::string_view t = trim(*v);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n, base);
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return fallback;
    return negative ? -n : n;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    if (sections_.empty()) sections_.push_back({});
    Section* target = nullptr;
    for (auto& s : sections_) {
        if (!s.name.empty() && sameName(s.name, section)) {
            for (auto& l : s.lines) {
                if (!l.key.empty() && sameName(l.key, key)) {
                    // The key keeps the spelling it already has in the file.
                    l.value = std::string(value);
                    l.text = l.key + "=" + l.value;
                    return;
                }
            }
            if (target == nullptr) target = &s;
        }
    }
    if (target == nullptr) {
        sections_.push_back(
            {std::string(section), {Line{"[" + std::string(section) + "]", {}, {}}}});
        target = &sections_.back();
    }
    // New keys go after the section's last key, ahead of trailing blank lines.
    auto& lines = target->lines;
    std::size_t at = lines.size();
    while (at > 1 && trim(lines[at - 1].text).empty()) --at;
    Line l{std::string(key) + "=" + std::string(value), std::string(key), std::string(value)};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

std::string IniFile::text() const {
    std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const auto& s : sections_) {
        for (const auto& l : s.lines) {
            out += l.text;
            out += newline_;
        }
    }
    return out;
}

void IniFile::save(const std::string& fileName) const {
    writeFileAtomically(fileName, text());
}

}  // namespace drumlo::files
