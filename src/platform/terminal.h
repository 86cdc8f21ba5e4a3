#pragma once
// The terminal the command line runs in: whether a standard stream is one,
// and lines typed at it, with the typing hidden for passwords.

#include <optional>
#include <string>

namespace drumlo::platform {

enum class StandardStream { Input, Output, Error };

bool isTerminal(StandardStream stream);

// One line typed at the terminal, in UTF-8, without its line end; hidden
// leaves the typing off the screen. Nothing when standard input is not a
// terminal. A line cut short by the end of input comes back as typed.
std::optional<std::string> readTerminalLine(bool hidden);

// For its life, lets the terminal show the program's UTF-8 output as such
// (Windows consoles start in the OEM code page, and the console is the
// user's: its code page is put back afterwards). Nothing to do elsewhere.
class Utf8Terminal {
  public:
    Utf8Terminal();
    ~Utf8Terminal();
    Utf8Terminal(const Utf8Terminal&) = delete;
    Utf8Terminal& operator=(const Utf8Terminal&) = delete;

#ifdef _WIN32
  private:
    unsigned int previous_ = 0;  // the console's code page before
#endif
};

}  // namespace drumlo::platform
