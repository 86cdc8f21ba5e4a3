#pragma once
// The operation runner: every long operation on the programmer (writing a
// program, erasing the programmer, updating its firmware) runs here, with a
// status line, progress and an end message. It has no widgets; the operation
// window and the command line bind to its events.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/programmer_type.h"
#include "storage/program_entry.h"

namespace drumlo::files {
class MemoryImage;
}

namespace drumlo::link {
class Programmer;
}  // namespace drumlo::link

namespace drumlo::storage {

// Only one programmer operation runs at a time. The session owns one slot;
// a runner holds it from construction to destruction, and the commands that
// change the programmer do nothing while it is busy.
class OperationSlot {
  public:
    bool busy() const { return busy_; }

  private:
    friend class OperationRunner;
    bool busy_ = false;
};

// A second operation was started while one runs.
class OperationBusy : public std::runtime_error {
  public:
    OperationBusy() : std::runtime_error("Another programmer operation is running") {}
};

// How a programmer is erased as a whole.
enum class EraseMethod : std::uint8_t { ChipErase, BlockErase, Nothing };

// Chip erase for the portable without is642, the first single handheld
// without is021b, SingleV2 and KeyfobV3; nothing for the first keyfob
// (Keyfob); blocks otherwise.
EraseMethod eraseMethodFor(ProgrammerType programmerType, bool is642, bool is021b);

// How a program write keeps a half-written slot from reading as a program.
// The header page goes last: until the data are in, the slot's header page
// holds the guard, so an interrupted write leaves the old chain (or an
// empty slot) and never a header in front of partial data.
enum class SlotGuard : std::uint8_t {
    None,        // pages in order (an image that is one whole programmer, a delete)
    EndOfChain,  // a new program: its header page ends the chain until written
    EmptySlot,   // a replaced program: its slot reads "Empty" until written
};

// What the window shows when an operation has ended.
struct EndMessage {
    std::string status;     // status line, large and bold
    std::string detail;     // second line, bold
    std::string note;       // replaces "Window cannot be closed..." (may be empty)
    bool resultOk = false;  // tick or cross
};

class OperationRunner {
  public:
    static constexpr const char* kCaption = "Update Programmer";
    static constexpr const char* kCannotClose = "Window cannot be closed until operation finished";

    // Takes the slot (OperationBusy when it is taken) and routes the link's
    // progress and status messages here until destruction.
    OperationRunner(OperationSlot& slot, link::Programmer& prog);
    ~OperationRunner();
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    // Writes a program: identifies the programmer when the link is closed,
    // refuses when it is not the type the list was read from, writes the
    // slot image and closes the link. Raises link::ProgrammerError, also
    // before anything is sent when the slot does not lie inside the storage.
    bool writeProgram(const files::MemoryImage& zoqHex, const ProgramEntry& newProgramEntry,
                      std::string_view deviceName, SlotGuard guard = SlotGuard::None);
    // Erases the whole identified programmer the way its type needs.
    // Raises link::ProgrammerError.
    bool eraseProgrammer();
    // Runs the firmware update hook with settingsFolder/firmwareFile. Answers
    // false when the update ran to its end; raises link::ProgrammerError.
    bool updateFirmware();

    // Progress of the running operation; lets the interface repaint.
    void updateProgress(std::int32_t current, std::int32_t max);
    // Ends the operation's display: the result, a second line and, when
    // given, a third line in place of the "cannot be closed" text.
    void showEndMessage(const std::string& s, const std::string& str2, const std::string& filename,
                        bool resultOk);
    // The window's caption ("Copying Programmer", "Loading Programmer").
    void setCaption(const std::string& text);

    // False while an operation runs: the window cannot be closed then.
    bool canClose = true;
    // The write belongs to a whole-programmer load: restart the programmer
    // after it.
    bool isLoad = false;
    // Runs in a guarded write after the data pages and before the header
    // page; false fails the write.
    std::function<bool()> beforeHeaderPage;
    // Firmware file for updateFirmware, relative to settingsFolder.
    std::string firmwareFile;
    std::string settingsFolder;

    // The firmware update, filled in by the firmware updater. It runs the
    // update from the given file, routes its progress to updateProgress and
    // raises on failure.
    std::function<void(OperationRunner&, const std::string& firmwareFile)> firmwareUpdate;

    // --- What the window shows ---
    const std::string& status() const { return status_; }
    const std::string& caption() const { return caption_; }
    std::int32_t progressPosition() const { return position_; }
    std::int32_t progressMax() const { return max_; }
    bool busyCursor() const { return busyCursor_; }
    // Set by showEndMessage.
    const std::optional<EndMessage>& endMessage() const { return end_; }
    // The operation closed the window itself (failed program write).
    bool closed() const { return closed_; }

    std::function<void(const std::string&)> onStatus;
    std::function<void(const std::string&)> onCaption;
    std::function<void(std::int32_t, std::int32_t)> onProgress;
    std::function<void(bool busy)> onBusy;
    std::function<void(const EndMessage&)> onEndMessage;
    std::function<void()> onClose;

  private:
    void setStatus(const std::string& text);
    void setBusy(bool busy);
    void closeWindow();
    void checkSlotInStorage(const ProgramEntry& entry) const;
    bool writeGuarded(const files::MemoryImage& image, const ProgramEntry& entry, SlotGuard guard);

    OperationSlot& slot_;
    link::Programmer& prog_;
    std::function<void(std::int32_t, std::int32_t)> savedProgress_;
    std::function<void(const std::string&)> savedStatus_;
    bool running_ = false;
    std::string status_ = "messageLabel";
    std::string caption_ = kCaption;
    std::int32_t position_ = 0;
    std::int32_t max_ = 100;
    bool busyCursor_ = false;
    bool closed_ = false;
    std::optional<EndMessage> end_;
};

}  // namespace drumlo::storage
