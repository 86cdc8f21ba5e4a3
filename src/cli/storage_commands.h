#pragma once
// "list" and "erase": what a programmer holds, and emptying it.

namespace CLI {
class App;
}

namespace drumlo::cli {

void addStorageCommands(CLI::App& app);

}  // namespace drumlo::cli
