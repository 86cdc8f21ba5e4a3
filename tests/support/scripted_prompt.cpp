/*
 * Answers the scripted test prompt's calls from its queues and records each call. A question takes
 * the next queued answer, or the default once the queue is empty or when the queued answer is not
 * among the offered buttons. A file chooser takes the next queued path, or gives nullopt once the
 * queue runs dry. Every call, messages included, is appended to shown, so a test can read back
 * what was displayed and in what order.
 */
#include "support/scripted_prompt.h"

#include <algorithm>

namespace drumlo::testing {

PromptButton ScriptedPrompt::ask(PromptKind kind, const std::string& text,
                                 const std::vector<PromptButton>& buttons,
                                 PromptButton defaultButton) {
    // An answer is consumed even when it is then replaced by the default, so one bad script entry
    // does not shift the answers that follow.
    PromptButton answer = defaultButton;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
        // A script that answers a button the box does not have is a test bug;
        // fall back to the default the way a dialog would.
        if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
            answer = defaultButton;
        }
    }
    shown.push_back(Entry{true, kind, text, buttons, defaultButton, answer});
    return answer;
}

void ScriptedPrompt::tell(PromptKind kind, const std::string& text) {
    // Messages are recorded as non-questions with a single Ok button, so texts() interleaves them
    // with questions in display order.
    shown.push_back(
        Entry{false, kind, text, {PromptButton::Ok}, PromptButton::Ok, PromptButton::Ok});
}

std::optional<std::string> ScriptedPrompt::chooseOpenFile(const std::string& title,
                                                          const std::string& /*filter*/,
                                                          const std::string& /*initial*/) {
    // A chooser is logged as a question with its title as text and no buttons.
    shown.push_back(
        Entry{true, PromptKind::Information, title, {}, PromptButton::Ok, PromptButton::Ok});
    if (files.empty()) return std::nullopt;
    // A queued nullopt is returned as is, so a script can cancel one chooser and still answer a
    // later one.
    auto f = files.front();
    files.pop_front();
    return f;
}

std::optional<std::string> ScriptedPrompt::chooseSaveFile(const std::string& title,
                                                          const std::string& filter,
                                                          const std::string& initial) {
    // Open and save choosers share the one files queue and the same record.
    return chooseOpenFile(title, filter, initial);
}

std::vector<std::string> ScriptedPrompt::texts() const {
    std::vector<std::string> out;
    out.reserve(shown.size());
    for (const auto& e : shown) out.push_back(e.text);
    return out;
}

}  // namespace drumlo::testing
