#include "app/data_folder.h"

#include <cstdlib>
#include <filesystem>

namespace drumlo::app {

std::string dataFolder() {
    std::filesystem::path folder;
    if (const char* dir = std::getenv("DRUMLO_DATA_DIR"); dir != nullptr && *dir != '\0') {
        folder = dir;
    } else {
        std::filesystem::path base;
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
            base = std::filesystem::path(home) / ".local" / "share";
        } else {
            base = std::filesystem::temp_directory_path();
        }
        folder = base / "Velto" / "DRUMLO";
    }
    std::string s = folder.string();
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string ensureDataFolder() {
    const std::string folder = dataFolder();
    std::filesystem::create_directories(folder);
    return folder;
}

std::string settingsFileName() {
    return dataFolder() + "setting.ini";
}

}  // namespace drumlo::app
