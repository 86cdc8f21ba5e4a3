#pragma once
// Copy Unit, Load Unit and Erase Unit: the three commands that act on the
// programmer as a whole. Each runs in an operation runner and ends with its
// end message; every question goes through the user prompt and the password
// window host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/window_flags.h"
#include "devices/family.h"
#include "files/memory_image.h"
#include "forms/password_dialog_model.h"
#include "link/programmer.h"
#include "storage/operation_runner.h"
#include "storage/program_entry.h"

namespace drumlo::wholeunit {

// The main window's state the three commands read and change; the session
// lends its own, a context made without it keeps one of its own.
struct WholeUnitState {
    WindowFlags& flags;
    bool& locked;              // the program list shows the lock bit
    bool& lockProgrammer;      // the "Lock Programmer" tick
    Family& family;            // program settings' family (list reads)
    std::string& flashFolder;  // remembered folder of the last file chosen
};

namespace detail {
struct OwnUnitState {
    WindowFlags ownFlags;
    bool ownLocked = false;
    bool ownLockProgrammer = false;
    Family ownFamily = Family::Isp;
    std::string ownFlashFolder;
};
}  // namespace detail

// What the three commands share with the main window.
struct WholeUnitContext : private detail::OwnUnitState {
    WholeUnitContext(link::Programmer& p, UserPrompt& pr, storage::OperationSlot& s,
                     storage::ProgramList& list, forms::PasswordDialogModel& window,
                     std::string keyText)
        : prog(p),
          prompt(pr),
          slot(s),
          programs(list),
          passwordWindow(window),
          prgKeyText(std::move(keyText)),
          flags(ownFlags),
          locked(ownLocked),
          lockProgrammer(ownLockProgrammer),
          family(ownFamily),
          flashFolder(ownFlashFolder) {}
    WholeUnitContext(link::Programmer& p, UserPrompt& pr, storage::OperationSlot& s,
                     storage::ProgramList& list, forms::PasswordDialogModel& window,
                     std::string keyText, WholeUnitState state)
        : prog(p),
          prompt(pr),
          slot(s),
          programs(list),
          passwordWindow(window),
          prgKeyText(std::move(keyText)),
          flags(state.flags),
          locked(state.locked),
          lockProgrammer(state.lockProgrammer),
          family(state.family),
          flashFolder(state.flashFolder) {}
    WholeUnitContext(const WholeUnitContext&) = delete;
    WholeUnitContext& operator=(const WholeUnitContext&) = delete;

    link::Programmer& prog;
    UserPrompt& prompt;
    storage::OperationSlot& slot;
    storage::ProgramList& programs;
    forms::PasswordDialogModel& passwordWindow;
    forms::PasswordWindowHost passwordHost;
    std::string prgKeyText;
    // An enciphered copy is written as a sealed PRG (scrypt and AES-256-GCM)
    // instead of the compatible form.
    bool sealPrg = false;

    // isDemo: no programmer has been read yet; isCmdLoad: command-line load
    // mode; isMultipleLoad: a batch of loads (no end message).
    WindowFlags& flags;
    bool& locked;
    bool& lockProgrammer;
    Family& family;
    std::string& flashFolder;
    files::MemoryImage unitImage;  // the working image a load writes from

    // The operation window: called with each runner as it is created, so the
    // interface can bind to its events.
    std::function<void(storage::OperationRunner&)> onRunner;
    // The device of the program settings, which a load's operation window
    // names in its caption.
    std::string deviceName;
    // The list view should be refreshed for the programmer type.
    std::function<void()> onListChanged;
};

// The outcome of a command, as its end message says it.
struct UnitResult {
    bool ran = false;  // false: refused or cancelled before any operation
    bool ok = false;
    std::string message;
    std::string file;
};

// Reads the first numSlots slots into an image and writes the PRG file
// (sealed when `sealed` and a password is given); true when every block was
// read. Raises link::ProgrammerError.
bool dataFlashRead(storage::OperationRunner& runner, link::Programmer& prog,
                   const std::string& filename, std::int32_t numSlots,
                   const std::optional<std::string>& password, bool lockTarget,
                   const std::string& keyText, bool sealed = false);

UnitResult copyUnit(WholeUnitContext& ctx);
// cmdFile: the file named on the command line in command-line load mode.
UnitResult loadUnit(WholeUnitContext& ctx, const std::optional<std::string>& cmdFile = {});
UnitResult eraseUnit(WholeUnitContext& ctx);

}  // namespace drumlo::wholeunit
