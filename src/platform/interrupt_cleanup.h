#pragma once
// Temporary files that must not outlive an interrupted program: when Ctrl-C
// or a kill (Linux: SIGINT, SIGTERM; Windows: Ctrl-C, Ctrl-Break, the
// console window closed) ends the program while one is being written, it
// is removed first, so no half-written file is left beside the real one.

#include <string>

namespace drumlo::platform {

// Keeps `path` (UTF-8) on the list of files removed when the program is
// ended that way, until forgetOnInterrupt(ticket). The first call installs
// the handlers, unless (Linux) the program already handles or ignores those
// signals. Answers -1 when the path cannot be kept (too long, or too many
// at once); the file is then only removed by its writer.
//
// On Windows the handler runs on a thread of its own while the program
// goes on until the system ends it, so the file must be one that can be
// removed while open: made by createFile.
int removeOnInterrupt(const std::string& path);
void forgetOnInterrupt(int ticket);

}  // namespace drumlo::platform
