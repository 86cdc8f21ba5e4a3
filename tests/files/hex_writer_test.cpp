#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/file_loader.h"
#include "temp_dir.h"

namespace drumlo::files {
namespace {

using testing::TempDir;

TEST(HexWriter, IntelWritesOnlyRowsWithData) {
    THexList h(0x20000);
    h.Fill(0x1FFF0, 0x1FFFF, 0x00);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel),
              ":020000040000FA\r\n"
              ":020000040001F9\r\n"
              ":10FFF000" +
                  std::string(32, '0') +
                  "01\r\n"
                  ":00000001FF\r\n");
}

TEST(HexWriter, RowKeepsLeadingFFAndDropsTrailingFF) {
    THexList h(0x100);
    h.SetValue(0x21, 0x00);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel), ":02002000FF00DF\r\n:00000001FF\r\n");
}

TEST(HexWriter, AllErasedSmallImageIsJustTheEndRecord) {
    THexList h(0x10000);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel), ":00000001FF\r\n");
    // Larger than 64 KB: every 64 KB boundary still gets its address record.
    h.setSize(0x20000);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel),
              ":020000040000FA\r\n:020000040001F9\r\n:00000001FF\r\n");
}

TEST(HexWriter, RowsComparedWith0xFFNotTheFillByte) {
    THexList h;
    h.setFillByte(0x00);
    h.setSize(0x20);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel),
              ":10000000" + std::string(32, '0') + "F0\r\n" + ":10001000" + std::string(32, '0') +
                  "E0\r\n"
                  ":00000001FF\r\n");
}

TEST(HexWriter, ImageSizeNotAMultipleOf16) {
    THexList h(0x11);
    h.SetValue(0x10, 0x12);
    EXPECT_EQ(TFileLoader::FormatText(h, save_intel), ":0100100012DD\r\n:00000001FF\r\n");
    EXPECT_EQ(TFileLoader::FormatText(h, save_bst).size(), 0x11u * 10);
}

TEST(HexWriter, OtherDialectsExactly) {
    THexList h(0x20000);
    h.SetValue(0x10, 0xAA);
    h.SetValue(0x11, 0xBB);
    h.SetValue(0x12, 0xCC);
    EXPECT_EQ(TFileLoader::FormatText(h, save_motorola), "S1060010AABBCCB8\r\nS9030000FC\r\n");
    EXPECT_EQ(TFileLoader::FormatText(h, save_tektronix), "/00100304AABBCC42\r\n/00000000\r\n");
    EXPECT_EQ(TFileLoader::FormatText(h, save_ext_tektronix),
              "%11650500010AABBCC\r\n%0E81E800000000\r\n");
    EXPECT_EQ(TFileLoader::FormatText(h, save_generic_8), "0010:AA\r\n0011:BB\r\n0012:CC\r\n");
    h.SetValue(0x10002, 0x01);
    EXPECT_EQ(TFileLoader::FormatText(h, save_motorola),
              "S1060010AABBCCB8\r\nS207010000FFFF01F8\r\nS9030000FC\r\n");
}

TEST(HexWriter, BstCoversEveryByte) {
    THexList h(0x10);
    h.SetValue(0, 0x12);
    const std::string text = TFileLoader::FormatText(h, save_bst);
    EXPECT_EQ(text.substr(0, 20), "00010010\r\n11111111\r\n");
    EXPECT_EQ(text.size(), 16u * 10);
}

TEST(HexWriter, FormatsWithSixteenBitAddressesRefuseHighData) {
    THexList h(0x20000);
    h.SetValue(0x10000, 1);
    EXPECT_THROW(TFileLoader::FormatText(h, save_tektronix), EFileLoader);
    EXPECT_THROW(TFileLoader::FormatText(h, save_generic_8), EFileLoader);
    TempDir dir;
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("x.tek"), h, save_tektronix), 1);
}

// Every text dialect reads back what it wrote, across 64 KB and 1 MB
// boundaries, with erased gaps and partial rows.
TEST(HexWriter, EveryDialectRoundTrips) {
    struct Case {
        int saveId;
        int fileType;
        std::uint32_t size;
    } cases[] = {
        {save_intel, ft_intel_32, 0x180000},
        {save_motorola, ft_motorola_exormacs, 0x180000},
        {save_ext_tektronix, ft_ext_tektronix, 0x180000},
        {save_tektronix, ft_tektronix, 0x10000},
        {save_generic_8, ft_generic_8, 0x10000},
        {save_bst, ft_bst, 0x3000},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        THexList src(c.size);
        for (int run = 0; run < 40; ++run) {
            const std::uint32_t start = rng() % c.size;
            const std::uint32_t len = std::min<std::uint32_t>(1 + rng() % 300, c.size - start);
            for (std::uint32_t k = 0; k < len; ++k)
                src.SetValue(start + k, static_cast<std::uint8_t>(rng()));
        }
        src.SetValue(c.size - 1, 0x5A);
        const TextLines text(TFileLoader::FormatText(src, c.saveId));
        EXPECT_EQ(TFileLoader::GetFileType("", &text), c.fileType) << c.saveId;
        THexList back(c.size);
        ASSERT_EQ(TFileLoader::LoadFromString(back, text, 0), 0) << c.saveId;
        EXPECT_TRUE(std::equal(src.HexData().begin(), src.HexData().end(), back.HexData().begin()))
            << c.saveId;
    }
}

TEST(HexWriter, SaveFileIds) {
    TempDir dir;
    THexList h(0x20);
    h.SetValue(0, 0x11);
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("a.hex"), h, 2), 0);
    EXPECT_EQ(TempDir::read(dir.file("a.hex")), ":0100000011EE\r\n:00000001FF\r\n");
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("e.txt"), h, 0), 0);
    EXPECT_EQ(TempDir::read(dir.file("e.txt")), "");
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("n.txt"), h, 9), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("n.txt")));
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("b.bin"), h, 8), 0);
    EXPECT_EQ(TempDir::read(dir.file("b.bin")), "\x11" + std::string(0x1F, '\xFF'));
    EXPECT_EQ(h.FileName(), dir.file("b.bin"));
    EXPECT_EQ(TFileLoader::SaveFile(dir.file("no/such/dir.hex"), h, 1), 1);
}

TEST(HexWriter, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto p = dir.write("keep.tek", "old");
    THexList h(0x20000);
    h.SetValue(0x10000, 1);
    EXPECT_EQ(TFileLoader::SaveFile(p, h, save_tektronix), 1);
    EXPECT_EQ(TempDir::read(p), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace drumlo::files
