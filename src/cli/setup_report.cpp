#include "cli/setup_report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/cli_support.h"

namespace drumlo::cli {

const char* familyName(std::int32_t f) {
    static constexpr const char* kNames[] = {"isp", "jtag", "tpi", "updi", "pdi"};
    return f >= 0 && f <= 4 ? kNames[f] : "isp";
}

namespace {

const program::TChoice& speedChoice(const program::ProgramSetup& s) {
    switch (s.data().family) {
        case program::fam_isp:
            return s.RadioGroup1;
        case program::fam_jtag:
            return s.jtagspeed;
        case program::fam_updi:
            return s.updiBaudRate;
        default:
            return s.baudrate;
    }
}

std::string serialText(const program::ProgramSettings& st) {
    if (!st.SerNumUsed) return "none";
    char buf[160];
    std::snprintf(buf, sizeof buf, "location 0x%04X%s, %d byte%s, start %lu, %s first",
                  static_cast<unsigned>(st.snlocation), st.snUserRow ? " in the user row" : "",
                  static_cast<int>(st.snLength), st.snLength == 1 ? "" : "s",
                  static_cast<unsigned long>(st.sninitValue), st.snLSB1st ? "LSB" : "MSB");
    return buf;
}

}  // namespace

void printSetup(const program::ProgramSetup& s, bool json, const ReportFields& extra) {
    const auto& d = s.data();
    const auto& st = s.settings();
    const bool updi = d.family == program::fam_updi;
    if (json) {
        JsonWriter j;
        j.beginObject();
        for (const auto& f : extra) j.key(f.key).value(f.value);
        j.key("ProgrammerType").value(s.programmer().ProgrammerType);
        j.key("family").value(familyName(d.family));
        j.key("device").value(d.device);
        j.key("flash").value(d.filename);
        j.key("eeprom").value(d.eepromfilename);
        j.key("elf").value(d.elfFilename);
        j.key("elfBuilt").value(d.elfFileLoaded);
        j.key("description").value(st.ProgCaption);
        j.key("fuses").beginObject();
        if (updi) {
            const std::string* f[] = {&d.fuse0, &d.fuse1, &d.fuse2, &d.fuse3, &d.fuse4,
                                      &d.fuse5, &d.fuse6, &d.fuse7, &d.fuse8, &d.fuse9};
            for (int i = 0; i < 10; ++i) j.key("fuse" + std::to_string(i)).value(*f[i]);
        } else {
            j.key("low").value(d.lowfuse).key("high").value(d.highfuse).key("ext").value(d.extfuse);
            j.key("ext2").value(d.extfuse2).key("ext3").value(d.extfuse3);
        }
        j.key("lock").value(d.lockbits);
        j.endObject();
        j.key("speedIndex")
            .value(d.family == program::fam_isp ? d.programmerSpeed : speedChoice(s).itemIndex);
        j.key("vcc").value(s.TrackBar1.position);
        j.key("limit").value(s.limitPrograms.checked ? s.ProgCount.value : 0);
        j.key("repeat").value(s.SpinEdit1.value);
        j.key("matchDeviceId").value(d.MatchDeviceID);
        j.key("skipFF").value(d.skipFF);
        j.key("programFuses").value(d.programFuses);
        j.key("fusesFirst").value(d.programFusesFirst);
        j.key("eraseWholeSlot").value(st.EraseWholeSlot);
        j.key("lockProgrammer").value(s.lockprogrammer1.checked);
        j.key("resetPulse").value(s.Rst_Pulse.checked);
        j.key("verifyFlash").value(d.VerifyFlash);
        j.key("pulse12v").value(d.pulse12v);
        j.key("separateEepromErase").value(d.xmegaEraseE2);
        j.key("skipEepromVerify").value(d.skipe2verify);
        j.key("userRow").value(d.progUserID);
        j.key("serial");
        if (st.SerNumUsed) {
            j.beginObject();
            j.key("location").value(st.snlocation);
            j.key("value").value(st.sninitValue);
            j.key("length").value(st.snLength);
            j.key("lsbFirst").value(st.snLSB1st);
            j.key("userRow").value(st.snUserRow);
            j.endObject();
        } else {
            j.null();
        }
        j.endObject();
        std::cout << j.str() << '\n';
        return;
    }
    auto yes = [](bool b) { return b ? "yes" : "no"; };
    for (const auto& f : extra) {
        std::string label = f.label + ":";
        label.resize(std::max<std::size_t>(label.size() + 1, 14), ' ');
        std::cout << label << f.value << '\n';
    }
    std::cout << "Family:       " << s.family.selectedText() << '\n'
              << "Device:       " << d.device << '\n'
              << "Flash file:   " << d.filename << '\n'
              << "EEPROM file:  " << d.eepromfilename << '\n';
    if (!d.elfFilename.empty()) std::cout << "ELF file:     " << d.elfFilename << '\n';
    std::cout << "Description:  " << st.ProgCaption << '\n';
    for (const auto& l : s.fuseLabel) {
        if (l.visible) std::cout << "  " << l.caption << '\n';
    }
    if (s.lockLabel.visible) std::cout << "  " << s.lockLabel.caption << '\n';
    if (s.updiLockLabel.visible) std::cout << "  " << s.updiLockLabel.caption << '\n';
    std::cout << "Speed:        " << speedChoice(s).selectedText() << '\n'
              << "VCC:          " << s.Vcc.text << " V (position " << s.TrackBar1.position << ")\n"
              << "Limit:        "
              << (s.limitPrograms.checked ? std::to_string(s.ProgCount.value) : std::string("none"))
              << '\n'
              << "Repeat count: " << s.SpinEdit1.value << '\n'
              << "Serial:       " << serialText(st) << '\n'
              << "User row:     " << yes(d.progUserID) << '\n'
              << "Match device ID: " << yes(d.MatchDeviceID) << ", skip 0xFF: " << yes(d.skipFF)
              << ", program fuses: " << yes(d.programFuses)
              << ", fuses first: " << yes(d.programFusesFirst) << '\n'
              << "Erase whole slot: " << yes(st.EraseWholeSlot)
              << ", lock programmer: " << yes(s.lockprogrammer1.checked)
              << ", reset pulse: " << yes(s.Rst_Pulse.checked) << '\n';
}

}  // namespace drumlo::cli
