#pragma once
// drumlo-cli profile show|save: program setups kept as ".prj" profiles.

namespace CLI {
class App;
}

namespace drumlo::cli {

void addProfileCommands(CLI::App& app);

}  // namespace drumlo::cli
