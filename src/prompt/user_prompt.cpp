/*
 * SilentPrompt records the text of each question and message in messages, in order. ask ignores
 * the buttons offered and returns the caller's default. Both file choosers return nullopt, which
 * callers read as a cancel.
 */
#include "prompt/user_prompt.h"

namespace drumlo {

PromptButton SilentPrompt::ask(PromptKind /*kind*/, const std::string& text,
                               const std::vector<PromptButton>& /*buttons*/,
                               PromptButton defaultButton) {
    // Only the text is kept; the kind and buttons are lost.
    messages.push_back(text);
    return defaultButton;
}

void SilentPrompt::tell(PromptKind /*kind*/, const std::string& text) {
    messages.push_back(text);
}

std::optional<std::string> SilentPrompt::chooseOpenFile(const std::string& /*title*/,
                                                        const std::string& /*filter*/,
                                                        const std::string& /*initial*/) {
    return std::nullopt;
}

std::optional<std::string> SilentPrompt::chooseSaveFile(const std::string& /*title*/,
                                                        const std::string& /*filter*/,
                                                        const std::string& /*initial*/) {
    return std::nullopt;
}

}  // namespace drumlo
