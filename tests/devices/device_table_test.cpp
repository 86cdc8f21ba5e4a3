/*
 * Checks the built-in device table returned by deviceList() against fixed expectations: overall
 * counts and case-insensitive name uniqueness, invariants every row must satisfy, exact column
 * values for a few representative devices, and tallies of particular columns. The helpers look a
 * device up by name, compare the five texts of a fuse record against an array, and turn a device's
 * interface set into the one-element selections that Device::options is queried with. The tests
 * only read the table, so they do not depend on each other or on their order.
 */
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

// Compares the five text fields of one fuse record with the Texts array, in the order setupWrite,
// setupRead, commandWrite, commandRead, defaultWrite, and labels every failure with what. The
// ASSERT on presence returns only from this helper, so a missing record is reported and the
// calling test keeps running.
void expectFuse(const std::optional<FuseTexts>& f, const Texts& t, const char* what) {
    ASSERT_TRUE(f.has_value()) << what;
    EXPECT_EQ(f->setupWrite, t[0]) << what;
    EXPECT_EQ(f->setupRead, t[1]) << what;
    EXPECT_EQ(f->commandWrite, t[2]) << what;
    EXPECT_EQ(f->commandRead, t[3]) << what;
    EXPECT_EQ(f->defaultWrite, t[4]) << what;
}
// Overload for optional fields whose type is not FuseTexts itself: it converts the held value to
// FuseTexts, or passes an empty optional so that the presence check above fails under the same
// label.
template <class T>
void expectFuse(const std::optional<T>& f, const Texts& t, const char* what) {
    expectFuse(f ? std::optional<FuseTexts>(*f) : std::nullopt, t, what);
}

// Throws instead of dereferencing a null pointer, so an unknown name fails only the current test
// and the message names the device. The lookup uses the table's own spelling, e.g.
// "ATmega328/A/P/PA".
const Device& dev(const char* name) {
    const Device* d = deviceList().byName(name);
    if (d == nullptr) throw std::runtime_error(std::string("missing device ") + name);
    return *d;
}

// True only for exactly eight characters that are all '0' or '1': "01100010" passes, while the
// seven-character "0110001" and "0110001x" fail.
bool isBits(const std::string& s) {
    return s.size() == 8 && s.find_first_not_of("01") == std::string::npos;
}

// Device-level interfaces as the selected-interface values the main window uses.
std::vector<InterfaceSet> selectable(const Device& d) {
    std::vector<InterfaceSet> out;
    for (auto m :
         {Interface::Jtag, Interface::Eisp, Interface::Tpi, Interface::Pdi, Interface::Updi}) {
        // Each of the five plain interfaces that the device lists becomes its own one-element
        // selection.
        if (d.interfaces().has(m)) out.push_back({m});
    }
    // UpdiAvr is selected as Updi. A device listing both, such as ATtiny3216, therefore yields
    // {Updi} twice, which only repeats the same lookup.
    if (d.interfaces().has(Interface::UpdiAvr)) out.push_back({Interface::Updi});
    return out;
}

TEST(DeviceTable, CountsNamesAndListSizes) {
    const DeviceList& list = deviceList();
    // 247 devices. The first and last names checked below pin down the table's order.
    ASSERT_EQ(list.count(), 247);
    std::set<std::string> names;
    int records = 0;
    for (int i = 0; i < list.count(); ++i) {
        std::string lower = list.at(i).name();
        // Names are lower-cased before insertion, so two entries that differ only in case make
        // insert report a duplicate.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(lower).second) << lower;
        records += static_cast<int>(list.at(i).optionRecords().size());
    }
    // 254 records over 247 devices is consistent with ColumnRules, where seven devices have two
    // records: 247 + 7 = 254 if every other device has exactly one.
    EXPECT_EQ(records, 254);
    EXPECT_EQ(list.at(0).name(), "ATtiny12");
    EXPECT_EQ(list.at(246).name(), "AVR16EB32");

    // Per-interface device counts for single-interface queries. No device answers to UsbToUart.
    EXPECT_EQ(list.namesFor({Interface::Eisp}).size(), 98u);
    EXPECT_EQ(list.namesFor({Interface::Jtag}).size(), 56u);
    EXPECT_EQ(list.namesFor({Interface::Pdi}).size(), 47u);
    EXPECT_EQ(list.namesFor({Interface::Tpi}).size(), 8u);
    EXPECT_TRUE(list.namesFor({Interface::UsbToUart}).empty());
}

