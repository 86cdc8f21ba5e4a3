/*
 * Builds the main window's right-half controls with their names, captions and hints, and answers
 * two queries on the program grid: the current cell and the whole grid as text.
 */
#include "forms/main_window_model.h"

namespace drumlo::forms {

namespace {

// Helper for plain controls that sets only name, caption and hint. Visibility and enablement keep
// the Control defaults.
Control button(std::string name, std::string caption, std::string hint = {}) {
    Control c;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.hint = std::move(hint);
    return c;
}

}  // namespace

// Both indexes are checked before indexing, so a negative or out-of-range selection gives an empty
// string. Row 0 is the title row, so selectedRow 0 with selectedColumn 1 returns "Filename".
std::string ProgramGrid::currentCell() const {
    if (selectedRow < 0 || selectedRow >= static_cast<std::int32_t>(rows.size())) return {};
    // Row{}.size() is the fixed column count of the array type, 3.
    if (selectedColumn < 0 || selectedColumn >= static_cast<std::int32_t>(Row{}.size())) return {};
    return rows[static_cast<std::size_t>(selectedRow)][static_cast<std::size_t>(selectedColumn)];
}

// Example: the title row plus one row {"a","b","c"} gives
// "Description\tFilename\tDevice\r\na\tb\tc". An empty rows vector gives an empty string.
std::string ProgramGrid::allText() const {
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) text += "\r\n";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) text += '\t';
            text += rows[r][c];
        }
    }
    return text;
}

// grid.rows already holds the title row from its member initializer, so only names, captions and
// hints are set here.
MainWindowModel::MainWindowModel() {
    grid.name = "programGrid";
    grid.hint = "Right Click to Show Details and Copy";
    statusLine = makeLabel("statusLine", "Click New Program");
    statusLine2 = makeLabel("statusLine2");
    descriptionLabel = makeLabel("descriptionLabel");
    selectedDescriptionLabel = makeLabel("selectedDescriptionLabel", "Slot Description");
    operationsLabel.name = "operationsLabel";
    operationsLabel.caption = "Program Operations";

    newButton = button("newButton", "New");
    replaceButton = button("replaceButton", "Replace");
    deleteButton = button("deleteButton", "Delete");
    findButton =
        button("findButton", "Find Name", "This buttons searches the whole programmer list");
    readButton = button("readButton", "Read", "Does not update settings on left of screen");
    slotDetailsButton =
        button("slotDetailsButton", "Show Slot Details", "Update settings with slot details");
    slotDetailsMenuItem = button("slotDetailsMenuItem", "Show Slot Details");

    slotOptionsPanel = makeLabel("slotOptionsPanel");
    slotOptionsLabel = makeLabel("slotOptionsLabel", "Program Slot Options");
    unitPanel = makeLabel("unitPanel");
    unitPanelLabel = makeLabel("unitPanelLabel", "Unit Operations");
    copyUnitButton =
        button("copyUnitButton", "Copy Unit", "Copies the programmer contents to a PRG file");
    loadUnitButton = button("loadUnitButton", "Load Unit", "Loads the programmer from a PRG file");
    eraseUnitButton = button("eraseUnitButton", "Erase Unit", "Deletes all loaded slots");

    saveSettingsButton = button("saveSettingsButton", "Save Settings",
                                "Saves filename, device and programming checkboxes and options");
    loadSettingsButton = button("loadSettingsButton", "Load Settings");
    loadFobButton = button("loadFobButton", "Load Fob File",
                           "Loads filename, device and programming checkboxes and options");
    manualButton = button("manualButton", "Manual");

    // The two service buttons start hidden. loadLotsCount stays 0 here.
    forceUpdateButton = button("forceUpdateButton", "Force Update Off");
    forceUpdateButton.visible = false;
    loadLotsButton = button("loadLotsButton", "Load Lots");
    loadLotsButton.visible = false;
    loadLotsCountLabel = makeLabel("loadLotsCountLabel", "", false);
}

}  // namespace drumlo::forms
