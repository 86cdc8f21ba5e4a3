#pragma once
// The main window's right half and its frame as a model: the program grid,
// the status lines, the program and unit buttons and the service controls
// the hidden shortcuts show. The left half is program::ProgramSetup. A
// widget window mirrors both and calls the session's commands.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/controls.h"

namespace drumlo::forms {

// The grid of stored programs: row 0 holds the column titles.
struct ProgramGrid : Control {
    using Row = std::array<std::string, 3>;

    std::vector<Row> rows{headerRow()};
    std::int32_t selectedRow = 0;
    std::int32_t selectedColumn = 0;
    // The font the user chose for the list, as the toolkit describes it;
    // empty for the window's own. Remembered in "setting.ini".
    std::string font;

    static Row headerRow() { return {"Description", "Filename", "Device"}; }
    // Only the title row left.
    void clear() {
        rows.assign(1, headerRow());
        selectedRow = 0;
    }
    // The text of the current cell; empty outside the grid.
    std::string currentCell() const;
    // Every row, cells joined by TAB, rows by CR LF, nothing after the last.
    std::string allText() const;
};

struct MainWindowModel {
    MainWindowModel();

    // Title of the window; the identified programmer's caption is appended.
    std::string caption;
    // The window's size and place as the toolkit saves them, remembered in
    // "setting.ini"; empty for the place it opens at first.
    std::string placement;

    ProgramGrid grid;
    Label statusLine;                // "Click New Program", "Loaded", "Programmer is full", ...
    Label statusLine2;               // second status line
    Label descriptionLabel;          // the device's description under the device list
    Label selectedDescriptionLabel;  // the label of the current slot's description
    Label operationsLabel;           // "Program Operations"

    Control newButton;            // "New" or "Load"
    Control replaceButton;        // "Replace"
    Control deleteButton;         // "Delete"
    Control findButton;           // "Find Name"
    Control readButton;           // "Read"
    Control slotDetailsButton;    // "Show Slot Details"
    Control slotDetailsMenuItem;  // the grid's pop-up menu item of the same name

    Label slotOptionsPanel;  // the panel of the per-slot options
    Label slotOptionsLabel;  // "Program Slot Options" / "Program Options"
    Label unitPanel;         // the panel of the unit buttons
    Label unitPanelLabel;
    Control copyUnitButton;   // "Copy Unit"
    Control loadUnitButton;   // "Load Unit"
    Control eraseUnitButton;  // "Erase Unit"

    Control saveSettingsButton;  // "Save Settings"
    Control loadSettingsButton;  // "Load Settings"
    Control loadFobButton;       // "Load Fob File"
    Control manualButton;        // "Manual"

    // Service controls the hidden shortcuts show.
    Control forceUpdateButton;  // "Force Update Off" / "Force Update On"
    Control loadLotsButton;     // "Load Lots"
    Label loadLotsCountLabel;
    std::int32_t loadLotsCount = 0;  // how many loads "Load Lots" runs after the current one
};

}  // namespace drumlo::forms
