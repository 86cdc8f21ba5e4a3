/*
 * Builds folder paths as strings that end in a separator. The per-user data folder comes from
 * DRUMLO_DATA_DIR or from a per-platform base. The shipped-files folder is found next to the
 * executable or under a sibling share/drumlo. Only ensureDataFolder creates anything; the settings
 * lookup only tests whether progsetting.ini exists.
 */
#include "app/data_folder.h"

#include <filesystem>

#include "platform/environment.h"
#include "platform/utf8_path.h"

namespace drumlo::app {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string withTrailingSeparator(const std::filesystem::path& folder) {
    std::string s = platform::utf8FromPath(folder);
    // An empty path becomes a lone separator; on Windows, a path already ending in either slash is
    // left as it is.
    if (s.empty() || (s.back() != '/' && s.back() != kSeparator)) s += kSeparator;
    return s;
}

std::filesystem::path perUserBase() {
#ifdef _WIN32
    if (auto local = platform::localAppDataFolder()) return *local;
#else
    if (auto xdg = platform::environmentVariable("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return *xdg;
    }
    if (auto home = platform::environmentVariable("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
#endif
    // When no variable or folder is usable, the temporary directory is the base, so a folder name
    // is still returned.
    return std::filesystem::temp_directory_path();
}

}  // namespace

std::string dataFolder() {
    if (auto dir = platform::environmentVariable("DRUMLO_DATA_DIR"); dir && !dir->empty()) {
        std::string s = *dir;
        // The emptiness check above keeps back() defined; "/x" becomes "/x/".
        if (s.back() != '/' && s.back() != kSeparator) s += kSeparator;
        return s;
    }
    return withTrailingSeparator(perUserBase() / "Velto" / "DRUMLO");
}

std::string ensureDataFolder() {
    const std::string folder = dataFolder();
    std::filesystem::create_directories(platform::pathFromUtf8(folder));
    return folder;
}

std::string settingsFileName() {
    return dataFolder() + "setting.ini";
}

std::string settingsFolderFor(const std::filesystem::path& executable) {
    std::error_code ec;
    const std::filesystem::path own = executable.parent_path();
    std::filesystem::path folder = own;
    // The error_code overloads make a failed check count as missing instead of throwing. For
    // /usr/bin/drumlo with no progsetting.ini of its own, /usr/share/drumlo/ is used when that
    // folder holds one; otherwise /usr/bin/ is used.
    if (!std::filesystem::exists(own / "progsetting.ini", ec)) {
        const std::filesystem::path shared = own.parent_path() / "share" / "drumlo";
        if (std::filesystem::exists(shared / "progsetting.ini", ec)) folder = shared;
    }
    return withTrailingSeparator(folder);
}

std::string settingsFolder() {
    const std::filesystem::path exe = platform::executableFile();
    if (exe.empty()) {
        std::error_code ec;
        // A made-up file in the current folder makes the lookup start from the current folder
        // itself.
        return settingsFolderFor(std::filesystem::current_path(ec) / "drumlo");
    }
    return settingsFolderFor(exe);
}

}  // namespace drumlo::app
