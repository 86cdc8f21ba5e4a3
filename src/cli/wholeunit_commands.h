#pragma once
// drumlo-cli prg info, copy and load: PRG files and the whole programmer.

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace drumlo::cli {

void addWholeUnitCommands(CLI::App& app);

// A password from --password-file (its first line) or, when no file is
// given, typed on the terminal without echo. Empty when there is neither.
// Passwords never appear on a command line, in a message or a log.
std::optional<std::string> readPassword(const std::string& passwordFile, const char* question);

}  // namespace drumlo::cli
