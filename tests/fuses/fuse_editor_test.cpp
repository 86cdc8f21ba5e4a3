// The fuse editor window and the family pages, driven the way the window
// drives them.

#include <gtest/gtest.h>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"
#include "fuses/atmega128_page.h"
#include "fuses/classic_pages.h"
#include "fuses/form_holder.h"

namespace drumlo::fuses {
namespace {

using devices::ka_eisp;
using devices::ka_jtag;
using devices::ka_pdi;
using devices::ka_tdi;

const devices::TDevice& dev(const char* name) {
    const auto* d = devices::DeviceList().GetDeviceFromName(name);
    if (d == nullptr) throw std::runtime_error(std::string("no device ") + name);
    return *d;
}

// An editor window over its own program settings.
struct Editor {
    program::TData data;
    link::ScriptedPrompt prompt;
    TFormHolder holder{data, prompt};

    Editor(const char* device, devices::TProgrammerSupportMember hw) { open(device, hw); }
    void open(const char* device, devices::TProgrammerSupportMember hw) {
        holder.deviceChanged(dev(device), hw);
    }
    template <class Page>
    Page& page() {
        auto* p = dynamic_cast<Page*>(holder.FuseForm());
        if (p == nullptr) throw std::runtime_error("unexpected page class");
        return *p;
    }
    void load(std::string low, std::string high = "", std::string ext = "") {
        data.lowfuse = std::move(low);
        if (!high.empty()) data.highfuse = std::move(high);
        if (!ext.empty()) data.extfuse = std::move(ext);
        holder.loadFuseValues();
    }
};

int lineOf(const TChoice& c, std::string_view prefix) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (c.items[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

const TCheckList::Item* item(const TCheckList& list, std::string_view caption) {
    return list.find(caption);
}

TEST(Atmega128Page, Atmega328LowFuseE2ShowsItsClockLineAndReadsBack) {
    Editor e("ATmega328/A/P/PA", ka_eisp);
    e.load("E2");
    auto& p = e.page<Tatmega128f>();
    EXPECT_FALSE(item(p.GeneralOptions, "Enable Divide clock by 8 (CKDIV8)")->checked);
    EXPECT_FALSE(item(p.GeneralOptions, "Enable Clock Output (CKOUT)")->checked);
    EXPECT_FALSE(item(p.SutList, "SUT1 Programmed")->checked);
    EXPECT_TRUE(item(p.SutList, "SUT0 Programmed")->checked);
    EXPECT_EQ(p.ClockSource.selectedText(),
              "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz");
    ASSERT_EQ(p.CKSEL.items.size(), 4u);
    EXPECT_EQ(p.CKSEL.items[0].caption, "CKSEL3");
    EXPECT_EQ(p.GetFuses(), "11100010");

    p.ClockSourceChange(lineOf(p.ClockSource, "1111"));
    EXPECT_EQ(devices::BinTextToHex(p.GetFuses()), "EF");
    EXPECT_EQ(e.holder.Label1.caption,
              "Low Fuses: 11101111 (0xEF)           High Fuses: 11011001 (0xD9) ");
    EXPECT_EQ(e.holder.Label2.caption,
              "Ext Fuses: 11111111 (0xFF)            Lock Bits: 11111111 (0xFF)");
}

TEST(Atmega128Page, OptionItemsFollowTheirFixedOrderAcrossBytes) {
    Editor e("ATmega328/A/P/PA", ka_eisp);
    auto& p = e.page<Tatmega128f>();
    std::vector<std::string> captions;
    for (const auto& i : p.GeneralOptions.items) captions.push_back(i.caption);
    // Low byte first (e f), then the high byte (k + Q D).
    EXPECT_EQ(captions,
              (std::vector<std::string>{
                  "Enable Divide clock by 8 (CKDIV8)", "Enable Clock Output (CKOUT)",
                  "Enable debugWire (DWEN)", "Watchdog Always On (WDTON)",
                  "EEPROM preserved after Chip Erase(EESAVE)", "RESET Pin is I/O (RSTDISBL)"}));
    EXPECT_EQ(p.MessageLab.caption, "Unimplemented Fuses are masked to 1")
        << "the extended byte, set up last, has no SPIEN";
    EXPECT_TRUE(p.BootSize.visible);
    EXPECT_EQ(p.BootSize.itemIndex, 3) << "BOOTSZ 00 from D9";
    EXPECT_EQ(p.BODdetlevel.selectedText(), "111 : BOD disabled");
}

TEST(Atmega128Page, BodLevelWithFewerLinesTakesTheLastLine) {
    Editor e("ATmega328/A/P/PA", ka_eisp);
    e.load("62", "D9", "F8");  // BODLEVEL 000: line 7 does not exist
    auto& p = e.page<Tatmega128f>();
    EXPECT_EQ(p.BODdetlevel.itemIndex, 3);
    EXPECT_EQ(devices::BinTextToHex(p.GetExtFuses()), "FC");
}

TEST(Atmega128Page, Attiny1634HasOnlySut0) {
    Editor e("ATtiny1634", ka_eisp);
    auto& p = e.page<Tatmega128f>();
    ASSERT_EQ(p.SutList.items.size(), 1u);
    EXPECT_EQ(p.SutList.items[0].caption, "SUT0 Programmed");
    EXPECT_TRUE(p.BodPD.visible);
    EXPECT_EQ(p.BodPD.selectedText(), "Disabled");
}

TEST(Atmega128Page, Atmega406SingleCkselBitKeepsTheRest) {
    Editor e("ATmega406", ka_jtag);
    e.load("CD");
    auto& p = e.page<Tatmega128f>();
    ASSERT_EQ(p.CKSEL.items.size(), 1u);
    EXPECT_EQ(p.ClockSource.selectedText(), "1 : Calibrated Fast RC Oscillator");
    p.ClockSourceChange(lineOf(p.ClockSource, "0 :"));
    EXPECT_EQ(devices::BinTextToHex(p.GetFuses()), "CC");
}

TEST(Atmega128Page, OptionWarningsDependOnFamily) {
    struct Case {
        const char* device;
        devices::TProgrammerSupportMember hw;
        const char* option;
        bool on;
        const char* text;  // nullptr: no warning
    };
    const Case cases[] = {
        {"ATmega328/A/P/PA", ka_eisp, "RSTDISBL", true,
         "Are you sure you want to program the RSTDISABLE FUSE?\r\n\r\nIf you continue you will "
         "not be able to program the device again in serial \r\nprogramming mode."},
        {"ATmega328/A/P/PA", ka_eisp, "RSTDISBL", false, nullptr},
        {"ATtiny10", ka_tdi, "RSTDISBL", true,
         "If you program RSTDISBL fuse, you will need HVP selected to reprogram it"},
        {"ATmega328/A/P/PA", ka_eisp, "DWEN", true,
         "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not be "
         "able to program \rthe device again in serial programming mode (ISP)\r\nand will have "
         "to use an AVR ICE."},
        {"ATmega128", ka_jtag, "JTAGEN", false,
         "Are you sure you want to disable the JTAGEN FUSE?\r\n\r\nIf you do you will not be able "
         "to program the device again in JTAG \r\nprogramming mode."},
        {"ATmega128", ka_eisp, "JTAGEN", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.option);
        Editor e(c.device, c.hw);
        const std::string before = e.data.highfuse;
        ASSERT_TRUE(e.holder.FuseForm()->setCheck(c.option, c.on));
        if (c.text == nullptr) {
            EXPECT_TRUE(e.prompt.texts().empty());
        } else {
            ASSERT_EQ(e.prompt.texts(), std::vector<std::string>{c.text});
        }
        EXPECT_EQ(e.data.highfuse, before) << "a warning changes nothing in the settings";
    }
}

TEST(Atmega128Page, XmegaLockSelectsApplicationTableModes) {
    struct Case {
        const char* lock;
        int batMode;
    };
    for (const Case& c : {Case{"F3", 2}, Case{"FB", 1}, Case{"F7", 3}, Case{"FF", 0}}) {
        Editor e("ATxmega128A1U", ka_pdi);
        e.data.lockbits = c.lock;
        e.holder.loadFuseValues();
        auto& p = e.page<Tatmega128f>();
        EXPECT_EQ(p.BootBlockBat.itemIndex, c.batMode) << c.lock;
        EXPECT_EQ(p.BootBlockB0Label.caption, "BLBA");
        EXPECT_EQ(hexByte(p.GetLockBits()), c.lock);
    }
}

TEST(Atmega128Page, XmegaWatchdogByteAndUnmaskedThirdByte) {
    Editor e("ATxmega128A1U", ka_pdi);
    e.data.extfuse2 = "5A";
    e.data.extfuse3 = "12";
    e.holder.loadFuseValues();
    e.holder.FormShow();
    auto& p = e.page<Tatmega128f>();
    EXPECT_EQ(p.WDWindow.itemIndex, 5) << "line 6";
    EXPECT_EQ(p.WDperiod.itemIndex, 10) << "line 11";
    EXPECT_TRUE(p.WDperiod.visible);
    EXPECT_FALSE(p.ClockSource.visible);
    EXPECT_EQ(p.ClockGroup.caption, "Watchdog Timeout");
    EXPECT_EQ(p.GetExtFuses2(), "01011010");
    EXPECT_EQ(p.GetExtFuses3(), "00010010");
    EXPECT_EQ(e.holder.Label1.caption,
              "FuseByte 0: 00010010 (0x12)  FuseByte 1: 01011010 (0x5A)  FuseByte 2: 11111111 "
              "(0xFF)  ");

    p.SetupWatchdogPeriodLines("0000 : 8ms\r\n0001 : 16ms\r\n");
    p.SetupExtFuses2("54329876", "01011010");
    EXPECT_EQ(p.WDperiod.itemIndex, 1) << "too few lines: the last one";
}

TEST(Atmega128Page, FaultDetectionBitsOfFuseByte6) {
    Editor e("ATxmega32E5", ka_pdi);
    auto& p = e.page<Tatmega128f>();
    ASSERT_TRUE(p.setCheck("FDACT5", true));
    EXPECT_EQ(p.GetExtFuses3(), "01111111");
    EXPECT_EQ(e.holder.Label1.caption.rfind("FuseByte 6: 01111111 (0x7F)", 0), 0u);
}

TEST(ClassicPages, TableOfSetupAndReadBack) {
    struct Case {
        const char* device;
        const char* low;
        const char* high;
        const char* lowBack;
        const char* highBack;
    };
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
        Editor e(c.device, ka_eisp);
        e.load(c.low, c.high);
        e.holder.CloseButtonClick();
        e.holder.copyPageValues();
        EXPECT_EQ(e.data.lowfuse, c.lowBack);
        if (*c.high != 0) {
            EXPECT_EQ(e.data.highfuse, c.highBack);
        }
    }
}

TEST(ClassicPages, Mega163ControlsFollowTheBits) {
    Editor e("ATmega163", ka_eisp);
    e.load("92", "FC");  // BODLEVEL 1, BODEN 0, SPIEN 0, CKSEL 0010; BOOTSZ 10, BOOTRST 0
    auto& p = e.page<Tfmega83163>();
    EXPECT_TRUE(p.SPIEN.visible);
    EXPECT_TRUE(p.SPIEN.checked);
    EXPECT_EQ(p.BrownOut.selectedText(), "Enabled");
    EXPECT_EQ(p.BodLevel.selectedText(), "2.7V (Fuse Clear)");
    EXPECT_EQ(p.ClockSource.itemIndex, 2);
    EXPECT_EQ(p.ResetVector.selectedText(), "Boot Block");
    EXPECT_TRUE(p.ResetVector.enabled);
    EXPECT_EQ(p.BootSize.itemIndex, 1);
    p.ClockSourceChange(9);
    EXPECT_EQ(devices::BinTextToHex(p.GetFuses()), "99");
    p.setCheck("SPIEN", false);
    EXPECT_EQ(devices::BinTextToHex(p.GetFuses()), "B9")
        << "a cleared box leaves SPIEN unprogrammed";
}

TEST(ClassicPages, TinyPagesShowUnprogrammedClockBitsAndFixedLockBytes) {
    Editor e("ATtiny12", ka_eisp);
    e.load("52");
    auto& p = e.page<Tftiny1011>();
    EXPECT_EQ(p.Caption, "Tiny 10/11 Fuses");
    ASSERT_EQ(p.CKSEL.items.size(), 4u);
    EXPECT_FALSE(p.CKSEL.items[0].checked) << "CKSEL0 is 0";
    EXPECT_TRUE(p.CKSEL.items[1].checked) << "CKSEL1 is 1";
    EXPECT_EQ(p.ResetDisable.selectedText(), "Pin 1 is Reset");
    EXPECT_EQ(p.BrownOut.selectedText(), "Disabled");
    EXPECT_EQ(p.BodLevel.selectedText(), "4.0V (Fuse Set)");
    e.holder.FormShow();
    p.SecuritySelectorClick(2);
    EXPECT_EQ(p.GetLockBits(), 0xFC);
    EXPECT_EQ(e.holder.Label2.caption, "    Lock Bits: 11111100 (0xFC)");

    Editor t2("AT90S2333", ka_eisp);
    auto& p2 = t2.page<Tftiny2>();
    EXPECT_FALSE(p2.ResetDisable.visible);
    EXPECT_EQ(p2.CKSEL.items.size(), 3u);
    p2.ClockSourceChange(5);
    EXPECT_EQ(devices::BinTextToHex(p2.GetFuses()), "BD");
}

TEST(ClassicPages, BasePageLockModes) {
    Editor e("AT90S1200", ka_eisp);
    auto* p = e.holder.FuseForm();
    EXPECT_EQ(p->pageClass(), devices::TGetFuseForm::TBaseFuseForm);
    e.holder.FormShow();
    EXPECT_EQ(e.holder.Label1.caption, "");
    EXPECT_EQ(e.holder.Label2.caption, "    Lock Bits: 11111111 (0xFF)");
    for (auto [mode, value] : {std::pair{0, 0xFF}, std::pair{1, 0xFD}, std::pair{2, 0xF9}}) {
        p->SecuritySelectorClick(mode);
        EXPECT_EQ(p->GetLockBits(), value);
    }
    p->SetupLockBits("11111UT1", "11111011");  // T 1, U 0: no mode, selection stays
    EXPECT_EQ(p->SecuritySelector.itemIndex, 2);
    EXPECT_THROW(p->SetupFuses("11111111", "11111111"), std::logic_error);
    EXPECT_THROW(p->SetupLockBits("11111UT1", ""), std::invalid_argument);
}

TEST(FormHolder, MaskingAndFreeEditing) {
    EXPECT_EQ(TFormHolder::maskFuses("111111hg", 0x00), 0xFC);
    EXPECT_EQ(TFormHolder::maskFuses("11111UT1", 0x00), 0xF9);
    EXPECT_EQ(TFormHolder::maskFuses("efSRFCBA", 0x00), 0x00);

    Editor e("ATmega328/A/P/PA", ka_eisp);
    const bool stored = e.holder.editFuses(true, [](TeditBinaryForm& f) {
        EXPECT_EQ(f.Caption, "Edit Fuses in Binary");
        EXPECT_EQ(f.row(TFuseByte::ext).label.caption, "Extended Fuse");
        EXPECT_FALSE(f.row(TFuseByte::ext2).binEdit.visible);
        EXPECT_FALSE(f.row(TFuseByte::low).hexEdit.visible);
        EXPECT_EQ(f.row(TFuseByte::low).binEdit.Text(), "1100010");
        f.field(TFuseByte::ext).setValue(0);
        f.field(TFuseByte::lock).setValue(0);
        return true;
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(e.data.extfuse, "FC");
    EXPECT_EQ(e.data.lockbits, "C0");
    EXPECT_EQ(e.holder.Label2.caption.rfind("Ext Fuses: 11111100 (0xFC)", 0), 0u);

    EXPECT_FALSE(e.holder.editFuses(false, [](TeditBinaryForm& f) {
        f.field(TFuseByte::low).setValue(0);
        return false;
    }));
    EXPECT_EQ(e.data.lowfuse, "62") << "Cancel stores nothing";
}

TEST(FormHolder, XmegaEditStoresThirdByteUnmaskedAndLabelsResetForClassic) {
    Editor e("ATxmega32E5", ka_pdi);
    e.holder.editFuses(false, [](TeditBinaryForm& f) {
        EXPECT_EQ(f.row(TFuseByte::ext3).label.caption, "FUSEBYTE6");
        EXPECT_EQ(f.row(TFuseByte::low).label.caption, "FUSEBYTE2");
        EXPECT_TRUE(f.row(TFuseByte::ext2).hexEdit.visible);
        EXPECT_EQ(f.field(TFuseByte::ext3).Value(), 0xFF) << "FUSEBYTE6 shows its whole value";
        EXPECT_EQ(f.Memo1.caption, "Unimplemented fuses will be reset to 1 when form is closed.");
        f.field(TFuseByte::ext3).setValue(0x00);
        f.field(TFuseByte::high).setValue(0x00);
        return true;
    });
    EXPECT_EQ(e.data.extfuse3, "00");
    EXPECT_EQ(e.data.highfuse, "E1");

    e.open("ATmega128", ka_jtag);
    e.holder.editFuses(false, [](TeditBinaryForm& f) {
        EXPECT_EQ(f.row(TFuseByte::low).label.caption, "Low Fuse");
        EXPECT_EQ(f.row(TFuseByte::high).label.caption, "High Fuse");
        EXPECT_EQ(f.row(TFuseByte::ext).label.caption, "Ext Fuse");
        EXPECT_FALSE(f.row(TFuseByte::ext3).hexEdit.visible);
        return false;
    });
}

TEST(FormHolder, DefaultsCancelAndDeviceChange) {
    Editor e("ATmega328/A/P/PA", ka_eisp);
    e.load("E2", "DE", "FD");
    e.holder.editFromMainWindow([](TFormHolder& h) {
        EXPECT_EQ(h.Caption, "ATmega328/A/P/PA Fuses and Lockbits");
        h.DefaultsButtonClick();
        h.CancelButtonClick();
    });
    EXPECT_EQ(e.data.lowfuse, "62") << "Cancel keeps what Defaults stored";
    EXPECT_EQ(e.data.highfuse, "D9");

    e.load("E2");
    e.open("ATmega328/A/P/PA", ka_eisp);
    EXPECT_EQ(e.data.lowfuse, "E2") << "the same device keeps its values";
    e.open("ATmega128", ka_eisp);
    EXPECT_EQ(e.data.lowfuse, "E1");
    EXPECT_EQ(e.data.extfuse, "FD");
    EXPECT_EQ(e.data.lockbits, "FF");

    e.data.lowfuse = "";  // a damaged setting
    e.holder.loadFuseValues();
    e.holder.copyPageValues();
    EXPECT_EQ(e.data.lowfuse, "E1") << "the page starts from the default";
}

TEST(FormHolder, CloseCopiesPageValues) {
    Editor e("ATtiny10", ka_tdi);
    EXPECT_TRUE(e.holder.isTDI);
    auto& p = e.page<Tatmega128f>();
    EXPECT_FALSE(p.SutList.visible);
    e.holder.editFromMainWindow([](TFormHolder& h) {
        h.FuseForm()->setCheck("WDTON", true);
        h.CloseButtonClick();
    });
    EXPECT_EQ(e.data.lowfuse, "FD");
}

}  // namespace
}  // namespace drumlo::fuses
