#pragma once
// Temporary files that must not outlive an interrupted program: when Ctrl-C
// (SIGINT) or a kill (SIGTERM) ends the program while one is being written,
// it is removed first, so no half-written file is left beside the real one.

#include <string>

namespace drumlo::files {

// Keeps `path` on the list of files removed when one of those signals ends
// the program, until forgetOnInterrupt(ticket). The first call installs the
// handlers, unless the program already handles or ignores those signals.
// Answers -1 when the path cannot be kept (too long, or too many at once);
// the file is then only removed by its writer.
int removeOnInterrupt(const std::string& path);
void forgetOnInterrupt(int ticket);

}  // namespace drumlo::files
