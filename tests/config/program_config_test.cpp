/*
 * Checks the state of a newly built ProgramConfig, and that copying one gives the copy its own
 * rows.
 */
#include "config/program_config.h"

#include <gtest/gtest.h>

namespace drumlo::program {
namespace {

TEST(ProgramConfig, NewRecordHasErasedRowsAndEmptySettings) {
    const ProgramConfig data;
    // The user row is 512 bytes and the boot row 64, all 0xFF. Flags are off, fuses absent, the
    // name empty, and sizes zero.
    ASSERT_EQ(data.userRow.size(), 512u);
    ASSERT_EQ(data.bootRow.size(), 64u);
    for (std::uint32_t i = 0; i < data.userRow.size(); ++i) ASSERT_EQ(data.userRow[i], 0xFF) << i;
    for (std::uint32_t i = 0; i < data.bootRow.size(); ++i) ASSERT_EQ(data.bootRow[i], 0xFF) << i;
    EXPECT_FALSE(data.elfFileLoaded);
    EXPECT_FALSE(data.firstLoad);
    EXPECT_FALSE(data.locked);
    EXPECT_TRUE(data.deviceName.empty());
    EXPECT_FALSE(data.lowFuse.has_value());
    EXPECT_FALSE(data.updiFuses[9].has_value());
    EXPECT_EQ(data.family, Family::Isp);
    EXPECT_EQ(data.flashSize, 0);
    EXPECT_EQ(data.calByteLocated, 0);
}

TEST(ProgramConfig, RowsAreOwnedPerRecord) {
    ProgramConfig a;
    ProgramConfig b = a;
    b.userRow.set(0, 0x12);
    // Writing to the copy's user row leaves the original at 0xFF, so the two do not share row
    // storage.
    EXPECT_EQ(a.userRow[0], 0xFF);
}

}  // namespace
}  // namespace drumlo::program
