#pragma once
// The options that override a program's settings on the command line
// (--device, --family, --flash, --fuse, --speed, the option switches, ...).
// Every command that builds or saves a program registers them with
// addProgramOverrides and applies them to its forms::ProgramSetup with
// applyOverrides, so they read and act alike everywhere.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace drumlo::forms {
class ProgramSetup;
}  // namespace drumlo::forms

namespace drumlo::cli {

struct ProgramOverrides {
    std::optional<std::string> device;
    std::optional<std::string> family;  // isp, jtag, tpi, updi, pdi
    std::optional<std::string> flash;
    std::optional<std::string> eeprom;
    std::optional<std::string> description;
    std::optional<std::string> fuse;  // "low=E2,high=D9,lock=FF" or "fuse0=00,..."
    std::optional<int> speed;         // index of the family's speed choice
    std::optional<int> vcc;           // slider position 0..255
    std::optional<int> limit;         // 1..65535; 0 switches the limit off
    std::optional<int> repeat;        // red-flash repeat count 0..255
    std::optional<bool> matchDeviceId;
    std::optional<bool> skipFF;
    std::optional<bool> programFuses;
    std::optional<bool> fusesFirst;
    std::optional<bool> eraseWholeSlot;
    std::optional<bool> lockProgrammer;
    std::optional<bool> resetPulse;
    // "location=HHHH,value=N,length=1..4[,lsb-first][,user-row]"
    std::optional<std::string> serial;
    std::optional<std::string> userRow;  // user-row data file
    std::optional<std::string> bootRow;  // boot-row data file

    bool empty() const;
};

// Registers the override options on a command; parsed values land in
// `overrides`, which must outlive the parse.
void addProgramOverrides(CLI::App& command, ProgramOverrides& overrides);

// Parses a --fuse value into its names (lower case: low, high, ext, ext2,
// ext3, lock, fuse0..fuse9) and two-digit upper-case hex values. Throws
// CommandFailed for a malformed list.
std::map<std::string, std::string> parseFuseList(std::string_view text);

// A parsed --serial value.
struct SerialOption {
    std::uint16_t location = 0;
    std::uint32_t value = 0;
    std::int32_t length = 4;
    bool lsbFirst = false;
    bool userRow = false;
};
// Parses a --serial value: location in hex (0x optional), value in decimal
// or 0x-prefixed hex, length 1..4 (4 when left out). Throws CommandFailed
// for a malformed list.
SerialOption parseSerialOption(std::string_view text);

// Reads a profile into the setup; one that cannot be read (or holds a value
// that cannot be read) fails the command and leaves the setup as it was.
void readProfile(const std::string& file, forms::ProgramSetup& setup);

// Applies the overrides in a fixed order: family, device, files, fuses,
// user row, boot row, serial number, speed, voltage, counts, switches,
// description. Throws CommandFailed with a
// one-line reason when a value does not fit the programmer or the device.
void applyOverrides(forms::ProgramSetup& setup, const ProgramOverrides& overrides);

}  // namespace drumlo::cli
