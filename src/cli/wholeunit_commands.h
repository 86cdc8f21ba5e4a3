#pragma once
// drumlo-cli prg info, copy and load: PRG files and the whole programmer.

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace drumlo::cli {

void addWholeUnitCommands(CLI::App& app);

// Erase Unit on the command line: the window's questions on the terminal (or
// answered by --yes), then the erase with a progress bar. Exit code 0.
int runEraseUnit(bool yes);

// A password from --password-file (its first line) or, when no file is
// given, typed on the terminal without echo. Empty when there is neither.
// Passwords never appear on a command line, in a message or a log.
std::optional<std::string> readPassword(const std::string& passwordFile, const char* question);

}  // namespace drumlo::cli