TEST(DeviceTable, EveryListedInterfaceHasARecordAndTemplatesAreWellFormed) {
    const DeviceList& list = deviceList();
    for (int i = 0; i < list.count(); ++i) {
        const Device& d = list.at(i);
        SCOPED_TRACE(d.name());
        // Every interface a device offers must resolve to an option record, so no interface is
        // listed without programming settings behind it.
        for (const auto& sel : selectable(d)) EXPECT_NE(d.options(sel), nullptr);

        ASSERT_GE(d.signatureCount(), 1);
        ASSERT_LE(d.signatureCount(), 2);
        for (const auto& s : d.signatures()) {
            EXPECT_EQ(s.size(), 6u);
            // Only uppercase hexadecimal is accepted. A signature such as "1e9005" would fail
            // here.
            EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << s;
        }
        const bool updi = d.interfaces().has(Interface::UpdiAvr);
        const bool xmega = d.interfaces().has(Interface::Pdi);
        // The middle signature byte encodes the flash size of classic devices
        // (0x90 for 1 KB up to 0x98 for 256 KB; 0x8F for the 512-byte TPI parts).
        // The RF family has its own code.
        if (!updi && !xmega && d.name() != "ATmega128RFA1") {
            // Worked example: start at 0x90 - 10 = 0x86 and add one for each halving until the
            // size reaches 1. A 1024-byte flash halves ten times, giving 0x90. 32768 halves
            // fifteen times, giving 0x95, the "95" of ATmega328's "1E950F". 512 gives 0x8F.
            // substr(2, 2) picks those two hex digits out of the first signature.
            int code = 0x90 - 10;
            for (int size = d.flashSize(); size > 1; size /= 2) ++code;
            EXPECT_EQ(std::stoi(d.signatures()[0].substr(2, 2), nullptr, 16), code);
        }
        // A nonzero boot size occurs exactly on devices that list PDI, and on no others.
        EXPECT_EQ(d.bootSize() != 0, xmega);

        for (const auto& o : d.optionRecords()) {
            // Records with no interfaces, such as ATtiny12's first, can never be selected, so
            // these rules skip them.
            if (o.interfaces.empty()) continue;
            EXPECT_FALSE(o.voltages.has_value());
            EXPECT_EQ(o.flags.has(DeviceFlag::Updi), updi);
            // The low-fuse texts exist exactly when WriteFuses is set, except that every record of
            // a UPDI device carries them.
            EXPECT_EQ(o.fuses.has_value(), o.flags.has(DeviceFlag::WriteFuses) || updi);
            // extFuses may be present with an empty setupWrite and no flag, as in ATmega406. Only
            // a non-empty extFuses has to match the ExtFuses flag.
            EXPECT_EQ(o.extFuses.has_value() && !o.extFuses->setupWrite.empty(),
                      o.flags.has(DeviceFlag::ExtFuses));
            EXPECT_EQ(o.highFuses.has_value(), o.flags.has(DeviceFlag::HighFuses));
            EXPECT_EQ(o.extFuses2.has_value(), o.flags.has(DeviceFlag::ExtFuses2));
            EXPECT_EQ(o.extFuses3.has_value(), o.flags.has(DeviceFlag::ExtFuses3));
            // UPDI records hold two-character texts (see UpdiRows), so the eight-character
            // template rules below apply only to the other records.
            if (updi) continue;
            // extFuses enters this list by its flag rather than by has_value, so an empty,
            // unflagged record is not checked as a template.
            const std::array<const FuseTexts*, 6> fuses = {
                o.fuses ? &*o.fuses : nullptr,
                o.lockBits ? &*o.lockBits : nullptr,
                o.highFuses ? &*o.highFuses : nullptr,
                o.extFuses2 ? &*o.extFuses2 : nullptr,
                o.extFuses3 ? &*o.extFuses3 : nullptr,
                o.flags.has(DeviceFlag::ExtFuses) ? &*o.extFuses : nullptr};
            for (const FuseTexts* f : fuses) {
                if (f == nullptr) continue;
                // setupWrite has one character per bit, eight in all.
                EXPECT_EQ(f->setupWrite.size(), 8u) << f->setupWrite;
                // Every position is a fixed bit or a letter of the legend.
                for (char c : f->setupWrite) {
                    // '0' and '1' are fixed bits, and any other character must be a letter found
                    // by findFuseLetter.
                    EXPECT_TRUE(c == '0' || c == '1' || findFuseLetter(c) != nullptr)
                        << f->setupWrite;
                }
                // The default is a plain binary byte. Both command templates must be the eight
                // characters fillCommand accepts.
                EXPECT_TRUE(isBits(f->defaultWrite)) << f->defaultWrite;
                EXPECT_EQ(f->commandWrite.size(), 8u);
                EXPECT_EQ(f->commandRead.size(), 8u);
            }
        }
    }
}

