#pragma once
// Every message box, question and file chooser the core needs goes through
// this interface: the GUI answers with dialogs, the command line with the
// terminal, tests with a scripted double. Texts keep their "\r" line breaks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drumlo {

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

// Collects every message instead of showing it: questions get their default
// button and file choosers are cancelled. Runs a dialog's checks where no
// one is there to answer.
class SilentPrompt : public UserPrompt {
  public:
    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons, PromptButton defaultButton) override;
    void tell(PromptKind kind, const std::string& text) override;
    std::optional<std::string> chooseOpenFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;

    // Every question and message, in the order they came.
    std::vector<std::string> messages;
};

}  // namespace drumlo
