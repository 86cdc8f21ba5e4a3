// The firmware update against the virtual programmer's microcontroller: every
// microcontroller, the fuse rules, refusals before the erase, and the erase
// after a failed verification.

#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/firmware_updater.h"
#include "firmware_files.h"
#include "sim/virtual_programmer.h"
#include "temp_dir.h"
#include "support/scripted_prompt.h"

namespace drumlo::firmware {
namespace {

using link::ProgrammerError;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Whether an ISP instruction starting with pattern went out: instructions
// are the 4-byte groups of the clock-bytes-out frames (0x31, length, data).
bool sent(const sim::VirtualProgrammer& vp, const Bytes& pattern) {
    return std::any_of(vp.writeLog.begin(), vp.writeLog.end(), [&](const Bytes& w) {
        if (w.size() < 7 || w[0] != 0x31) return false;
        for (std::size_t at = 3; at + 4 <= w.size(); at += 4) {
            if (std::equal(pattern.begin(), pattern.end(),
                           w.begin() + static_cast<std::ptrdiff_t>(at))) {
                return true;
            }
        }
        return false;
    });
}

// A programmer with old firmware, identified once, and a firmware file of
// the version the catalogue requires.
struct Rig {
    explicit Rig(const std::string& kind, std::size_t imageBytes = 0x1800)
        : vp(sim::parseVirtualTarget(kind + ",fw=0x10")),
          env{dir.file("settings"), dir.file("data"), "help@example.org"},
          prog(vp, pacer, prompt, id, env),
          upd(prog) {
        testing::writeSettings(env.settingsFolder);
        std::filesystem::create_directories(env.dataFolder);
        EXPECT_THROW(prog.identify(), link::FirmwareUpdateNeeded);
        upd.onStatus = [this](const std::string& s) { messages.push_back(s); };
        upd.onProgress = [this](std::int32_t i, std::int32_t n) { lastProgress = {i, n}; };
        file = firmwareFilePath(env.settingsFolder, id.firmwareFile);
        plain = testing::firmwareText(id.requiredFirmwareVersion, imageBytes);
        std::ofstream(file, std::ios::binary) << testing::firmwareFile(plain);
        vp.logWrites = true;
    }

    std::uint8_t versionAfter() {
        prog.identify();
        return prog.identity().loadedFirmwareVersion;
    }

    TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::LinkEnvironment env;
    link::Programmer prog;
    FirmwareUpdater upd;
    std::string file;
    std::string plain;
    std::vector<std::string> messages;
    std::pair<std::int32_t, std::int32_t> lastProgress;
};

struct McuCase {
    const char* kind;
    const char* signature;
    std::uint16_t pageSize;
    std::int32_t flashSize;
    std::uint8_t low;
    std::optional<std::uint8_t> ext;  // written extended fuse
};

const McuCase kMcus[] = {
    {"single-v1", "1E9306", 64, 0x2000, 0x2F, std::nullopt},
    {"keyfob", "1E9306", 64, 0x2000, 0xAF, std::nullopt},
    {"8way-v3", "1E9404", 128, 0x4000, 0xEF, 0xF9},
    {"keyfob-v3", "1E9516", 128, 0x8000, 0xEF, 0xFD},
    {"portable", "1E9702", 256, 0x20000, 0x2F, 0xFF},
};

void PrintTo(const McuCase& c, std::ostream* os) {
    *os << c.kind;
}

class UpdateEachMicrocontroller : public ::testing::TestWithParam<McuCase> {};

TEST_P(UpdateEachMicrocontroller, ProgramsFusesFlashAndLockAndRunsTheNewFirmware) {
    const McuCase& c = GetParam();
    Rig rig(c.kind);
    auto& mem = rig.vp.board().memory();
    mem.lowFuse = 0x00;
    mem.highFuse = 0x00;
    mem.extFuse = 0x00;
    const std::int64_t before = rig.pacer.nowMs();

    ASSERT_EQ(rig.upd.update(rig.file), 0);

    EXPECT_EQ(rig.id.deviceSignature, c.signature);
    EXPECT_EQ(rig.upd.pageSize, c.pageSize);
    EXPECT_EQ(rig.upd.flashSize, c.flashSize);
    EXPECT_EQ(mem.lowFuse, c.low);
    EXPECT_EQ(mem.highFuse, 0xD9);
    EXPECT_EQ(sent(rig.vp, {0xAC, 0xA4, 0xFF}), c.ext.has_value());
    if (c.ext) {
        EXPECT_EQ(mem.extFuse, *c.ext);
    }
    EXPECT_EQ(mem.lockBits, 0xFC);
    const auto image = sim::virtualFirmwareImage(rig.id.requiredFirmwareVersion, 0x1800);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), mem.avrFlash.begin()));
    EXPECT_TRUE(std::all_of(mem.avrFlash.begin() + 0x1800, mem.avrFlash.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(rig.upd.updating);
    EXPECT_EQ(rig.upd.fileCheck.size(), 2u);

    const std::vector<std::string> steps{
        "Programming... New Configuration File",
        "Updating programmer... Opening Hardware\rNew Firmware version is 0x" +
            rig.plain.substr(0, 2),
        "Updating programmer... Erasing Firmware File",
        "Updating programmer... Programming Fuses",
        "Updating programmer... Programming Firmware File",
        "Updating programmer... Verifying Firmware File",
        "Updating programmer... Programming Lockbits",
        "Updating programmer... Closing Hardware",
        "Firmware Programming... Completed!"};
    EXPECT_EQ(rig.messages, steps);
    EXPECT_EQ(rig.lastProgress, std::make_pair(c.flashSize, c.flashSize));
    // Every page costs its 50 ms write pause.
    EXPECT_GE(rig.pacer.nowMs() - before, 50 * (c.flashSize / c.pageSize) + 1750 + 1000);

    EXPECT_EQ(rig.versionAfter(), rig.id.requiredFirmwareVersion);
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateEachMicrocontroller, ::testing::ValuesIn(kMcus));

TEST(Update, HighFuseIsWrittenOnlyWhenItDiffers) {
    Rig rig("portable");
    rig.vp.board().memory().highFuse = 0x99;
    rig.vp.board().memory().lowFuse = 0x2F;
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().highFuse, 0x99);
    EXPECT_FALSE(sent(rig.vp, {0xAC, 0xA8, 0xFF}));
    EXPECT_FALSE(sent(rig.vp, {0xAC, 0xA0, 0xFF}));
}

