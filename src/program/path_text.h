#pragma once
// Paths and fixed-width texts as the program settings hold them. A path may
// come from a profile written on Windows, so either separator ends a folder.

#include <cstddef>
#include <string>
#include <string_view>

namespace drumlo::program {

// Length of a path's folder, its last separator included; 0 without one.
inline std::size_t folderLength(std::string_view path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// The name after the folder.
inline std::string fileNameOf(const std::string& path) {
    return path.substr(folderLength(path));
}

// The folder with its trailing separator; empty without one.
inline std::string folderOf(const std::string& path) {
    return path.substr(0, folderLength(path));
}

// The folder as given, ending with a separator (empty stays empty).
inline std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// The text padded with spaces to at least `width` characters.
inline std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace drumlo::program
