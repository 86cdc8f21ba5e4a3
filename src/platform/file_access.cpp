#include "platform/file_access.h"

#include <filesystem>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace drumlo::platform {

#ifdef _WIN32

namespace {

std::wstring wideMode(const char* mode) {
    std::wstring out;
    for (const char* c = mode; *c != '\0'; ++c) out += static_cast<wchar_t>(*c);
    return out;
}

}  // namespace

std::FILE* openFile(const std::string& name, const char* mode) {
    return ::_wfopen(pathFromUtf8(name).c_str(), wideMode(mode).c_str());
}

void replaceFile(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    if (::MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    }
}

bool removeFile(const std::string& name) {
    return ::_wremove(pathFromUtf8(name).c_str()) == 0;
}

#else

std::FILE* openFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

void replaceFile(const std::string& from, const std::string& to, std::error_code& ec) {
    std::filesystem::rename(from, to, ec);
}

bool removeFile(const std::string& name) {
    return std::remove(name.c_str()) == 0;
}

#endif

}  // namespace drumlo::platform