// ATtiny12 is the case with two records: the first has no interfaces and only its own fuse and
// lock texts, and the second serves all of the device's interfaces.
TEST(DeviceTable, ATtiny12TwoRecords) {
    const Device& d = dev("ATtiny12");
    EXPECT_EQ(d.programmerId(), 116);
    EXPECT_EQ(d.interfaces(),
              (InterfaceSet{Interface::Isp, Interface::Eisp, Interface::UsbAvr, Interface::IspU}));
    EXPECT_EQ(d.calibrationBytes(), 1);
    EXPECT_EQ(d.flashSize(), 1024);
    EXPECT_EQ(d.eepromSize(), 64);
    EXPECT_EQ(d.pageSize(), 0);
    EXPECT_EQ(d.eepromPageSize(), 0);
    EXPECT_EQ(d.joinedSignatures(), "1E9005");
    EXPECT_EQ(d.fusePage(), FusePageKind::Tiny12);
    // The first clock-source line is exactly 69 characters. Lines are separated by "\r\n", and
    // this text ends without a trailing separator.
    EXPECT_EQ(d.clockSourceLines().substr(0, 69),
              "0000 : External Clock (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)");
    EXPECT_TRUE(d.clockSourceLines().ends_with(
        "\r\n1111 : External Crystal/Ceramic Resonator (Startup time 1.8v=1K CK, 2.7v=1K CK)"));
    ASSERT_EQ(d.optionRecords().size(), 2u);
    const auto& r1 = d.optionRecords()[0];
    EXPECT_TRUE(r1.interfaces.empty());
    // r1 lists no interfaces, so options() never returns it. The check on options below confirms
    // that Eisp resolves to r2.
    EXPECT_EQ(r1.flags, (DeviceFlags{DeviceFlag::WriteFuses, DeviceFlag::ReadLock,
                                     DeviceFlag::WriteLock, DeviceFlag::Calibration}));
    expectFuse(r1.fuses, {"IHKDFCBA", "IHKDFCBA", "01010010", "58XXXX??", "11111111"}, "r1 fuses");
    expectFuse(r1.lockBits, {"11111UT1", "TU111111", "AC??XXXX", "58XXXX??", "11111111"},
               "r1 lock");
    const auto& r2 = d.optionRecords()[1];
    EXPECT_EQ(r2.interfaces, d.interfaces());
    EXPECT_EQ(r2.flags,
              (DeviceFlags{DeviceFlag::Poll, DeviceFlag::ReadFuses, DeviceFlag::WriteFuses,
                           DeviceFlag::WriteLock, DeviceFlag::SckFix, DeviceFlag::Calibration,
                           DeviceFlag::LowVoltageErase, DeviceFlag::At90}));
    EXPECT_EQ(r2.timings.erase, 50);
    EXPECT_EQ(r2.noPoll, (NoPollValues{127, 128}));
    expectFuse(r2.fuses, {"IHKDFCBA", "IHKDFCBA", "ACA0XX??", "5000XX??", "01010010"}, "r2 fuses");
    expectFuse(r2.lockBits, {"11111UT1", "11111UT1", "AC??XXXX", "58XXXX??", "11111111"},
               "r2 lock");
    EXPECT_EQ(d.options({Interface::Eisp}), &r2);
    // These device-level times differ from r2.timings.erase (50), so the two sets of numbers are
    // not interchangeable.
    EXPECT_EQ(d.eraseTime(), 7);
    EXPECT_EQ(d.flashTime(), 4);
    EXPECT_EQ(d.eepromTime(), 7);
}

