#pragma once
// The prompts of the command line. Messages go to stderr with their line
// breaks made newlines; there are no file dialogs, so the file choosers
// answer with the file the command was given, if any.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "prompt/user_prompt.h"

namespace drumlo::cli {

// The file choosers of every command-line prompt.
class CliPrompt : public UserPrompt {
  public:
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return file;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return file;
    }

    // What a file chooser answers; nothing means "cancelled".
    std::optional<std::string> file;
};

// Questions asked on the terminal. Without a terminal on stdin every question
// takes its default answer, so scripts never hang.
class TerminalPrompt : public CliPrompt {
  public:
    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons, PromptButton defaultButton) override;
    void tell(PromptKind kind, const std::string& text) override;

  protected:
    // Added to the note of an answer taken without a terminal.
    std::string noTerminalHint_;
};

// The terminal prompt with a command's own answers: --yes or --no for every
// question that offers it, and answers preset for questions by their opening
// words. It keeps the last text shown, for the command's one-line failure.
class AnsweringPrompt : public TerminalPrompt {
  public:
    AnsweringPrompt() { noTerminalHint_ = "; use --yes or --no"; }
    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons, PromptButton defaultButton) override;
    void tell(PromptKind kind, const std::string& text) override;

    // A question whose text starts with `opening` is answered yes or no.
    void preset(std::string opening, bool yes) { presets_.emplace_back(std::move(opening), yes); }

    std::optional<bool> answer;  // --yes / --no
    // Nothing printed and no question put to the terminal: questions without
    // an answer take their default (a unit of a batch, which runs beside others).
    bool quiet = false;
    const std::string& last() const { return last_; }
    bool lastWasQuestion() const { return lastWasQuestion_; }

  private:
    std::vector<std::pair<std::string, bool>> presets_;
    std::string last_;
    bool lastWasQuestion_ = false;
};

// Collects every text and answers each question with its default.
class CollectingPrompt : public CliPrompt {
  public:
    PromptButton ask(PromptKind, const std::string& text, const std::vector<PromptButton>&,
                     PromptButton defaultButton) override {
        texts.push_back(text);
        return defaultButton;
    }
    void tell(PromptKind, const std::string& text) override { texts.push_back(text); }

    std::vector<std::string> texts;
};

}  // namespace drumlo::cli
