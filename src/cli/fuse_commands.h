#pragma once
// drumlo-cli fuses: decode and compose fuse and lock bytes the way the fuse
// editors show them.

namespace CLI {
class App;
}

namespace drumlo::cli {

void addFuseCommands(CLI::App& app);

}  // namespace drumlo::cli
