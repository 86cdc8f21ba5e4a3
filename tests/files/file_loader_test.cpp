/*
 * Exercises the reading side of FileLoader: TextLines splits text into lines, detectDialect maps
 * those lines to a dialect id, and loadFromString, loadFile, loadBinary and loadRawBinary store
 * records or bytes into a MemoryImage. Detection answers an id, with 0 for text no dialect takes
 * and -2 for no lines. Loads answer 0 or -1, while bad record checksums and unreadable files
 * throw.
 */
#include "files/file_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace drumlo::files {
namespace {

using testing::TempDir;

int detect(const std::string& text) {
    const TextLines lines(text);
    return static_cast<int>(FileLoader::detectDialect("", &lines));
}

// \r\n, \n and \r each end a line, which gives a, b, c, d, an empty line and e. A final ending
// starts no new line, so "x\n" and "\n" hold one line each and "" holds none.
TEST(TextLines, AnyLineEndingEndsALine) {
    const TextLines lines("a\r\nb\nc\rd\r\n\r\ne");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[3], "d");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "e");
    EXPECT_EQ(TextLines("").size(), 0u);
    EXPECT_EQ(TextLines("x\n").size(), 1u);
    EXPECT_EQ(TextLines("\n").size(), 1u);
}

// Ids -2 to 12 have names, some with a file pattern after the bar; -3 and 13 throw UnknownFileType
// with a fixed message.
TEST(FileLoader, WhatIsNamesEveryId) {
    EXPECT_EQ(FileLoader::dialectName(Dialect{-2}), "File empty or binary");
    EXPECT_EQ(FileLoader::dialectName(Dialect{0}),
              "Auto Detect (Intel, Motorola, Tektronix, Atmel) |*.*");
    EXPECT_EQ(FileLoader::dialectName(Dialect{3}), "Intel Hex-32 |*.hex");
    EXPECT_EQ(FileLoader::dialectName(Dialect{6}), "Motorola 32-bit |*.s");
    EXPECT_EQ(FileLoader::dialectName(Dialect{7}), "Extended Tektronix");
    EXPECT_EQ(FileLoader::dialectName(Dialect{12}), "Binary File |*.bin");
    for (int id : {-3, 13}) {
        try {
            FileLoader::dialectName(Dialect{id});
            ADD_FAILURE() << id;
        } catch (const UnknownFileType& e) {
            EXPECT_STREQ(e.what(), "Unknown File ID");
        }
    }
}

struct DetectCase {
    const char* name;
    std::string text;
    int type;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, FindsTheDialect) {
    EXPECT_EQ(detect(GetParam().text), GetParam().type);
}

