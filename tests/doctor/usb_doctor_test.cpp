// The USB checks against the USB model: every step passes on a healthy
// unit, and each step fails on the fault it is there to find, with the steps
// that need it left out.

#include "doctor/usb_doctor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "link/pacer.h"
#include "sim/modelled_interface.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"
#include "support/temp_dir.h"

namespace drumlo::doctor {
namespace {

using namespace std::chrono_literals;

// Titles in the order examine() reports its steps. Each state string in these tests has one letter
// per entry, in this order.
const std::vector<std::string> kStepNames{"FTDI devices on the USB bus",
                                          "Access to the interface",
                                          "Kernel driver and other programs",
                                          "Interface EEPROM",
                                          "MPSSE engine",
                                          "Loopback soak",
                                          "Programmer"};

struct Checked {
    Report report;
    std::string states;  // one letter per step: o(k), F(ailed), -(skipped)
};

// Runs the checks on one virtual programmer reached through the USB model
// (none for an empty bus).
Checked check(const std::string& target, std::size_t soakBytes = 8 * 1024,
              bool ruleInstalled = true) {
    // Stays null for an empty target, which gives a USB bus with no programmer.
    std::unique_ptr<sim::VirtualProgrammer> vp;
    if (!target.empty()) {
        auto options = sim::parseVirtualTarget(target);
        // The programmer is reached through the USB model, whose address and clock the setup then
        // uses.
        options.throughUsb = true;
        vp = std::make_unique<sim::VirtualProgrammer>(options);
    }
    testing::TempDir dir;
    const std::string rule = dir.file("60-drumlo.rules");
    // The rule file is written only when ruleInstalled is true, but its path is handed to the
    // setup either way.
    if (ruleInstalled) std::ofstream(rule) << "# rule\n";
    sim::ModelClock idle;
    // With no programmer, the time callback reads a local clock that no model drives.
    sim::ModelClock& clock = vp ? vp->usbPath()->clock() : idle;
    link::VirtualPacer pacer;
    // Fields in order: bound library, time source, pacer, device address (empty when there is no
    // programmer), rule paths, link environment with a scratch directory, soak size in bytes, and
    // a text callback left empty.
    DoctorSetup setup{link::boundLibrary(sim::UsbModel::instance().library()),
                      [&clock] { return clock.nowMs(); },
                      pacer,
                      vp ? vp->usbPath()->address() : std::string(),
                      {rule},
                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(".")},
                      soakBytes,
                      {}};
    Checked c{examine(setup), {}};
    for (const Step& s : c.report.steps) {
        // Ok becomes 'o', Failed becomes 'F', and any other state becomes '-'.
        c.states += s.state == StepState::Ok ? 'o' : s.state == StepState::Failed ? 'F' : '-';
    }
    return c;
}

std::string text(const Report& r) {
    std::string out;
    for (const auto& line : r.lines()) out += line + "\n";
    return out;
}

TEST(UsbDoctor, EveryStepPassesOnAHealthyUnit) {
    for (const char* target : {"8way-v2,chip=D", "portable,chip=H"}) {
        // The 64 KB soak is why the report must mention "65536 bytes in".
        const Checked c = check(target, 64 * 1024);
        EXPECT_EQ(c.states, "ooooooo") << text(c.report);
        ASSERT_EQ(c.report.steps.size(), kStepNames.size());
        for (std::size_t i = 0; i < kStepNames.size(); ++i) {
            EXPECT_EQ(c.report.steps[i].name, kStepNames[i]);
        }
        EXPECT_TRUE(c.report.ok());
        const std::string all = text(c.report);
        EXPECT_NE(all.find("<- the programmer's interface"), std::string::npos) << all;
        EXPECT_NE(all.find("65536 bytes in"), std::string::npos) << all;
        EXPECT_NE(all.find("divisor 544 (11.0 kHz)"), std::string::npos) << all;
    }
}

TEST(UsbDoctor, EachFailingStepSaysWhatToDo) {
    struct Case {
        const char* target;
        const char* states;
        const char* advice;  // part of the failed step's advice
    };
    // Steps after a failure usually show '-', but not always. A blank EEPROM fails the first step,
    // yet the next two still pass, and a failed soak still lets the programmer step pass.
    const Case cases[] = {
        {"", "F------", "Plug the programmer's USB cable in"},
        {"single-v2,no-access", "oF-----", "unplug the interface and plug it in again"},
        {"single-v2,sio-stuck", "ooF----", "ftdi_sio holds channel A and does not let go"},
        {"single-v2,busy", "ooF----", "Another program holds the interface"},
        {"single-v2,chip=H,blank-eeprom", "FooF---", "never configured for a programmer"},
        {"single-v2,silent", "ooooF--", "does not answer MPSSE commands"},
        {"single-v2,flip-in=3000", "oooooFo", "Data does not come back as it was sent"},
        {"single-v2,no-isp", "ooooooF", "the programmer behind it does not answer"},
    };
    for (const auto& c : cases) {
        const Checked r = check(c.target);
        EXPECT_EQ(r.states, c.states) << c.target << "\n" << text(r.report);
        EXPECT_FALSE(r.report.ok()) << c.target;
        const std::string all = text(r.report);
        EXPECT_NE(all.find(c.advice), std::string::npos) << c.target << "\n" << all;
    }
}

TEST(UsbDoctor, AccessWithoutTheRuleNamesTheRuleToInstall) {
    // Same fault as the no-access case, but without the rule file, so the advice must name the
    // copy command.
    const Checked r = check("single-v2,no-access", 1024, false);
    EXPECT_EQ(r.states, "oF-----");
    EXPECT_NE(text(r.report).find("sudo cp packaging/60-drumlo.rules /etc/udev/rules.d/"),
              std::string::npos);
}

TEST(UsbDoctor, AChangeOfProductIdCutShortIsNamedWithItsRepair) {
    sim::VirtualOptions options = sim::parseVirtualTarget("single-v2,usb");
    sim::VirtualProgrammer vp(options);
    // Word 2 changed, the checksum still the old one's.
    vp.chip().eeprom()[2] = 0x6001;
    vp.usbPath()->device().plugIn();
    link::VirtualPacer pacer;
    testing::TempDir dir;
    DoctorSetup setup{link::boundLibrary(sim::UsbModel::instance().library()),
                      [&vp] { return vp.usbPath()->clock().nowMs(); },
                      pacer,
                      vp.usbPath()->address(),
                      {},
                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(".")},
                      1024,
                      {}};
    const Report r = examine(setup);
    // Only the first four steps are inspected. Step 3 must offer to finish the interrupted change.
    ASSERT_GE(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].state, StepState::Failed);  // no serial number: not the programmer's
    EXPECT_EQ(r.steps[3].state, StepState::Failed);
    EXPECT_NE(r.steps[3].advice.find("answer Yes to finish the change"), std::string::npos);
}

