/*
 * Implements the command-line prompts. TerminalPrompt writes each message to stderr and, when
 * stdin is a terminal, reads answers until one names an offered button. AnsweringPrompt first
 * tries the command's preset answers and --yes or --no, then falls back to TerminalPrompt unless
 * quiet. buttonName supplies the words shown and matched.
 */
#include "cli/cli_prompt.h"

#include <algorithm>
#include <iostream>

#include "cli/cli_support.h"
#include "platform/terminal.h"

namespace drumlo::cli {

namespace {

const char* buttonName(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return "ok";
        case PromptButton::Cancel:
            return "cancel";
        case PromptButton::Yes:
            return "yes";
        case PromptButton::No:
            return "no";
        case PromptButton::Abort:
            return "abort";
        case PromptButton::Retry:
            return "retry";
        case PromptButton::Ignore:
            return "ignore";
    }
    // Reached only for a value outside the enumerators; it then reads as ok.
    return "ok";
}

}  // namespace

PromptButton TerminalPrompt::ask(PromptKind, const std::string& text,
                                 const std::vector<PromptButton>& buttons,
                                 PromptButton defaultButton) {
    std::cerr << forTerminal(text) << '\n';
    if (!platform::isTerminal(platform::StandardStream::Input)) {
        std::cerr << "(answered " << buttonName(defaultButton) << noTerminalHint_ << ")\n";
        return defaultButton;
    }
    for (;;) {
        std::cerr << '[';
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            std::cerr << (i ? "/" : "") << buttonName(buttons[i]);
        }
        std::cerr << ", default " << buttonName(defaultButton) << "] ";
        std::string line;
        // End of input or an empty line takes the default, so the loop ends when stdin closes.
        if (!std::getline(std::cin, line) || line.empty()) return defaultButton;
        for (const auto b : buttons) {
            // A prefix is enough and buttons are tried in the order given, so "n" picks no; an
            // unknown word asks again.
            if (std::string(buttonName(b)).starts_with(line)) return b;
        }
    }
}

void TerminalPrompt::tell(PromptKind, const std::string& text) {
    std::cerr << forTerminal(text) << '\n';
}

PromptButton AnsweringPrompt::ask(PromptKind kind, const std::string& text,
                                  const std::vector<PromptButton>& buttons,
                                  PromptButton defaultButton) {
    last_ = text;
    lastWasQuestion_ = true;
    std::optional<bool> given = answer;
    // Presets are tried in order with no early exit, so the last matching opening wins over
    // earlier ones and over --yes or --no.
    for (const auto& [opening, yes] : presets_) {
        if (text.starts_with(opening)) given = yes;
    }
    if (given) {
        const auto b = *given ? PromptButton::Yes : PromptButton::No;
        // An answer whose button is not offered, such as yes for an ok-only message, is not used;
        // the default or the terminal decides instead.
        if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) {
            if (!quiet) std::cerr << forTerminal(text) << "\n(answered " << buttonName(b) << ")\n";
            return b;
        }
    }
    if (quiet) return defaultButton;
    return TerminalPrompt::ask(kind, text, buttons, defaultButton);
}

void AnsweringPrompt::tell(PromptKind kind, const std::string& text) {
    last_ = text;
    lastWasQuestion_ = false;
    if (!quiet) TerminalPrompt::tell(kind, text);
}

}  // namespace drumlo::cli
