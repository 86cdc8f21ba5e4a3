#pragma once
// drumlo-cli update-firmware.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace drumlo::cli {

class ProgrammerSession;

void addFirmwareCommands(CLI::App& app);

// Identification, offer and update with progress. Answers the exit code.
int runFirmwareUpdate(ProgrammerSession& session, const std::string& file, bool yes);

}  // namespace drumlo::cli
