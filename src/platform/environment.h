#pragma once
// What the program learns from the system it runs on: environment
// variables, its own executable, the per-user folder for local data. Texts
// come back in UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drumlo::platform {

// The program's arguments as it was started with them, in UTF-8: on
// Windows argv holds them in the ANSI code page, which loses every character
// outside it, so they are taken from the wide command line there.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The variable's value; nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// The running program's executable; empty when the system does not say.
std::filesystem::path executableFile();

// The shell's per-user, non-roaming application-data folder (Windows);
// nothing where there is no such folder.
std::optional<std::filesystem::path> localAppDataFolder();

// The separator of the folder lists in PATH.
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

}  // namespace drumlo::platform
