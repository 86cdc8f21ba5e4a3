#include "common/shared_library.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.h"
#else
#include <dlfcn.h>
#endif

namespace drumlo::common {

namespace {

#ifdef _WIN32

std::string loaderReason() {
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    ::LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.')) {
        reason.pop_back();
    }
    if (reason.empty()) return "error " + std::to_string(code);
    return platform::utf8FromPath(reason) + " (error " + std::to_string(code) + ")";
}

#else

std::string loaderReason() {
    const char* reason = dlerror();
    return reason != nullptr ? std::string(reason) : std::string("unknown reason");
}

#endif

}  // namespace

#ifdef _WIN32

// A DLL's imports are bound by the name of the DLL that holds them, never
// from whatever was loaded before: there is no global scope to put a
// library in, and each handle serves only itself.
SharedLibrary::SharedLibrary(std::string soname, Scope /*scope*/) : soname_(std::move(soname)) {
    // The program's own folder, the system folder and nothing else: a
    // library of that name in the current folder (beside a document the
    // user opened) is never loaded.
    handle_ = ::LoadLibraryExW(platform::pathFromUtf8(soname_).c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle_ == nullptr) {
        throw LibraryError("The library " + soname_ + " cannot be loaded: " + loaderReason());
    }
}

void* SharedLibrary::address(const char* name) const {
    const FARPROC found = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (found == nullptr) {
        throw LibraryError("The library " + soname_ + " has no function " + name + ": " +
                           loaderReason());
    }
    return reinterpret_cast<void*>(found);
}

#else

SharedLibrary::SharedLibrary(std::string soname, Scope scope) : soname_(std::move(soname)) {
    handle_ =
        dlopen(soname_.c_str(), RTLD_NOW | (scope == Scope::Global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (handle_ == nullptr) {
        throw LibraryError("The library " + soname_ + " cannot be loaded: " + loaderReason());
    }
}

void* SharedLibrary::address(const char* name) const {
    dlerror();
    // Searches the library and the libraries it depends on.
    void* found = dlsym(handle_, name);
    if (found == nullptr) {
        throw LibraryError("The library " + soname_ + " has no function " + name + ": " +
                           loaderReason());
    }
    return found;
}

#endif

}  // namespace drumlo::common
