/*
 * Turns the build options of the command line into changes on a ProgramSetup, made through the
 * setup's own handlers such as onVccSliderMoved. addProgramOverrides binds each option to a field
 * of ProgramOverrides, which stays empty when the option is not given, and applyOverrides applies
 * what was given in a fixed order. Family and device go first, because the later steps read what
 * was chosen: the EEPROM size, the fuse bytes, the row buttons and the family's speed choice. The
 * fuse and serial lists are parsed into checked values first; bad input throws CommandFailed, and
 * a number out of range throws CLI11's ValidationError.
 */
#include "cli/program_options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "app/settings_file.h"
#include "cli/cli_support.h"
#include "cli/setup_report.h"
#include "devices/device_list.h"
#include "files/file_loader.h"
#include "forms/program_setup.h"
#include "forms/serial_number_dialog_model.h"
#include "platform/utf8_path.h"

namespace drumlo::cli {

namespace {

std::optional<Family> familyNamed(std::string_view name) {
    // Matches without regard to case; a name outside the five gives nullopt.
    const std::string n = lowerCase(name);
    if (n == "isp") return Family::Isp;
    if (n == "jtag") return Family::Jtag;
    if (n == "tpi") return Family::Tpi;
    if (n == "updi") return Family::Updi;
    if (n == "pdi") return Family::Pdi;
    return std::nullopt;
}

void addSwitch(CLI::App& command, const std::string& names, std::optional<bool>& target,
               const std::string& help) {
    // CLI11 passes a positive count for the flag and a negative one for its "!--no-" form, so
    // --skip-ff gives true and --no-skip-ff gives false; when neither is given the target stays
    // empty and the profile's value is kept.
    command.add_flag_function(
        names, [&target](std::int64_t count) { target = count > 0; }, help);
}

std::string absolutePath(const std::string& path) {
    // A relative path becomes absolute and normalised against the current directory; if that
    // fails, the path is returned as given.
    std::error_code ec;
    const auto p = std::filesystem::absolute(platform::pathFromUtf8(path), ec);
    return ec ? path : platform::utf8FromPath(p.lexically_normal());
}

// A value outside its range is a wrong command line (exit 2).
void checkRange(const char* what, int value, int lo, int hi) {
    // Both bounds are inclusive: checkRange("--speed", 8, 0, 7) throws "8 is outside 0..7".
    if (value < lo || value > hi) {
        throw CLI::ValidationError(what, std::to_string(value) + " is outside " +
                                             std::to_string(lo) + ".." + std::to_string(hi));
    }
}

// Writes the parsed fuse and lock bytes into the config. The device counts as UPDI when it has the
// UPDI flag for the current interface, and not when there is no device. UPDI devices take
// fuse0..fuse9 and lock as given; classic ones take low to ext3 and lock, masked by the fuse
// editor's pattern.
void applyFuses(forms::ProgramSetup& setup, const std::map<std::string, std::string>& fuses) {
    auto& data = setup.data();
    const auto* device = setup.device();
    const bool updi =
        device != nullptr && device->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                             devices::DeviceFlags{devices::DeviceFlag::Updi});
    auto& editor = setup.fuseEditor();
    struct Classic {
        const char* name;
        fuses::FuseByte byte;
        FuseValue* field;
    };
    // Maps each classic name to its fuse byte and to the config field that byte fills.
    const Classic classic[] = {{"low", fuses::FuseByte::Low, &data.lowFuse},
                               {"high", fuses::FuseByte::High, &data.highFuse},
                               {"ext", fuses::FuseByte::Ext, &data.extFuse},
                               {"ext2", fuses::FuseByte::Ext2, &data.extFuse2},
                               {"ext3", fuses::FuseByte::Ext3, &data.extFuse3}};
    const std::string deviceName = device != nullptr ? device->name() : "the device";
    // std::map visits names in sorted order (ext, ext2, ext3, fuseN, high, lock, low), so the
    // first name that is wrong for the device in that order is the one reported.
    for (const auto& [name, value] : fuses) {
        // parseFuseList leaves one or two hex digits, so the value always fits a byte.
        const auto byte = static_cast<std::uint8_t>(std::stoi(value, nullptr, 16));
        if (name == "lock") {
            data.lockBits =
                updi ? byte
                     : fuses::FuseEditor::maskFuses(editor.pattern(fuses::FuseByte::Lock), byte);
            continue;
        }
        if (name.starts_with("fuse")) {
            if (!updi) {
                throw CommandFailed("--fuse " + name + ": " + deviceName +
                                    " is not a UPDI device; use low, high, ext, ext2, ext3, lock");
            }
            // parseFuseList accepts only "fuse" followed by one digit, so the index is 0 to 9.
            data.updiFuses[static_cast<std::size_t>(name[4] - '0')] = byte;
            continue;
        }
        if (updi) {
            throw CommandFailed("--fuse " + name + ": " + deviceName +
                                " is a UPDI device; use fuse0..fuse9 and lock");
        }
        for (const auto& c : classic) {
            if (name != c.name) continue;
            // A classic name matches exactly one entry, and a byte the device does not have is
            // refused rather than stored.
            if (!editor.hasByte(c.byte)) {
                throw CommandFailed("--fuse " + name + ": " + deviceName +
                                    " has no such fuse byte");
            }
            // Unimplemented bits read as 1, as the fuse editor stores them; the
            // third extended byte is kept as given there too.
            *c.field = c.byte == fuses::FuseByte::Ext3
                           ? byte
                           : fuses::FuseEditor::maskFuses(editor.pattern(c.byte), byte);
        }
    }
    // Classic values are loaded back into the fuse editor before the fuse lines are shown; UPDI
    // values skip the editor.
    if (!updi) editor.loadFuseValues();
    setup.showFuseLines();
}

void applyFamilyAndDevice(forms::ProgramSetup& setup, const ProgramOverrides& overrides) {
    // The device is looked up in the family chosen just before, or in the current one when
    // --family is absent; a negative index means the programmer does not offer that family.
    if (overrides.family) {
        const auto family = familyNamed(*overrides.family);
        if (!family) throw CommandFailed("--family: unknown family \"" + *overrides.family + "\"");
        const int index = setup.familyIndex(*family);
        if (index < 0) {
            throw CommandFailed("--family " + *overrides.family +
                                ": this programmer does not offer it");
        }
        setup.selectFamily(index);
    }
    if (overrides.device && !setup.selectDevice(*overrides.device)) {
        throw CommandFailed("--device " + *overrides.device + ": not offered in the " +
                            familyName(setup.data().family) + " family of this programmer");
    }
}

void applyDataFiles(forms::ProgramSetup& setup, const ProgramOverrides& overrides) {
    // Flash is set without a check; EEPROM needs a device with an EEPROM size above 0, so this
    // must run after the device is chosen.
    if (overrides.flash) setup.setFlashFile(absolutePath(*overrides.flash));
    if (overrides.eeprom) {
        const auto& data = setup.data();
        if (data.eepromSize <= 0) {
            throw CommandFailed("--eeprom: " + data.deviceName + " has no EEPROM");
        }
        setup.setEepromFile(absolutePath(*overrides.eeprom));
    }
}

void applyUserRow(forms::ProgramSetup& setup, const std::string& file) {
    auto& data = setup.data();
    // The visibility of the row button decides whether the device has a user row to program here;
    // the boot row below is tested the same way.
    if (!setup.filesBox.userRowButton.visible) {
        throw CommandFailed("--user-row: " + data.deviceName + " has no user row to program here");
    }
    const std::string path = absolutePath(file);
    data.userRowFile = path;
    if (!setup.loadUserRow(path)) throw CommandFailed("--user-row: cannot load " + path);
}

void applyBootRow(forms::ProgramSetup& setup, const std::string& file) {
    auto& data = setup.data();
    if (!setup.filesBox.bootRowButton.visible) {
        throw CommandFailed("--boot-row: " + data.deviceName + " has no boot row to program here");
    }
    const std::string path = absolutePath(file);
    data.bootRowFile = path;
    if (!setup.loadBootRow(path)) throw CommandFailed("--boot-row: cannot load " + path);
}

void applySerialNumber(forms::ProgramSetup& setup, std::string_view text) {
    // parseSerialOption checks the syntax; setSerialNumber checks the values against the setup and
    // returns an error text, which is empty on success.
    const SerialOption sn = parseSerialOption(text);
    std::string error =
        forms::setSerialNumber(setup, sn.location, sn.value, sn.length, sn.lsbFirst, sn.userRow);
    // The window's message breaks lines; the terminal gets one line.
    for (auto& c : error) {
        if (c == '\r') c = ' ';
    }
    if (!error.empty()) throw CommandFailed("--serial: " + error);
}

// The index picks from the speed choice of the current family.
void applySpeed(forms::ProgramSetup& setup, int index) {
    // Each family has its own range; the default branch serves the remaining families, TPI and PDI
    // among them, with one shared 0..3 choice.
    switch (setup.data().family) {
        case Family::Isp:
            checkRange("--speed", index, 0, 7);
            setup.onIspClockChosen(index);
            break;
        case Family::Jtag:
            checkRange("--speed", index, 0, 3);
            setup.onJtagSpeedChosen(index);
            break;
        case Family::Updi:
            checkRange("--speed", index, 0, 2);
            setup.onUpdiBaudChosen(index);
            break;
        default:
            checkRange("--speed", index, 0, 3);
            setup.onPdiTpiBaudChosen(index);
            break;
    }
}

void applyNumbers(forms::ProgramSetup& setup, const ProgramOverrides& overrides) {
    if (overrides.vcc) {
        // --vcc is bounded by the slider's own maximum rather than by a fixed number.
        checkRange("--vcc", *overrides.vcc, 0, setup.deviceBox.vccSlider.maxValue);
        setup.onVccSliderMoved(*overrides.vcc);
    }
    if (overrides.limit) {
        checkRange("--limit", *overrides.limit, 0, 65535);
        // --limit 0 turns limiting off and leaves the count field as it was; --limit 5 turns
        // limiting on and sets the count to 5.
        setup.setLimitPrograms(*overrides.limit > 0);
        if (*overrides.limit > 0) setup.optionsBox.programCountField.setValue(*overrides.limit);
    }
    if (overrides.repeat) {
        checkRange("--repeat", *overrides.repeat, 0, 255);
        setup.optionsBox.errorRepeatCount.setValue(*overrides.repeat);
    }
}

void applySwitches(forms::ProgramSetup& setup, const ProgramOverrides& overrides) {
    // Each switch changes the setup only when given in either form; an absent one keeps the value
    // from the profile or from the defaults.
    if (overrides.matchDeviceId) setup.setMatchDeviceId(*overrides.matchDeviceId);
    if (overrides.skipFF) setup.setSkipFf(*overrides.skipFF);
    if (overrides.programFuses) setup.setProgramFuses(*overrides.programFuses);
    if (overrides.fusesFirst) setup.setProgramFusesFirst(*overrides.fusesFirst);
    if (overrides.eraseWholeSlot) setup.setEraseWholeSlot(*overrides.eraseWholeSlot);
    if (overrides.lockProgrammer) setup.setLockProgrammer(*overrides.lockProgrammer);
    if (overrides.resetPulse) setup.setResetPulse(*overrides.resetPulse);
}

}  // namespace

