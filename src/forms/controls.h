#pragma once
// Plain models of the controls the windows show. A widget mirrors one of
// these: it draws the state and reports the user's action back to the model.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drumlo::forms {

struct Control {
    std::string name;  // the control's own name, e.g. "ClockSource"
    std::string caption;
    std::string hint;
    bool visible = true;
    bool enabled = true;
};

using Label = Control;

inline Label makeLabel(std::string name, std::string caption = {}, bool visible = true) {
    Label l;
    l.name = std::move(name);
    l.caption = std::move(caption);
    l.visible = visible;
    return l;
}

// A check box.
struct CheckBox : Control {
    bool checked = false;
};

// Radio groups, list boxes and combo boxes: lines and one selected line.
struct Choice : Control {
    std::vector<std::string> items;
    int selectedIndex = -1;  // -1: nothing selected

    // Selects the line when it exists; other numbers select nothing.
    void select(int index) {
        selectedIndex = (index >= 0 && index < static_cast<int>(items.size())) ? index : -1;
    }
    // Selects the line when it exists; otherwise keeps the selection.
    void selectIfPresent(int index) {
        if (index >= 0 && index < static_cast<int>(items.size())) selectedIndex = index;
    }
    std::string selectedText() const {
        return selectedIndex >= 0 && selectedIndex < static_cast<int>(items.size())
                   ? items[static_cast<std::size_t>(selectedIndex)]
                   : std::string();
    }
};

// A check-list box: lines, each with its own check mark.
struct CheckList : Control {
    struct Item {
        std::string caption;
        bool checked = false;
        char letter = 0;  // the pattern letter the item stands for, when any
    };
    std::vector<Item> items;

    // Index of the item whose caption equals the text (ASCII case ignored); -1 when none.
    int indexOf(std::string_view text) const;
    const Item* find(std::string_view text) const {
        const int i = indexOf(text);
        return i < 0 ? nullptr : &items[static_cast<std::size_t>(i)];
    }
    Item* find(std::string_view text) {
        const int i = indexOf(text);
        return i < 0 ? nullptr : &items[static_cast<std::size_t>(i)];
    }
};

// A text field.
struct TextField : Control {
    std::string text;
};

// A number field with bounds.
struct SpinField : Control {
    std::int32_t value = 0;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 0;
    // Stores the value limited to the bounds.
    void setValue(std::int64_t v);
};

// The supply-voltage slider.
struct Slider : Control {
    std::int32_t position = 255;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 255;
    std::int32_t frequency = 2;
};

}  // namespace drumlo::forms
