#pragma once
// The global --programmer option and the commands that talk to a programmer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace drumlo {
class UserPrompt;
}
namespace drumlo::link {
class Pacer;
class Programmer;
}  // namespace drumlo::link

namespace drumlo::firmware {
class FirmwareUpdater;
}
namespace drumlo::app {
struct SessionParts;
}

namespace drumlo::cli {

// Registers --programmer usb|virtual:KIND[,OPTION...][:STATEFILE] on the
// application and the "identify" command.
void addProgrammerCommands(CLI::App& app);

// The programmer chosen with --programmer, for one command: the USB backend
// or the virtual programmer, its clock, and the models over them (the link,
// the program list, the program setup) wired as the desktop program wires
// them. Questions go to `prompt` when given, else to a terminal prompt of
// its own.
class ProgrammerSession {
  public:
    explicit ProgrammerSession(const std::string& target, UserPrompt* prompt = nullptr);
    ~ProgrammerSession();
    ProgrammerSession(const ProgrammerSession&) = delete;
    ProgrammerSession& operator=(const ProgrammerSession&) = delete;

    app::SessionParts& parts();
    link::Programmer& link();
    // The firmware update over that link.
    firmware::FirmwareUpdater& updater();
    UserPrompt& prompt();
    link::Pacer& pacer();
    bool isVirtual() const;
    // Protocol time slept on the virtual clock; 0 on real hardware.
    long long virtualMilliseconds() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs a command's body and turns the errors of the layers below into the
// command line's: a --programmer value that names no programmer is a usage
// error, anything else that went wrong a failure with its message.
void runProgrammerCommand(const std::function<void()>& body);

// Folder of progsetting.ini and the firmware files: the executable's.
std::string settingsFolder();

// What --version prints: drumlo's version and the firmware versions the
// catalogue in settingsFolder() asks for, per programmer type.
std::string versionText();

// The target given with --programmer ("usb" when not given). A usage error
// when --programmer named more than one.
const std::string& programmerTarget();

// A programmer a command can work on: its address (a USB bus-port path, or
// vN for the Nth virtual one named), the --programmer target that opens just
// it, and what its interface says of itself.
struct ProgrammerUnit {
    std::string address;
    std::string target;
    std::string interfaceText;
};
// Every unit the --programmer options name ("usb": each one attached).
std::vector<ProgrammerUnit> programmerUnits();
// The units --each works on: every one named, or those at `addresses` (an
// address that names no unit is a usage error; none attached a failure).
std::vector<ProgrammerUnit> chosenUnits(const std::vector<std::string>& addresses);

// How one unit of a batch ended.
struct BatchResult {
    bool ok = false;
    std::string programmer;  // its name, when it answered
    std::string result;      // the end message, or why it failed
};
using BatchProgress = std::function<void(std::int32_t, std::int32_t)>;
using BatchWork = std::function<BatchResult(const ProgrammerUnit&, const BatchProgress&)>;
// Runs `work` on every unit at once, one thread each: a line per unit as its
// progress passes each tenth, then a table of how each ended (unit,
// programmer, result, time). True when every unit succeeded.
bool runBatch(const std::vector<ProgrammerUnit>& units, const BatchWork& work);

}  // namespace drumlo::cli
