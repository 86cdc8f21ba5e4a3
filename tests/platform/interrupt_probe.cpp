// Test helper: starts writing the file its argument names, as every file
// the program writes is written (a temporary file beside it, renamed into
// place once complete), then waits without finishing, so that an interrupt
// finds the temporary file there. Ends with 3 when nothing interrupts it.

#include <chrono>
#include <string_view>
#include <thread>

#include "files/file_io.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
    const auto args = drumlo::platform::commandLineArguments(argc, argv);
    if (args.size() < 2) return 2;
    drumlo::files::AtomicFileWriter writer(args[1]);
    writer.write(std::string_view("half of the new content"));
    std::this_thread::sleep_for(std::chrono::seconds(20));
    return 3;
}
