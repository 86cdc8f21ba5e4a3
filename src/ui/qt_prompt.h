#pragma once
// The user-question interface answered with Qt's message boxes and file
// dialogs: the icon of the kind, the buttons and the default button asked
// for, "\r" line breaks shown as new lines, "Name|*.ext|..." filters.

#include <QString>

#include "prompt/user_prompt.h"

class QWidget;

namespace drumlo::ui {

// "PRJ|*.prj|All Files|*.*" as Qt writes it: "PRJ (*.prj);;All Files (*.*)".
QString qtFilter(const std::string& filter);
// A core message with its CR line breaks as Qt shows them.
QString shownText(const std::string& text);

class QtPrompt : public UserPrompt {
  public:
    // Boxes are centred on `parent` (may change, e.g. to the operation window).
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons, PromptButton defaultButton) override;
    void tell(PromptKind kind, const std::string& text) override;
    std::optional<std::string> chooseOpenFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override;

  private:
    PromptButton askHere(PromptKind kind, const std::string& text,
                         const std::vector<PromptButton>& buttons, PromptButton defaultButton);

    QWidget* parent_;
};

}  // namespace drumlo::ui
