#pragma once
// Starting another program (the AVR tool chain's converter) with an argument
// list, never through a shell, so no file name can change what runs.

#include <filesystem>
#include <string>
#include <vector>

namespace drumlo::platform {

// Runs `program` (a path; no search) with `arguments` after its own name
// and waits for it to end. Its standard output is thrown away, so it cannot
// mix with ours. False when it could not be started; its exit code is not
// examined.
bool runProgram(const std::string& program, const std::vector<std::string>& arguments);

// A regular file this user may run.
bool isExecutableFile(const std::filesystem::path& file);

// The command line a Windows program splits back into exactly `words`:
// each word that needs it is put in double quotes, with the backslashes
// before a quote (or before the closing quote) doubled and inner quotes
// escaped.
std::string windowsCommandLine(const std::vector<std::string>& words);

}  // namespace drumlo::platform
