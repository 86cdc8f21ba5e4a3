// The fuse editor window and the family pages, driven the way the window
// drives them.

#include <gtest/gtest.h>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"
#include "fuses/classic_pages.h"
#include "fuses/fuse_editor.h"
#include "fuses/mega128_page.h"
#include "support/scripted_prompt.h"

namespace drumlo::fuses {
namespace {

using devices::Interface;

// Looks a device up by its list name and throws when it is absent, so a misspelt name fails as an
// error instead of dereferencing null.
const devices::Device& dev(const char* name) {
    const auto* d = devices::deviceList().byName(name);
    if (d == nullptr) throw std::runtime_error(std::string("no device ") + name);
    return *d;
}

// An editor window over its own program settings.
struct Editor {
    // data and prompt are declared before holder, so the FuseEditor is built over members that
    // already exist, since members initialize in declaration order.
    ProgramConfig data;
    testing::ScriptedPrompt prompt;
    FuseEditor holder{data, prompt};

    // Construction goes straight through deviceChanged, so a page for the device and interface is
    // in place before any step of a test.
    Editor(const char* device, devices::Interface hw) { open(device, hw); }
    void open(const char* device, devices::Interface hw) { holder.deviceChanged(dev(device), hw); }
    template <class Page>
    Page& page() {
        auto* p = dynamic_cast<Page*>(holder.page());
        if (p == nullptr) throw std::runtime_error("unexpected page class");
        return *p;
    }
    // The low byte is always set, and high and extended only when given, so the others keep their
    // current values; loadFuseValues then pushes the settings into the page controls.
    void load(std::string low, std::string high = "", std::string ext = "") {
        data.lowFuse = fuseFromText(low);
        if (!high.empty()) data.highFuse = fuseFromText(high);
        if (!ext.empty()) data.extFuse = fuseFromText(ext);
        holder.loadFuseValues();
    }
};

// Returns the index of the first item that starts with prefix (rfind at position 0 is a prefix
// test), or -1. Cases pick lines by their bit code, such as 1111, rather than by position.
int lineOf(const forms::Choice& c, std::string_view prefix) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (c.items[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

const forms::CheckList::Item* item(const forms::CheckList& list, std::string_view caption) {
    return list.find(caption);
}

TEST(Mega128Page, Atmega328LowFuseE2ShowsItsClockLineAndReadsBack) {
    Editor e("ATmega328/A/P/PA", Interface::Eisp);
    // E2 is 11100010. CKDIV8, CKOUT and SUT1 are 1 and show unchecked, SUT0 is 0 and shows
    // checked, and CKSEL 0010 picks its clock line.
    e.load("E2");
    auto& p = e.page<Mega128Page>();
    EXPECT_FALSE(item(p.fuseBitList, "Enable Divide clock by 8 (CKDIV8)")->checked);
    EXPECT_FALSE(item(p.fuseBitList, "Enable Clock Output (CKOUT)")->checked);
    EXPECT_FALSE(item(p.startUpList, "SUT1 Programmed")->checked);
    EXPECT_TRUE(item(p.startUpList, "SUT0 Programmed")->checked);
    EXPECT_EQ(p.clockSourceChoice.selectedText(),
              "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz");
    ASSERT_EQ(p.ckselList.items.size(), 4u);
    EXPECT_EQ(p.ckselList.items[0].caption, "CKSEL3");
    EXPECT_EQ(p.lowFuseBits(), "11100010");

    // Choosing the 1111 line rewrites only the four CKSEL bits, so 11100010 becomes 11101111
    // (0xEF), and the summary lines follow at once.
    p.onClockSourceChosen(lineOf(p.clockSourceChoice, "1111"));
    EXPECT_EQ(devices::bitTextToHex(p.lowFuseBits()), "EF");
    EXPECT_EQ(e.holder.summaryLine1.caption,
              "Low Fuses: 11101111 (0xEF)           High Fuses: 11011001 (0xD9) ");
    EXPECT_EQ(e.holder.summaryLine2.caption,
              "Ext Fuses: 11111111 (0xFF)            Lock Bits: 11111111 (0xFF)");
}

TEST(Mega128Page, OptionItemsFollowTheirFixedOrderAcrossBytes) {
    Editor e("ATmega328/A/P/PA", Interface::Eisp);
    auto& p = e.page<Mega128Page>();
    std::vector<std::string> captions;
    for (const auto& i : p.fuseBitList.items) captions.push_back(i.caption);
    // Low byte first (e f), then the high byte (k + Q D).
    EXPECT_EQ(captions,
              (std::vector<std::string>{
                  "Enable Divide clock by 8 (CKDIV8)", "Enable Clock Output (CKOUT)",
                  "Enable debugWire (DWEN)", "Watchdog Always On (WDTON)",
                  "EEPROM preserved after Chip Erase(EESAVE)", "RESET Pin is I/O (RSTDISBL)"}));
    EXPECT_EQ(p.messageLabel.caption, "Unimplemented Fuses are masked to 1")
        << "the extended byte, set up last, has no SPIEN";
    EXPECT_TRUE(p.bootSizeChoice.visible);
    // D9 is 11011001, whose bits 2 and 1 read 00, and that reading lands on index 3 of the boot
    // size choice.
    EXPECT_EQ(p.bootSizeChoice.selectedIndex, 3) << "BOOTSZ 00 from D9";
    EXPECT_EQ(p.bodDetectLevelChoice.selectedText(), "111 : BOD disabled");
}

TEST(Mega128Page, BodLevelWithFewerLinesTakesTheLastLine) {
    Editor e("ATmega328/A/P/PA", Interface::Eisp);
    e.load("62", "D9", "F8");  // BODLEVEL 000: line 7 does not exist
    auto& p = e.page<Mega128Page>();
    EXPECT_EQ(p.bodDetectLevelChoice.selectedIndex, 3);
    // Falling back to index 3 writes that line's code on read-back, so F8 (11111000) returns as FC
    // (11111100).
    EXPECT_EQ(devices::bitTextToHex(p.extFuseBits()), "FC");
}

TEST(Mega128Page, Attiny1634HasOnlySut0) {
    Editor e("ATtiny1634", Interface::Eisp);
    auto& p = e.page<Mega128Page>();
    ASSERT_EQ(p.startUpList.items.size(), 1u);
    EXPECT_EQ(p.startUpList.items[0].caption, "SUT0 Programmed");
    EXPECT_TRUE(p.bodPowerDownChoice.visible);
    EXPECT_EQ(p.bodPowerDownChoice.selectedText(), "Disabled");
}

TEST(Mega128Page, Atmega406SingleCkselBitKeepsTheRest) {
    Editor e("ATmega406", Interface::Jtag);
    // CD is 11001101, and this device has a single CKSEL bit, bit 0. Choosing the 0 line clears
    // just that bit, giving CC, with the other seven bits kept.
    e.load("CD");
    auto& p = e.page<Mega128Page>();
    ASSERT_EQ(p.ckselList.items.size(), 1u);
    EXPECT_EQ(p.clockSourceChoice.selectedText(), "1 : Calibrated Fast RC Oscillator");
    p.onClockSourceChosen(lineOf(p.clockSourceChoice, "0 :"));
    EXPECT_EQ(devices::bitTextToHex(p.lowFuseBits()), "CC");
}

TEST(Mega128Page, OptionWarningsDependOnFamily) {
    struct Case {
        const char* device;
        devices::Interface hw;
        const char* option;
        bool on;
        const char* text;  // nullptr: no warning
    };
    // The same option can warn differently by family and interface. RSTDISBL on a TPI part points
    // to HVP, clearing RSTDISBL warns of nothing, and disabling JTAGEN warns only when the
    // interface in use is JTAG.
    const Case cases[] = {
        {"ATmega328/A/P/PA", Interface::Eisp, "RSTDISBL", true,
         "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue you will "
         "not be able to program the device again in serial \r\nprogramming mode."},
        {"ATmega328/A/P/PA", Interface::Eisp, "RSTDISBL", false, nullptr},
        {"ATtiny10", Interface::Tpi, "RSTDISBL", true,
         "If you program RSTDISBL fuse, you will need HVP selected to reprogram it"},
        {"ATmega328/A/P/PA", Interface::Eisp, "DWEN", true,
         "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not be "
         "able to program \rthe device again in serial programming mode (ISP)\r\nand will have "
         "to use an AVR ICE."},
        {"ATmega128", Interface::Jtag, "JTAGEN", false,
         "Are you sure you want to disable the JTAGEN FUSE?\r\n\r\nIf you do you will not be able "
         "to program the device again in JTAG \r\nprogramming mode."},
        {"ATmega128", Interface::Eisp, "JTAGEN", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.option);
        Editor e(c.device, c.hw);
        const std::string before = fuseText(e.data.highFuse);
        ASSERT_TRUE(e.holder.page()->setCheck(c.option, c.on));
        if (c.text == nullptr) {
            EXPECT_TRUE(e.prompt.texts().empty());
        } else {
            ASSERT_EQ(e.prompt.texts(), std::vector<std::string>{c.text});
        }
        EXPECT_EQ(fuseText(e.data.highFuse), before) << "a warning changes nothing in the settings";
    }
}

TEST(Mega128Page, XmegaLockSelectsApplicationTableModes) {
    struct Case {
        const char* lock;
        int batMode;
    };
    for (const Case& c : {Case{"F3", 2}, Case{"FB", 1}, Case{"F7", 3}, Case{"FF", 0}}) {
        Editor e("ATxmega128A1U", Interface::Pdi);
        e.data.lockBits = fuseFromText(c.lock);
        // Lock bits are set directly rather than through load, since load touches only the fuse
        // bytes.
        e.holder.loadFuseValues();
        auto& p = e.page<Mega128Page>();
        EXPECT_EQ(p.bootBlockAppTableChoice.selectedIndex, c.batMode) << c.lock;
        EXPECT_EQ(p.bootBlockB0Label.caption, "BLBA");
        EXPECT_EQ(hexByte(p.lockBits()), c.lock);
    }
}

TEST(Mega128Page, XmegaWatchdogByteAndUnmaskedThirdByte) {
    Editor e("ATxmega128A1U", Interface::Pdi);
    // 0x5A splits into the nibbles 0101 and 1010, that is 5 and 10, the window and period indices
    // checked below.
    e.data.extFuse2 = 0x5A;
    e.data.extFuse3 = 0x12;
    e.holder.loadFuseValues();
    e.holder.open();
    auto& p = e.page<Mega128Page>();
    EXPECT_EQ(p.watchdogWindowChoice.selectedIndex, 5) << "line 6";
    EXPECT_EQ(p.watchdogPeriodChoice.selectedIndex, 10) << "line 11";
    EXPECT_TRUE(p.watchdogPeriodChoice.visible);
    EXPECT_FALSE(p.clockSourceChoice.visible);
    EXPECT_EQ(p.clockGroup.caption, "Watchdog Timeout");
    EXPECT_EQ(p.extFuse2Bits(), "01011010");
    EXPECT_EQ(p.extFuse3Bits(), "00010010");
    // For this device extFuse3 is shown as FuseByte 0 and extFuse2 as FuseByte 1, while
    // ATxmega32E5 below labels its third extra byte FuseByte 6.
    EXPECT_EQ(e.holder.summaryLine1.caption,
              "FuseByte 0: 00010010 (0x12)  FuseByte 1: 01011010 (0x5A)  FuseByte 2: 11111111 "
              "(0xFF)  ");

    p.setupWatchdogPeriodLines("0000 : 8ms\r\n0001 : 16ms\r\n");
    p.setupExtFuse2("54329876", "01011010");
    EXPECT_EQ(p.watchdogPeriodChoice.selectedIndex, 1) << "too few lines: the last one";
}

TEST(Mega128Page, FaultDetectionBitsOfFuseByte6) {
    Editor e("ATxmega32E5", Interface::Pdi);
    auto& p = e.page<Mega128Page>();
    // FDACT5 clears only bit 7 of extFuse3, leaving 01111111. rfind at 0 checks only that the
    // summary starts with that text.
    ASSERT_TRUE(p.setCheck("FDACT5", true));
    EXPECT_EQ(p.extFuse3Bits(), "01111111");
    EXPECT_EQ(e.holder.summaryLine1.caption.rfind("FuseByte 6: 01111111 (0x7F)", 0), 0u);
}

TEST(ClassicPages, TableOfSetupAndReadBack) {
    struct Case {
        const char* device;
        const char* low;
        const char* high;
        const char* lowBack;
        const char* highBack;
    };
    // Every row but the last reads back exactly as it was loaded.
    const Case cases[] = {
        {"ATmega163", "D2", "FF", "D2", "FF"},
        {"ATmega163", "3F", "FC", "3F", "FC"},
        {"ATmega323", "F2", "9F", "F2", "9F"},
        // No control stands for ATmega161's SUT bit: it is kept.
        {"ATmega161", "CA", "", "CA", ""},
        {"ATmega161", "DA", "", "DA", ""},
        {"ATtiny12", "52", "", "52", ""},
        {"ATtiny15", "DC", "", "DC", ""},
        {"AT90S2333", "BA", "", "BA", ""},
        {"ATtiny22", "BE", "", "BE", ""},
        {"AT90S8535", "BE", "", "BE", ""},
        {"ATmega103", "BE", "", "BE", ""},
        {"ATmega103", "F9", "", "BD", ""},  // bit 2 is fixed to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.low);
        Editor e(c.device, Interface::Eisp);
        e.load(c.low, c.high);
        // The comparison reads data after copyPageValues, so the values checked are those the page
        // controls hold.
        e.holder.close();
        e.holder.copyPageValues();
        EXPECT_EQ(fuseText(e.data.lowFuse), c.lowBack);
        // Rows with an empty high byte belong to devices checked on the low byte only.
        if (*c.high != 0) {
            EXPECT_EQ(fuseText(e.data.highFuse), c.highBack);
        }
    }
}

TEST(ClassicPages, Mega163ControlsFollowTheBits) {
    Editor e("ATmega163", Interface::Eisp);
    e.load("92", "FC");  // BODLEVEL 1, BODEN 0, SPIEN 0, CKSEL 0010; BOOTSZ 10, BOOTRST 0
    auto& p = e.page<Mega163Page>();
    EXPECT_TRUE(p.spienBox.visible);
    EXPECT_TRUE(p.spienBox.checked);
    EXPECT_EQ(p.brownOutChoice.selectedText(), "Enabled");
    EXPECT_EQ(p.bodLevelChoice.selectedText(), "2.7V (Fuse Clear)");
    EXPECT_EQ(p.clockSourceChoice.selectedIndex, 2);
    EXPECT_EQ(p.resetVectorChoice.selectedText(), "Boot Block");
    EXPECT_TRUE(p.resetVectorChoice.enabled);
    EXPECT_EQ(p.bootSizeChoice.selectedIndex, 1);
    p.onClockSourceChosen(9);
    EXPECT_EQ(devices::bitTextToHex(p.lowFuseBits()), "99");
    // Unchecking SPIEN sets bit 5 to 1, turning 10011001 into 10111001, B9.
    p.setCheck("SPIEN", false);
    EXPECT_EQ(devices::bitTextToHex(p.lowFuseBits()), "B9")
        << "a cleared box leaves SPIEN unprogrammed";
}

TEST(ClassicPages, ListsWriteTheirLetters) {
    struct Pick {
        const char* list;
        int line;
    };
    struct Case {
        const char* device;
        devices::Interface hw;
        const char* low;
        const char* high;
        std::vector<Pick> picks;
        const char* lowBack;
        const char* highBack;
        const char* extBack;
        const char* lockBack;
    };
    const Case cases[] = {
        {"ATmega103", Interface::Eisp, "BE", "", {{"Startup", 0}}, "BC", "", "", "FF"},
        {"ATtiny22", Interface::Eisp, "BE", "", {{"RCEN", 0}}, "BF", "", "", "FF"},
        {"ATtiny12",
         Interface::Eisp,
         "52",
         "",
         {{"ResetDisable", 1}, {"BrownOut", 1}, {"BodLevel", 0}},
         "82",
         "",
         "",
         "FF"},
        {"ATmega163",
         Interface::Eisp,
         "D2",
         "FF",
         {{"BrownOut", 1}, {"BodLevel", 1}, {"BootSize", 2}, {"ResetVector", 1}},
         "12",
         "FA",
         "",
         "FF"},
        {"ATmega163",
         Interface::Eisp,
         "D2",
         "FF",
         {{"BootBlockB0", 3}, {"BootBlockB1", 1}},
         "D2",
         "FF",
         "",
         "E7"},
        {"ATmega328/A/P/PA",
         Interface::Eisp,
         "62",
         "D9",
         {{"BODdetlevel", 2}},
         "62",
         "D9",
         "FD",
         "FF"},
        {"ATtiny1634",
         Interface::Eisp,
         "62",
         "DF",
         {{"BodPD", 1}, {"bodAct", 0}},
         "62",
         "DF",
         "F3",
         "FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Editor e(c.device, c.hw);
        e.load(c.low, c.high);
        for (const Pick& pick : c.picks) {
            SCOPED_TRACE(pick.list);
            // setChoice addresses a list by its name and is expected to succeed for every pick.
            EXPECT_TRUE(e.holder.page()->setChoice(pick.list, pick.line));
        }
        e.holder.copyPageValues();
        EXPECT_EQ(fuseText(e.data.lowFuse), c.lowBack);
        // An empty expected string leaves that byte unchecked.
        if (*c.highBack != 0) {
            EXPECT_EQ(fuseText(e.data.highFuse), c.highBack);
        }
        if (*c.extBack != 0) {
            EXPECT_EQ(fuseText(e.data.extFuse), c.extBack);
        }
        EXPECT_EQ(fuseText(e.data.lockBits), c.lockBack);
    }
}

TEST(ClassicPages, TinyPagesShowUnprogrammedClockBitsAndFixedLockBytes) {
    Editor e("ATtiny12", Interface::Eisp);
    e.load("52");
    auto& p = e.page<Tiny12Page>();
    EXPECT_EQ(p.caption, "Tiny 10/11 Fuses");
    ASSERT_EQ(p.ckselList.items.size(), 4u);
    // 52 is 01010010, and here a checked CKSEL item means the bit is 1. This is the reverse of the
    // SUT items on the Mega128 page, where a checked item meant a 0 bit.
    EXPECT_FALSE(p.ckselList.items[0].checked) << "CKSEL0 is 0";
    EXPECT_TRUE(p.ckselList.items[1].checked) << "CKSEL1 is 1";
    EXPECT_EQ(p.resetDisableChoice.selectedText(), "Pin 1 is Reset");
    EXPECT_EQ(p.brownOutChoice.selectedText(), "Disabled");
    EXPECT_EQ(p.bodLevelChoice.selectedText(), "4.0V (Fuse Set)");
    e.holder.open();
    // Mode 2 programs both low lock bits, giving 11111100 (0xFC).
    p.onLockModeChosen(2);
    EXPECT_EQ(p.lockBits(), 0xFC);
    EXPECT_EQ(e.holder.summaryLine2.caption, "    Lock Bits: 11111100 (0xFC)");

    Editor t2("AT90S2333", Interface::Eisp);
    auto& p2 = t2.page<At90s4433Page>();
    EXPECT_FALSE(p2.resetDisableChoice.visible);
    EXPECT_EQ(p2.ckselList.items.size(), 3u);
    p2.onClockSourceChosen(5);
    EXPECT_EQ(devices::bitTextToHex(p2.lowFuseBits()), "BD");
}

TEST(ClassicPages, BasePageLockModes) {
    Editor e("AT90S1200", Interface::Eisp);
    auto* p = e.holder.page();
    EXPECT_EQ(p->pageClass(), devices::FusePageKind::LockBitsOnly);
    e.holder.open();
    EXPECT_EQ(e.holder.summaryLine1.caption, "");
    EXPECT_EQ(e.holder.summaryLine2.caption, "    Lock Bits: 11111111 (0xFF)");
    // Mode 1 clears bit 1 (T), giving FD, and mode 2 clears bits 2 and 1 (U and T), giving F9.
    for (auto [mode, value] : {std::pair{0, 0xFF}, std::pair{1, 0xFD}, std::pair{2, 0xF9}}) {
        p->onLockModeChosen(mode);
        EXPECT_EQ(p->lockBits(), value);
    }
    p->setupLockBits("11111UT1", "11111011");  // T 1, U 0: no mode, selection stays
    EXPECT_EQ(p->lockModeChoice.selectedIndex, 2);
    // A lock-bits-only page has no low fuse to set up, and setupLockBits refuses an empty value;
    // each throws a different exception type.
    EXPECT_THROW(p->setupLowFuse("11111111", "11111111"), std::logic_error);
    EXPECT_THROW(p->setupLockBits("11111UT1", ""), std::invalid_argument);
}

TEST(FuseEditor, MaskingAndFreeEditing) {
    // Each 1 in the template forces that bit to 1 and each letter keeps the value's bit. With
    // 0x00, 111111hg gives 11111100 (FC), 11111UT1 gives 11111001 (F9), and an all-letter template
    // keeps 00.
    EXPECT_EQ(FuseEditor::maskFuses("111111hg", 0x00), 0xFC);
    EXPECT_EQ(FuseEditor::maskFuses("11111UT1", 0x00), 0xF9);
    EXPECT_EQ(FuseEditor::maskFuses("efSRFCBA", 0x00), 0x00);

    Editor e("ATmega328/A/P/PA", Interface::Eisp);
    // With true as the first argument the binary form is used: binary fields are shown, hex fields
    // hidden, and rows for bytes this device lacks are hidden.
    const bool stored = e.holder.editFuses(true, [](RawFuseDialogModel& f) {
        EXPECT_EQ(f.caption, "Edit Fuses in Binary");
        EXPECT_EQ(f.row(FuseByte::Ext).label.caption, "Extended Fuse");
        EXPECT_FALSE(f.row(FuseByte::Ext2).binaryField.visible);
        EXPECT_FALSE(f.row(FuseByte::Low).hexField.visible);
        // 0x62 appears as 1100010, without a leading zero.
        EXPECT_EQ(f.row(FuseByte::Low).binaryField.text(), "1100010");
        f.field(FuseByte::Ext).setValue(0);
        f.field(FuseByte::Lock).setValue(0);
        return true;
    });
    EXPECT_TRUE(stored);
    // Setting 0 in the dialog stores masked values, so extended 00 becomes FC and lock 00 becomes
    // C0, and the summary follows.
    EXPECT_EQ(fuseText(e.data.extFuse), "FC");
    EXPECT_EQ(fuseText(e.data.lockBits), "C0");
    EXPECT_EQ(e.holder.summaryLine2.caption.rfind("Ext Fuses: 11111100 (0xFC)", 0), 0u);

    // A callback returning false acts as Cancel: editFuses returns false and the low byte set to 0
    // is not stored.
    EXPECT_FALSE(e.holder.editFuses(false, [](RawFuseDialogModel& f) {
        f.field(FuseByte::Low).setValue(0);
        return false;
    }));
    EXPECT_EQ(fuseText(e.data.lowFuse), "62") << "Cancel stores nothing";
}

TEST(FuseEditor, XmegaEditStoresThirdByteUnmaskedAndLabelsResetForClassic) {
    Editor e("ATxmega32E5", Interface::Pdi);
    e.holder.editFuses(false, [](RawFuseDialogModel& f) {
        EXPECT_EQ(f.row(FuseByte::Ext3).label.caption, "FUSEBYTE6");
        EXPECT_EQ(f.row(FuseByte::Low).label.caption, "FUSEBYTE2");
        EXPECT_TRUE(f.row(FuseByte::Ext2).hexField.visible);
        // Unlike the masked bytes, FUSEBYTE6 shows and stores its whole value, so writing 00
        // stores 00 while High 00 is masked to E1.
        EXPECT_EQ(f.field(FuseByte::Ext3).value(), 0xFF) << "FUSEBYTE6 shows its whole value";
        EXPECT_EQ(f.note.caption, "Unimplemented fuses will be reset to 1 when form is closed.");
        f.field(FuseByte::Ext3).setValue(0x00);
        f.field(FuseByte::High).setValue(0x00);
        return true;
    });
    EXPECT_EQ(fuseText(e.data.extFuse3), "00");
    EXPECT_EQ(fuseText(e.data.highFuse), "E1");

    // Reopening on ATmega128 over JTAG puts the classic labels back and hides the third extra
    // byte's hex field.
    e.open("ATmega128", Interface::Jtag);
    e.holder.editFuses(false, [](RawFuseDialogModel& f) {
        EXPECT_EQ(f.row(FuseByte::Low).label.caption, "Low Fuse");
        EXPECT_EQ(f.row(FuseByte::High).label.caption, "High Fuse");
        EXPECT_EQ(f.row(FuseByte::Ext).label.caption, "Ext Fuse");
        EXPECT_FALSE(f.row(FuseByte::Ext3).hexField.visible);
        return false;
    });
}

TEST(FuseEditor, DefaultsCancelAndDeviceChange) {
    Editor e("ATmega328/A/P/PA", Interface::Eisp);
    e.load("E2", "DE", "FD");
    // editFromMainWindow hands the callback the holder in place of a user. restoreDefaults stores
    // into data at once, so the cancel after it keeps those values.
    e.holder.editFromMainWindow([](FuseEditor& h) {
        EXPECT_EQ(h.caption, "ATmega328/A/P/PA Fuses and Lockbits");
        h.restoreDefaults();
        h.cancel();
    });
    EXPECT_EQ(fuseText(e.data.lowFuse), "62") << "Cancel keeps what Defaults stored";
    EXPECT_EQ(fuseText(e.data.highFuse), "D9");

    e.load("E2");
    // deviceChanged with the same device keeps the loaded E2, while a different device replaces
    // all bytes with its own values.
    e.open("ATmega328/A/P/PA", Interface::Eisp);
    EXPECT_EQ(fuseText(e.data.lowFuse), "E2") << "the same device keeps its values";
    e.open("ATmega128", Interface::Eisp);
    EXPECT_EQ(fuseText(e.data.lowFuse), "E1");
    EXPECT_EQ(fuseText(e.data.extFuse), "FD");
    EXPECT_EQ(fuseText(e.data.lockBits), "FF");

    // reset leaves the low byte unset, and loading then copying back yields the page's starting
    // value for this device, E1, the same as after the device change.
    e.data.lowFuse.reset();  // a setting never made
    e.holder.loadFuseValues();
    e.holder.copyPageValues();
    EXPECT_EQ(fuseText(e.data.lowFuse), "E1") << "the page starts from the default";
}

TEST(FuseEditor, CloseCopiesPageValues) {
    Editor e("ATtiny10", Interface::Tpi);
    // ATtiny10 over TPI sets isTpi and uses the Mega128 page with its start-up list hidden.
    EXPECT_TRUE(e.holder.isTpi);
    auto& p = e.page<Mega128Page>();
    EXPECT_FALSE(p.startUpList.visible);
    e.holder.editFromMainWindow([](FuseEditor& h) {
        // close copies the page into data without a separate copyPageValues call, so the WDTON
        // check reaches lowFuse as FD (11111101).
        h.page()->setCheck("WDTON", true);
        h.close();
    });
    EXPECT_EQ(fuseText(e.data.lowFuse), "FD");
}

}  // namespace
}  // namespace drumlo::fuses
