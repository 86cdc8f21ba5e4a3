#pragma once
// Opening, replacing and removing files named in UTF-8. On Windows the
// narrow C library calls take the ANSI code page, so these go through the
// wide calls there.

#include <cstdio>
#include <string>
#include <system_error>

namespace drumlo::platform {

// std::fopen with a UTF-8 name; null with errno set when it fails.
std::FILE* openFile(const std::string& name, const char* mode);

// Makes a new file (or empties one) and opens it to write bytes; null with
// errno set when it fails. Others may remove or rename it while it is open,
// on Windows too, as a clean-up after an interrupt does.
std::FILE* createFile(const std::string& name);

// Puts `from` in the place of `to` in one step, replacing a file already
// there. On Windows the move is written through to the disk before it
// returns, so a crash right after cannot bring back the old file.
void replaceFile(const std::string& from, const std::string& to, std::error_code& ec);

// Removes a file; false when it could not be removed (or was not there).
bool removeFile(const std::string& name);

}  // namespace drumlo::platform
