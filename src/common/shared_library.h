#pragma once
// A shared library opened when the program first needs it. The USB and
// cipher libraries are large, and loading them at start-up costs every run,
// also the many that never talk to a programmer or open an enciphered file.

#include <stdexcept>
#include <string>

namespace drumlo::common {

class LibraryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
  public:
    // Whether the library's functions also serve the libraries opened after
    // it (a replacement for one of their dependencies) or only this handle.
    enum class Scope { Local, Global };

    // Opens the library by its shared-object name ("libftdi1.so.2") or path.
    // Throws LibraryError, with the loader's reason, when it cannot be
    // opened.
    explicit SharedLibrary(std::string soname, Scope scope = Scope::Local);
    // The library stays loaded until the program ends: its functions may be
    // referenced anywhere, also from other libraries' exit handlers.
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    const std::string& soname() const { return soname_; }

    // The function called `name`, of the type the library's header declares.
    // Throws LibraryError when the library has no such function.
    template <class Function>
    void bind(Function*& target, const char* name) const {
        target = reinterpret_cast<Function*>(address(name));
    }

  private:
    void* address(const char* name) const;

    std::string soname_;
    void* handle_ = nullptr;
};

// The function table `bind` fills, made on the first call that succeeds and
// kept for the life of the program. A library that cannot be loaded is
// thrown as Error (the caller's own error type), and the next call tries again.
template <class Error, class Table>
const Table& boundOnce(Table (*bind)()) {
    try {
        static const Table kTable = bind();
        return kTable;
    } catch (const LibraryError& e) {
        throw Error(e.what());
    }
}

}  // namespace drumlo::common
