// Identification of every virtual programmer kind, end to end.

#include <gtest/gtest.h>

#include "link_rig.h"
#include "support/programmer_kinds.h"

namespace drumlo::testing {
namespace {

using link::FirmwareUpdateNeeded;
using link::ProgrammerError;

// Expected results for one kind: storage, slot and page are byte sizes, slots is the slot count,
// and required is the firmware version both in the catalogue and reported by the virtual device.
struct KindCase {
    const char* kind;
    ProgrammerKind programmer;
    const char* signature;
    std::int32_t storage, slot, page, slots;
    std::uint8_t required;
    const char* name;
    const char* caption;
};

// The slot count is the storage size divided by the slot size, rounded down. For the portable,
// 0x800000 / 0x40800 is 31.75, which gives 31.
const KindCase kKinds[] = {
    {"single-v1", kSingleV1, "1E9306", 0x42000, 0x42000, 264, 1, 0xC1, "Single Handheld V1",
     "Velto USB Handheld Programmer V1 - AVR Only  Software: v5.0.0"},
    {"single-v2", kSingleV2, "1E9306", 0x84000, 0x84000, 264, 1, 0xC1, "Single Programmer V2 (X)",
     "Velto USB Handheld Programmer V2 - AVR, Xmega and UPDI  Software: v5.0.0"},
    {"single-v3", kSingleV3, "1E9404", 0x84000, 0x84000, 264, 1, 0xB7, "Single Handheld V3",
     "Velto USB Handheld Programmer V3 - AVR, Xmega and UPDI  Software: v5.0.0"},
    {"8way-v1", kEightWayV1, "1E9306", 0x200000, 0x40000, 512, 8, 0xC1, "8-way Handheld V1",
     "Velto USB Handheld Programmer V1 - 8-way AVR Only  Software: v5.0.0"},
    {"8way-v2", kEightWayV2, "1E9306", 0x400000, 0x80000, 512, 8, 0xC1, "8-Way Programmer V2 (X)",
     "Velto USB Handheld Programmer V2 - 8-way AVR, Xmega and UPDI  Software: v5.0.0"},
    {"8way-v3", kEightWayV3, "1E9404", 0x400000, 0x80000, 512, 8, 0xB7, "8-way Handheld V3",
     "Velto USB Handheld Programmer V3 - 8-way AVR, Xmega and UPDI  Software: v5.0.0"},
    {"keyfob", kKeyfob, "1E9306", 0x10000, 0x10000, 256, 1, 0x13, "Keyfob",
     "Velto USB Keyfob Programmer Software v3.0.0"},
    {"keyfob-v3", kKeyfobV3, "1E9516", 0x42000, 0x42000, 264, 1, 0x20, "Keyfob V3",
     "Velto USB V3 Keyfob Programmer Software v3.0.0"},
    {"portable", kPortable, "1E9702", 0x800000, 0x40800, 256, 31, 0x82, "Portable Programmer",
     "Velto USB Portable Programmer - Software v5.0.0"},
    {"portable-v3", kPortableV3, "1E9702", 0x800000, 0x40800, 256, 31, 0x82, "Portable Programmer",
     "Velto USB Portable Programmer V3 - Software v5.0.0"},
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.kind;
}

class IdentifyKind : public ::testing::TestWithParam<KindCase> {};

// Each virtual programmer reports the required version as its loaded one, so identify() should ask
// nothing and leave the interface open.
TEST_P(IdentifyKind, IdentifiesTypeGeometryAndFirmware) {
    const KindCase& c = GetParam();
    LinkRig rig(c.kind);
    ASSERT_NO_THROW(rig.prog.identify());
    EXPECT_EQ(ProgrammerKind(rig.id), c.programmer);
    EXPECT_EQ(rig.prog.identity().deviceSignature, c.signature);
    EXPECT_EQ(rig.id.dataFlashSize, c.storage);
    EXPECT_EQ(rig.id.slotSize, c.slot);
    EXPECT_EQ(rig.id.pageSize, c.page);
    EXPECT_EQ(rig.id.slotCount, c.slots);
    EXPECT_EQ(rig.id.requiredFirmwareVersion, c.required);
    EXPECT_EQ(rig.prog.identity().loadedFirmwareVersion, c.required);
    EXPECT_EQ(link::programmerName(rig.id), c.name);
    EXPECT_EQ(rig.id.caption, c.caption);
    EXPECT_EQ(rig.id.hardwareVersionText, "02");
    EXPECT_TRUE(rig.prog.isOpen());
    EXPECT_TRUE(rig.prompt.shown.empty());
    EXPECT_TRUE(rig.vp.protocolErrors().empty()) << rig.vp.protocolErrors().front();
}

// '-' becomes '_' because gtest test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, IdentifyKind, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string n = info.param.kind;
    for (auto& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

// Identifying a second time keeps lastKind and still reports the programmer as a V3 handheld.
TEST(Identify, KeepsPreviousResultsAndForgetsV3Flags) {
    LinkRig rig("8way-v3");
    rig.prog.identify();
    rig.prog.identify();
    EXPECT_EQ(rig.id.lastKind, kEightWayV3);
    EXPECT_TRUE(rig.id.isV3Handheld());
}

TEST(Identify, FirmwareFileAndVersionTextFollowTheType) {
    LinkRig fob("keyfob");
    fob.prog.identify();
    EXPECT_EQ(fob.id.firmwareFile, "FirmWare\\kfusb.upd");
    // The keyfob's required version 0x13 is shown as hex with a leading '$'.
    EXPECT_EQ(fob.id.firmwareVersionText, "$13");
    EXPECT_EQ(fob.id.programCountVisible, std::optional<bool>(false));
    LinkRig v3("single-v3");
    v3.prog.identify();
    EXPECT_EQ(v3.id.firmwareFile, "FirmWare\\zoqusb162.upd");
    EXPECT_EQ(v3.id.programCountVisible, std::optional<bool>(true));
    LinkRig portable("portable");
    portable.prog.identify();
    EXPECT_EQ(portable.id.firmwareFile, "FirmWare\\superxvl.upd");
    EXPECT_TRUE(portable.prog.identity().isAt45db641);
    EXPECT_FALSE(portable.prog.identity().isAt45db642);
}

}  // namespace
}  // namespace drumlo::testing
