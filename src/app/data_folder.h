#pragma once
// The per-user data folder ("setting.ini", the last slot image, diagnostic
// dumps): $DRUMLO_DATA_DIR when set, else $XDG_DATA_HOME (or ~/.local/share)
// followed by Velto/DRUMLO; on Windows the local application-data folder
// (%LOCALAPPDATA%) followed by Velto\DRUMLO.

#include <filesystem>
#include <string>

namespace drumlo::app {

// The folder, ending with a path separator; not created.
std::string dataFolder();
// The folder, created with its parents when missing. Throws
// std::filesystem::filesystem_error when it cannot be created.
std::string ensureDataFolder();
// The remembered setup: dataFolder() + "setting.ini".
std::string settingsFileName();

// The folder of the shipped files (progsetting.ini, firmware, guides), ending
// with a path separator: the running program's own folder in a build tree,
// PREFIX/share/drumlo/ when the program is installed in PREFIX/bin.
std::string settingsFolder();
// The same for a program at `executable`.
std::string settingsFolderFor(const std::filesystem::path& executable);

}  // namespace drumlo::app