bool ProgramOverrides::empty() const {
    // True only when no option at all was given.
    return !device && !family && !flash && !eeprom && !description && !fuse && !speed && !vcc &&
           !limit && !repeat && !matchDeviceId && !skipFF && !programFuses && !fusesFirst &&
           !eraseWholeSlot && !lockProgrammer && !resetPulse && !serial && !userRow && !bootRow;
}

void addProgramOverrides(CLI::App& command, ProgramOverrides& o) {
    command.add_option("--device", o.device, "Target device name (drumlo-cli devices lists them)");
    // --family is checked against the five names at parse time, ignoring case.
    command.add_option("--family", o.family, "Programming family: isp, jtag, tpi, updi or pdi")
        ->check(CLI::IsMember({"isp", "jtag", "tpi", "updi", "pdi"}, CLI::ignore_case));
    command.add_option("--flash", o.flash, "Flash data file (hex or binary)");
    command.add_option("--eeprom", o.eeprom, "EEPROM data file (hex or binary)");
    command.add_option("--description", o.description, "Program description");
    command.add_option("--fuse", o.fuse,
                       "Fuse and lock values: low=HH,high=HH,ext=HH,ext2=HH,ext3=HH,lock=HH "
                       "(UPDI: fuse0=HH..fuse9=HH,lock=HH)");
    command.add_option("--speed", o.speed,
                       "Index of the family's speed choice (ISP 0-7, JTAG 0-3, TPI/PDI 0-3, "
                       "UPDI 0-2)");
    command.add_option("--vcc", o.vcc,
                       "Target supply slider position 0-255 (x 0.0196 V; 0 = none)");
    command.add_option("--limit", o.limit, "Limit programs allowed to N (1-65535); 0 = no limit");
    command.add_option("--repeat", o.repeat, "Red LED error-code repeat count 0-255");
    command.add_option("--serial", o.serial,
                       "Serial number written into every chip: location=HHHH,value=N,"
                       "length=1..4[,lsb-first][,user-row]");
    command.add_option("--user-row", o.userRow, "User-row data file (Xmega and UPDI devices)");
    command.add_option("--boot-row", o.bootRow, "Boot-row data file (AVR EB devices)");
    addSwitch(command, "--match-device-id,!--no-match-device-id", o.matchDeviceId,
              "Check the target's signature before programming");
    addSwitch(command, "--skip-ff,!--no-skip-ff", o.skipFF, "Skip 0xFF bytes in EEPROM");
    addSwitch(command, "--program-fuses,!--no-program-fuses", o.programFuses, "Program the fuses");
    addSwitch(command, "--fuses-first,!--no-fuses-first", o.fusesFirst,
              "Program the fuses before the flash");
    addSwitch(command, "--erase-whole-slot,!--no-erase-whole-slot", o.eraseWholeSlot,
              "Write and erase the whole slot (multi-slot programmers)");
    addSwitch(command, "--lock-programmer,!--no-lock-programmer", o.lockProgrammer,
              "Lock the programmer after this program");
    addSwitch(command, "--reset-pulse,!--no-reset-pulse", o.resetPulse,
              "Reset pulse and off delay (single-slot and keyfob programmers)");
}

