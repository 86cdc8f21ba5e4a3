// Slot details: a stored header turned back into the window's settings. The
// round trips build a program, apply its header to a window set up
// differently and build again: the second header must equal the first byte
// for byte. The other tests take single fields of a header.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devices/device_list.h"
#include "program/slot_details.h"
#include "program/upload_bench.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"

namespace drumlo::program {
namespace {

using storage::ProgramList;
using storage::SlotHeader;

// The list a programmer holding this header shows.
void listOf(const SlotHeader& h, ProgramList& list) {
    // Parses the header from offset 0 into a cleared list, starting from page 0 and the ISP
    // family. ASSERT_EQ records a fatal failure unless the parser reports kHeaderParsed.
    list.clear();
    std::int32_t page = 0;
    Family family = Family::Isp;
    ASSERT_EQ(storage::parseSlotHeader(h.bytes(), 0, page, 31, family, list),
              storage::kHeaderParsed);
}

using Target = ProgrammerKind;

// One round-trip case: the programmer kind, family and device to build for, plus an optional
// callback that adjusts settings once the flash file, and by default an EEPROM file, are in place.
struct RoundTrip {
    const char* name;
    Target target;
    Family family;
    const char* device;
    std::function<void(UploadBench&)> settings;  // on top of a small flash file
    // When true, a one-byte EEPROM file is built and named in the second window too. The
    // every-device test turns it off for devices with no EEPROM.
    bool eeprom = true;
    // Devices the programmer cannot store a program for are passed over.
    bool skipUnbuildable = false;
};

// Builds the program in a window, then in a second window left on its
// defaults: the same files are named, the slot's details applied, and the
// program built again.
void roundTrip(const RoundTrip& c) {
    // Tags every failure below with the case name, since all cases run through this one function.
    SCOPED_TRACE(c.name);
    UploadBench a(c.target);
    a.family(c.family);
    a.device(c.device);
    // A four-byte flash image at address 0 and a single EEPROM byte at address 1 are all the build
    // needs as input.
    a.flash({{0, {0x0C, 0x94, 0x34, 0x00}}});
    if (c.eeprom) a.eeprom({{1, {0x42}}});
    // The callback runs last, after family, device and files are set, so its settings are the ones
    // the build sees.
    if (c.settings) c.settings(a);
    const UploadResult first = a.add();
    // Only NotRun counts as unbuildable. Any other result but Built fails the case and prints the
    // bench's texts.
    if (c.skipUnbuildable && first == UploadResult::NotRun) return;
    ASSERT_EQ(first, UploadResult::Built) << ::testing::PrintToString(a.texts());
    const SlotHeader built = a.ctx.header;
    // Checks the built header's own checksum before it is parsed and compared.
    ASSERT_TRUE(built.checksumValid());

    UploadBench b(c.target);
    // The second window gets the same flash and EEPROM files and, when the first one programmed a
    // user row, that row's data, file and size. Everything else has to come back through the slot
    // header.
    b.w.setup.setFlashFile(a.w.data.flashFile);
    if (c.eeprom) b.w.setup.setEepromFile(a.w.data.eepromFile);
    if (a.w.data.programUserRow) {
        b.w.data.userRow = a.w.data.userRow;
        b.w.data.userRowFile = a.w.data.userRowFile;
        b.w.data.userRowSize = a.w.data.userRowSize;
    }
    // With the description cleared, the second header matches only if showSlotDetails restores the
    // description from the stored one.
    b.w.setup.filesBox.descriptionField.text.clear();
    ProgramList list;
    listOf(built, list);
    // showSlotDetails reads entry 1 of the list that listOf just filled.
    ASSERT_TRUE(showSlotDetails(b.w.setup, list, 1));
    // Once applying returns, both the stored-settings flag and the first-load flag must be false
    // again.
    EXPECT_FALSE(b.w.settings.applyingStoredSettings);
    EXPECT_FALSE(b.w.data.firstLoad);
    EXPECT_EQ(b.w.data.family, c.family);
    EXPECT_EQ(b.w.data.deviceName, a.w.data.deviceName);
    ASSERT_EQ(b.add(), UploadResult::Built) << ::testing::PrintToString(b.texts());
    // Comparing printed forms makes a mismatch show both byte arrays, not just a failed equality.
    EXPECT_EQ(::testing::PrintToString(b.ctx.header.bytes()),
              ::testing::PrintToString(built.bytes()));
}

// Turns the serial number on with the given address, start value, byte count, byte order, and
// whether it sits in the user row.
void serialNumber(UploadBench& b, std::uint16_t location, std::uint32_t value, int length,
                  bool lsbFirst, bool userRow = false) {
    auto& s = b.w.settings;
    s.serialNumberUsed = true;
    s.serialLocation = location;
    s.serialStart = value;
    s.serialLength = length;
    s.serialLsbFirst = lsbFirst;
    s.serialInUserRow = userRow;
}

// Switches user-row programming on with a 32-byte row whose first byte is 0x5A, and names a
// calib.hex path inside the bench's directory.
void userRow(UploadBench& b) {
    auto& d = b.w.data;
    d.userRow.set(0, 0x5A);
    d.userRowFile = b.dir.file("calib.hex");
    d.userRowSize = 32;
    d.programUserRow = true;
}

// Each case moves options away from their defaults for one programmer kind and family, so any
// field the header does not restore shows up as a byte difference.
TEST(SlotDetails, RoundTripPerFamily) {
    const RoundTrip cases[] = {
        {"classic ISP on an 8-way, serial number, count limit, slow clock", kEightWayV1,
         Family::Isp, "ATmega328/A/P/PA",
         [](UploadBench& b) {
             auto& s = b.w.setup;
             s.setProgramFuses(true);
             s.setProgramFusesFirst(true);
             s.onIspClockChosen(7);
             s.setLimitPrograms(true);
             s.optionsBox.programCountField.setValue(1234);
             s.optionsBox.errorRepeatCount.setValue(9);
             s.onVccSliderMoved(170);
             s.setSkipFf(true);
             s.setResetPulse(true);
             s.setMatchDeviceId(false);
             b.w.data.lowFuse = 0xE2;
             b.w.data.highFuse = 0xD1;
             b.w.data.extFuse = 0xFD;
             b.w.data.lockBits = 0xFC;
             serialNumber(b, 0x0102, 0x00ABCDEF, 3, false);
         }},
        {"classic ISP on a third-version handheld", kEightWayV3, Family::Isp, "ATtiny85",
         [](UploadBench& b) {
             b.w.setup.onIspClockChosen(3);
             serialNumber(b, 0x10, 77, 2, true);
         }},
        {"keyfob", kKeyfob, Family::Isp, "ATmega328/A/P/PA",
         [](UploadBench& b) { b.w.setup.onIspClockChosen(0); }},
        {"classic JTAG, medium speed", kSingleV2, Family::Jtag, "ATmega128",
         [](UploadBench& b) {
             b.w.setup.onJtagSpeedChosen(2);
             b.w.setup.setProgramFuses(true);
             b.w.data.highFuse = 0x08;
         }},
        {"Xmega through PDI with user row and separate EEPROM erase", kEightWayV2, Family::Pdi,
         "ATxmega128A1",
         [](UploadBench& b) {
             b.w.setup.setProgramFuses(true);
             b.w.setup.onPdiTpiBaudChosen(2);
             b.w.setup.setVerifyFlash(true);
             b.w.setup.setSkipEepromVerify(true);
             b.w.data.lowFuse = 0xF0;
             b.w.data.extFuse2 = 0xBE;
             b.w.data.lockBits = 0xFC;
             userRow(b);
         }},
        {"Xmega with FUSEBYTE6", kEightWayV2, Family::Pdi, "ATxmega32E5",
         [](UploadBench& b) {
             b.w.setup.setProgramFuses(true);
             b.w.data.extFuse3 = 0x3F;
         }},
        {"Xmega through JTAG", kEightWayV2, Family::Jtag, "ATxmega128A1",
         [](UploadBench& b) { b.w.setup.setProgramFuses(true); }},
        {"TPI without HVP entry", kEightWayV3, Family::Tpi, "ATtiny10",
         [](UploadBench& b) {
             b.w.setup.setProgramFuses(true);
             b.w.setup.setTpiHvp(false);
             b.w.setup.onPdiTpiBaudChosen(3);
             b.w.data.lowFuse = 0xFE;
             b.w.data.lockBits = 0xFC;
         },
         false},
        {"UPDI with 12 V pulse, lock, user row and a serial number in it", kEightWayV3,
         Family::Updi, "AVR64DD28",
         [](UploadBench& b) {
             b.w.setup.setProgramFuses(true);
             b.w.setup.setVerifyFlash(true);
             b.w.setup.onUpdiBaudChosen(2);
             b.w.data.updiFuses[1] = 0x54;
             b.w.data.updiFuses[8] = 0x12;
             b.w.data.lockBits = 0x5C;
             userRow(b);
             serialNumber(b, 0x0A, 0x1234, 2, false, true);
         }},
        {"UPDI on the third-version keyfob", kKeyfobV3, Family::Updi, "ATtiny1614",
         [](UploadBench& b) {
             b.w.setup.setProgramFuses(true);
             b.w.setup.onUpdiBaudChosen(1);
             serialNumber(b, 0x41, 0xFFFF, 2, true);
         }},
        {"UPDI on a third-version portable", kPortableV3, Family::Updi, "ATmega4809",
         [](UploadBench& b) {
             b.w.setup.setProgramFusesFirst(true);
             serialNumber(b, 0x0100, 0xDEADBEEF, 4, true);
         }},
    };
    for (const auto& c : cases) roundTrip(c);
}

// Every device of every family a programmer offers, with its defaults.
TEST(SlotDetails, RoundTripEveryDevice) {
    // For each of three programmer kinds, a probe window lists the families and each family's
    // device choices, and every device is round-tripped with default settings. EEPROM is used only
    // when the device has some, and devices the programmer cannot build for are skipped.
    for (const Target t : {kEightWayV3, kSingleV2, kKeyfobV3}) {
        SetupWindow probe(t);
        for (std::size_t fi = 0; fi < probe.setup.deviceBox.familyCodes.size(); ++fi) {
            const Family f = probe.setup.deviceBox.familyCodes[fi];
            probe.setup.selectFamily(static_cast<int>(fi));
            for (const auto& name : probe.setup.deviceBox.deviceChoice.items) {
                const auto* d = devices::deviceList().byName(name);
                ASSERT_NE(d, nullptr) << name;
                roundTrip({name.c_str(), t, f, name.c_str(), nullptr, d->eepromSize() > 0, true});
                // Stops at the first failing device so that one broken case does not repeat across
                // the whole list.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A built program's header with some bytes changed, applied to a fresh window.
struct Applied {
    // Builds a one-byte flash program in a, lets change edit a copy of the built header's bytes,
    // and parses the result into list. w is a separate fresh window of the same kind, and apply()
    // writes into it, so nothing from a's setup reaches what is checked.
    Applied(Target t, const std::function<void(UploadBench&)>& build,
            const std::function<void(SlotHeader::Bytes&)>& change)
        : a(t), w(t) {
        a.flash({{0, {1}}});
        if (build) build(a);
        EXPECT_EQ(a.add(), UploadResult::Built) << ::testing::PrintToString(a.texts());
        auto bytes = a.ctx.header.bytes();
        if (change) change(bytes);
        listOf(SlotHeader(bytes), list);
    }
    bool apply() { return showSlotDetails(w.setup, list, 1); }

    UploadBench a;
    SetupWindow w;
    ProgramList list;
};

// Bytes 238 and 239 hold the limit high byte first, so 00 0A gives 10, with kCountLimit set in
// byte 131. The label shows the value as four hex digits and is hidden on kKeyfobV3.
TEST(SlotDetails, CountLimitAndItsLabel) {
    for (const ProgrammerKind kind : {kEightWayV2, kKeyfobV3}) {
        Applied t(kind, nullptr, [](auto& b) {
            b[131] |= storage::option_flags::kCountLimit;
            b[238] = 0x00;
            b[239] = 0x0A;
        });
        ASSERT_TRUE(t.apply());
        EXPECT_TRUE(t.w.setup.optionsBox.limitProgramsBox.checked);
        EXPECT_TRUE(t.w.setup.optionsBox.programCountField.enabled);
        EXPECT_EQ(t.w.setup.optionsBox.programCountField.value, 10);
        EXPECT_EQ(t.w.setup.optionsBox.programsLeftLabel.caption, "Current : 000A");
        EXPECT_EQ(t.w.setup.optionsBox.programsLeftLabel.visible, kind != kKeyfobV3);
    }
    // A header without the flag must undo a limit and a label that are already switched on in the
    // window.
    Applied off(kEightWayV2, nullptr, nullptr);
    off.w.setup.setLimitPrograms(true);
    off.w.setup.optionsBox.programsLeftLabel.visible = true;
    ASSERT_TRUE(off.apply());
    EXPECT_FALSE(off.w.setup.optionsBox.limitProgramsBox.checked);
    EXPECT_FALSE(off.w.setup.optionsBox.programCountField.enabled);
    EXPECT_FALSE(off.w.setup.optionsBox.programsLeftLabel.visible);
}

// The stored speed code is read back into a choice position, from byte 99 for ISP and JTAG and
// from byte 134 otherwise. Known codes select their position: 255 gives ISP position 7, and 25
// gives JTAG position 3. An unknown code leaves the ISP, JTAG and PDI choices where they were, but
// resets UPDI and TPI to the first position.
TEST(SlotDetails, SpeedCodesWithoutAChoice) {
    struct Case {
        Target target;
        Family family;
        const char* device;
        std::uint8_t code;
        int before;  // the choice before; -1: not set
        int after;
    };
    const Case cases[] = {
        {kEightWayV2, Family::Isp, "ATtiny85", 255, 2, 7},  // "Slowest"
        {kEightWayV2, Family::Isp, "ATtiny85", 1, 2, 2},    // no choice: left as it was
        {kEightWayV2, Family::Jtag, "ATmega128", 25, 1, 3},
        {kEightWayV2, Family::Jtag, "ATmega128", 7, 1, 1},
        {kKeyfobV3, Family::Updi, "ATtiny1614", 10, 2, 0},  // type 6 stores the first choice as 10
        {kEightWayV2, Family::Updi, "ATtiny1614", 77, 2, 0},  // UPDI: anything unknown is the first
        {kEightWayV2, Family::Tpi, "ATtiny10", 77, 2, 0},
        {kEightWayV2, Family::Pdi, "ATxmega128A1", 9, 0, 2},
        {kEightWayV2, Family::Pdi, "ATxmega128A1", 77, 1, 1},  // PDI: left as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(familyCode(c.family)) + " code " + std::to_string(c.code));
        const std::size_t at = c.family == Family::Isp || c.family == Family::Jtag ? 99 : 134;
        Applied t(
            c.target,
            [&](UploadBench& b) {
                b.family(c.family);
                b.device(c.device);
            },
            [&](auto& b) { b[at] = c.code; });
        auto& s = t.w.setup;
        const auto choice = [&]() -> forms::Choice& {
            switch (c.family) {
                case Family::Isp:
                    return s.deviceBox.ispClockChoice;
                case Family::Jtag:
                    return s.deviceBox.jtagSpeedChoice;
                case Family::Updi:
                    return s.deviceBox.updiBaudChoice;
                default:
                    return s.deviceBox.pdiTpiBaudChoice;
            }
        };
        // The window's family and its previous choice are set before applying, so an untouched
        // choice can be told apart from a reset one. ISP goes through onIspClockChosen so that
        // programmerSpeed is set as well.
        s.selectFamily(s.familyIndex(c.family));
        if (c.family == Family::Isp) {
            s.onIspClockChosen(c.before);
        } else {
            choice().select(c.before);
        }
        ASSERT_TRUE(t.apply());
        EXPECT_EQ(choice().selectedIndex, c.after);
        // For ISP, the data's programmerSpeed must also follow the restored position.
        if (c.family == Family::Isp) {
            EXPECT_EQ(t.w.data.programmerSpeed, c.after);
        }
    }
}

// Verify-flash is switched off in the window, and applying a slot built on kEightWayV2's default
// family must switch it back on in both the box and the data.
TEST(SlotDetails, ClassicSlotAlwaysVerifiesFlash) {
    Applied t(kEightWayV2, nullptr, nullptr);
    t.w.setup.setVerifyFlash(false);
    ASSERT_FALSE(t.w.data.verifyFlash);
    ASSERT_TRUE(t.apply());
    EXPECT_TRUE(t.w.setup.optionsBox.verifyFlashBox.checked);
    EXPECT_TRUE(t.w.data.verifyFlash);
}

// The header's stored device bytes are changed so that no listed device matches. Applying then
// selects the list's first device with that device's own fuse values, replacing the 0x12 low fuse,
// and resets lastIspDevice to 0.
TEST(SlotDetails, DeviceNotListedFallsBackToTheFirstWithItsDefaults) {
    Applied t(
        kEightWayV2,
        [](UploadBench& b) {
            b.device("ATtiny85");
            b.w.data.lowFuse = 0x12;
        },
        [](auto& b) {
            b[84] = 0x1E;
            b[85] = 0x00;
            b[86] = 0x00;
            for (int i = 59; i < 71; ++i) b[i] = 'Q';
        });
    ASSERT_TRUE(t.apply());
    auto& s = t.w.setup;
    EXPECT_EQ(s.deviceBox.deviceChoice.selectedIndex, 0);
    const auto* first = devices::deviceList().byName(s.deviceBox.deviceChoice.items[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.device(), first);
    EXPECT_EQ(t.w.data.deviceName, first->name());
    // A fresh window selecting the same device supplies the fuse values to expect.
    SetupWindow fresh(kEightWayV2);
    fresh.setup.selectDevice(first->name());
    EXPECT_EQ(t.w.data.lowFuse, fresh.data.lowFuse);
    EXPECT_EQ(t.w.data.highFuse, fresh.data.highFuse);
    EXPECT_EQ(t.w.settings.lastIspDevice, 0);
}

// Two devices share a signature; the name stored in the header tells them apart.
TEST(SlotDetails, SharedSignatureTakesTheStoredName) {
    // Builds and applies each name in turn; each must come back as itself in both the data and the
    // device choice.
    for (const char* name : {"ATxmega128A1", "ATxmega128A1U"}) {
        Applied t(
            kEightWayV2,
            [&](UploadBench& b) {
                b.family(Family::Pdi);
                b.device(name);
            },
            nullptr);
        ASSERT_TRUE(t.apply());
        EXPECT_EQ(t.w.data.deviceName, name);
        EXPECT_EQ(t.w.setup.deviceBox.deviceChoice.selectedText(), name);
    }
}

// Writes header bytes 229 to 237 directly: 229 is the length (3 comes back as serialLength), 230
// the flags, 231 and 232 the address low byte first (02 01 gives 0x0102), and 234 to 237 the start
// value. Flags 0xFE and 0xFC differ in one bit, which flips the byte order, so 1,0,0,0 reads as 1
// or as 0x01000000 = 16777216. With 0xFF the serial number is unused and the window's preset
// 0x0333, 99 and 4 stay.
TEST(SlotDetails, SerialNumberSettings) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        std::uint8_t location[2];
        std::uint8_t start[4];
        bool used;
        std::uint16_t snlocation;
        std::uint32_t value;
        bool lsbFirst;
    };
    const Case cases[] = {
        {"least significant first", 0xFE, {0x02, 0x01}, {1, 0, 0, 0}, true, 0x0102, 1, true},
        {"most significant first", 0xFC, {0x02, 0x01}, {1, 0, 0, 0}, true, 0x0102, 16777216, false},
        {"no serial number", 0xFF, {0, 0}, {0, 0, 0, 0}, false, 0x0333, 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Applied t(kEightWayV3, nullptr, [&](auto& b) {
            b[229] = 3;
            b[230] = c.flags;
            b[231] = c.location[0];
            b[232] = c.location[1];
            for (int i = 0; i < 4; ++i) b[234 + i] = c.start[i];
        });
        // The window is preset to other values so each restored field can be seen being
        // overwritten.
        auto& s = t.w.settings;
        s.serialNumberUsed = true;
        s.serialLocation = 0x0333;
        s.serialStart = 99;
        s.serialLsbFirst = false;
        s.serialLength = 4;
        ASSERT_TRUE(t.apply());
        EXPECT_EQ(s.serialNumberUsed, c.used);
        EXPECT_EQ(s.serialLocation, c.snlocation);
        EXPECT_EQ(s.serialStart, c.value);
        EXPECT_EQ(s.serialLsbFirst, c.lsbFirst);
        EXPECT_EQ(s.serialLength, c.used ? 3 : 4);
        EXPECT_EQ(t.w.setup.filesBox.serialNumberStatus.caption, c.used ? "On" : "Off");
    }
    // "Off" only where the window offers serial numbers.
    Applied old(kEightWayV2, nullptr, nullptr);
    ASSERT_TRUE(old.apply());
    EXPECT_EQ(old.w.setup.filesBox.serialNumberStatus.caption, "");
}

// For UPDI, byte 231 counts 32-byte EEPROM pages and byte 232 is the offset inside the page, so 3
// and 5 give 3 × 32 + 5 = 101.
TEST(SlotDetails, UpdiSerialLocationCountsEepromPages) {
    Applied t(
        kEightWayV3,
        [](UploadBench& b) {
            b.family(Family::Updi);
            b.device("AVR64DD28");
        },
        [](auto& b) {
            b[229] = 2;
            b[230] = 0xFC;  // used, most significant first, in the user row
            b[231] = 3;
            b[232] = 5;
        });
    ASSERT_TRUE(t.apply());
    const auto& s = t.w.settings;
    EXPECT_EQ(s.serialLocation, 3 * 32 + 5);
    EXPECT_TRUE(s.serialInUserRow);
    EXPECT_FALSE(s.serialLsbFirst);
}

// Labels 0, 1 and 2 show the EEPROM, flash and ELF file names read back from the header, without
// their path. The EEPROM label keeps two trailing spaces, and an unused label is empty.
TEST(SlotDetails, ReadLabelsAndElfBuiltSlot) {
    Applied plain(
        kEightWayV2,
        [](UploadBench& b) {
            b.eeprom({{0, {1}}});
        },
        nullptr);
    ASSERT_TRUE(plain.apply());
    const auto& labels = plain.w.setup.filesBox.fileReadLabels;
    EXPECT_EQ(labels[1].caption, "Filename Read (No path) : flash.hex");
    EXPECT_EQ(labels[0].caption, "Filename Read (No path) : eeprom.hex  ");
    EXPECT_EQ(labels[2].caption, "");
    EXPECT_FALSE(plain.w.data.elfFileLoaded);

    // Setting kFromElf in byte 132 and putting a space-padded name at byte 39 marks the slot as
    // built from an ELF file. The ELF label then shows the trimmed name, the flash label is
    // cleared, and the window's own ELF field keeps its text.
    Applied elf(kEightWayV2, nullptr, [](auto& b) {
        b[132] |= storage::interface_flags::kFromElf;
        const std::string name = "blink.elf           ";
        std::copy(name.begin(), name.end(), b.begin() + 39);
    });
    elf.w.setup.filesBox.elfFileField.text = "other.elf";
    ASSERT_TRUE(elf.apply());
    const auto& l = elf.w.setup.filesBox.fileReadLabels;
    EXPECT_TRUE(elf.w.data.elfFileLoaded);
    EXPECT_EQ(l[2].caption, "Filename Read (No path) : blink.elf");
    EXPECT_EQ(l[1].caption, "");
    EXPECT_EQ(elf.w.setup.filesBox.elfFileField.text, "other.elf");
}

// Three cases apply nothing. A locked programmer prompts and returns false. An empty slot returns
// false with no prompt and leaves the stored-settings flag off. A demo context, or a context over
// an empty list, makes showSelectedSlotDetails return false. The last call, with demo off and the
// real list, succeeds and brings the description back as Blink.
TEST(SlotDetails, NothingAppliedWhenLockedEmptyOrDemo) {
    {
        Applied t(kEightWayV2, nullptr, nullptr);
        t.w.data.locked = true;
        t.w.setup.filesBox.descriptionField.text = "kept";
        EXPECT_FALSE(t.apply());
        EXPECT_EQ(t.w.prompt.texts(), std::vector<std::string>{"Programmer is Locked."});
        EXPECT_EQ(t.w.setup.filesBox.descriptionField.text, "kept");
    }
    {
        Applied t(kEightWayV2, nullptr, [](auto& b) {
            b = SlotHeader::emptySlot(0xFFFF, 16, 5).bytes();
            b[2] = 0;
        });
        t.w.setup.filesBox.descriptionField.text = "kept";
        EXPECT_FALSE(t.apply());
        EXPECT_TRUE(t.w.prompt.texts().empty());
        EXPECT_EQ(t.w.setup.filesBox.descriptionField.text, "kept");
        EXPECT_FALSE(t.w.settings.applyingStoredSettings);
    }
    {
        Applied t(kEightWayV2, nullptr, nullptr);
        UploadContext ctx(t.w.setup, t.list, standardTarget(kEightWayV2));
        ctx.selectedRow = 1;
        ctx.flags.isDemo = true;
        EXPECT_FALSE(showSelectedSlotDetails(ctx));
        ctx.flags.isDemo = false;
        ProgramList none;
        UploadContext empty(t.w.setup, none, standardTarget(kEightWayV2));
        empty.selectedRow = 1;
        EXPECT_FALSE(showSelectedSlotDetails(empty));
        EXPECT_TRUE(showSelectedSlotDetails(ctx));
        EXPECT_EQ(t.w.setup.filesBox.descriptionField.text, "Blink");
    }
}

// Clicking a grid row copies only what the row text holds. The leading "002" becomes the slot
// caption and number, and the text after the space, cut to 28 characters, becomes the description
// in both fields. The file labels are cleared and the device is left alone.
TEST(SlotDetails, GridClickShowsTheRowOnly) {
    SetupWindow w(kEightWayV2);
    ProgramList list;
    UploadContext ctx(w.setup, list, standardTarget(kEightWayV2));
    w.setup.filesBox.fileReadLabels[0].caption = w.setup.filesBox.fileReadLabels[1].caption = "old";
    const std::string device = w.data.deviceName;
    selectGridRow(ctx, 2, "002 A description of exactly twenty-eight+more");
    EXPECT_EQ(ctx.selectedRow, 2);
    EXPECT_EQ(w.setup.filesBox.descriptionField.text, "A description of exactly twe");
    EXPECT_EQ(w.setup.selectedDescriptionField.text, w.setup.filesBox.descriptionField.text);
    EXPECT_EQ(w.setup.selectedSlotCaption.caption, "002");
    EXPECT_EQ(w.setup.selectedSlotNumber.caption, "002");
    EXPECT_EQ(w.setup.filesBox.fileReadLabels[0].caption, "");
    EXPECT_EQ(w.setup.filesBox.fileReadLabels[1].caption, "");
    EXPECT_EQ(w.data.deviceName, device);
    // Row 0 is ignored, so selectedRow stays at 2.
    selectGridRow(ctx, 0, "title");
    EXPECT_EQ(ctx.selectedRow, 2);
}

}  // namespace
}  // namespace drumlo::program
