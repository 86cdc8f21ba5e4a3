#pragma once
// Slot management: "New" (shown as "Load" on one-slot programmers),
// "Replace" and "Delete", and when the programmer counts as full. New
// programs go after the last listed one, Replace rewrites the selected slot,
// Delete leaves an "Empty" slot in place; programs are never moved.

#include <cstdint>

#include "program/upload.h"

namespace drumlo::program {

// "New": adds the program after the last listed one.
UploadResult addProgram(UploadContext& ctx);
// "Replace": rewrites the selected slot (also how an emptied slot is filled).
UploadResult replaceProgram(UploadContext& ctx);
// "Delete": writes an empty-slot header into the selected slot.
UploadResult deleteProgram(UploadContext& ctx);

// No slot is left for a new program: the last program's next slot lies
// beyond the last DataFlash page, or every slot is listed. Only multi-slot
// programmers fill up.
bool programmerFull(const storage::ProgramList& list, const SlotTarget& target);

inline constexpr const char* kNewDescription = "Please enter a new description";
inline constexpr const char* kLockedWholeErase =
    "Programmer is Locked. Whole programmer must be erased";
inline constexpr const char* kProgrammerFull = "Programmer is full";

}  // namespace drumlo::program