TEST(UsbDoctor, TheSoakNeverReachesTheProgrammer) {
    // Loopback bytes would be commands to the programmer's firmware (an
    // erase among them): its microcontroller is held in reset and the clock
    // not driven while they run.
    auto options = sim::parseVirtualTarget("8way-v2,usb");
    sim::VirtualProgrammer vp(options);
    auto& mem = vp.board().memory();
    // The first 4096 dataflash bytes get a known pattern and the flash is copied. After a 64 KB
    // soak, neither may change, and no page write or erase may be counted.
    for (std::size_t i = 0; i < 4096; ++i) mem.dataflash.write(i, static_cast<std::uint8_t>(i));
    const auto flashBefore = mem.avrFlash;
    link::VirtualPacer pacer;
    testing::TempDir dir;
    DoctorSetup setup{link::boundLibrary(sim::UsbModel::instance().library()),
                      [&vp] { return vp.usbPath()->clock().nowMs(); },
                      pacer,
                      vp.usbPath()->address(),
                      {},
                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(".")},
                      64 * 1024,
                      {}};
    const int writesBefore = vp.board().pageWrites;
    examine(setup);
    EXPECT_EQ(vp.board().pageWrites, writesBefore);
    EXPECT_EQ(vp.board().chipErases, 0);
    EXPECT_EQ(vp.board().blockErases, 0);
    for (std::size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(mem.dataflash.read(i), static_cast<std::uint8_t>(i)) << i;
    }
    EXPECT_EQ(mem.avrFlash, flashBefore);
}

// Real hardware has no clock of its own in the setup: the soak is then
// timed on the system's clock, not shown as taking no time at all.
TEST(UsbDoctor, TheSoakIsTimedWithoutAClockOfItsOwn) {
    sim::VirtualProgrammer vp(sim::parseVirtualTarget("single-v2,usb"));
    link::VirtualPacer pacer;
    testing::TempDir dir;
    // Each 4 KB frame of the soak takes at least 30 ms of real time.
    const auto slowFrames = [](const std::string& text) {
        // Sleeps 30 ms each time a text starting with "Loopback at" passes through the callback.
        if (text.starts_with("Loopback at")) std::this_thread::sleep_for(30ms);
    };
    // The time source is left empty, so examine must time the soak itself.
    DoctorSetup setup{link::boundLibrary(sim::UsbModel::instance().library()),
                      {},
                      pacer,
                      vp.usbPath()->address(),
                      {},
                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(".")},
                      8 * 1024,
                      slowFrames};
    const Report r = examine(setup);
    ASSERT_EQ(r.steps.size(), kStepNames.size());
    const Step& soak = r.steps[5];
    // An 8 KB soak in 4 KB frames yields two found lines.
    ASSERT_EQ(soak.found.size(), 2u) << text(r);
    for (const std::string& line : soak.found) {
        const auto in = line.find(" bytes in ");
        ASSERT_NE(in, std::string::npos) << line;
        // The offset of 10 skips " bytes in ". The number read there must reach at least 0.05,
        // which only happens if the sleeps were measured.
        EXPECT_GE(std::stod(line.substr(in + 10)), 0.05) << line;
    }
}

}  // namespace
}  // namespace drumlo::doctor
