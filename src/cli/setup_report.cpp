/*
 * Prints a forms::ProgramSetup for the command line, either as one JSON object or as aligned text
 * lines, and printSetup picks the form. Both forms read the setup's data() config, its settings(),
 * and the current state of its window boxes for device, fuses and options. Caller-supplied
 * ReportFields come first in either form, so a note such as the slot a setup was read from heads
 * the output. The speed value depends on the family through speedChoice, and the serial number
 * prints as null or "none" when it is unused.
 */
#include "cli/setup_report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/cli_support.h"

namespace drumlo::cli {

// The name is looked up by familyCode(f), so the table's order must follow those codes, and the
// code must be 0 to 4.
const char* familyName(Family f) {
    static constexpr const char* kNames[] = {"isp", "jtag", "tpi", "updi", "pdi"};
    return kNames[familyCode(f)];
}

namespace {

// Picks the window's speed list that fits the family. ISP, JTAG and UPDI each have their own list,
// and every other family, TPI and PDI included, shares pdiTpiBaudChoice. The result is a reference
// into s, so it is valid only as long as s is.
const forms::Choice& speedChoice(const forms::ProgramSetup& s) {
    switch (s.data().family) {
        case Family::Isp:
            return s.deviceBox.ispClockChoice;
        case Family::Jtag:
            return s.deviceBox.jtagSpeedChoice;
        case Family::Updi:
            return s.deviceBox.updiBaudChoice;
        default:
            return s.deviceBox.pdiTpiBaudChoice;
    }
}

// Builds the one-line serial summary for the text report. Example: location 0x10, length 2, start
// 5, LSB first and not in the user row gives "location 0x0010, 2 bytes, start 5, LSB first". The
// 160-byte buffer bounds the text, because snprintf truncates rather than overruns.
std::string serialText(const program::ProgramSettings& st) {
    if (!st.serialNumberUsed) return "none";
    char buf[160];
    std::snprintf(buf, sizeof buf, "location 0x%04X%s, %d byte%s, start %lu, %s first",
                  static_cast<unsigned>(st.serialLocation),
                  st.serialInUserRow ? " in the user row" : "", static_cast<int>(st.serialLength),
                  st.serialLength == 1 ? "" : "s", static_cast<unsigned long>(st.serialStart),
                  st.serialLsbFirst ? "LSB" : "MSB");
    return buf;
}

// A UPDI device lists its fuses as fuse0, fuse1 and so on, in updiFuses order. Every other family
// writes the five fixed names from low to ext3. The lock byte is written in both cases.
void writeFuses(JsonWriter& j, const ProgramConfig& d) {
    j.key("fuses").beginObject();
    if (d.family == Family::Updi) {
        for (std::size_t i = 0; i < d.updiFuses.size(); ++i) {
            j.key("fuse" + std::to_string(i)).value(fuseText(d.updiFuses[i]));
        }
    } else {
        j.key("low").value(fuseText(d.lowFuse)).key("high").value(fuseText(d.highFuse));
        j.key("ext").value(fuseText(d.extFuse)).key("ext2").value(fuseText(d.extFuse2));
        j.key("ext3").value(fuseText(d.extFuse3));
    }
    j.key("lock").value(fuseText(d.lockBits));
    j.endObject();
}

// Writes "serial" as null when no serial number is used, and otherwise as an object of the raw
// settings. A JSON reader can therefore test for null instead of checking a flag.
void writeSerial(JsonWriter& j, const program::ProgramSettings& st) {
    j.key("serial");
    if (!st.serialNumberUsed) {
        j.null();
        return;
    }
    j.beginObject();
    j.key("location").value(st.serialLocation);
    j.key("value").value(st.serialStart);
    j.key("length").value(st.serialLength);
    j.key("lsbFirst").value(st.serialLsbFirst);
    j.key("userRow").value(st.serialInUserRow);
    j.endObject();
}

// Extra fields are written first so they lead the object. speedIndex is programmerSpeed for ISP
// and the selected index of the family's speed list otherwise. limit is 0 when the program-count
// limit box is unchecked.
void printSetupJson(const forms::ProgramSetup& s, const ReportFields& extra) {
    const auto& d = s.data();
    const auto& st = s.settings();
    JsonWriter j;
    j.beginObject();
    for (const auto& f : extra) j.key(f.key).value(f.value);
    j.key("ProgrammerType").value(programmerTypeCode(s.programmer().type));
    j.key("family").value(familyName(d.family));
    j.key("device").value(d.deviceName);
    j.key("flash").value(d.flashFile);
    j.key("eeprom").value(d.eepromFile);
    j.key("elf").value(d.elfFile);
    j.key("elfBuilt").value(d.elfFileLoaded);
    j.key("description").value(st.description);
    writeFuses(j, d);
    j.key("speedIndex")
        .value(d.family == Family::Isp ? d.programmerSpeed : speedChoice(s).selectedIndex);
    j.key("vcc").value(s.deviceBox.vccSlider.position);
    j.key("limit").value(
        s.optionsBox.limitProgramsBox.checked ? s.optionsBox.programCountField.value : 0);
    j.key("repeat").value(s.optionsBox.errorRepeatCount.value);
    j.key("matchDeviceId").value(d.matchDeviceId);
    j.key("skipFF").value(d.skipFF);
    j.key("programFuses").value(d.programFuses);
    j.key("fusesFirst").value(d.programFusesFirst);
    j.key("eraseWholeSlot").value(st.eraseWholeSlot);
    j.key("lockProgrammer").value(s.optionsBox.lockProgrammerBox.checked);
    j.key("resetPulse").value(s.optionsBox.resetPulseBox.checked);
    j.key("verifyFlash").value(d.verifyFlash);
    j.key("pulse12v").value(d.pulse12v);
    j.key("separateEepromErase").value(d.xmegaEraseEeprom);
    j.key("skipEepromVerify").value(d.skipEepromVerify);
    j.key("userRow").value(d.programUserRow);
    writeSerial(j, st);
    j.endObject();
    std::cout << j.str() << '\n';
}

// The fuse and lock lines as the window shows them.
void printFuseLines(const forms::ProgramSetup& s) {
    // Only the lines the window currently shows are printed, with their captions as they are. The
    // lock line and the UPDI lock line follow the fuse lines.
    for (const auto& l : s.fusesBox.fuseLines) {
        if (l.visible) std::cout << "  " << l.caption << '\n';
    }
    if (s.fusesBox.lockLine.visible) std::cout << "  " << s.fusesBox.lockLine.caption << '\n';
    if (s.fusesBox.updiLockLine.visible)
        std::cout << "  " << s.fusesBox.updiLockLine.caption << '\n';
}

void printSetupText(const forms::ProgramSetup& s, const ReportFields& extra) {
    const auto& d = s.data();
    const auto& st = s.settings();
    auto yes = [](bool b) { return b ? "yes" : "no"; };
    for (const auto& f : extra) {
        std::string label = f.label + ":";
        // Pads "label:" to 14 characters, the width of fixed labels such as "Family:       ", and
        // always leaves at least one space. "Slot" becomes "Slot:" plus nine spaces, while a
        // 16-character "label:" gets a single space.
        label.resize(std::max<std::size_t>(label.size() + 1, 14), ' ');
        std::cout << label << f.value << '\n';
    }
    std::cout << "Family:       " << s.deviceBox.familyChoice.selectedText() << '\n'
              << "Device:       " << d.deviceName << '\n'
              << "Flash file:   " << d.flashFile << '\n'
              << "EEPROM file:  " << d.eepromFile << '\n';
    // The ELF line appears only when a file is set; the flash and EEPROM lines print even when
    // they are empty.
    if (!d.elfFile.empty()) std::cout << "ELF file:     " << d.elfFile << '\n';
    std::cout << "Description:  " << st.description << '\n';
    printFuseLines(s);
    // Speed shows the selected text of the family's list from speedChoice. VCC shows the field's
    // text together with the raw slider position.
    std::cout << "Speed:        " << speedChoice(s).selectedText() << '\n'
              << "VCC:          " << s.deviceBox.vccField.text << " V (position "
              << s.deviceBox.vccSlider.position << ")\n"
              << "Limit:        "
              << (s.optionsBox.limitProgramsBox.checked
                      ? std::to_string(s.optionsBox.programCountField.value)
                      : std::string("none"))
              << '\n'
              << "Repeat count: " << s.optionsBox.errorRepeatCount.value << '\n'
              << "Serial:       " << serialText(st) << '\n'
              << "User row:     " << yes(d.programUserRow) << '\n'
              << "Match device ID: " << yes(d.matchDeviceId) << ", skip 0xFF: " << yes(d.skipFF)
              << ", program fuses: " << yes(d.programFuses)
              << ", fuses first: " << yes(d.programFusesFirst) << '\n'
              << "Erase whole slot: " << yes(st.eraseWholeSlot)
              << ", lock programmer: " << yes(s.optionsBox.lockProgrammerBox.checked)
              << ", reset pulse: " << yes(s.optionsBox.resetPulseBox.checked) << '\n';
}

}  // namespace

// Dispatches to the JSON form or the text form; the same extra fields go to either.
void printSetup(const forms::ProgramSetup& s, bool json, const ReportFields& extra) {
    if (json) {
        printSetupJson(s, extra);
    } else {
        printSetupText(s, extra);
    }
}

}  // namespace drumlo::cli
