#pragma once
// Every message box, question and file chooser the core needs goes through
// this interface: the GUI answers with dialogs, the command line with the
// terminal, tests with ScriptedPrompt. Texts keep their "\r" line breaks.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace drumlo::link {

enum class PromptKind : std::uint8_t { Information, Warning, Error, Confirmation };

enum class PromptButton : std::uint8_t { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

class UserPrompt {
  public:
    virtual ~UserPrompt() = default;
    // Asks a question; answers one of buttons.
    virtual PromptButton ask(PromptKind kind, const std::string& text,
                             const std::vector<PromptButton>& buttons,
                             PromptButton defaultButton) = 0;
    // A message with only an OK button.
    virtual void tell(PromptKind kind, const std::string& text) = 0;
    // File choosers; an empty answer means the user cancelled.
    virtual std::optional<std::string> chooseOpenFile(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& initial) = 0;
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& initial) = 0;
};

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

}  // namespace drumlo::link