std::map<std::string, std::string> parseFuseList(std::string_view text) {
    // Splits NAME=HH items on commas into upper-case two-digit values keyed by lower-case name.
    // Empty items, from ",," or a trailing comma, are skipped, a 0x prefix is dropped, a single
    // digit is padded, and a repeated name keeps its last value. Example: "LOW=0xe2,lock=f" gives
    // lock=0F and low=E2. Empty text ends the loop at once and throws.
    std::map<std::string, std::string> result;
    std::size_t pos = 0;
    // pos can reach the size after a trailing comma; the checks on end == size stop the loop after
    // the last item.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            throw CommandFailed("--fuse: \"" + std::string(item) + "\" is not NAME=HH");
        }
        const std::string name = lowerCase(item.substr(0, eq));
        std::string value(item.substr(eq + 1));
        if (value.starts_with("0x") || value.starts_with("0X")) value = value.substr(2);
        // Only "fuse" plus exactly one digit is a UPDI name, so fuse10 is refused.
        const bool known = name == "low" || name == "high" || name == "ext" || name == "ext2" ||
                           name == "ext3" || name == "lock" ||
                           (name.size() == 5 && name.starts_with("fuse") &&
                            std::isdigit(static_cast<unsigned char>(name[4])));
        if (!known) {
            throw CommandFailed("--fuse: unknown fuse \"" + name +
                                "\" (low, high, ext, ext2, ext3, lock, fuse0..fuse9)");
        }
        // One or two hex digits after any 0x; "0x" alone leaves an empty value, which is refused.
        const bool hex = !value.empty() && value.size() <= 2 &&
                         value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex) {
            throw CommandFailed("--fuse " + name + ": \"" + value +
                                "\" is not a byte in hex (00..FF)");
        }
        if (value.size() == 1) value.insert(0, "0");
        for (auto& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        result[name] = value;
        if (end == text.size()) break;
    }
    if (result.empty()) throw CommandFailed("--fuse: no values given");
    return result;
}

