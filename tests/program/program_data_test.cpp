/*
 * Checks that a fresh TData starts with both byte rows at their fixed sizes (512 and 64) and
 * filled with 0xFF, every flag false, every string empty and every number zero, and that a copied
 * record gets its own rows.
 */
#include "program/program_data.h"

#include <gtest/gtest.h>

namespace drumlo::program {
namespace {

TEST(ProgramData, NewRecordHasErasedRowsAndEmptySettings) {
    const TData data;
    ASSERT_EQ(data.userId.Size(), 512u);
    ASSERT_EQ(data.bootRow.Size(), 64u);
    for (std::uint32_t i = 0; i < data.userId.Size(); ++i) ASSERT_EQ(data.userId[i], 0xFF) << i;
    for (std::uint32_t i = 0; i < data.bootRow.Size(); ++i) ASSERT_EQ(data.bootRow[i], 0xFF) << i;
    EXPECT_FALSE(data.elfFileLoaded);
    EXPECT_FALSE(data.firstload);
    EXPECT_FALSE(data.locked);
    EXPECT_TRUE(data.device.empty());
    EXPECT_TRUE(data.lowfuse.empty());
    EXPECT_TRUE(data.fuse9.empty());
    EXPECT_EQ(data.family, 0);
    EXPECT_EQ(data.flashSize, 0);
    EXPECT_EQ(data.calByteLocated, 0);
}

TEST(ProgramData, RowsAreOwnedPerRecord) {
    TData a;
    // b is copy-constructed from a and only b is written, so a still reading 0xFF shows the two
    // records do not share row storage.
    TData b = a;
    b.userId.SetValue(0, 0x12);
    EXPECT_EQ(a.userId[0], 0xFF);
}

}  // namespace
}  // namespace drumlo::program
