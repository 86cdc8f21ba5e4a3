#pragma once
// The upload: turns the program set up in the main window into a stored
// program. It checks that a program can be made, asks about duplicates on
// the portable programmer, makes the program entry, composes the header,
// assembles the slot image, writes it through the operation runner and puts
// the new entry into the program list.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/window_flags.h"
#include "files/memory_image.h"
#include "program/slot_image.h"
#include "storage/program_entry.h"
#include "storage/slot_header.h"

namespace drumlo {
class UserPrompt;
}
namespace drumlo::link {
class Programmer;
}  // namespace drumlo::link
namespace drumlo::storage {
class OperationRunner;
class OperationSlot;
}  // namespace drumlo::storage

namespace drumlo::forms {
class ProgramSetup;
}  // namespace drumlo::forms

namespace drumlo::program {

// Writes a slot image into the programmer. The GUI and the command line use
// ProgrammerSlotWriter; tests may stand in for the programmer.
class SlotWriter {
  public:
    virtual ~SlotWriter() = default;
    // Writes entry.pageCount() pages of slotImage from page entry.firstPage() on;
    // true when done. Shows its own messages; `quiet` suppresses the end
    // message (a multiple load).
    virtual bool writeSlot(const files::MemoryImage& slotImage, const storage::ProgramEntry& entry,
                           SlotAction what, bool quiet) = 0;
    // An operation is running: the program-changing commands do nothing.
    virtual bool busy() const { return false; }
};

// The write through the operation runner: identify the programmer again
// (refusing one exchanged since the list was read), erase first on the
// single programmers and the V3 keyfob, write the pages, end message.
class ProgrammerSlotWriter : public SlotWriter {
  public:
    ProgrammerSlotWriter(storage::OperationSlot& slot, link::Programmer& prog, UserPrompt& prompt,
                         const ProgramSettings& settings);

    bool writeSlot(const files::MemoryImage& slotImage, const storage::ProgramEntry& entry,
                   SlotAction what, bool quiet) override;
    bool busy() const override;

    // Called with each runner as it is created, so that the operation
    // window or the terminal can bind to its events.
    std::function<void(storage::OperationRunner&)> onRunner;
    // The device the operation window's caption names: the program
    // settings' device. Empty: the written entry's device.
    std::string deviceName;

  private:
    storage::OperationSlot& slot_;
    link::Programmer& prog_;
    UserPrompt& prompt_;
    const ProgramSettings& settings_;
};

namespace detail {
// Flags of a context that borrows none (tests, the dry run).
struct OwnFlags {
    WindowFlags ownFlags;
};
}  // namespace detail

// What the upload works with beside the program setup.
struct UploadContext : private detail::OwnFlags {
    UploadContext(forms::ProgramSetup& s, storage::ProgramList& list, SlotTarget t)
        : setup(s), programs(list), target(t), flags(ownFlags) {}
    // Borrows the window's flags.
    UploadContext(forms::ProgramSetup& s, storage::ProgramList& list, SlotTarget t, WindowFlags& f)
        : setup(s), programs(list), target(t), flags(f) {}
    UploadContext(const UploadContext&) = delete;
    UploadContext& operator=(const UploadContext&) = delete;

    forms::ProgramSetup& setup;
    storage::ProgramList& programs;
    // The programmer the list was read from (or the demo choice).
    SlotTarget target;
    // isDemo: no programmer has been read; isMultipleLoad: a batch of loads
    // (no duplicate questions, no end message).
    WindowFlags& flags;
    // Grid row of the selected program (1 = first program); 0 when none.
    std::int32_t selectedRow = 0;
    // The read-only slot field: the display text of the selected slot, or
    // of the program being made.
    std::string slotField;
    // Where "zoqhex.hex" is left.
    std::string dataFolder;
    // nullptr: compose and assemble only, write nothing (a dry run).
    SlotWriter* writer = nullptr;
    // The list view should be refreshed.
    std::function<void()> onListChanged;

    // The working state of the last upload.
    storage::SlotHeader header;
    std::unique_ptr<storage::ProgramEntry> newProgramEntry;
    files::MemoryImage slotImage;
};

enum class UploadResult : std::uint8_t {
    NotRun,       // refused, declined or failed before anything was written
    Built,        // composed and assembled; no writer to write it
    Written,      // written, and the list updated
    WriteFailed,  // the write failed; the slot may be partly written
};

// The whole upload for settings().slotAction (add or replace).
UploadResult upload(UploadContext& ctx);
// Display text and program entry; false (after the message) when the
// description is missing.
bool makeProgramEntry(UploadContext& ctx);
// The write of ctx.slotImage for ctx.newProgramEntry; false when not done.
bool writeSlot(UploadContext& ctx);

inline constexpr const char* kProgrammerLockedReload =
    "Programmer Locked. Unit must be erased before Reload";
inline constexpr const char* kNoFlashOrElf = "No Flash or ELF filename set";
inline constexpr const char* kEmptySlotUseReplace =
    "To load Empty slot, Please use Replace Program";
inline constexpr const char* kNoProgrammerData = "No Programmer Data. Read Programmer First";
inline constexpr const char* kEnterDescription = "Please enter a Program Description";
inline constexpr const char* kDescriptionPlaceholder = "*Enter Program Description *";
inline constexpr const char* kProgrammingError = "Programming Error";

}  // namespace drumlo::program
