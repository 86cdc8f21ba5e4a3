#pragma once
// A main window's program side without widgets: the settings record, the
// window's own settings, the fuse editor and the setup model over them.

#include "config/program_config.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "program/program_settings.h"
#include "prompt/user_prompt.h"
#include "support/programmer_kinds.h"
#include "support/scripted_prompt.h"

namespace drumlo::program {

struct SetupWindow {
    explicit SetupWindow(ProgrammerKind kind) { setup.adaptToProgrammer(kind); }

    ProgramConfig data;
    ProgramSettings settings;
    testing::ScriptedPrompt prompt;
    fuses::FuseEditor editor{data, prompt};
    forms::ProgramSetup setup{data, settings, editor, prompt};
};

}  // namespace drumlo::program