// Expected ids are 1 to 3 for Intel with plain, segment or linear addressing (a type-05 record
// counts as linear), 4 to 6 for Motorola by S1, S2 or S3, 7 and 8 for Tektronix, 9 and 10 for the
// colon word and byte forms, and 11 for binary digits. Checksums are not checked and Intel stops
// at its end record, but one stray feature, such as trailing space, S5 or a mixed line form, gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Dialects, Detection,
    ::testing::Values(
        DetectCase{"NoLines", "", -2},
        DetectCase{"IntelData", ":0300300002337A1E\r\n:00000001FF\r\n", 1},
        DetectCase{"IntelLowerCase", ":0300300002337a1e\n:00000001ff\n", 1},
        DetectCase{"IntelSegment", ":020000021000EC\n:0100000055AA\n:00000001FF\n", 2},
        DetectCase{"IntelLinear", ":020000040001F9\n:0100100055AA\n:00000001FF\n", 3},
        DetectCase{"IntelStartLinear", ":0400000500000000F7\n:00000001FF\n", 3},
        DetectCase{"IntelBadChecksumStillIntel", ":0100000055FF\n:00000001FF\n", 1},
        DetectCase{"IntelStopsAtEndRecord", ":00000001FF\ngarbage after the end\n", 1},
        DetectCase{"IntelUnknownType", ":0100000655FF\n", 0},
        DetectCase{"IntelTrailingSpace", ":0100000055AA \n:00000001FF\n", 0},
        DetectCase{"IntelWrongCount", ":0200000055AA\n", 0},
        DetectCase{"MotorolaS1", "S00600004844521B\nS1060000AABBCC3B\nS9030000FC\n", 4},
        DetectCase{"MotorolaS2", "S207010000AABBCC3A\nS804000000FB\n", 5},
        DetectCase{"MotorolaS3", "S30700012345AABB00\nS70500000000FA\n", 6},
        DetectCase{"MotorolaS5NotMotorola", "S1060000AABBCC3B\nS5030001FB\nS9030000FC\n", 0},
        DetectCase{"MotorolaLowerCaseS", "s1060000AABBCC3B\n", 0},
        DetectCase{"ExtTektronix", "%15689500000AABBCCDDEE\n%0E81E800000000\n", 7},
        DetectCase{"ExtTektronixSymbolsSkipped", "%xx3 symbol table\n%0E81E800000000\n", 7},
        DetectCase{"ExtTektronixBadLength", "%16689500000AABBCCDDEE\n", 0},
        DetectCase{"Tektronix", "/00100304AABBCC42\n/00000000\n", 8},
        DetectCase{"TektronixBadHeaderSum", "/00100305AABBCC42\n", 0},
        DetectCase{"Generic16", "000000:1234\n000001:ABCD\n", 9},
        DetectCase{"Generic8", "0000:12\n0001:ab\n", 10},
        DetectCase{"GenericMixed", "0000:12\n000001:ABCD\n", 0},
        DetectCase{"AllLinesEmpty", "\r\n\r\n\n", 9}, DetectCase{"Bst", "00010010\n11111111\n", 11},
        DetectCase{"BstWithEmptyLine", "00010010\n\n11111111\n", 0},
        DetectCase{"Binary", std::string("\x00\x01\xFE\n\x02", 5), 0},
        DetectCase{"PlainText", "hello world\n", 0}),
    [](const auto& info) { return info.param.name; });

// Loads text into an image of the given size and answers the result.
int load(MemoryImage& h, const std::string& text, std::uint32_t size = 0x100) {
    // Resizing on every call lets one image take loads of different sizes within a test.
    h.setSize(size);
    return FileLoader::loadFromString(h, TextLines(text), Dialect::Auto);
}

// :0300300002337A1E puts 3 bytes at 0x30; its checksum 0x1E is the two's complement of the byte
// sum 0xE2. Address 0x33 lies past those bytes and keeps 0xFF.
TEST(FileLoader, IntelStoresRecords) {
    MemoryImage h;
    ASSERT_EQ(load(h, ":0300300002337A1E\n:0100000055AA\n:00000001FF\n"), 0);
    EXPECT_EQ(h.at(0), 0x55);
    EXPECT_EQ(h.at(0x30), 0x02);
    EXPECT_EQ(h.at(0x32), 0x7A);
    EXPECT_EQ(h.at(0x33), 0xFF);
}

// One data digit changed in an otherwise good file: the load names the line
// and refuses, so the wrong byte is never programmed. Detection alone still
// takes the file for its dialect.
struct ChecksumCase {
    const char* name;
    std::string text;
    std::size_t line;
};

class RecordChecksums : public ::testing::TestWithParam<ChecksumCase> {};

