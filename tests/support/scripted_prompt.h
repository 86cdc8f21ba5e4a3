#pragma once
// The test double of the user-question interface.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "prompt/user_prompt.h"

namespace drumlo::testing {

// A prompt that answers from a script and records everything it was shown.
// Questions beyond the script get their default button; file choosers beyond
// the script are cancelled.
class ScriptedPrompt : public UserPrompt {
  public:
    struct Entry {
        bool question = false;
        PromptKind kind = PromptKind::Information;
        std::string text;
        std::vector<PromptButton> buttons;
        PromptButton defaultButton = PromptButton::Ok;
        PromptButton answer = PromptButton::Ok;
    };

    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons, PromptButton defaultButton) override;
    void tell(PromptKind kind, const std::string& text) override;
    std::optional<std::string> chooseOpenFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;

    std::deque<PromptButton> answers;
    std::deque<std::optional<std::string>> files;
    std::vector<Entry> shown;

    // Texts in the order they were shown.
    std::vector<std::string> texts() const;
};

}  // namespace drumlo::testing