// AT90S1200 uses the LockBitsOnly page. Its single record has lock texts but no low, high or
// extended fuse texts, in line with WriteLock being its only fuse-related flag.
TEST(DeviceTable, AT90S1200) {
    const Device& d = dev("AT90S1200");
    EXPECT_EQ(d.programmerId(), 117);
    EXPECT_EQ(d.interfaces(), (InterfaceSet{Interface::Isp, Interface::Eisp, Interface::IspUpdate,
                                            Interface::UsbAvr}));
    EXPECT_EQ(d.calibrationBytes(), 0);
    EXPECT_EQ(d.pageSize(), 1);
    EXPECT_EQ(d.joinedSignatures(), "1E9001");
    EXPECT_EQ(d.fusePage(), FusePageKind::LockBitsOnly);
    ASSERT_EQ(d.optionRecords().size(), 1u);
    const auto& r = d.optionRecords()[0];
    EXPECT_EQ(r.flags, (DeviceFlags{DeviceFlag::WriteLock, DeviceFlag::At90}));
    EXPECT_EQ(r.timings.erase, 19);
    EXPECT_TRUE(r.noPoll.empty());
    EXPECT_FALSE(r.fuses || r.highFuses || r.extFuses);
    expectFuse(r.lockBits, {"11111UT1", "TU111111", "AC??XXXX", "58XXXX??", "11111111"}, "lock");
}

