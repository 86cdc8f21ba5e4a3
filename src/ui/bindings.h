#pragma once
// Widgets that mirror the plain control models: each one shows its model's
// caption, hint, visibility, enabled state and value when the window
// refreshes, and hands the user's action to a handler. A refresh never
// re-enters a handler.

#include <functional>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/program_setup.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace drumlo::ui {

class Bindings {
  public:
    // Shows every model's state in its widget.
    void refresh() const;

    QLabel* label(const forms::Label& model, QWidget* parent);
    // A fixed caption shown and hidden with another control's model.
    QLabel* caption(const QString& text, const forms::Control& follows, QWidget* parent);
    // key, when given, becomes the button's Alt accelerator: its first
    // occurrence in the caption is underlined.
    QPushButton* button(const forms::Control& model, QWidget* parent,
                        std::function<void()> onClicked, QChar key = {});
    QCheckBox* checkBox(const forms::CheckBox& model, QWidget* parent,
                        std::function<void(bool)> onToggled);
    QComboBox* choice(const forms::Choice& model, QWidget* parent,
                      std::function<void(int)> onChosen);
    QLineEdit* field(const forms::TextField& model, QWidget* parent,
                     std::function<void(const std::string&)> onEdited, bool readOnly = false);
    QSpinBox* spin(const forms::SpinField& model, QWidget* parent,
                   std::function<void(int)> onChanged);
    QSlider* slider(const forms::Slider& model, QWidget* parent, std::function<void(int)> onMoved);
    // Any other refresh step (a grid, a caption).
    void add(std::function<void()> refreshStep) { steps_.push_back(std::move(refreshStep)); }

  private:
    std::vector<std::function<void()>> steps_;
};

// Visibility, enabled state and hint of a widget from its model.
void mirror(QWidget* widget, const forms::Control& model);
QString text(const std::string& s);
// A caption for a button or label with a mnemonic: a literal '&' is kept and
// key's first occurrence is marked as the accelerator.
QString withAccelerator(const QString& caption, QChar key);

}  // namespace drumlo::ui
