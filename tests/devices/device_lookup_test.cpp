/*
 * Checks device option records and the device list, first on small devices built in the test, then
 * on the program's own table from deviceList(). A device holds option records, each tied to a set
 * of interfaces. A lookup takes the last record that shares an interface with the request, and a
 * record with an empty set never matches. The list finds devices by name without case, optionally
 * limited to an interface set, and gives per-interface name lists and a default device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "devices/device_list.h"

namespace drumlo::devices {
namespace {

// Builds one record with the given support and flags. The device-level flash and EEPROM times
// later read 4 and 7 from these Timings.
DeviceOptions record(InterfaceSet support, DeviceFlags flags, std::uint8_t erase) {
    return DeviceOptions(support, flags, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         Timings(erase, 4, 7, 0), std::nullopt, std::nullopt, std::nullopt);
}

// A device whose first record applies to no interface, as the oldest devices have.
std::unique_ptr<Device> twoRecordDevice(std::string name, InterfaceSet support) {
    std::vector<DeviceOptions> options;
    options.push_back(record({}, {DeviceFlag::WriteFuses}, 7));
    options.push_back(DeviceOptions(support, {DeviceFlag::Poll, DeviceFlag::At90}, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt, Timings(50, 5, 5, 0),
                                    std::nullopt, std::nullopt, std::nullopt));
    return std::make_unique<Device>(std::move(name), 0, support, 1, 1024, 0, 64,
                                    std::move(options));
}

// Asking for Eisp finds the second record, erase 50. Jtag and the empty set find none, and hasFlag
// is then false. The first record has an empty set, so its WriteFuses flag is never seen.
TEST(DeviceOptions, LastMatchingRecordWinsAndEmptySetsNeverMatch) {
    auto d = twoRecordDevice("Old", {Interface::Isp, Interface::Eisp});
    const DeviceOptions* o = d->options({Interface::Eisp});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->timings.erase, 50);
    EXPECT_EQ(d->options({Interface::Jtag}), nullptr);
    EXPECT_EQ(d->options({}), nullptr);
    EXPECT_TRUE(d->hasFlag({Interface::Eisp}, {DeviceFlag::At90}));
    EXPECT_FALSE(d->hasFlag({Interface::Eisp}, {DeviceFlag::WriteFuses}));
    EXPECT_FALSE(
        d->hasFlag({Interface::Jtag}, {DeviceFlag::Poll}));  // no record: false, not a crash

    // A later record covering the same interface replaces the earlier one.
    d->addOptions(record({Interface::Eisp}, {DeviceFlag::Xmega}, 99));
    // The added Eisp-only record, erase 99, matches a request that includes Eisp. A request for
    // Isp alone still finds the second record.
    EXPECT_EQ(d->options({Interface::Isp, Interface::Eisp})->timings.erase, 99);
    EXPECT_EQ(d->options({Interface::Isp})->timings.erase, 50);
}

TEST(DeviceOptions, DeviceTimesComeFromTheFirstRecord) {
    auto d = twoRecordDevice("Old", {Interface::Eisp});
    // The device-level erase, flash and EEPROM times come from the first record, 7, 4 and 7, even
    // though that record matches no interface.
    EXPECT_EQ(d->eraseTime(), 7);
    EXPECT_EQ(d->flashTime(), 4);
    EXPECT_EQ(d->eepromTime(), 7);
}

TEST(DeviceSignatures, JoinedInOrderAndMatchedExactly) {
    auto d = twoRecordDevice("Two", {Interface::Eisp});
    EXPECT_EQ(d->joinedSignatures(), "");
    EXPECT_EQ(d->signatureCount(), 0);
    // Signatures are joined with '-' in the order they were added. hasSignature needs the whole
    // signature in the same case.
    d->addSignatures({"1E9205", "1E920A"});
    EXPECT_EQ(d->joinedSignatures(), "1E9205-1E920A");
    EXPECT_EQ(d->signatureCount(), 2);
    EXPECT_TRUE(d->hasSignature("1E920A"));
    EXPECT_FALSE(d->hasSignature("1e920a"));
    EXPECT_FALSE(d->hasSignature("1E92"));
}

TEST(DeviceSizes, WordsAndWordPagesTruncate) {
    auto d = twoRecordDevice("Words", {Interface::Eisp});
    d->setPageSize(512);
    EXPECT_EQ(d->flashWords(), 512);
    EXPECT_EQ(d->pageWords(), 0);  // 256 words do not fit the 8-bit value
    d->setPageSize(128);
    // pageWords is the page size in bytes halved, so 128 gives 64.
    EXPECT_EQ(d->pageWords(), 64);
}

TEST(DeviceListRules, NameMatchesIgnoreCaseAndPickFirstOrLast) {
    DeviceList list;
    // addDevice returns the new index, 0 for the first device.
    EXPECT_EQ(list.addDevice(twoRecordDevice("Alpha", {Interface::Isp})), 0);
    list.addDevice(twoRecordDevice("beta", {Interface::Jtag, Interface::Eisp}));
    list.addDevice(twoRecordDevice("ALPHA", {Interface::Eisp}));
    list.addDevice(twoRecordDevice("Gamma", {}));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.last().name(), "Gamma");

    // Among names that differ only in case, byName gives the last one added, and byNameFor gives
    // the first whose interfaces cover the request.
    EXPECT_EQ(list.byName("alpha")->name(), "ALPHA");
    EXPECT_EQ(list.byNameFor("alpha", {Interface::Isp})->name(), "Alpha");
    EXPECT_EQ(list.byNameFor("alpha", {Interface::Jtag}), nullptr);
    EXPECT_EQ(list.byNameFor("BETA", {Interface::Jtag, Interface::Eisp})->name(), "beta");
    // defaultDevice takes the first device sharing any asked interface: Alpha supports only Isp.
    EXPECT_EQ(list.defaultDevice({Interface::Eisp, Interface::Isp})->name(), "Alpha");
    EXPECT_EQ(list.defaultDevice({Interface::Pdi}), nullptr);
    EXPECT_TRUE(list.isValid("gamma", {}));
    EXPECT_FALSE(list.isValid("gamma", {Interface::Eisp}));
    EXPECT_FALSE(list.isValid("delta", {}));
    // namesFor keeps only devices that support every asked interface. It lists ALPHA before beta
    // although beta was added first. No device has both Eisp and Isp, so the last list is empty.
    EXPECT_EQ(list.namesFor({Interface::Eisp}), (std::vector<std::string>{"ALPHA", "beta"}));
    EXPECT_TRUE(list.namesFor({Interface::Eisp, Interface::Isp}).empty());
}

// The program's own table.

TEST(DeviceTableLookup, DefaultDevicePerFamily) {
    const DeviceList& list = deviceList();
    struct Case {
        Interface family;
        const char* name;
    };
    for (const Case& c :
         {Case{Interface::Eisp, "ATtiny12"}, Case{Interface::Jtag, "ATmega32"},
          Case{Interface::Pdi, "ATxmega64A1U"}, Case{Interface::Tpi, "ATtiny104"},
          Case{Interface::Updi, "ATtiny202"}, Case{Interface::UpdiAvr, "ATtiny202"}}) {
        const Device* d = list.defaultDevice({c.family});
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->name(), c.name);
    }
}

// UpdiAvr lists 92 names that include all 45 UPDI names, in order without case. AVR128DA32 has a
// Updi option record, yet it is not in the UPDI list and byNameFor with Updi returns null, so
// neither goes by option records.
TEST(DeviceTableLookup, UpdiListsAndTheAvrDevices) {
    const DeviceList& list = deviceList();
    const auto updi = list.namesFor({Interface::Updi});
    const auto updiAvr = list.namesFor({Interface::UpdiAvr});
    EXPECT_EQ(updi.size(), 45u);
    EXPECT_EQ(updiAvr.size(), 92u);
    for (const auto& n : updi) {
        EXPECT_NE(std::find(updiAvr.begin(), updiAvr.end(), n), updiAvr.end()) << n;
    }
    EXPECT_EQ(std::find(updi.begin(), updi.end(), "AVR128DA32"), updi.end());
    EXPECT_TRUE(std::is_sorted(updiAvr.begin(), updiAvr.end(), [](const auto& a, const auto& b) {
        std::string la(a), lb(b);
        std::transform(la.begin(), la.end(), la.begin(), ::tolower);
        std::transform(lb.begin(), lb.end(), lb.begin(), ::tolower);
        return la < lb;
    }));

    EXPECT_EQ(list.byNameFor("AVR128DA32", {Interface::Updi}), nullptr);
    const Device* da = list.byName("avr128da32");
    ASSERT_NE(da, nullptr);
    EXPECT_NE(da->options({Interface::Updi}), nullptr);
    EXPECT_EQ(list.byNameFor("atmega8", {Interface::Eisp})->name(), "ATmega8");
}

// ATtiny28 supports no interface, so it is in no list and byNameFor never finds it. byName and
// isValid with the empty set still do.
TEST(DeviceTableLookup, ATtiny28IsInNoListButFoundByName) {
    const DeviceList& list = deviceList();
    for (int m = 0; m < kInterfaceCount; ++m) {
        const auto names = list.namesFor({static_cast<Interface>(m)});
        EXPECT_EQ(std::find(names.begin(), names.end(), "ATtiny28"), names.end());
    }
    const Device* t28 = list.byName("ATTINY28");
    ASSERT_NE(t28, nullptr);
    EXPECT_TRUE(t28->interfaces().empty());
    EXPECT_EQ(list.byNameFor("ATtiny28", {Interface::Eisp}), nullptr);
    EXPECT_TRUE(list.isValid("ATtiny28", {}));
}

TEST(DeviceTableLookup, SignatureSearchFindsFirstRegisteredDevice) {
    const DeviceList& list = deviceList();
    // Scans in table order and returns the first device whose joined signature text contains the
    // one searched for, so each expected name is the earliest registered device with that
    // signature.
    auto firstWith = [&](const std::string& sig) -> std::string {
        for (int i = 0; i < list.count(); ++i) {
            if (list.at(i).joinedSignatures().find(sig) != std::string::npos) {
                return list.at(i).name();
            }
        }
        return {};
    };
    EXPECT_EQ(firstWith("1E9651"), "ATxmega64B3");
    EXPECT_EQ(firstWith("1E9103"), "ATtiny22");
    EXPECT_EQ(firstWith("1E9404"), "ATmega162");
    EXPECT_EQ(firstWith("1E9301"), "AT90S8515");
    EXPECT_EQ(firstWith("1E9514"), "ATmega328/A/P/PA");
}

}  // namespace
}  // namespace drumlo::devices
