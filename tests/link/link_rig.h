#pragma once
// A host link wired to a virtual programmer, a virtual clock and a scripted
// prompt: the whole chain from Programmer down to the emulated chip.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "link/programmer.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"

namespace drumlo::testing {

inline std::string testDataFolder() {
    const char* dir = std::getenv("DRUMLO_DATA_DIR");
    std::filesystem::path p = dir != nullptr ? dir : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(p);
    return p.string();
}

struct LinkRig {
    explicit LinkRig(const std::string& target, std::string settingsFolder = DRUMLO_SHIPPED_DATA)
        : vp(sim::parseVirtualTarget(target)),
          prog(vp, pacer, prompt, id,
               link::LinkEnvironment{std::move(settingsFolder), testDataFolder(),
                                     "help@example.org"}) {}

    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog;
};

}  // namespace drumlo::testing
