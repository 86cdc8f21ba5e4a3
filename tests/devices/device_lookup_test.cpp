#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "devices/device_list.h"

namespace drumlo::devices {
namespace {

TDeviceOptions record(TProgrammerSupport support, TDeviceFlags flags, std::uint8_t erase) {
    return TDeviceOptions(support, flags, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          TTimings(erase, 4, 7, 0), std::nullopt, std::nullopt, std::nullopt);
}

// A device whose first record applies to no interface, as the oldest devices have.
std::unique_ptr<TDevice> twoRecordDevice(std::string name, TProgrammerSupport support) {
    std::vector<TDeviceOptions> options;
    options.push_back(record({}, {do_writefuses}, 7));
    options.push_back(TDeviceOptions(support, {do_poll, do_AT90}, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, TTimings(50, 5, 5, 0),
                                     std::nullopt, std::nullopt, std::nullopt));
    return std::make_unique<TDevice>(std::move(name), 0, support, 1, 1024, 0, 64,
                                     std::move(options));
}

TEST(DeviceOptions, LastMatchingRecordWinsAndEmptySetsNeverMatch) {
    auto d = twoRecordDevice("Old", {ka_isp, ka_eisp});
    const TDeviceOptions* o = d->Options({ka_eisp});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Timings.Erase, 50);
    EXPECT_EQ(d->Options({ka_jtag}), nullptr);
    EXPECT_EQ(d->Options({}), nullptr);
    EXPECT_TRUE(d->IsFlag({ka_eisp}, {do_AT90}));
    EXPECT_FALSE(d->IsFlag({ka_eisp}, {do_writefuses}));
    EXPECT_FALSE(d->IsFlag({ka_jtag}, {do_poll}));  // no record: false, not a crash

    // A later record covering the same interface replaces the earlier one.
    d->AddOptions(record({ka_eisp}, {do_xmega}, 99));
    EXPECT_EQ(d->Options({ka_isp, ka_eisp})->Timings.Erase, 99);
    EXPECT_EQ(d->Options({ka_isp})->Timings.Erase, 50);
}

TEST(DeviceOptions, DeviceTimesComeFromTheFirstRecord) {
    auto d = twoRecordDevice("Old", {ka_eisp});
    EXPECT_EQ(d->EraseTime(), 7);
    EXPECT_EQ(d->FlashTime(), 4);
    EXPECT_EQ(d->EEPROMTime(), 7);
}

TEST(DeviceSignatures, JoinedInOrderAndMatchedExactly) {
    auto d = twoRecordDevice("Two", {ka_eisp});
    EXPECT_EQ(d->GetSignatures(), "");
    EXPECT_EQ(d->signatureCount(), 0);
    d->AddSignatures({"1E9205", "1E920A"});
    EXPECT_EQ(d->GetSignatures(), "1E9205-1E920A");
    EXPECT_EQ(d->signatureCount(), 2);
    EXPECT_TRUE(d->ValidSignature("1E920A"));
    EXPECT_FALSE(d->ValidSignature("1e920a"));
    EXPECT_FALSE(d->ValidSignature("1E92"));
}

TEST(DeviceSizes, WordsAndWordPagesTruncate) {
    auto d = twoRecordDevice("Words", {ka_eisp});
    d->setPageSize(512);
    EXPECT_EQ(d->Wordsize(), 512);
    EXPECT_EQ(d->WordPageSize(), 0);  // 256 words do not fit the 8-bit value
    d->setPageSize(128);
    EXPECT_EQ(d->WordPageSize(), 64);
}

TEST(DeviceListRules, NameMatchesIgnoreCaseAndPickFirstOrLast) {
    TDeviceList list;
    EXPECT_EQ(list.AddDevice(twoRecordDevice("Alpha", {ka_isp})), 0);
    list.AddDevice(twoRecordDevice("beta", {ka_jtag, ka_eisp}));
    list.AddDevice(twoRecordDevice("ALPHA", {ka_eisp}));
    list.AddDevice(twoRecordDevice("Gamma", {}));
    EXPECT_EQ(list.NumDevices(), 4);
    EXPECT_EQ(list.Last().DeviceName(), "Gamma");

    EXPECT_EQ(list.GetDeviceFromName("alpha")->DeviceName(), "ALPHA");
    EXPECT_EQ(list.GetNewDeviceInstance("alpha", {ka_isp})->DeviceName(), "Alpha");
    EXPECT_EQ(list.GetNewDeviceInstance("alpha", {ka_jtag}), nullptr);
    EXPECT_EQ(list.GetNewDeviceInstance("BETA", {ka_jtag, ka_eisp})->DeviceName(), "beta");
    EXPECT_EQ(list.GetDefaultDevice({ka_eisp, ka_isp})->DeviceName(), "Alpha");
    EXPECT_EQ(list.GetDefaultDevice({ka_pdi}), nullptr);
    EXPECT_TRUE(list.DeviceValid("gamma", {}));
    EXPECT_FALSE(list.DeviceValid("gamma", {ka_eisp}));
    EXPECT_FALSE(list.DeviceValid("delta", {}));
    EXPECT_EQ(list.GetDeviceList({ka_eisp}), (std::vector<std::string>{"ALPHA", "beta"}));
    EXPECT_TRUE(list.GetDeviceList({ka_eisp, ka_isp}).empty());
}

// The program's own table.

TEST(DeviceTableLookup, DefaultDevicePerFamily) {
    const TDeviceList& list = DeviceList();
    struct Case {
        TProgrammerSupportMember family;
        const char* name;
    };
    for (const Case& c :
         {Case{ka_eisp, "ATtiny12"}, Case{ka_jtag, "ATmega32"}, Case{ka_pdi, "ATxmega64A1U"},
          Case{ka_tdi, "ATtiny104"}, Case{ka_updi, "ATtiny202"}, Case{ka_updi_avr, "ATtiny202"}}) {
        const TDevice* d = list.GetDefaultDevice({c.family});
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->DeviceName(), c.name);
    }
}

