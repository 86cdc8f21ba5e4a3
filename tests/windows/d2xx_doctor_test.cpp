// The USB checks on Windows, over the model of the vendor's D2XX driver:
// the driver and its version, the interfaces it lists, a program holding
// one, then the same EEPROM, MPSSE, soak and identification steps as on
// Linux. Each step fails on the fault it is there to find, with the steps
// that need it left out.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doctor/usb_doctor.h"
#include "link/d2xx_driver.h"
#include "link/d2xx_library.h"
#include "link/link_errors.h"
#include "link/pacer.h"
#include "sim/d2xx_model.h"
#include "support/temp_dir.h"

namespace drumlo::doctor {
namespace {

const std::vector<std::string> kStepNames{
    "FTDI D2XX driver", "Programmer interfaces the driver lists",
    "Other programs",   "Interface EEPROM",
    "MPSSE engine",     "Loopback soak",
    "Programmer"};

struct Checked {
    Report report;
    std::string states;  // one letter per step: o(k), F(ailed), -(skipped)
    std::string text;
};

Checked check(UsbLibraryRef usb, const std::string& onlyAt = {}) {
    testing::TempDir dir;
    link::VirtualPacer pacer;
    DoctorSetup setup{std::move(usb),
                      {},
                      pacer,
                      onlyAt,
                      standardUdevRules(),
                      link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(".")},
                      8 * 1024,
                      {}};
    Checked c{examine(setup), {}, {}};
    for (const Step& s : c.report.steps) {
        c.states += s.state == StepState::Ok ? 'o' : s.state == StepState::Failed ? 'F' : '-';
    }
    for (const auto& line : c.report.lines()) c.text += line + "\n";
    return c;
}

// The checks over model programmers.
Checked checkModel(const std::string& units, const std::string& onlyAt = {}) {
    sim::D2xxModel model(sim::D2xxModel::parseUnits(units));
    const sim::D2xxModel::Use use(model);
    return check(&sim::D2xxModel::functions, onlyAt);
}

bool has(const Checked& c, const std::string& part) {
    return c.text.find(part) != std::string::npos;
}

TEST(D2xxDoctor, EveryStepPassesOnAHealthyUnit) {
    for (const char* units : {"8way-v2", "portable,chip=H"}) {
        const Checked c = checkModel(units);
        EXPECT_EQ(c.states, "ooooooo") << c.text;
        ASSERT_EQ(c.report.steps.size(), kStepNames.size());
        for (std::size_t i = 0; i < kStepNames.size(); ++i) {
            EXPECT_EQ(c.report.steps[i].name, kStepNames[i]);
        }
        EXPECT_TRUE(c.report.ok());
        EXPECT_EQ(c.report.address, "111");
        EXPECT_TRUE(has(c, "D2XX 1.0.00")) << c.text;
        EXPECT_TRUE(has(c, "111  \"Dual RS232 A\"  serial \"ZOQA\"  <- the programmer's interface"))
            << c.text;
        EXPECT_TRUE(has(c, "8192 bytes in")) << c.text;
    }
}

TEST(D2xxDoctor, TheInterfaceAtAnAddressIsTheOneChecked) {
    const Checked c = checkModel("single-v2;keyfob", "121");
    EXPECT_EQ(c.states, "ooooooo") << c.text;
    EXPECT_EQ(c.report.address, "121");
    EXPECT_TRUE(has(c, "Keyfob")) << c.text;

    const Checked none = checkModel("single-v2", "0x999");
    EXPECT_EQ(none.states, "oF-----") << none.text;
    EXPECT_TRUE(has(none, "No programmer's USB interface is plugged in at 0x999")) << none.text;
}

TEST(D2xxDoctor, EachFailingStepSaysWhatToDo) {
    struct Case {
        const char* units;
        const char* states;
        const char* advice;  // part of the failed step's advice
    };
    const Case cases[] = {
        {"", "oF-----", "Plug the programmer's USB cable in"},
        {"single-v2,no-isp", "ooooooF", "the programmer behind it does not answer"},
    };
    for (const auto& c : cases) {
        const Checked r = checkModel(c.units);
        EXPECT_EQ(r.states, c.states) << c.units << "\n" << r.text;
        EXPECT_FALSE(r.report.ok()) << c.units;
        EXPECT_TRUE(has(r, c.advice)) << c.units << "\n" << r.text;
    }
}

// No driver installed (these tests run where there is none): the first
// step says which library and where it comes from.
TEST(D2xxDoctor, AMissingDriverIsTheFirstStepsFailure) {
    const Checked c = check([]() -> const link::D2xxFunctions& { return link::d2xxLibrary(); });
    EXPECT_EQ(c.states, "F------") << c.text;
    EXPECT_TRUE(has(c, "The FTDI D2XX driver is not installed")) << c.text;
    EXPECT_TRUE(has(c, "Install the D2XX driver from the D2XX drivers page")) << c.text;
}

// The driver reads no strings from a device another program holds open.
link::D2xxStatus DRUMLO_D2XX_CALL oneDevice(std::uint32_t* count) {
    *count = 1;
    return 0;
}
link::D2xxStatus DRUMLO_D2XX_CALL heldElsewhere(std::uint32_t, std::uint32_t* flags,
                                                std::uint32_t* type, std::uint32_t* id,
                                                std::uint32_t* location, char* serial,
                                                char* description, link::D2xxHandle* handle) {
    *flags = link::kD2xxFlagOpened;
    *type = link::kD2xxDevice2232C;
    *id = 0;
    *location = 0;
    serial[0] = '\0';
    description[0] = '\0';
    *handle = nullptr;
    return 0;
}
link::D2xxStatus DRUMLO_D2XX_CALL someVersion(std::uint32_t* version) {
    *version = 0x00021236;
    return 0;
}

TEST(D2xxDoctor, AnInterfaceHeldByAnotherProgramIsNamed) {
    static link::D2xxFunctions held;
    held.FT_CreateDeviceInfoList = &oneDevice;
    held.FT_GetDeviceInfoDetail = &heldElsewhere;
    held.FT_GetLibraryVersion = &someVersion;
    const Checked c = check([]() -> const link::D2xxFunctions& { return held; });
    EXPECT_EQ(c.states, "ooF----") << c.text;
    EXPECT_TRUE(has(c, "D2XX 2.12.36")) << c.text;
    EXPECT_TRUE(has(c, "(held by another program: its strings cannot be read)")) << c.text;
    EXPECT_TRUE(has(c, "Another program holds the interface")) << c.text;
}

}  // namespace
}  // namespace drumlo::doctor
