/*
 * Opens, creates, renames over and removes files named by UTF-8 strings. Windows builds convert
 * names to wide paths and use the wide C library or Win32 calls, reporting failures through errno
 * or an error_code; other builds hand names to the C library and std::filesystem unchanged. On
 * Windows createFile opens through CreateFileW so others may read, write or delete the file while
 * it is open, then wraps the handle in a FILE*.
 */
#include "platform/file_access.h"

#include <cstdint>
#include <filesystem>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#endif

namespace drumlo::platform {

#ifdef _WIN32

namespace {

// Widens byte by byte; mode strings such as "wb" are ASCII.
std::wstring wideMode(const char* mode) {
    std::wstring out;
    for (const char* c = mode; *c != '\0'; ++c) out += static_cast<wchar_t>(*c);
    return out;
}

// The C library's errno for the system's error, for the messages that name
// the reason.
int errnoOf(DWORD error) {
    // Errors without a case here become EIO; for example ERROR_SHARING_VIOLATION reads as EACCES.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

}  // namespace

std::FILE* openFile(const std::string& name, const char* mode) {
    return ::_wfopen(pathFromUtf8(name).c_str(), wideMode(mode).c_str());
}

std::FILE* createFile(const std::string& name) {
    // The C library's own open does not share the right to remove the file.
    const HANDLE h = ::CreateFileW(pathFromUtf8(name).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errnoOf(::GetLastError());
        return nullptr;
    }
    // On success the descriptor owns the handle; on failure the handle is still ours and is closed
    // here, keeping the open's errno.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        ::CloseHandle(h);
        errno = err;
        return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, "wb");
    // On success fclose later closes descriptor and handle together; on failure nullptr comes back
    // with fdopen's errno.
    if (f == nullptr) {
        const int err = errno;
        ::_close(fd);  // closes the handle too
        errno = err;
    }
    return f;
}

void replaceFile(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    // An existing target is replaced and the call returns only after the move is flushed to disk;
    // failures carry the Win32 code in system_category.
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

std::FILE* createFile(const std::string& name) {
    return std::fopen(name.c_str(), "wb");
}

void replaceFile(const std::string& from, const std::string& to, std::error_code& ec) {
    std::filesystem::rename(from, to, ec);
}

bool removeFile(const std::string& name) {
    return std::remove(name.c_str()) == 0;
}

#endif

}  // namespace drumlo::platform