// The exception carries the 1-based line of the bad record and names it in its message. Detection
// of the same text still succeeds, so only loading checks sums.
TEST_P(RecordChecksums, AWrongChecksumFailsWithItsLine) {
    MemoryImage h(0x100);
    try {
        FileLoader::loadFromString(h, TextLines(GetParam().text), Dialect::Auto);
        FAIL() << "loaded";
    } catch (const RecordChecksumError& e) {
        EXPECT_EQ(e.line(), GetParam().line);
        EXPECT_NE(std::string(e.what()).find("line " + std::to_string(GetParam().line) +
                                             ": record checksum"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_GT(detect(GetParam().text), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, RecordChecksums,
    ::testing::Values(ChecksumCase{"Intel", ":0100000055AA\n:0300300002347A1E\n:00000001FF\n", 2},
                      ChecksumCase{"Motorola", "S00600004844521B\nS1050001AABC94\nS9030000FC\n", 2},
                      ChecksumCase{"ExtTektronix", "%1568A500010AABBCCDDEF\n%0E81E800000000\n", 1},
                      ChecksumCase{"TektronixData", "/00100304AABBCD42\n/00000000\n", 1}),
    [](const auto& info) { return info.param.name; });

// Text that turns out to be no Intel HEX (found by fuzzing) is left to the
// other dialects, whatever the checksums of its records.
TEST(FileLoader, TextThatIsNoIntelHexIsNotBlamedForItsChecksums) {
    // Both loads answer -1 and throw nothing: once the text proves not to be Intel HEX, its
    // checksums are not reported.
    MemoryImage h(0x100);
    // A record of an unknown type.
    EXPECT_EQ(
        FileLoader::loadFromString(h, TextLines(":020000021000EC\n:0164412223AA\n"), Dialect::Auto),
        -1);
    // A wrong checksum, then a line that is no record.
    EXPECT_EQ(
        FileLoader::loadFromString(
            h, TextLines(":020000040F0019\r\nnot a record\r\n:00000001FF\r\n"), Dialect::Auto),
        -1);
}

TEST(FileLoader, ChecksumErrorNamesTheFile) {
    TempDir dir;
    MemoryImage h(0x100);
    const auto p = dir.write("bad.hex", ":0100000055AB\r\n:00000001FF\r\n");
    try {
        FileLoader::loadFile(p, h, Dialect::Auto);
        FAIL() << "loaded";
    } catch (const RecordChecksumError& e) {
        EXPECT_EQ(std::string(e.what()), p + ": line 1: record checksum is AB, its bytes give AA");
    }
}

TEST(FileLoader, IntelBasesAddUp) {
    MemoryImage h;
    // Linear base 1 and data at 0x10: 0x10010.
    ASSERT_EQ(load(h, ":020000040001F9\n:01001000559A\n:00000001FF\n", 0x20000), 0);
    EXPECT_EQ(h.at(0x10010), 0x55);
    // In a 0x10000 image the same byte at 0x10010 falls past the end, so the load answers -1.
    EXPECT_EQ(load(h, ":020000040001F9\n:01001000559A\n:00000001FF\n", 0x10000), -1);
    // Segment base 0x1000 times 16 plus offset 2.
    ASSERT_EQ(load(h, ":020000021000EC\n:0100020055A8\n", 0x20000), 0);
    EXPECT_EQ(h.at(0x10002), 0x55);
    // A record that crosses 64 KB keeps counting upwards.
    ASSERT_EQ(load(h, ":02FFFF00AABB9B\n", 0x20000), 0);
    EXPECT_EQ(h.at(0xFFFF), 0xAA);
    EXPECT_EQ(h.at(0x10000), 0xBB);
}

// The load fails rather than wrapping the address around to 0, so byte 0 keeps its erased 0xFF.
TEST(FileLoader, IntelNeverWrapsAroundTo32BitZero) {
    MemoryImage h;
    EXPECT_EQ(load(h, ":02000004FFFFFC\n:020000021000EC\n:01FFFF0055AC\n", 0x1000), -1);
    EXPECT_EQ(h.at(0x0), 0xFF);
}

TEST(FileLoader, EndRecordEndsTheLoad) {
    MemoryImage h;
    ASSERT_EQ(load(h, ":00000001FF\n:0100000055AA\n"), 0);
    EXPECT_EQ(h.at(0), 0xFF);
}

// Bytes are stored one at a time: the second record writes 0x22 at 0xF before address 0x10 fails
// the 16-byte image, and nothing already written is undone.
TEST(FileLoader, BytesBeforeAFailingRecordStay) {
    MemoryImage h;
    EXPECT_EQ(load(h, ":0100000011EE\n:02000F0022339A\n", 0x10), -1);
    EXPECT_EQ(h.at(0), 0x11);
    EXPECT_EQ(h.at(0xF), 0x22);
}

// After zeroing by hand, byte 1 reads 0xFF once a record fills only byte 0, so a load resets the
// image before storing.
TEST(FileLoader, LoadClearsFirst) {
    MemoryImage h(0x10);
    h.fill(0, 0xF, 0);
    ASSERT_EQ(FileLoader::loadFromString(h, TextLines(":0100000011EE\n"), Dialect{1}), 0);
    EXPECT_EQ(h.at(1), 0xFF);
}

TEST(FileLoader, FailsWithoutDialectOrText) {
    MemoryImage h(0x10);
    EXPECT_EQ(FileLoader::loadFromString(h, TextLines(""), Dialect{0}), -1);
    EXPECT_EQ(FileLoader::loadFromString(h, TextLines("what is this\n"), Dialect{0}), -1);
    EXPECT_EQ(FileLoader::loadFromString(h, TextLines(":00000001FF\n"), Dialect{-1}), -1);
    EXPECT_EQ(FileLoader::loadFromString(h, TextLines(":00000001FF\n"), Dialect{-2}), -1);
}

TEST(FileLoader, MotorolaAddressWidths) {
    MemoryImage h;
    // The S0 header's text lands at 0 until a data record overwrites it.
    ASSERT_EQ(load(h, "S00600004844521B\nS1050001AABB94\nS9030000FC\n"), 0);
    EXPECT_EQ(h.at(0), 0x48);
    EXPECT_EQ(h.at(1), 0xAA);
    EXPECT_EQ(h.at(2), 0xBB);
    ASSERT_EQ(load(h, "S30700012345AABB2A\n", 0x20000), 0);
    EXPECT_EQ(h.at(0x12345), 0xAA);
    EXPECT_EQ(h.at(0x12346), 0xBB);
    ASSERT_EQ(load(h, "S207010000AABBCCC6\nS804000000FB\n", 0x20000), 0);
    EXPECT_EQ(h.at(0x10002), 0xCC);
}

TEST(FileLoader, TektronixDialects) {
    MemoryImage h;
    // The first record's fields are length 0x15 (the 21 characters after %), type 6, checksum 8A,
    // a 5-digit address 00010, then data. So AA lands at 0x10 and EE at 0x14.
    ASSERT_EQ(load(h, "%1568A500010AABBCCDDEE\n%0E81E800000000\n"), 0);
    EXPECT_EQ(h.at(0x10), 0xAA);
    EXPECT_EQ(h.at(0x14), 0xEE);
    // The slash record holds address 0010, count 03, the header sum 04 of those six digits, the
    // data and its sum 42.
    ASSERT_EQ(load(h, "/00100304AABBCC42\n/00000000\n"), 0);
    EXPECT_EQ(h.at(0x10), 0xAA);
    EXPECT_EQ(h.at(0x12), 0xCC);
}

// Six-digit addresses count 16-bit words, so word 1 fills bytes 2 and 3, low byte first;
// four-digit addresses count bytes. Empty lines load with success and write nothing.
TEST(FileLoader, GenericWordsAreStoredLowByteFirst) {
    MemoryImage h;
    ASSERT_EQ(load(h, "000001:1234\n"), 0);
    EXPECT_EQ(h.at(2), 0x34);
    EXPECT_EQ(h.at(3), 0x12);
    ASSERT_EQ(load(h, "0010:ab\n"), 0);
    EXPECT_EQ(h.at(0x10), 0xAB);
    EXPECT_EQ(load(h, "\n\n"), 0);
    EXPECT_EQ(h.lastActualLocation(), 0);
}

TEST(FileLoader, BstIsOneByteALine) {
    MemoryImage h;
    ASSERT_EQ(load(h, "00010010\n10000001\n"), 0);
    EXPECT_EQ(h.at(0), 0x12);
    EXPECT_EQ(h.at(1), 0x81);
}

TEST(FileLoader, LoadFileSetsNameAndReportsOpenErrors) {
    TempDir dir;
    MemoryImage h(0x100);
    const auto p = dir.write("a.hex", ":0100000011EE\r\n:00000001FF\r\n");
    EXPECT_EQ(FileLoader::loadFile(p, h, Dialect{0}), 0);
    EXPECT_EQ(h.fileName(), p);
    EXPECT_EQ(FileLoader::loadFile(dir.write("big.hex", ":0101000011ED\n"), h, Dialect{0}), -1);
    EXPECT_THROW(FileLoader::loadFile(dir.file("missing.hex"), h, Dialect{0}), FileLoadError);
    EXPECT_THROW(FileLoader::detectDialect(dir.file("missing.hex")), FileLoadError);
    EXPECT_EQ(FileLoader::detectDialect(p), Dialect::Intel8);
}

// Hex-digit text with no line ending is decoded pairwise, in either letter case, into bytes. The
// same digits followed by a newline are stored as their 7 characters.
TEST(FileLoader, LoadBinaryTakesHexTextOrRawBytes) {
    TempDir dir;
    MemoryImage h(8);
    ASSERT_EQ(FileLoader::loadBinary(dir.write("t.bin", "0A1b2C"), h), 0);
    EXPECT_EQ(h.at(0), 0x0A);
    EXPECT_EQ(h.at(1), 0x1B);
    EXPECT_EQ(h.at(2), 0x2C);
    EXPECT_EQ(h.at(3), 0xFF);
    ASSERT_EQ(FileLoader::loadBinary(dir.write("r.bin", "0A1b2C\n"), h), 0);
    EXPECT_EQ(h.at(0), '0');
    EXPECT_EQ(h.at(6), '\n');
    EXPECT_EQ(h.at(7), 0xFF);
    EXPECT_EQ(h.fileName(), dir.file("r.bin"));
}

// Size is checked before any write: the 5-byte file answers -1, leaving byte 0 at 0x42 and no file
// name. Exact-size and empty files both load.
TEST(FileLoader, LoadBinaryRefusesAFileLargerThanTheImage) {
    TempDir dir;
    MemoryImage h(4);
    h.set(0, 0x42);
    EXPECT_EQ(FileLoader::loadBinary(dir.write("big.bin", std::string(5, '\0')), h), -1);
    EXPECT_EQ(h.at(0), 0x42);
    EXPECT_TRUE(h.fileName().empty());
    EXPECT_EQ(FileLoader::loadBinary(dir.write("fit.bin", std::string(4, '\0')), h), 0);
    EXPECT_EQ(FileLoader::loadBinary(dir.write("empty.bin", ""), h), 0);
    EXPECT_THROW(FileLoader::loadBinary(dir.file("none.bin"), h), FileLoadError);
}

// isRawBinary accepts binary content or a .bin name and rejects .hex text. loadRawBinary never
// decodes digits, and a third argument of 7 under the 8-byte file makes it answer -1.
TEST(FileLoader, RawBinaryIsTheBytesAsTheyAre) {
    TempDir dir;
    const std::string bytes("\x0C\x94\x34\x00\x0C\x94\x46\x00", 8);
    const auto raw = dir.write("blink.dat", bytes);
    const auto hexDigits = dir.write("digits.bin", "0A1B");
    EXPECT_TRUE(FileLoader::isRawBinary(raw));
    EXPECT_TRUE(FileLoader::isRawBinary(hexDigits));  // by its name
    EXPECT_FALSE(FileLoader::isRawBinary(dir.write("a.hex", ":00000001FF\r\n")));
    EXPECT_FALSE(FileLoader::isRawBinary(dir.write("junk.hex", "not a hex file\n")));

    MemoryImage h(16);
    ASSERT_EQ(FileLoader::loadRawBinary(raw, h, 8), 0);
    EXPECT_EQ(h.at(0), 0x0C);
    EXPECT_EQ(h.at(7), 0x00);
    EXPECT_EQ(h.at(8), 0xFF);
    // A .bin of hex digits is not decoded: raw means raw.
    ASSERT_EQ(FileLoader::loadRawBinary(hexDigits, h, 8), 0);
    EXPECT_EQ(h.at(0), '0');
    EXPECT_EQ(h.at(4), 0xFF);
    EXPECT_EQ(FileLoader::loadRawBinary(raw, h, 7), -1);
}

}  // namespace
}  // namespace drumlo::files
