/*
 * Converts between UTF-8 text and paths: on Windows through char8_t text, so no code page takes
 * part; elsewhere the narrow string passes through as it is.
 */
#include "platform/utf8_path.h"

namespace drumlo::platform {

std::filesystem::path pathFromUtf8(std::string_view name) {
#ifdef _WIN32
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
#else
    return std::filesystem::path(name);
#endif
}

std::string utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
#else
    return path.string();
#endif
}

}  // namespace drumlo::platform
