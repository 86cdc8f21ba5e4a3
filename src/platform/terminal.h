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

// Lets the terminal show the program's UTF-8 output as such (Windows
// consoles start in the OEM code page); nothing to do elsewhere.
void useUtf8Terminal();

}  // namespace drumlo::platform
