/*
 * Exercises the writing side of FileLoader: formatText turns a MemoryImage into text of one
 * dialect, saveFile writes that text or raw bytes to disk, and convertBinaryFile turns a binary
 * file straight into text. Expected text is exact, with CRLF line ends, so record layout, skipped
 * rows and checksums are pinned down. Round-trip tests feed formatText output back through
 * detectDialect and loadFromString.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "files/file_loader.h"
#include "support/temp_dir.h"

namespace drumlo::files {
namespace {

using testing::TempDir;

// Only the row at 0x1FFF0 holds non-0xFF data, yet each 64 KB block gets a type-04 record. The row
// checksum is 0x01 because 10+FF+F0 leaves 0xFF in the low byte.
TEST(HexWriter, IntelWritesOnlyRowsWithData) {
    MemoryImage h(0x20000);
    h.fill(0x1FFF0, 0x1FFFF, 0x00);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel),
              ":020000040000FA\r\n"
              ":020000040001F9\r\n"
              ":10FFF000" +
                  std::string(32, '0') +
                  "01\r\n"
                  ":00000001FF\r\n");
}

// A row starts at its 16-byte boundary, keeping the erased byte at 0x20, and ends after its last
// byte that isn't 0xFF. That gives count 02 and checksum DF from 02+20+FF+00.
TEST(HexWriter, RowKeepsLeadingFFAndDropsTrailingFF) {
    MemoryImage h(0x100);
    h.set(0x21, 0x00);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel), ":02002000FF00DF\r\n:00000001FF\r\n");
}

// Exactly 64 KB needs no address records.
TEST(HexWriter, AllErasedSmallImageIsJustTheEndRecord) {
    MemoryImage h(0x10000);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel), ":00000001FF\r\n");
    // Larger than 64 KB: every 64 KB boundary still gets its address record.
    h.setSize(0x20000);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel),
              ":020000040000FA\r\n:020000040001F9\r\n:00000001FF\r\n");
}

// With fill byte 0, every row differs from 0xFF and is written, with checksums F0 and E0 from
// 10+00+00 and 10+00+10.
TEST(HexWriter, RowsComparedWith0xFFNotTheFillByte) {
    MemoryImage h;
    h.setFillByte(0x00);
    h.setSize(0x20);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel),
              ":10000000" + std::string(32, '0') + "F0\r\n" + ":10001000" + std::string(32, '0') +
                  "E0\r\n"
                  ":00000001FF\r\n");
}

TEST(HexWriter, ImageSizeNotAMultipleOf16) {
    MemoryImage h(0x11);
    h.set(0x10, 0x12);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Intel), ":0100100012DD\r\n:00000001FF\r\n");
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Bst).size(), 0x11u * 10);
}

// Motorola uses S1 while rows fit 16 bits and S2 for the row at 0x10000, which starts at the
// boundary with two 0xFF bytes. Generic8 writes one line per byte.
TEST(HexWriter, OtherDialectsExactly) {
    MemoryImage h(0x20000);
    h.set(0x10, 0xAA);
    h.set(0x11, 0xBB);
    h.set(0x12, 0xCC);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Motorola),
              "S1060010AABBCCB8\r\nS9030000FC\r\n");
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Tektronix),
              "/00100304AABBCC42\r\n/00000000\r\n");
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::ExtTektronix),
              "%11650500010AABBCC\r\n%0E81E800000000\r\n");
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Generic8), "0010:AA\r\n0011:BB\r\n0012:CC\r\n");
    h.set(0x10002, 0x01);
    EXPECT_EQ(FileLoader::formatText(h, SaveFormat::Motorola),
              "S1060010AABBCCB8\r\nS207010000FFFF01F8\r\nS9030000FC\r\n");
}

TEST(HexWriter, BstCoversEveryByte) {
    MemoryImage h(0x10);
    h.set(0, 0x12);
    const std::string text = FileLoader::formatText(h, SaveFormat::Bst);
    EXPECT_EQ(text.substr(0, 20), "00010010\r\n11111111\r\n");
    EXPECT_EQ(text.size(), 16u * 10);
}

// Tektronix and Generic8 cannot address 0x10000, so formatText throws and saveFile answers 1.
TEST(HexWriter, FormatsWithSixteenBitAddressesRefuseHighData) {
    MemoryImage h(0x20000);
    h.set(0x10000, 1);
    EXPECT_THROW(FileLoader::formatText(h, SaveFormat::Tektronix), FileLoadError);
    EXPECT_THROW(FileLoader::formatText(h, SaveFormat::Generic8), FileLoadError);
    TempDir dir;
    EXPECT_EQ(FileLoader::saveFile(dir.file("x.tek"), h, SaveFormat::Tektronix), 1);
}

// Every text dialect reads back what it wrote, across 64 KB and 1 MB
// boundaries, with erased gaps and partial rows.
TEST(HexWriter, EveryDialectRoundTrips) {
    // The Intel, Motorola and extended Tektronix images of 0x180000 bytes pass 1 MB, and detection
    // must report the listed dialect, Intel32 for Intel. The fixed seed makes every run the same.
    struct Case {
        SaveFormat saveId;
        Dialect fileType;
        std::uint32_t size;
    } cases[] = {
        {SaveFormat::Intel, Dialect::Intel32, 0x180000},
        {SaveFormat::Motorola, Dialect::MotorolaExormacs, 0x180000},
        {SaveFormat::ExtTektronix, Dialect::ExtTektronix, 0x180000},
        {SaveFormat::Tektronix, Dialect::Tektronix, 0x10000},
        {SaveFormat::Generic8, Dialect::Generic8, 0x10000},
        {SaveFormat::Bst, Dialect::Bst, 0x3000},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        MemoryImage src(c.size);
        // Forty runs of up to 300 random bytes at random starts leave erased gaps and partial
        // rows.
        for (int run = 0; run < 40; ++run) {
            const std::uint32_t start = rng() % c.size;
            const std::uint32_t len = std::min<std::uint32_t>(1 + rng() % 300, c.size - start);
            for (std::uint32_t k = 0; k < len; ++k)
                src.set(start + k, static_cast<std::uint8_t>(rng()));
        }
        // Setting the last byte makes data reach the image's end, so the trailing rows are written
        // too.
        src.set(c.size - 1, 0x5A);
        const TextLines text(FileLoader::formatText(src, c.saveId));
        EXPECT_EQ(FileLoader::detectDialect("", &text), c.fileType) << static_cast<int>(c.saveId);
        MemoryImage back(c.size);
        ASSERT_EQ(FileLoader::loadFromString(back, text, Dialect::Auto), 0)
            << static_cast<int>(c.saveId);
        EXPECT_TRUE(std::equal(src.bytes().begin(), src.bytes().end(), back.bytes().begin()))
            << static_cast<int>(c.saveId);
    }
}

// Format 2 writes Intel text, 0 an empty file, and 9 no file at all. Format 8 writes the whole
// image as bytes and sets the file name, and an unwritable path answers 1.
TEST(HexWriter, SaveFileIds) {
    TempDir dir;
    MemoryImage h(0x20);
    h.set(0, 0x11);
    EXPECT_EQ(FileLoader::saveFile(dir.file("a.hex"), h, SaveFormat{2}), 0);
    EXPECT_EQ(TempDir::read(dir.file("a.hex")), ":0100000011EE\r\n:00000001FF\r\n");
    EXPECT_EQ(FileLoader::saveFile(dir.file("e.txt"), h, SaveFormat{0}), 0);
    EXPECT_EQ(TempDir::read(dir.file("e.txt")), "");
    EXPECT_EQ(FileLoader::saveFile(dir.file("n.txt"), h, SaveFormat{9}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("n.txt")));
    EXPECT_EQ(FileLoader::saveFile(dir.file("b.bin"), h, SaveFormat{8}), 0);
    EXPECT_EQ(TempDir::read(dir.file("b.bin")), "\x11" + std::string(0x1F, '\xFF'));
    EXPECT_EQ(h.fileName(), dir.file("b.bin"));
    EXPECT_EQ(FileLoader::saveFile(dir.file("no/such/dir.hex"), h, SaveFormat{1}), 1);
}

// A failing save leaves the old content in place and no extra file in the directory.
TEST(HexWriter, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto p = dir.write("keep.tek", "old");
    MemoryImage h(0x20000);
    h.set(0x10000, 1);
    EXPECT_EQ(FileLoader::saveFile(p, h, SaveFormat::Tektronix), 1);
    EXPECT_EQ(TempDir::read(p), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);
}

// A binary file written straight to text must give exactly what loading it
// into an image and writing that image gives.
TEST(HexWriter, BinaryFileStraightToTextMatchesTheImagePath) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t imageSize;
    };
    std::mt19937 random(7);
    auto noise = [&random](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random() & 0xFF);
        return s;
    };
    // Rows 0x10 and 0x20 are all 0xFF, so the text for this case has to skip them between the data
    // at 0 and 0x30.
    const std::string blankRows = "\x01" + std::string(47, '\xFF') + "\x02\x03";
    const Case cases[] = {
        {"one byte", "\x5A", 0x100},
        {"a row and a bit", noise(17), 0x100},
        {"trailing 0xFF in the file", "\x10\x20" + std::string(40, '\xFF'), 0x100},
        {"blank rows between", blankRows, 0x100},
        {"all 0xFF, small image", std::string(100, '\xFF'), 0x100},
        {"all 0xFF, beyond 64 KiB", std::string(100, '\xFF'), 0x30000},
        {"fills the image exactly", noise(0x1000), 0x1000},
        {"image not a multiple of 16", noise(0x25), 0x29},
        {"crosses windows and 64 KiB", noise(0x60010), 0x80000},
        {"last data in the first window", noise(100) + std::string(0x50000, '\xFF'), 0x60000},
    };
    // The direct conversion is compared on these four formats; Tektronix fails whenever data lies
    // beyond 64 KB.
    const SaveFormat formats[] = {SaveFormat::Intel, SaveFormat::Motorola, SaveFormat::ExtTektronix,
                                  SaveFormat::Tektronix};
    TempDir dir;
    for (const auto& c : cases) {
        const auto in = dir.write("in.bin", c.bytes);
        for (const SaveFormat f : formats) {
            SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(static_cast<int>(f)));
            MemoryImage image(c.imageSize);
            ASSERT_EQ(FileLoader::loadBinary(in, image), 0);
            std::string expected;
            try {
                expected = FileLoader::formatText(image, f);
            } catch (const FileLoadError&) {
                // Tektronix cannot hold high data: neither path writes a file.
                EXPECT_THROW(
                    FileLoader::convertBinaryFile(in, c.imageSize, false, dir.file("out.txt"), f),
                    FileLoadError);
                EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
                continue;
            }
            // The direct conversion, without detection, must answer Done and write exactly what
            // formatText wrote.
            ASSERT_EQ(FileLoader::convertBinaryFile(in, c.imageSize, false, dir.file("out.txt"), f),
                      BinaryConversion::Done);
            EXPECT_EQ(TempDir::read(dir.file("out.txt")), expected);
            std::filesystem::remove(dir.file("out.txt"));
        }
    }
}

TEST(HexWriter, BinaryFileStraightToTextLeavesWhatItDoesNotHandle) {
    TempDir dir;
    const auto out = dir.file("out.hex");
    const auto text = dir.write("t.hex", ":0100000055AA\r\n:00000001FF\r\n");
    const auto digits = dir.write("d.txt", "0A0B0C");
    const auto empty = dir.write("e.bin", "");
    const auto big = dir.write("b.bin", std::string(0x101, '\x01'));
    // With detection on, Intel text is left to the image path as NotApplicable.
    EXPECT_EQ(FileLoader::convertBinaryFile(text, 0x100, true, out, SaveFormat::Intel),
              BinaryConversion::NotApplicable);
    // Detection takes a file as binary only when its first line cannot be
    // text; anything else is left for the image path to settle.
    const auto binary = dir.write("r.bin", std::string("\n\x01\x02\n", 4));
    const auto textFirst = dir.write("p.bin", std::string("AB\n\x01\x02", 5));
    const auto symbolFirst = dir.write("s.bin", std::string("%0A3\x01\x02\n", 7));
    EXPECT_EQ(FileLoader::convertBinaryFile(textFirst, 0x100, true, out, SaveFormat::Intel),
              BinaryConversion::NotApplicable);
    EXPECT_EQ(FileLoader::convertBinaryFile(symbolFirst, 0x100, true, out, SaveFormat::Intel),
              BinaryConversion::NotApplicable);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(FileLoader::convertBinaryFile(binary, 0x100, true, out, SaveFormat::Intel),
              BinaryConversion::Done);
    std::filesystem::remove(out);
    // Without detection, hex-digit text and empty files are left too. A file larger than the image
    // is TooLarge, Generic8 output isn't handled, and none of these creates the output file.
    EXPECT_EQ(FileLoader::convertBinaryFile(digits, 0x100, false, out, SaveFormat::Intel),
              BinaryConversion::NotApplicable);
    EXPECT_EQ(FileLoader::convertBinaryFile(empty, 0x100, false, out, SaveFormat::Intel),
              BinaryConversion::NotApplicable);
    EXPECT_EQ(FileLoader::convertBinaryFile(big, 0x100, false, out, SaveFormat::Intel),
              BinaryConversion::TooLarge);
    EXPECT_EQ(FileLoader::convertBinaryFile(big, 0x200, false, out, SaveFormat::Generic8),
              BinaryConversion::NotApplicable);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Without detection, text is taken as the bytes it is.
    EXPECT_EQ(FileLoader::convertBinaryFile(text, 0x100, false, out, SaveFormat::Intel),
              BinaryConversion::Done);
    EXPECT_THROW(FileLoader::convertBinaryFile(dir.file("missing.bin"), 0x100, false, out,
                                               SaveFormat::Intel),
                 FileLoadError);
}

}  // namespace
}  // namespace drumlo::files
