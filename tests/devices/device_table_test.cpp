#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"

namespace drumlo::devices {
namespace {

using Texts =
    std::array<const char*, 5>;  // SetupWrite, SetupRead, CommandWrite, CommandRead, Default

void expectFuse(const std::optional<TFuseOptions>& f, const Texts& t, const char* what) {
    ASSERT_TRUE(f.has_value()) << what;
    EXPECT_EQ(f->FuseSetupWrite, t[0]) << what;
    EXPECT_EQ(f->FuseSetupRead, t[1]) << what;
    EXPECT_EQ(f->FuseCommandWrite, t[2]) << what;
    EXPECT_EQ(f->FuseCommandRead, t[3]) << what;
    EXPECT_EQ(f->FuseDefaultWrite, t[4]) << what;
}
template <class T>
void expectFuse(const std::optional<T>& f, const Texts& t, const char* what) {
    expectFuse(f ? std::optional<TFuseOptions>(*f) : std::nullopt, t, what);
}

const TDevice& dev(const char* name) {
    const TDevice* d = DeviceList().GetDeviceFromName(name);
    if (d == nullptr) throw std::runtime_error(std::string("missing device ") + name);
    return *d;
}

bool isBits(const std::string& s) {
    return s.size() == 8 && s.find_first_not_of("01") == std::string::npos;
}

// Device-level interfaces as the selected-interface values the main window uses.
std::vector<TProgrammerSupport> selectable(const TDevice& d) {
    std::vector<TProgrammerSupport> out;
    for (auto m : {ka_jtag, ka_eisp, ka_tdi, ka_pdi, ka_updi}) {
        if (d.ProgrammerSupport().has(m)) out.push_back({m});
    }
    if (d.ProgrammerSupport().has(ka_updi_avr)) out.push_back({ka_updi});
    return out;
}

TEST(DeviceTable, CountsNamesAndListSizes) {
    const TDeviceList& list = DeviceList();
    ASSERT_EQ(list.NumDevices(), 247);
    std::set<std::string> names;
    int records = 0;
    for (int i = 0; i < list.NumDevices(); ++i) {
        std::string lower = list.GetDevice(i).DeviceName();
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(lower).second) << lower;
        records += static_cast<int>(list.GetDevice(i).OptionRecords().size());
    }
    EXPECT_EQ(records, 254);
    EXPECT_EQ(list.GetDevice(0).DeviceName(), "ATtiny12");
    EXPECT_EQ(list.GetDevice(246).DeviceName(), "AVR16EB32");