SerialOption parseSerialOption(std::string_view text) {
    // Parses comma-separated serial items: lsb-first and user-row are bare flags, while location,
    // value and length need '='. Location is hex by default, value and length are decimal, and a
    // 0x prefix makes any of them hex. Example: "location=1F00,value=0x10,length=2" gives location
    // 0x1F00, value 16 and length 2. Location and value are required; length and the flags keep
    // SerialOption's own values when absent.
    SerialOption r;
    bool haveLocation = false;
    bool haveValue = false;
    auto number = [](std::string_view name, std::string_view v, int base) -> std::uint64_t {
        if (v.starts_with("0x") || v.starts_with("0X")) {
            v.remove_prefix(2);
            base = 16;
        }
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n, base);
        // The whole text must be a number: "12a" stops early and is refused, as is an empty value
        // or a sign, which from_chars does not accept for an unsigned type.
        if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
            throw CommandFailed("--serial " + std::string(name) + ": \"" + std::string(v) +
                                "\" is not a number");
        }
        return n;
    };
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        const auto eq = item.find('=');
        const std::string name = lowerCase(item.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        // A flag written with '=' or a key written without it falls through to the unknown-item
        // error; empty items are skipped.
        if (name == "lsb-first" && eq == std::string_view::npos) {
            r.lsbFirst = true;
        } else if (name == "user-row" && eq == std::string_view::npos) {
            r.userRow = true;
        } else if (name == "location" && eq != std::string_view::npos) {
            const std::uint64_t n = number(name, value, 16);
            // Limits are checked on the 64-bit value before narrowing, so an oversized number is
            // an error instead of being cut down.
            if (n > 0xFFFF) throw CommandFailed("--serial location: 0000..FFFF");
            r.location = static_cast<std::uint16_t>(n);
            haveLocation = true;
        } else if (name == "value" && eq != std::string_view::npos) {
            const std::uint64_t n = number(name, value, 10);
            if (n > 0xFFFFFFFFu) throw CommandFailed("--serial value: does not fit 32 bits");
            r.value = static_cast<std::uint32_t>(n);
            haveValue = true;
        } else if (name == "length" && eq != std::string_view::npos) {
            const std::uint64_t n = number(name, value, 10);
            if (n < 1 || n > 4) throw CommandFailed("--serial length: 1 to 4 bytes");
            r.length = static_cast<std::int32_t>(n);
        } else if (!item.empty()) {
            throw CommandFailed("--serial: unknown item \"" + std::string(item) +
                                "\" (location=HHHH,value=N,length=1..4,lsb-first,user-row)");
        }
        if (end == text.size()) break;
    }
    if (!haveLocation || !haveValue) {
        throw CommandFailed("--serial needs location=HHHH and value=N");
    }
    return r;
}

