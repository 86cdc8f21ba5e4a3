#pragma once

namespace CLI {
class App;
}

namespace drumlo::cli {

// "hex info" and "hex convert": inspect and convert hex and binary files.
void addHexCommands(CLI::App& app);

}  // namespace drumlo::cli
