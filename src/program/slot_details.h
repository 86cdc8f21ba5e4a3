#pragma once
// "Show Slot Details": a stored program's header turned back into the main
// window's settings (family, device, fuses and lock, speeds, voltage, option
// boxes, count limit, user-row and serial-number settings), so the user can
// see how a slot was built and build the next program the same way. The
// slot's data are not read: the file fields and the loaded user-row and
// boot-row data keep what they have, and the file names stored in the header
// appear only in the "read" labels beside the fields.

#include <cstdint>
#include <string>

#include "storage/program_entry.h"
#include "storage/slot_header.h"

namespace drumlo::forms {
class ProgramSetup;
}  // namespace drumlo::forms

namespace drumlo::program {

struct UploadContext;

inline constexpr const char* kProgrammerIsLocked = "Programmer is Locked.";
inline constexpr const char* kFilenameRead = "Filename Read (No path) : ";
inline constexpr const char* kShowDetailsCaption = "Show Slot Details";
inline constexpr const char* kShowDetailsHint = "Update settings with slot details";

// Applies the program of grid row `row` (list entry row - 1). Answers false
// when nothing was applied: a locked programmer (after its message), a row
// outside the list, or an emptied slot.
bool showSlotDetails(forms::ProgramSetup& setup, const storage::ProgramList& list, int row);

// The serial-number settings and the on/off label from a header, for the
// device and family the window now has.
void readSerialSettings(forms::ProgramSetup& setup, const storage::SlotHeader& header);

// The "Show Slot Details" button and the grid's pop-up entry: nothing in
// demo mode or with no program listed, else the selected row.
bool showSelectedSlotDetails(UploadContext& ctx);

// A click on a grid row other than the title row: the row becomes the
// selected one and its number and description are shown; no setting
// changes. `firstCell` is the row's first cell (the slot's display text).
void selectGridRow(UploadContext& ctx, int row, const std::string& firstCell);

}  // namespace drumlo::program