void applyOverrides(forms::ProgramSetup& setup, const ProgramOverrides& overrides) {
    // The user row is loaded before the serial number is applied, since the serial number can be
    // placed in the user row.
    applyFamilyAndDevice(setup, overrides);
    applyDataFiles(setup, overrides);
    if (overrides.fuse) applyFuses(setup, parseFuseList(*overrides.fuse));
    if (overrides.userRow) applyUserRow(setup, *overrides.userRow);
    if (overrides.bootRow) applyBootRow(setup, *overrides.bootRow);
    if (overrides.serial) applySerialNumber(setup, *overrides.serial);
    if (overrides.speed) applySpeed(setup, *overrides.speed);
    applyNumbers(setup, overrides);
    applySwitches(setup, overrides);
    if (overrides.description) {
        // The description goes both into the settings and into the form field, whose emptiness
        // prepare checks later.
        setup.settings().description = *overrides.description;
        setup.filesBox.descriptionField.text = *overrides.description;
    }
}

void readProfile(const std::string& file, forms::ProgramSetup& setup) {
    // Loader errors are passed on in terminal form, and bad settings are prefixed with the file
    // name; any other exception passes through unchanged.
    try {
        app::readSettingsFile(file, setup);
    } catch (const files::FileLoadError& e) {
        throw CommandFailed(forTerminal(e.what()));
    } catch (const app::BadSetting& e) {
        throw CommandFailed(file + ": " + e.what());
    }
}

}  // namespace drumlo::cli
