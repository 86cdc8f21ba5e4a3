// The UPDI fuse editor: normalisations, device variants, warnings, lock and
// the hex dialog.

#include <gtest/gtest.h>

#include "devices/device_list.h"
#include "fuses/fuse_editor.h"
#include "fuses/updi_fuse_editor.h"
#include "support/scripted_prompt.h"

namespace drumlo::fuses {
namespace {

// Dereferences the lookup result without a check, so every name used in these tests must be in the
// device list.
const devices::Device& dev(const char* name) {
    return *devices::deviceList().byName(name);
}

// Each instance starts its config from setUpdiDefaults for one device, and the form edits that
// config through a scripted prompt that records its texts.
struct Updi {
    ProgramConfig data;
    testing::ScriptedPrompt prompt;
    UpdiFuseEditor form{data, prompt};

    explicit Updi(const char* device) {
        setUpdiDefaults(data, dev(device));
        name = device;
    }
    // Opens the form for the same device the defaults came from.
    void show() { form.show(dev(name)); }
    const char* name;
};

// setUpdiDefaults alone, without the form, gives the per-device bytes 2, 5 and 6, while bytes 1
// and 9 read 00 and the lock reads C5.
TEST(UpdiFuseEditor, DeviceChangeDefaults) {
    struct Case {
        const char* device;
        const char* osccfg;
        const char* syscfg0;
        const char* syscfg1;
    };
    for (const Case& c :
         {Case{"ATtiny3216", "02", "F6", "07"}, Case{"AVR128DA32", "00", "C8", "00"}}) {
        ProgramConfig data;
        setUpdiDefaults(data, dev(c.device));
        EXPECT_EQ(fuseText(data.updiFuses[1]), "00");
        EXPECT_EQ(fuseText(data.updiFuses[2]), c.osccfg);
        EXPECT_EQ(fuseText(data.updiFuses[5]), c.syscfg0);
        EXPECT_EQ(fuseText(data.updiFuses[6]), c.syscfg1);
        EXPECT_EQ(fuseText(data.updiFuses[9]), "00");
        EXPECT_EQ(fuseText(data.lockBits), "C5");
    }
}

TEST(UpdiFuseEditor, NormalisationsOnShow) {
    struct Case {
        const char* device;
        int fuse;
        const char* given;
        const char* stored;
    };
    // Each case loads one raw byte, then shows and closes the form, so the stored byte is what
    // showing normalised; FF in byte 2 becomes 83 on the first device but stays FF on another.
    const Case cases[] = {
        {"ATtiny3216", 0, "FF", "BB"}, {"ATtiny3216", 1, "FF", "FE"}, {"AVR128DA32", 1, "FF", "7E"},
        {"ATmega4809", 1, "23", "22"}, {"ATtiny3216", 2, "FF", "83"}, {"ATtiny1624", 2, "FF", "FF"},
        {"AVR64EA28", 2, "FF", "08"},  {"AVR128DA32", 5, "CC", "C8"}, {"ATtiny3216", 6, "FF", "07"},
        {"ATtiny1624", 6, "FF", "FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " FUSE" + std::to_string(c.fuse) + " " + c.given);
        Updi u(c.device);
        u.data.updiFuses[static_cast<std::size_t>(c.fuse)] = fuseFromText(c.given);
        u.show();
        u.form.close();
        EXPECT_EQ(fuseText(u.data.updiFuses[static_cast<std::size_t>(c.fuse)]), c.stored);
    }
}

TEST(UpdiFuseEditor, BodcfgControls) {
    Updi tiny("ATtiny3216");
    // FF puts every field at its top setting, yet the summary shows FE because bit 0 is cleared on
    // show.
    tiny.data.updiFuses[1] = 0xFF;
    tiny.show();
    EXPECT_EQ(tiny.form.bodLevelChoice.selectedText(), "111 : 4.30V");
    EXPECT_FALSE(tiny.form.bodSampleFrequencyBox.checked);
    EXPECT_EQ(tiny.form.bodActiveChoice.selectedText(), "11: BOD from Wake-up");
    EXPECT_EQ(tiny.form.bodSleepChoice.selectedText(), "10: BOD Sampled");
    EXPECT_EQ(tiny.form.summary[1].caption, "0xFE");

    Updi mega("ATmega4809");
    mega.show();
    ASSERT_EQ(mega.form.bodLevelChoice.items.size(), 3u);
    mega.form.choose(mega.form.bodLevelChoice, 1);  // "010 : 2.60V"
    EXPECT_EQ(mega.form.fuse[1], "40");
    mega.form.choose(mega.form.bodLevelChoice, 2);
    EXPECT_EQ(mega.form.fuse[1], "E0");

    Updi avr("AVR128DA32");
    avr.data.updiFuses[1] = 0xA0;  // LVL 5 loses its top bit
    avr.show();
    EXPECT_EQ(avr.form.bodLevelChoice.selectedText(), "001 : 2.45V");
    // A0 has level bits 101, and dropping the top bit leaves 001, stored as 20.
    EXPECT_EQ(avr.form.fuse[1], "20");
}

TEST(UpdiFuseEditor, OsccfgVariants) {
    Updi ea("AVR64EA28");
    ea.data.updiFuses[2] = 0x08;
    ea.show();
    EXPECT_EQ(ea.form.oscillatorChoice.caption, "Oscillator Frequency OSCHF");
    EXPECT_EQ(ea.form.oscillatorChoice.selectedText(), "1: Run at 20MHz");
    EXPECT_EQ(ea.form.fuse[2], "08");
    ea.form.choose(ea.form.oscillatorChoice, 0);
    EXPECT_EQ(ea.form.fuse[2], "00");

    Updi tiny("ATtiny3216");
    tiny.data.updiFuses[2] = 0x02;
    tiny.show();
    EXPECT_EQ(tiny.form.fuse[2], "02");
    EXPECT_EQ(tiny.form.oscillatorChoice.selectedText(), "10: Run at 20MHz");
    // The lock box shows checked while bit 7 is clear; unchecking it sets bit 7, so 01 becomes 81.
    EXPECT_TRUE(tiny.form.oscillatorLockBox.checked);
    tiny.form.choose(tiny.form.oscillatorChoice, 0);
    EXPECT_EQ(tiny.form.fuse[2], "01");
    tiny.form.click(tiny.form.oscillatorLockBox, false);
    EXPECT_EQ(tiny.form.fuse[2], "81");

    Updi da("AVR128DA32");
    da.show();
    EXPECT_FALSE(da.form.oscillatorLockBox.visible);
    EXPECT_EQ(da.form.oscillatorChoice.caption, "Clock Select CLKSEL");
    da.form.choose(da.form.oscillatorChoice, 1);
    EXPECT_EQ(da.form.fuse[2], "01");
}

TEST(UpdiFuseEditor, ReservedFuse4AndTcd0cfg) {
    Updi da("AVR128DA32");
    // Byte 4 is reserved on this device, so the 00 written here is replaced by FF as soon as the
    // form shows.
    da.data.updiFuses[4] = 0x00;
    da.show();
    EXPECT_EQ(fuseText(da.data.updiFuses[4]), "FF") << "set at once when the dialog is shown";
    EXPECT_EQ(da.form.fuse4Label.caption, "FUSE04: RESERVED");
    EXPECT_FALSE(da.form.tcd0ConfigList.visible);
    da.form.close();
    EXPECT_EQ(fuseText(da.data.updiFuses[4]), "FF");

    Updi tiny("ATtiny3216");
    tiny.data.updiFuses[4] = 0x0F;
    tiny.show();
    EXPECT_EQ(tiny.form.fuse4Label.caption, "FUSE04: TCD0CFG");
    // Item 0 maps to bit 7 and item 7 to bit 0, and a checked item means a 0 bit, so checking item
    // 7 turns 0F into 0E.
    EXPECT_TRUE(tiny.form.tcd0ConfigList.items[0].checked) << "CMPDEN bit 7 is 0";
    EXPECT_FALSE(tiny.form.tcd0ConfigList.items[7].checked);
    tiny.form.onTcd0ConfigChecked(7, true);
    EXPECT_EQ(tiny.form.fuse[4], "0E");
}

TEST(UpdiFuseEditor, ResetAndUpdiPinWarnings) {
    Updi tiny("ATtiny3216");
    tiny.data.updiFuses[5] = 0xF2;  // RSTPINCFG 00: GPIO
    tiny.show();
    EXPECT_EQ(tiny.form.resetPinChoice.selectedText(), "GPIO");
    // A reset pin not set to UPDI raises one warning on show; rfind at position 0 serves as a
    // starts-with test.
    ASSERT_EQ(tiny.prompt.texts().size(), 1u);
    EXPECT_EQ(
        tiny.prompt.texts()[0].rfind("Reset Pin Configuration\rRSTPINCFG is not set to UPDI", 0),
        0u);
    tiny.form.choose(tiny.form.resetPinChoice, 2);
    EXPECT_EQ(tiny.prompt.texts().back(),
              "Changing from UPDI means 12V pulse is required to re-enter UPDI mode\r\rOn ATtiny, "
              "this requires optional 12V adapter - DURE-12Z");
    EXPECT_EQ(tiny.form.fuse[5], "FA");

    Updi da("AVR128DA32");
    da.show();
    EXPECT_TRUE(da.prompt.texts().empty());
    EXPECT_EQ(da.form.resetPinChoice.items[1], "Reserved");
    da.form.choose(da.form.resetPinChoice, 1);
    EXPECT_EQ(da.form.resetPinChoice.selectedText(), "GPIO");
    EXPECT_EQ(da.form.fuse[5], "C0");
    EXPECT_TRUE(da.form.crcSelectBox.visible);

    Updi ea("AVR64EA28");
    ea.data.updiFuses[5] = 0xC8;
    ea.show();
    EXPECT_EQ(ea.prompt.texts(),
              std::vector<std::string>{"UPDI Pin Configuration\rUPDIPINCFG is set to GPIO. This "
                                       "means 12V pulse will be required to re-enter UPDI mode"});
    ea.form.choose(ea.form.updiPinChoice, 1);
    EXPECT_EQ(ea.form.fuse[5], "D8");
    EXPECT_EQ(ea.form.resetPinChoice.items, (std::vector<std::string>{"GPIO", "RESET"}));
}

TEST(UpdiFuseEditor, SyscfgOneAndFields) {
    Updi tiny("ATtiny3216");
    tiny.show();
    tiny.form.choose(tiny.form.startUpChoice, 3);
    EXPECT_EQ(tiny.form.fuse[6], "03");
    // 0x1234 is stored as FF rather than 34, so the edited value is clamped, not cut to its low
    // byte.
    tiny.form.onFieldEdited(tiny.form.fuse7Field, 0x1234);
    EXPECT_EQ(tiny.form.fuse[7], "FF") << "a field holds one byte";
    EXPECT_EQ(tiny.form.fuse7Label.caption, "FUSE07: APPEND    0x");
    EXPECT_EQ(tiny.form.lockLabel.caption, "FUSE0A: LOCKBITS");
}

TEST(UpdiFuseEditor, OptionsInScreenOrder) {
    // Lists option names in the order options() returns them after show; the CMP and osclock
    // entries appear on the first device and not the second.
    auto names = [](const char* device) {
        Updi u(device);
        u.show();
        std::vector<std::string> out;
        for (const auto& o : u.form.options()) out.push_back(o.name);
        return out;
    };
    EXPECT_EQ(names("ATtiny3216"),
              (std::vector<std::string>{
                  "WdtTimeout", "WDWindow", "LVL",    "sampfreq1", "BodActive", "BodSleep",
                  "oscFreq",    "osclock",  "CMPDEN", "CMPCEN",    "CMPBEN",    "CMPAEN",
                  "CMPD",       "CMPC",     "CMPB",   "CMPA",      "toutdis",   "crcSrc",
                  "rstPinCfg",  "eesave",   "sut",    "lockbit"}));
    EXPECT_EQ(names("AVR128DB28"),
              (std::vector<std::string>{"WdtTimeout", "WDWindow", "LVL", "sampfreq1", "BodActive",
                                        "BodSleep", "oscFreq", "crcSrc", "rstPinCfg", "crcsel1",
                                        "eesave", "sut", "mvsyscfg", "lockbit"}));
}

TEST(UpdiFuseEditor, SettingsByNameStoreTheirBits) {
    struct Set {
        const char* name;
        int line;  // -1: a check box, cleared
        bool on = false;
    };
    struct Case {
        const char* device;
        std::vector<Set> sets;
        std::array<const char*, 7> fuses;  // FUSE00, 01, 02, 04, 05, 06 and the lock
    };
    const Case cases[] = {
        {"ATtiny3216",
         {{"BodSleep", 1},
          {"WDWindow", 3},
          {"crcSrc", 3},
          {"sut", 5},
          {"osclock", -1, false},
          {"eesave", -1, true}},
         {"30", "01", "82", "00", "F7", "05", "C5"}},
        {"AVR128DB28",
         {{"mvsyscfg", 0}, {"rstPinCfg", 0}, {"crcsel1", -1, true}, {"LVL", 3}},
         {"00", "60", "00", "FF", "E0", "08", "C5"}},
        {"AVR128DA32",
         {{"rstPinCfg", 1}, {"oscFreq", 1}},
         {"00", "00", "01", "FF", "C0", "00", "C5"}},
        {"ATmega4809", {{"LVL", 2}, {"BodActive", 2}}, {"00", "E8", "02", "FF", "C8", "07", "C5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Updi u(c.device);
        u.show();
        for (const Set& s : c.sets) {
            SCOPED_TRACE(s.name);
            // A negative line means setCheck with the given state; otherwise the line is the
            // choice index, and every setter must return true, so each name has to exist on that
            // device.
            EXPECT_TRUE(s.line < 0 ? u.form.setCheck(s.name, s.on)
                                   : u.form.setChoice(s.name, s.line));
        }
        u.form.close();
        EXPECT_EQ(fuseText(u.data.updiFuses[0]), c.fuses[0]);
        EXPECT_EQ(fuseText(u.data.updiFuses[1]), c.fuses[1]);
        EXPECT_EQ(fuseText(u.data.updiFuses[2]), c.fuses[2]);
        EXPECT_EQ(fuseText(u.data.updiFuses[4]), c.fuses[3]);
        EXPECT_EQ(fuseText(u.data.updiFuses[5]), c.fuses[4]);
        EXPECT_EQ(fuseText(u.data.updiFuses[6]), c.fuses[5]);
        EXPECT_EQ(fuseText(u.data.lockBits), c.fuses[6]);
    }
}

TEST(UpdiFuseEditor, LockAndCancel) {
    // Only 5C and C5 leave the lock box unchecked; any other byte, 00 included, counts as locked.
    for (const char* lock : {"5C", "C5", "3A", "00"}) {
        Updi u("ATtiny3216");
        u.data.lockBits = fuseFromText(lock);
        u.show();
        EXPECT_EQ(u.form.lockBox.checked, std::string(lock) != "5C" && std::string(lock) != "C5")
            << lock;
    }
    Updi avr("AVR128DA32");
    avr.show();
    // On this device the lock is shown as a four-byte word, and setLock(true) switches it to the
    // locked word.
    EXPECT_EQ(avr.form.summary[6].caption, "0x5CC5C55C");
    EXPECT_EQ(avr.form.lockLabel.hint, "Unlocked Fuse is 0x5CC5C55C. Locked anything else");
    avr.form.setLock(true);
    EXPECT_EQ(avr.form.summary[6].caption, "0x3AA3A33A");
    // After cancel the stored lock stays C5, while setting the lock again and closing stores 3A.
    avr.form.cancel();
    EXPECT_EQ(fuseText(avr.data.lockBits), "C5") << "Cancel stores nothing";
    avr.form.setLock(true);
    avr.form.close();
    EXPECT_EQ(fuseText(avr.data.lockBits), "3A");
}

TEST(UpdiFuseEditor, HexDialog) {
    Updi da("AVR128DA32");
    da.show();
    // editHex passes the dialog model to the callback and returns its result; true writes the
    // fields back into the form.
    const bool stored = da.form.editHex([](UpdiHexDialogModel& f) {
        EXPECT_FALSE(f.fields[4].visible) << "no FUSE04 on this device";
        EXPECT_EQ(f.fields[5].text(), "C8");
        f.fields[0].setValue(0xFF);
        f.fields[5].setValue(0xFF);
        // A third hex digit would overflow one byte, so the chain of key presses must fail at some
        // point.
        EXPECT_FALSE(f.fields[1].keyPress('1') && f.fields[1].keyPress('2') &&
                     f.fields[1].keyPress('3'))
            << "a third digit is refused";
        return true;
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(da.form.fuse[0], "BB") << "set up again after the dialog";
    EXPECT_EQ(da.form.fuse[5], "FB") << "bit 2 cleared for AVR devices";

    Updi tiny("ATtiny3216");
    tiny.show();
    // Returning false discards the edit, so byte 0 keeps 00.
    EXPECT_FALSE(tiny.form.editHex([](UpdiHexDialogModel& f) {
        f.fields[0].setValue(1);
        return false;
    }));
    EXPECT_EQ(tiny.form.fuse[0], "00");
}

TEST(UpdiFuseEditor, DefaultsButtonStoresOnlyOnClose) {
    Updi u("ATtiny3216");
    u.data.updiFuses[5] = 0x00;
    u.show();
    // The warnings from show are cleared first.
    u.prompt.shown.clear();
    // restoreDefaults sets the form's byte 5 to F6 but leaves data unchanged until close() stores
    // it.
    u.form.restoreDefaults();
    EXPECT_EQ(u.form.fuse[5], "F6");
    EXPECT_EQ(fuseText(u.data.updiFuses[5]), "00");
    u.form.close();
    EXPECT_EQ(fuseText(u.data.updiFuses[5]), "F6");
}

}  // namespace
}  // namespace drumlo::fuses
