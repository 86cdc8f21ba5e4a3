#include "common/shared_library.h"

#include <dlfcn.h>

namespace drumlo::common {

namespace {

std::string loaderReason() {
    const char* reason = dlerror();
    return reason != nullptr ? std::string(reason) : std::string("unknown reason");
}

}  // namespace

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

}  // namespace drumlo::common
