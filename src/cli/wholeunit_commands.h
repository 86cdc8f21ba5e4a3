#pragma once
// drumlo-cli prg info, copy and load: PRG files and the whole programmer.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace drumlo::cli {

void addWholeUnitCommands(CLI::App& app);

// Erase Unit on the command line: the window's questions on the terminal (or
// answered by --yes), then the erase with a progress bar. Exit code 0.
// `each`: on several programmers at once (every one named, or those at the
// addresses it holds).
int runEraseUnit(bool yes, const std::optional<std::vector<std::string>>& each = std::nullopt);
// Adds --each [ADDRESS...] to a command; the option counts once it is given.
CLI::Option* addEachOption(CLI::App& cmd, std::vector<std::string>& addresses);

// A password from --password-file (its first line) or, when no file is
// given, typed on the terminal without echo. Empty when there is neither.
// Passwords never appear on a command line, in a message or a log.
std::optional<std::string> readPassword(const std::string& passwordFile, const char* question);

}  // namespace drumlo::cli