TEST(DeviceTable, ATmega328) {
    const Device& d = dev("ATmega328/A/P/PA");
    EXPECT_EQ(d.programmerId(), 0);
    EXPECT_EQ(d.interfaces(),
              (InterfaceSet{Interface::Isp, Interface::Eisp, Interface::UsbAvr, Interface::IspU}));
    EXPECT_EQ(d.calibrationBytes(), 1);
    EXPECT_EQ(d.flashSize(), 32768);
    EXPECT_EQ(d.eepromSize(), 1024);
    EXPECT_EQ(d.pageSize(), 128);
    EXPECT_EQ(d.eepromPageSize(), 4);
    // Two signatures, joined with '-' by joinedSignatures.
    EXPECT_EQ(d.joinedSignatures(), "1E950F-1E9514");
    EXPECT_EQ(d.fusePage(), FusePageKind::Mega128);
    // Each line is "bits : words - pages". 256 words in 4 pages is 64 words per page.
    EXPECT_EQ(d.bootSizeLines(),
              "11 : 256 Words - 4 Pages\r\n10 : 512 Words - 8 Pages\r\n01 : 1024 Words - 16 "
              "Pages\r\n00 : 2048 Words - 32 Pages");
    // This list ends with "\r\n", unlike the clock-source list. The line test at the end accepts
    // both forms.
    EXPECT_EQ(d.bodLevelLines(),
              "111 : BOD disabled\r\n110 : 1.8v\r\n101 : 2.7v\r\n100 : 4.3v\r\n");
    EXPECT_EQ(d.clockSourceLines(),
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
    ASSERT_EQ(d.optionRecords().size(), 1u);
    const auto& r = d.optionRecords()[0];
    EXPECT_EQ(r.flags, (DeviceFlags{DeviceFlag::Poll, DeviceFlag::ReadFuses, DeviceFlag::WriteFuses,
                                    DeviceFlag::ReadLock, DeviceFlag::WriteLock, DeviceFlag::SckFix,
                                    DeviceFlag::Calibration, DeviceFlag::PageWrite,
                                    DeviceFlag::ExtFuses, DeviceFlag::HighFuses,
                                    DeviceFlag::EepromPageWrite, DeviceFlag::WaitReady}));
    EXPECT_EQ(r.timings.erase, 9);
    EXPECT_EQ(r.timings.flash, 5);
    EXPECT_EQ(r.timings.eeprom, 9);
    EXPECT_EQ(r.timings.pageWrite, 0);
    EXPECT_EQ(r.noPoll, (NoPollValues{127, 128}));
    expectFuse(r.fuses, {"efSRFCBA", "efSRFCBA", "ACA0XX??", "5000XX??", "01100010"}, "low");
    expectFuse(r.lockBits, {"11YXWVUT", "xxYXWVUT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
    expectFuse(r.extFuses, {"111111hg", "xxxxx1hg", "ACA4XX??", "5008XX??", "11111111"}, "ext");
    // A record with low, lock, extended and high texts, each matching its flag in the record's
    // flag set.
    expectFuse(r.highFuses, {"DkK+QPON", "DkK+QPON", "ACA8XX??", "5808XX??", "11011001"}, "high");
}

TEST(DeviceTable, ATmega2560) {
    const Device& d = dev("ATmega2560");
    EXPECT_EQ(d.interfaces(),
              (InterfaceSet{Interface::Jtag, Interface::Isp, Interface::Eisp, Interface::IspU}));
    EXPECT_EQ(d.flashSize(), 262144);
    EXPECT_EQ(d.eepromSize(), 4096);
    EXPECT_EQ(d.pageSize(), 256);
    EXPECT_EQ(d.eepromPageSize(), 8);
    EXPECT_TRUE(d.jtag2561());
    EXPECT_EQ(d.joinedSignatures(), "1E9801");
    // Selecting Jtag alone must still find a record, since the device lists Jtag.
    const auto* r = d.options({Interface::Jtag});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags.has(DeviceFlag::ExtendedAddress));
    EXPECT_TRUE(r->flags.has(DeviceFlag::JtagByteFix));
    EXPECT_EQ(r->fuses->setupWrite, "efSRFCBA");
    EXPECT_EQ(r->fuses->defaultWrite, "01100010");
    EXPECT_EQ(r->lockBits->setupWrite, "11YXWVUT");
    expectFuse(r->extFuses, {"111111hg", "111111hg", "ACA4XX??", "5008XX??", "11111111"}, "ext");
    expectFuse(r->highFuses, {"GZK+QPON", "GZK+QPON", "ACA8XX??", "5808XX??", "10011001"}, "high");
    // Against ATmega328, the words per page double (128 instead of 64), as pageSize does (256
    // instead of 128).
    EXPECT_EQ(d.bootSizeLines(),
              "11 : 512 Words - 4 Pages\r\n10 : 1024 Words - 8 Pages\r\n01 : 2048 Words - 16 "
              "Pages\r\n00 : 4096 Words - 32 Pages");
}

// ATxmega128A1U represents PDI devices. Its nonzero boot size matches the rule in the invariant
// test, and all six fuse fields are present together with their flags ExtFuses, HighFuses,
// ExtFuses2 and ExtFuses3.
TEST(DeviceTable, ATxmega128A1U) {
    const Device& d = dev("ATxmega128A1U");
    EXPECT_EQ(d.interfaces(), (InterfaceSet{Interface::Jtag, Interface::Pdi}));
    EXPECT_EQ(d.calibrationBytes(), 2);
    EXPECT_EQ(d.flashSize(), 131072);
    EXPECT_EQ(d.bootSize(), 8192);
    EXPECT_EQ(d.eepromSize(), 2048);
    EXPECT_EQ(d.pageSize(), 512);
    EXPECT_EQ(d.eepromPageSize(), 32);
    EXPECT_EQ(d.joinedSignatures(), "1E974C");
    EXPECT_EQ(d.fusePage(), FusePageKind::Mega128);
    EXPECT_EQ(d.bodLevelLines(),
              "111 : 1.6v\r\n110 : 1.8v\r\n101 : 2.0v\r\n100 : 2.2v\r\n011 : 2.4v\r\n010 : "
              "2.6v\r\n001 : 2.8v\r\n000 : 3.0v\r\n");
    EXPECT_TRUE(d.watchdogPeriodLines().starts_with("0000 : 8ms\r\n0001 : 16ms\r\n"));
    // The watchdog list also ends with a trailing "\r\n".
    EXPECT_TRUE(d.watchdogPeriodLines().ends_with("1111 : RESERVED\r\n"));
    const auto& r = d.optionRecords().at(0);
    EXPECT_EQ(
        r.flags,
        (DeviceFlags{DeviceFlag::Poll, DeviceFlag::ReadFuses, DeviceFlag::WriteFuses,
                     DeviceFlag::ReadLock, DeviceFlag::WriteLock, DeviceFlag::SckFix,
                     DeviceFlag::Calibration, DeviceFlag::PageWrite, DeviceFlag::ExtFuses,
                     DeviceFlag::HighFuses, DeviceFlag::EepromPageWrite, DeviceFlag::WaitReady,
                     DeviceFlag::Xmega, DeviceFlag::ExtFuses2, DeviceFlag::ExtFuses3}));
    EXPECT_TRUE(r.noPoll.empty());
    expectFuse(r.fuses, {"1N(111uv", "1N(111uv", "ACA8XX??", "5808XX??", "11111111"}, "byte2");
    expectFuse(r.lockBits, {"YXWV/-UT", "YXWV/-UT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
    expectFuse(r.extFuses, {"11wxQihg", "11wxQihg", "ACA4XX??", "5008XX??", "11111111"}, "byte5");
    expectFuse(r.highFuses, {"111DSR*Z", "111DSR*Z", "ACA4XX??", "5008XX??", "11111110"}, "byte4");
    expectFuse(r.extFuses2, {"54329876", "54329876", "ACA0XX??", "5000XX??", "10101010"}, "byte1");
    expectFuse(r.extFuses3, {"11111111", "11111111", "ACA0XX??", "5000XX??", "00000000"}, "byte0");
}

// ATtiny10 is reached only through TPI. Its 1024-byte flash gives the 0x90 seen in "1E9003", as
// the signature rule computes.
TEST(DeviceTable, ATtiny10) {
    const Device& d = dev("ATtiny10");
    EXPECT_EQ(d.interfaces(), InterfaceSet{Interface::Tpi});
    EXPECT_EQ(d.flashSize(), 1024);
    EXPECT_EQ(d.eepromSize(), 0);
    EXPECT_EQ(d.pageSize(), 2);
    EXPECT_EQ(d.joinedSignatures(), "1E9003");
    EXPECT_EQ(d.fusePage(), FusePageKind::Mega128);
    const auto& r = d.optionRecords().at(0);
    EXPECT_EQ(r.flags, (DeviceFlags{DeviceFlag::Poll, DeviceFlag::ReadFuses, DeviceFlag::WriteFuses,
                                    DeviceFlag::ReadLock, DeviceFlag::WriteLock, DeviceFlag::SckFix,
                                    DeviceFlag::PageWrite, DeviceFlag::WaitReady}));
    expectFuse(r.fuses, {"11111f+D", "11111f+D", "ACA8XX??", "5808XX??", "11111111"}, "fuse");
    expectFuse(r.lockBits, {"111111UT", "111111UT", "ACFFXX??", "5800XX??", "11111111"}, "lock");
}

// UPDI devices: each has a single record listing both Updi and UpdiAvr, even where the device
// itself lists only UpdiAvr. The fuse texts are two characters, and the fuse page is always
// LockBitsOnly.
TEST(DeviceTable, UpdiRows) {
    struct Case {
        const char* name;
        InterfaceSet support;
        int flash, eeprom, page, eePage;
        const char* sig;
        DeviceFlags flags;
        Texts fuses;
    };
    const Case cases[] = {
        {"ATtiny3216",
         {Interface::Updi, Interface::UpdiAvr},
         32768,
         256,
         128,
         64,
         "1E9521",
         {DeviceFlag::Updi, DeviceFlag::CrcSource, DeviceFlag::TimeOutDisable, DeviceFlag::Series1},
         {"00", "00", "02", "F6", "07"}},
        {"AVR128DA32",
         {Interface::UpdiAvr},
         131072,
         512,
         512,
         32,
         "1E9709",
         {DeviceFlag::Updi, DeviceFlag::CrcSource, DeviceFlag::NoFuse4, DeviceFlag::AvrDx},
         {"00", "00", "00", "C8", "00"}},
        {"AVR16EB32",
         {Interface::UpdiAvr},
         16384,
         512,
         64,
         8,
         "1E943E",
         {DeviceFlag::Updi, DeviceFlag::CrcSource, DeviceFlag::NoFuse4, DeviceFlag::ResetPinConfig1,
          DeviceFlag::AvrDx, DeviceFlag::UpdiPinConfig, DeviceFlag::OscHfFrequency,
          DeviceFlag::UserRow64, DeviceFlag::Needs12V, DeviceFlag::BootSave, DeviceFlag::ESeries,
          DeviceFlag::Eb},
         {"00", "00", "00", "D0", "07"}},
    };
    // SCOPED_TRACE tags each failure with the case's device name, since all three cases share the
    // same assertions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Device& d = dev(c.name);
        EXPECT_EQ(d.interfaces(), c.support);
        EXPECT_EQ(d.flashSize(), c.flash);
        EXPECT_EQ(d.eepromSize(), c.eeprom);
        EXPECT_EQ(d.pageSize(), c.page);
        EXPECT_EQ(d.eepromPageSize(), c.eePage);
        EXPECT_EQ(d.joinedSignatures(), c.sig);
        EXPECT_EQ(d.fusePage(), FusePageKind::LockBitsOnly);
        ASSERT_EQ(d.optionRecords().size(), 1u);
        const auto& r = d.optionRecords()[0];
        EXPECT_EQ(r.interfaces, (InterfaceSet{Interface::Updi, Interface::UpdiAvr}));
        EXPECT_EQ(r.flags, c.flags);
        expectFuse(r.fuses, c.fuses, "fuses");
    }
}

TEST(DeviceTable, ColumnRules) {
    const DeviceList& list = deviceList();
    // Each counter adds a bool per device, which converts to 0 or 1.
    int jtag2561 = 0, twoSigs = 0, twoRecords = 0, basePage = 0, atmega128f = 0;
    for (int i = 0; i < list.count(); ++i) {
        const Device& d = list.at(i);
        jtag2561 += d.jtag2561();
        twoSigs += d.signatureCount() == 2;
        twoRecords += d.optionRecords().size() == 2;
        basePage += d.fusePage() == FusePageKind::LockBitsOnly;
        atmega128f += d.fusePage() == FusePageKind::Mega128;
    }
    EXPECT_EQ(jtag2561, 33);
    EXPECT_EQ(twoSigs, 20);
    EXPECT_EQ(twoRecords, 7);
    // 97 + 137 = 234 of 247 devices, leaving 13 with another fuse page kind, such as ATtiny12's
    // Tiny12.
    EXPECT_EQ(basePage, 97);
    EXPECT_EQ(atmega128f, 137);
    // A second signature can have a different form from the first.
    EXPECT_EQ(dev("ATmega103").joinedSignatures(), "1E9701-1E0101");
    // This no-poll list has three values, where ATtiny12 and ATmega328 have two.
    EXPECT_EQ(dev("ATmega103").optionRecords()[0].noPoll, (NoPollValues{127, 128, 255}));
    // Two different devices may share the same signatures.
    EXPECT_EQ(dev("ATtiny22").joinedSignatures(), dev("AT90S2343").joinedSignatures());
    EXPECT_EQ(dev("TELMOX8515").joinedSignatures(), "1E9301");
    EXPECT_EQ(dev("TELMOXM162").joinedSignatures(), "1E9404");
    EXPECT_EQ(dev("ATxmega8E5").bootSize(), 2048);
    // The second record of AT90S2333 serves the device's interfaces plus Isp.
    EXPECT_EQ(dev("AT90S2333").optionRecords()[1].interfaces,
              dev("AT90S2333").interfaces() | InterfaceSet{Interface::Isp});
    // Record interfaces are not a copy of the device's interfaces. ATmega64's record has UsbAvr
    // while the device lacks it, and ATmega162 is the reverse.
    EXPECT_TRUE(dev("ATmega64").optionRecords()[0].interfaces.has(Interface::UsbAvr));
    EXPECT_FALSE(dev("ATmega64").interfaces().has(Interface::UsbAvr));
    EXPECT_TRUE(dev("ATmega162").interfaces().has(Interface::UsbAvr));
    EXPECT_FALSE(dev("ATmega162").optionRecords()[0].interfaces.has(Interface::UsbAvr));
    // An unused low-fuse-sized record: present but empty, and not flagged.
    const auto& m406 = dev("ATmega406").optionRecords()[0];
    ASSERT_TRUE(m406.extFuses.has_value());
    EXPECT_TRUE(m406.extFuses->setupWrite.empty());
    EXPECT_FALSE(m406.flags.has(DeviceFlag::ExtFuses));
    EXPECT_EQ(dev("ATtiny441").ulpFrequencyLines(),
              "111 : 32KHz\r\n110 : 64KHz\r\n101 : 128KHz\r\n100 : 256KHz\r\n011 : 512KHz\r\n");
    EXPECT_EQ(dev("ATmega406").clockSourceLines(),
              "0 : 32kHz Crystal Oscillator\r\n1 : Calibrated Fast RC Oscillator");
    EXPECT_EQ(dev("ATtiny13").clockSourceLines(),
              "00 : External Clock\r\n01 : Calibrated Internal RC Oscillator 4.8MHz\r\n10 : "
              "Calibrated Internal RC Oscillator 9.6MHz\r\n11 : 128kHz Internal Oscillator");
}

// Every line of every list text must hold " : ", and everything before it must be only '0' and
// '1'.
TEST(DeviceTable, TextListLinesStartWithBinaryValues) {
    const DeviceList& list = deviceList();
    for (int i = 0; i < list.count(); ++i) {
        const Device& d = list.at(i);
        for (const std::string* text :
             {&d.bootSizeLines(), &d.clockSourceLines(), &d.bodLevelLines(), &d.ulpFrequencyLines(),
              &d.watchdogPeriodLines()}) {
            std::size_t start = 0;
            // An empty text skips the loop, so devices without a given list pass.
            while (start < text->size()) {
                std::size_t end = text->find("\r\n", start);
                // The last line has no separator, so it runs to the end of the text.
                if (end == std::string::npos) end = text->size();
                const std::string line = text->substr(start, end - start);
                const auto sep = line.find(" : ");
                ASSERT_NE(sep, std::string::npos) << d.name() << ": " << line;
                // An empty prefix also passes, since find_first_not_of then returns npos.
                EXPECT_EQ(line.substr(0, sep).find_first_not_of("01"), std::string::npos)
                    << d.name() << ": " << line;
                // The step of two skips the "\r\n". After a trailing separator, start equals size
                // and the loop ends without checking an empty line.
                start = end + 2;
            }
        }
    }
}

}  // namespace
}  // namespace drumlo::devices
