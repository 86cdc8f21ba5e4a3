#pragma once
// drumlo-cli update-firmware, and the programmer session the whole-programmer
// commands share: the chosen programmer (USB or virtual), its clock, a
// terminal prompt and a link that can also update the firmware.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace drumlo::link {
class Pacer;
class UserPrompt;
struct ProgrammerIdentity;
}  // namespace drumlo::link

namespace drumlo::firmware {
class TUpdateProg;
}

namespace drumlo::cli {

void addFirmwareCommands(CLI::App& app);

// Folder of progsetting.ini and the firmware files: the executable's.
std::string settingsFolder();

class UpdateSession {
  public:
    explicit UpdateSession(const std::string& target);
    ~UpdateSession();
    UpdateSession(const UpdateSession&) = delete;
    UpdateSession& operator=(const UpdateSession&) = delete;

    firmware::TUpdateProg& link();
    link::UserPrompt& prompt();
    link::Pacer& pacer();
    bool isVirtual() const;
    long long virtualMilliseconds() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// A progress bar on stderr while it is a terminal; silent otherwise.
std::function<void(std::int32_t, std::int32_t)> terminalProgress();

// Identification, offer and update with progress. Answers the exit code.
int runFirmwareUpdate(UpdateSession& session, const std::string& file, bool yes);

}  // namespace drumlo::cli