TEST(DeviceTableLookup, UpdiListsAndTheAvrDevices) {
    const TDeviceList& list = DeviceList();
    const auto updi = list.GetDeviceList({ka_updi});
    const auto updiAvr = list.GetDeviceList({ka_updi_avr});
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

    EXPECT_EQ(list.GetNewDeviceInstance("AVR128DA32", {ka_updi}), nullptr);
    const TDevice* da = list.GetDeviceFromName("avr128da32");
    ASSERT_NE(da, nullptr);
    EXPECT_NE(da->Options({ka_updi}), nullptr);
    EXPECT_EQ(list.GetNewDeviceInstance("atmega8", {ka_eisp})->DeviceName(), "ATmega8");
}

TEST(DeviceTableLookup, ATtiny28IsInNoListButFoundByName) {
    const TDeviceList& list = DeviceList();
    for (int m = 0; m < kProgrammerSupportCount; ++m) {
        const auto names = list.GetDeviceList({static_cast<TProgrammerSupportMember>(m)});
        EXPECT_EQ(std::find(names.begin(), names.end(), "ATtiny28"), names.end());
    }
    const TDevice* t28 = list.GetDeviceFromName("ATTINY28");
    ASSERT_NE(t28, nullptr);
    EXPECT_TRUE(t28->ProgrammerSupport().empty());
    EXPECT_EQ(list.GetNewDeviceInstance("ATtiny28", {ka_eisp}), nullptr);
    EXPECT_TRUE(list.DeviceValid("ATtiny28", {}));
}

TEST(DeviceTableLookup, SignatureSearchFindsFirstRegisteredDevice) {
    const TDeviceList& list = DeviceList();
    auto firstWith = [&](const std::string& sig) -> std::string {
        for (int i = 0; i < list.NumDevices(); ++i) {
            if (list.GetDevice(i).GetSignatures().find(sig) != std::string::npos) {
                return list.GetDevice(i).DeviceName();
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
