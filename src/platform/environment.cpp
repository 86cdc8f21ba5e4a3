/*
 * Reads the command line, environment variables, executable path and local data folder, returning
 * text in UTF-8. Windows builds go through the wide API and convert with utf8FromPath; other
 * builds pass the C library's bytes through unchanged and report no local data folder.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <vector>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>
#endif

namespace drumlo::platform {

#ifdef _WIN32

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // A wide command line that splits into a different count from argc is not used; argv is
    // returned as it is, and the wide array is freed on both paths.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return out;
}

std::optional<std::string> environmentVariable(const char* name) {
    std::wstring wideName;
    // Each byte becomes one wide character, so only ASCII names come out right.
    for (const char* c = name; *c != '\0'; ++c) wideName += static_cast<wchar_t>(*c);
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    if (value == nullptr) return std::nullopt;
    return utf8FromPath(std::filesystem::path(value));
}

std::filesystem::path executableFile() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        // Cut short: try again with room for a long path.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::filesystem::path> localAppDataFolder() {
    PWSTR folder = nullptr;
    const HRESULT rc = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    std::optional<std::filesystem::path> out;
    if (SUCCEEDED(rc) && folder != nullptr) out = std::filesystem::path(folder);
    ::CoTaskMemFree(folder);
    return out;
}

#else

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::filesystem::path executableFile() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Any error reading the link gives an empty path.
    if (ec) return {};
    return exe;
}

std::optional<std::filesystem::path> localAppDataFolder() {
    return std::nullopt;
}

#endif

}  // namespace drumlo::platform
