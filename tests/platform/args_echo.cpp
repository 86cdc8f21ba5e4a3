// Test helper: writes the arguments it was started with, after the first,
// one per line in UTF-8, to the file the first one names. Shows what a
// program started by runProgram receives.

#include <cstdio>
#include <string>

#include "platform/environment.h"
#include "platform/file_access.h"

int main(int argc, char** argv) {
    const auto args = drumlo::platform::commandLineArguments(argc, argv);
    if (args.size() < 2) return 2;
    std::FILE* out = drumlo::platform::openFile(args[1], "wb");
    if (out == nullptr) return 1;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::fputs(args[i].c_str(), out);
        std::fputc('\n', out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
