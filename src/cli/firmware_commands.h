#pragma once
// drumlo-cli update-firmware.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace drumlo::cli {

class ProgrammerSession;

void addFirmwareCommands(CLI::App& app);

// What update-firmware was asked for beside the file.
struct FirmwareUpdateRequest {
    std::string file;  // empty: the catalogue's file for the programmer type
    bool yes = false;  // do not ask
    // Update whatever the firmware answers, as the window's Force Update.
    bool force = false;
    // The programmer type when it cannot be told (a programmer without
    // working firmware): a type code 0 to 6, and whether it is a version 3.
    std::optional<int> typeCode;
    bool v3 = false;
    // A unit of a batch: nothing is printed, progress goes to `progress`,
    // and the line a single run prints ends up in *summary.
    std::string* summary = nullptr;
    std::function<void(std::int32_t, std::int32_t)> progress;
    // --each: on every programmer named, or those at these addresses.
    bool each = false;
    std::vector<std::string> addresses;
};

// Identification, offer and update with progress; success only once the
// programmer answers with its new firmware. Answers the exit code.
int runFirmwareUpdate(ProgrammerSession& session, const FirmwareUpdateRequest& request);

}  // namespace drumlo::cli
