#pragma once
// drumlo-cli add, replace and delete: programs built from a profile and
// overrides, written into the programmer's slots; add --dry-run composes the
// slot image without writing it.

namespace CLI {
class App;
}

namespace drumlo::cli {

void addProgramCommands(CLI::App& app);

}  // namespace drumlo::cli