    EXPECT_EQ(list.GetDeviceList({ka_eisp}).size(), 98u);
    EXPECT_EQ(list.GetDeviceList({ka_jtag}).size(), 56u);
    EXPECT_EQ(list.GetDeviceList({ka_pdi}).size(), 47u);
    EXPECT_EQ(list.GetDeviceList({ka_tdi}).size(), 8u);
    EXPECT_TRUE(list.GetDeviceList({ka_usb2uart}).empty());
}

TEST(DeviceTable, EveryListedInterfaceHasARecordAndTemplatesAreWellFormed) {
    const TDeviceList& list = DeviceList();
    for (int i = 0; i < list.NumDevices(); ++i) {
        const TDevice& d = list.GetDevice(i);
        SCOPED_TRACE(d.DeviceName());
        for (const auto& sel : selectable(d)) EXPECT_NE(d.Options(sel), nullptr);

        ASSERT_GE(d.signatureCount(), 1);
        ASSERT_LE(d.signatureCount(), 2);
        for (const auto& s : d.Signatures()) {
            EXPECT_EQ(s.size(), 6u);
            EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << s;
        }
        const bool updi = d.ProgrammerSupport().has(ka_updi_avr);
        const bool xmega = d.ProgrammerSupport().has(ka_pdi);
        // The middle signature byte encodes the flash size of classic devices
        // (0x90 for 1 KB up to 0x98 for 256 KB; 0x8F for the 512-byte TPI parts).
        // The RF family has its own code.
        if (!updi && !xmega && d.DeviceName() != "ATmega128RFA1") {
            int code = 0x90 - 10;
            for (int size = d.FlashSize(); size > 1; size /= 2) ++code;
            EXPECT_EQ(std::stoi(d.Signatures()[0].substr(2, 2), nullptr, 16), code);
        }
        EXPECT_EQ(d.BootSize() != 0, xmega);

        for (const auto& o : d.OptionRecords()) {
            if (o.ProgrammerSupport.empty()) continue;
            EXPECT_FALSE(o.Voltages.has_value());
            EXPECT_EQ(o.flags.has(do_updi), updi);
            EXPECT_EQ(o.Fuses.has_value(), o.flags.has(do_writefuses) || updi);
            EXPECT_EQ(o.ExtFuses.has_value() && !o.ExtFuses->FuseSetupWrite.empty(),
                      o.flags.has(do_extfuses));
            EXPECT_EQ(o.HighFuses.has_value(), o.flags.has(do_highfuses));
            EXPECT_EQ(o.extfuses2.has_value(), o.flags.has(do_extfuses2));
            EXPECT_EQ(o.extfuses3.has_value(), o.flags.has(do_extfuses3));
            if (updi) continue;
            const std::array<const TFuseOptions*, 6> fuses = {
                o.Fuses ? &*o.Fuses : nullptr,
                o.LockBits ? &*o.LockBits : nullptr,
                o.HighFuses ? &*o.HighFuses : nullptr,
                o.extfuses2 ? &*o.extfuses2 : nullptr,
                o.extfuses3 ? &*o.extfuses3 : nullptr,
                o.flags.has(do_extfuses) ? &*o.ExtFuses : nullptr};
            for (const TFuseOptions* f : fuses) {
                if (f == nullptr) continue;
                EXPECT_EQ(f->FuseSetupWrite.size(), 8u) << f->FuseSetupWrite;
                // Every position is a fixed bit or a letter of the legend.
                for (char c : f->FuseSetupWrite) {
                    EXPECT_TRUE(c == '0' || c == '1' || findFuseInfo(c) != nullptr)
                        << f->FuseSetupWrite;
                }
                EXPECT_TRUE(isBits(f->FuseDefaultWrite)) << f->FuseDefaultWrite;
                EXPECT_EQ(f->FuseCommandWrite.size(), 8u);
                EXPECT_EQ(f->FuseCommandRead.size(), 8u);
            }
        }
    }
}

TEST(DeviceTable, ATtiny12TwoRecords) {
    const TDevice& d = dev("ATtiny12");
    EXPECT_EQ(d.ProgrammerId(), 116);
    EXPECT_EQ(d.ProgrammerSupport(), (TProgrammerSupport{ka_isp, ka_eisp, ka_usbavr, ka_ISPU}));
    EXPECT_EQ(d.Calbytelen(), 1);
    EXPECT_EQ(d.FlashSize(), 1024);
    EXPECT_EQ(d.EEPROMSize(), 64);
    EXPECT_EQ(d.PageSize(), 0);
    EXPECT_EQ(d.EEPageSize(), 0);
    EXPECT_EQ(d.GetSignatures(), "1E9005");
    EXPECT_EQ(d.FusesForm(), TGetFuseForm::Tftiny1011);
    EXPECT_EQ(d.ClockSourceLines().substr(0, 69),
              "0000 : External Clock (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)");
    EXPECT_TRUE(d.ClockSourceLines().ends_with(
        "\r\n1111 : External Crystal/Ceramic Resonator (Startup time 1.8v=1K CK, 2.7v=1K CK)"));
    ASSERT_EQ(d.OptionRecords().size(), 2u);
    const auto& r1 = d.OptionRecords()[0];
    EXPECT_TRUE(r1.ProgrammerSupport.empty());
    EXPECT_EQ(r1.flags, (TDeviceFlags{do_writefuses, do_readlock, do_writelock, do_calibration}));
    expectFuse(r1.Fuses, {"IHKDFCBA", "IHKDFCBA", "01010010", "58XXXX??", "11111111"}, "r1 fuses");
    expectFuse(r1.LockBits, {"11111UT1", "TU111111", "AC??XXXX", "58XXXX??", "11111111"},
               "r1 lock");
    const auto& r2 = d.OptionRecords()[1];
    EXPECT_EQ(r2.ProgrammerSupport, d.ProgrammerSupport());
    EXPECT_EQ(r2.flags, (TDeviceFlags{do_poll, do_readfuses, do_writefuses, do_writelock, do_sckfix,
                                      do_calibration, do_lowvoltageerase, do_AT90}));
    EXPECT_EQ(r2.Timings.Erase, 50);
    EXPECT_EQ(r2.NoPoll, (TNoPoll{127, 128}));
    expectFuse(r2.Fuses, {"IHKDFCBA", "IHKDFCBA", "ACA0XX??", "5000XX??", "01010010"}, "r2 fuses");
    expectFuse(r2.LockBits, {"11111UT1", "11111UT1", "AC??XXXX", "58XXXX??", "11111111"},
               "r2 lock");
    EXPECT_EQ(d.Options({ka_eisp}), &r2);
    EXPECT_EQ(d.EraseTime(), 7);
    EXPECT_EQ(d.FlashTime(), 4);
    EXPECT_EQ(d.EEPROMTime(), 7);
}

TEST(DeviceTable, AT90S1200) {
    const TDevice& d = dev("AT90S1200");
    EXPECT_EQ(d.ProgrammerId(), 117);
    EXPECT_EQ(d.ProgrammerSupport(), (TProgrammerSupport{ka_isp, ka_eisp, ka_ispupd, ka_usbavr}));
    EXPECT_EQ(d.Calbytelen(), 0);
    EXPECT_EQ(d.PageSize(), 1);
    EXPECT_EQ(d.GetSignatures(), "1E9001");
    EXPECT_EQ(d.FusesForm(), TGetFuseForm::TBaseFuseForm);
    ASSERT_EQ(d.OptionRecords().size(), 1u);
    const auto& r = d.OptionRecords()[0];
    EXPECT_EQ(r.flags, (TDeviceFlags{do_writelock, do_AT90}));
    EXPECT_EQ(r.Timings.Erase, 19);
    EXPECT_TRUE(r.NoPoll.empty());
    EXPECT_FALSE(r.Fuses || r.HighFuses || r.ExtFuses);
    expectFuse(r.LockBits, {"11111UT1", "TU111111", "AC??XXXX", "58XXXX??", "11111111"}, "lock");
}

TEST(DeviceTable, ATmega328) {
    const TDevice& d = dev("ATmega328/A/P/PA");
    EXPECT_EQ(d.ProgrammerId(), 0);
    EXPECT_EQ(d.ProgrammerSupport(), (TProgrammerSupport{ka_isp, ka_eisp, ka_usbavr, ka_ISPU}));
    EXPECT_EQ(d.Calbytelen(), 1);
    EXPECT_EQ(d.FlashSize(), 32768);
    EXPECT_EQ(d.EEPROMSize(), 1024);
    EXPECT_EQ(d.PageSize(), 128);
    EXPECT_EQ(d.EEPageSize(), 4);
    EXPECT_EQ(d.GetSignatures(), "1E950F-1E9514");
    EXPECT_EQ(d.FusesForm(), TGetFuseForm::Tatmega128f);
    EXPECT_EQ(d.BootSizeLines(),
              "11 : 256 Words - 4 Pages\r\n10 : 512 Words - 8 Pages\r\n01 : 1024 Words - 16 "
              "Pages\r\n00 : 2048 Words - 32 Pages");
    EXPECT_EQ(d.BODlevellines(),
              "111 : BOD disabled\r\n110 : 1.8v\r\n101 : 2.7v\r\n100 : 4.3v\r\n");
    EXPECT_EQ(d.ClockSourceLines(),
              "0000 : External Clock\r\n0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz\r\n"
              "0011 : Internal 128kHz RC Oscillator\r\n0100 : Low Frequency Crystal Oscillator\r\n"
              "0101 : Low Frequency Crystal Oscillator\r\n0110 : Full Swing Crystal Oscillator\r\n"
              "0111 : Full Swing Crystal Oscillator\r\n"
              "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
              "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz\r\n"
              "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
              "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz\r\n"
              "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
              "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz\r\n"
              "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz\r\n"
              "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz");
    ASSERT_EQ(d.OptionRecords().size(), 1u);
    const auto& r = d.OptionRecords()[0];
    EXPECT_EQ(r.flags, (TDeviceFlags{do_poll, do_readfuses, do_writefuses, do_readlock,
                                     do_writelock, do_sckfix, do_calibration, do_pagewrite,
                                     do_extfuses, do_highfuses, do_eepagewrite, do_waitready}));
    EXPECT_EQ(r.Timings.Erase, 9);
    EXPECT_EQ(r.Timings.Flash, 5);
    EXPECT_EQ(r.Timings.EEPROM, 9);
    EXPECT_EQ(r.Timings.PageWrite, 0);
    EXPECT_EQ(r.NoPoll, (TNoPoll{127, 128}));
    expectFuse(r.Fuses, {"efSRFCBA", "efSRFCBA", "ACA0XX??", "5000XX??", "01100010"}, "low");
    expectFuse(r.LockBits, {"11YXWVUT", "xxYXWVUT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
    expectFuse(r.ExtFuses, {"111111hg", "xxxxx1hg", "ACA4XX??", "5008XX??", "11111111"}, "ext");
    expectFuse(r.HighFuses, {"DkK+QPON", "DkK+QPON", "ACA8XX??", "5808XX??", "11011001"}, "high");
}

TEST(DeviceTable, ATmega2560) {
    const TDevice& d = dev("ATmega2560");
    EXPECT_EQ(d.ProgrammerSupport(), (TProgrammerSupport{ka_jtag, ka_isp, ka_eisp, ka_ISPU}));
    EXPECT_EQ(d.FlashSize(), 262144);
    EXPECT_EQ(d.EEPROMSize(), 4096);
    EXPECT_EQ(d.PageSize(), 256);
    EXPECT_EQ(d.EEPageSize(), 8);
    EXPECT_TRUE(d.Jtag2561());
    EXPECT_EQ(d.GetSignatures(), "1E9801");
    const auto* r = d.Options({ka_jtag});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags.has(do_extendedaddress));
    EXPECT_TRUE(r->flags.has(do_jtagbytefix));
    EXPECT_EQ(r->Fuses->FuseSetupWrite, "efSRFCBA");
    EXPECT_EQ(r->Fuses->FuseDefaultWrite, "01100010");
    EXPECT_EQ(r->LockBits->FuseSetupWrite, "11YXWVUT");
    expectFuse(r->ExtFuses, {"111111hg", "111111hg", "ACA4XX??", "5008XX??", "11111111"}, "ext");
    expectFuse(r->HighFuses, {"GZK+QPON", "GZK+QPON", "ACA8XX??", "5808XX??", "10011001"}, "high");
    EXPECT_EQ(d.BootSizeLines(),
              "11 : 512 Words - 4 Pages\r\n10 : 1024 Words - 8 Pages\r\n01 : 2048 Words - 16 "
              "Pages\r\n00 : 4096 Words - 32 Pages");
}

TEST(DeviceTable, ATxmega128A1U) {
    const TDevice& d = dev("ATxmega128A1U");
    EXPECT_EQ(d.ProgrammerSupport(), (TProgrammerSupport{ka_jtag, ka_pdi}));
    EXPECT_EQ(d.Calbytelen(), 2);
    EXPECT_EQ(d.FlashSize(), 131072);
    EXPECT_EQ(d.BootSize(), 8192);
    EXPECT_EQ(d.EEPROMSize(), 2048);
    EXPECT_EQ(d.PageSize(), 512);
    EXPECT_EQ(d.EEPageSize(), 32);
    EXPECT_EQ(d.GetSignatures(), "1E974C");
    EXPECT_EQ(d.FusesForm(), TGetFuseForm::Tatmega128f);
    EXPECT_EQ(d.BODlevellines(),
              "111 : 1.6v\r\n110 : 1.8v\r\n101 : 2.0v\r\n100 : 2.2v\r\n011 : 2.4v\r\n010 : "
              "2.6v\r\n001 : 2.8v\r\n000 : 3.0v\r\n");
    EXPECT_TRUE(d.WatchdogPeriodLines().starts_with("0000 : 8ms\r\n0001 : 16ms\r\n"));
    EXPECT_TRUE(d.WatchdogPeriodLines().ends_with("1111 : RESERVED\r\n"));
    const auto& r = d.OptionRecords().at(0);
    EXPECT_EQ(r.flags,
              (TDeviceFlags{do_poll, do_readfuses, do_writefuses, do_readlock, do_writelock,
                            do_sckfix, do_calibration, do_pagewrite, do_extfuses, do_highfuses,
                            do_eepagewrite, do_waitready, do_xmega, do_extfuses2, do_extfuses3}));
    EXPECT_TRUE(r.NoPoll.empty());
    expectFuse(r.Fuses, {"1N(111uv", "1N(111uv", "ACA8XX??", "5808XX??", "11111111"}, "byte2");
    expectFuse(r.LockBits, {"YXWV/-UT", "YXWV/-UT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
    expectFuse(r.ExtFuses, {"11wxQihg", "11wxQihg", "ACA4XX??", "5008XX??", "11111111"}, "byte5");
    expectFuse(r.HighFuses, {"111DSR*Z", "111DSR*Z", "ACA4XX??", "5008XX??", "11111110"}, "byte4");
    expectFuse(r.extfuses2, {"54329876", "54329876", "ACA0XX??", "5000XX??", "10101010"}, "byte1");
    expectFuse(r.extfuses3, {"11111111", "11111111", "ACA0XX??", "5000XX??", "00000000"}, "byte0");
}

TEST(DeviceTable, ATtiny10) {
    const TDevice& d = dev("ATtiny10");
    EXPECT_EQ(d.ProgrammerSupport(), TProgrammerSupport{ka_tdi});
    EXPECT_EQ(d.FlashSize(), 1024);
    EXPECT_EQ(d.EEPROMSize(), 0);
    EXPECT_EQ(d.PageSize(), 2);
    EXPECT_EQ(d.GetSignatures(), "1E9003");
    EXPECT_EQ(d.FusesForm(), TGetFuseForm::Tatmega128f);
    const auto& r = d.OptionRecords().at(0);
    EXPECT_EQ(r.flags, (TDeviceFlags{do_poll, do_readfuses, do_writefuses, do_readlock,
                                     do_writelock, do_sckfix, do_pagewrite, do_waitready}));
    expectFuse(r.Fuses, {"11111f+D", "11111f+D", "ACA8XX??", "5808XX??", "11111111"}, "fuse");
    expectFuse(r.LockBits, {"111111UT", "111111UT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
}

TEST(DeviceTable, UpdiRows) {
    struct Case {
        const char* name;
        TProgrammerSupport support;
        int flash, eeprom, page, eePage;
        const char* sig;
        TDeviceFlags flags;
        Texts fuses;
    };
    const Case cases[] = {
        {"ATtiny3216",
         {ka_updi, ka_updi_avr},
         32768,
         256,
         128,
         64,
         "1E9521",
         {do_updi, do_crcsrc, do_toutdis, do_series1},
         {"00", "00", "02", "F6", "07"}},
        {"AVR128DA32",
         {ka_updi_avr},
         131072,
         512,
         512,
         32,
         "1E9709",
         {do_updi, do_crcsrc, do_nofuse4, do_avr},
         {"00", "00", "00", "C8", "00"}},
        {"AVR16EB32",
         {ka_updi_avr},
         16384,
         512,
         64,
         8,
         "1E943E",
         {do_updi, do_crcsrc, do_nofuse4, do_rstPinCfg1, do_avr, do_updiPinCfg, do_OSCHFFRQ,
          do_user64, do_needs12v, do_bootsave, do_eseries, do_eb},
         {"00", "00", "00", "D0", "07"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDevice& d = dev(c.name);
        EXPECT_EQ(d.ProgrammerSupport(), c.support);
        EXPECT_EQ(d.FlashSize(), c.flash);
        EXPECT_EQ(d.EEPROMSize(), c.eeprom);
        EXPECT_EQ(d.PageSize(), c.page);
        EXPECT_EQ(d.EEPageSize(), c.eePage);
        EXPECT_EQ(d.GetSignatures(), c.sig);
        EXPECT_EQ(d.FusesForm(), TGetFuseForm::TBaseFuseForm);
        ASSERT_EQ(d.OptionRecords().size(), 1u);
        const auto& r = d.OptionRecords()[0];
        EXPECT_EQ(r.ProgrammerSupport, (TProgrammerSupport{ka_updi, ka_updi_avr}));
        EXPECT_EQ(r.flags, c.flags);
        expectFuse(r.Fuses, c.fuses, "fuses");
    }
}

TEST(DeviceTable, ColumnRules) {
    const TDeviceList& list = DeviceList();
    int jtag2561 = 0, twoSigs = 0, twoRecords = 0, basePage = 0, atmega128f = 0;
    for (int i = 0; i < list.NumDevices(); ++i) {
        const TDevice& d = list.GetDevice(i);
        jtag2561 += d.Jtag2561();
        twoSigs += d.signatureCount() == 2;
        twoRecords += d.OptionRecords().size() == 2;
        basePage += d.FusesForm() == TGetFuseForm::TBaseFuseForm;
        atmega128f += d.FusesForm() == TGetFuseForm::Tatmega128f;
    }
    EXPECT_EQ(jtag2561, 33);
    EXPECT_EQ(twoSigs, 20);
    EXPECT_EQ(twoRecords, 7);
    EXPECT_EQ(basePage, 97);
    EXPECT_EQ(atmega128f, 137);
    EXPECT_EQ(dev("ATmega103").GetSignatures(), "1E9701-1E0101");
    EXPECT_EQ(dev("ATmega103").OptionRecords()[0].NoPoll, (TNoPoll{127, 128, 255}));
    EXPECT_EQ(dev("ATtiny22").GetSignatures(), dev("AT90S2343").GetSignatures());
    EXPECT_EQ(dev("TELMOX8515").GetSignatures(), "1E9301");
    EXPECT_EQ(dev("TELMOXM162").GetSignatures(), "1E9404");
    EXPECT_EQ(dev("ATxmega8E5").BootSize(), 2048);
    EXPECT_EQ(dev("AT90S2333").OptionRecords()[1].ProgrammerSupport,
              dev("AT90S2333").ProgrammerSupport() | TProgrammerSupport{ka_isp});
    EXPECT_TRUE(dev("ATmega64").OptionRecords()[0].ProgrammerSupport.has(ka_usbavr));
    EXPECT_FALSE(dev("ATmega64").ProgrammerSupport().has(ka_usbavr));
    EXPECT_TRUE(dev("ATmega162").ProgrammerSupport().has(ka_usbavr));
    EXPECT_FALSE(dev("ATmega162").OptionRecords()[0].ProgrammerSupport.has(ka_usbavr));
    // An unused low-fuse-sized record: present but empty, and not flagged.
    const auto& m406 = dev("ATmega406").OptionRecords()[0];
    ASSERT_TRUE(m406.ExtFuses.has_value());
    EXPECT_TRUE(m406.ExtFuses->FuseSetupWrite.empty());
    EXPECT_FALSE(m406.flags.has(do_extfuses));
    EXPECT_EQ(dev("ATtiny441").ULPfrequencylines(),
              "111 : 32KHz\r\n110 : 64KHz\r\n101 : 128KHz\r\n100 : 256KHz\r\n011 : 512KHz\r\n");
    EXPECT_EQ(dev("ATmega406").ClockSourceLines(),
              "0 : 32kHz Crystal Oscillator\r\n1 : Calibrated Fast RC Oscillator");
    EXPECT_EQ(dev("ATtiny13").ClockSourceLines(),
              "00 : External Clock\r\n01 : Calibrated Internal RC Oscillator 4.8MHz\r\n10 : "
              "Calibrated Internal RC Oscillator 9.6MHz\r\n11 : 128kHz Internal Oscillator");
}

TEST(DeviceTable, TextListLinesStartWithBinaryValues) {
    const TDeviceList& list = DeviceList();
    for (int i = 0; i < list.NumDevices(); ++i) {
        const TDevice& d = list.GetDevice(i);
        for (const std::string* text :
             {&d.BootSizeLines(), &d.ClockSourceLines(), &d.BODlevellines(), &d.ULPfrequencylines(),
              &d.WatchdogPeriodLines()}) {
            std::size_t start = 0;
            while (start < text->size()) {
                std::size_t end = text->find("\r\n", start);
                if (end == std::string::npos) end = text->size();
                const std::string line = text->substr(start, end - start);
                const auto sep = line.find(" : ");
                ASSERT_NE(sep, std::string::npos) << d.DeviceName() << ": " << line;
                EXPECT_EQ(line.substr(0, sep).find_first_not_of("01"), std::string::npos)
                    << d.DeviceName() << ": " << line;
                start = end + 2;
            }
        }
    }
}

}  // namespace
}  // namespace drumlo::devices
