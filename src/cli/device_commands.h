#pragma once

namespace CLI {
class App;
}

namespace drumlo::cli {

// "devices" and "device": browse the device database.
void addDeviceCommands(CLI::App& app);

}  // namespace drumlo::cli
