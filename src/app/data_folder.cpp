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

std::string settingsFolderFor(const std::filesystem::path& executable) {
    std::error_code ec;
    const std::filesystem::path own = executable.parent_path();
    std::filesystem::path folder = own;
    if (!std::filesystem::exists(own / "progsetting.ini", ec)) {
        const std::filesystem::path shared = own.parent_path() / "share" / "drumlo";
        if (std::filesystem::exists(shared / "progsetting.ini", ec)) folder = shared;
    }
    std::string s = folder.string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string settingsFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return settingsFolderFor(std::filesystem::current_path() / "drumlo");
    return settingsFolderFor(exe);
}

}  // namespace drumlo::app
