#pragma once
// A host link wired to a virtual programmer, a virtual clock and a scripted
// prompt: the whole chain from Programmer down to the emulated chip.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "link/programmer.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"

namespace drumlo::testing {

// Where the link writes its files (dferror.hex): a folder of this test
// process's own, inside DRUMLO_DATA_DIR when it is set. ctest runs the cases
// of one program at once, and their repeats beside them; one must not find
// or remove another's file.
inline std::string testDataFolder() {
    struct OwnFolder {
        std::filesystem::path path;
        OwnFolder() {
            const char* dir = std::getenv("DRUMLO_DATA_DIR");
            const std::filesystem::path base = dir != nullptr
                                                   ? std::filesystem::path(dir)
                                                   : std::filesystem::temp_directory_path();
            path = base / ("drumlo-link-test-" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(path);
        }
        ~OwnFolder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const OwnFolder folder;
    return folder.path.string();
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