TEST(Update, RefusalsBeforeTheErase) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"missing file", [](Rig& r) { std::filesystem::remove(r.file); },
         "Update File does not exist"},
        {"other version",
         [](Rig& r) {
             std::ofstream(r.file, std::ios::binary)
                 << testing::firmwareFile(testing::firmwareText(0x11, 0x400));
         },
         "Update File version number mismatch"},
        {"other key text",
         [](Rig& r) {
             std::ofstream(r.file, std::ios::binary)
                 << testing::firmwareFile(r.plain, wholeunit::kDefaultPrgKeyText);
         },
         "Update File version number mismatch"},
        {"other microcontroller", [](Rig& r) { r.id.deviceSignature = "1E9702"; },
         "Programmer Type is Wrong. Unable to do firmware update"},
    };
    for (const auto& c : cases) {
        Rig rig("single-v1");
        const Bytes before = rig.vp.board().memory().avrFlash;
        c.spoil(rig);
        try {
            rig.upd.update(rig.file);
            ADD_FAILURE() << c.name;
        } catch (const ProgrammerError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_FALSE(sent(rig.vp, {0xAC, 0x80, 0xFF, 0xFF})) << c.name;
        EXPECT_EQ(rig.vp.board().memory().avrFlash, before) << c.name;
        EXPECT_FALSE(rig.upd.updating);
    }
}

TEST(Update, NoIspAnswerIsReported) {
    Rig rig("single-v2");
    rig.vp.board().faults.noIspAnswer = true;
    EXPECT_THROW(
        {
            try {
                rig.upd.update(rig.file);
            } catch (const ProgrammerError& e) {
                EXPECT_STREQ(e.what(), "Unable to enter ISP Mode");
                throw;
            }
        },
        ProgrammerError);
}

TEST(Update, FailedVerifyLeavesTheChipBlank) {
    Rig rig("8way-v2");
    // A byte whose bit 0 the image clears cannot be programmed.
    const auto image = sim::virtualFirmwareImage(rig.id.requiredFirmwareVersion, 0x1800);
    const auto at = static_cast<int>(std::find_if(image.begin() + 100, image.end(),
                                                  [](std::uint8_t b) { return (b & 1) == 0; }) -
                                     image.begin());
    rig.vp.board().faults.weakFlashByte = at + 1;
    try {
        rig.upd.update(rig.file);
        FAIL();
    } catch (const ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Firmware Update failed - try again or contact Velto Support");
    }
    const auto& flash = rig.vp.board().memory().avrFlash;
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_THROW(rig.prog.identify(), ProgrammerError);  // nothing runs
}

TEST(Update, UnlockedOnceThenLockedAgain) {
    Rig rig("single-v3");
    rig.upd.lockChip = false;
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().lockBits, 0xFF);
    EXPECT_TRUE(rig.upd.lockChip);
    EXPECT_EQ(rig.versionAfter(), rig.id.requiredFirmwareVersion);
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().lockBits, 0xFC);
}

TEST(Update, FileVersionTagAndPaddingAreCut) {
    Rig rig("single-v1");
    std::string lines;
    ASSERT_TRUE(rig.upd.loadUpdateFile(rig.file, lines));
    EXPECT_EQ(rig.upd.fileCheck, "C1");
    EXPECT_EQ(lines.find(' '), std::string::npos);
    // The padding went with the line end that followed it.
    EXPECT_TRUE(rig.plain.substr(2).starts_with(lines));
    EXPECT_TRUE(lines.ends_with(":00000001FF"));
}

}  // namespace
}  // namespace drumlo::firmware
