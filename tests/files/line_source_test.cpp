#include "files/line_source.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/file_loader.h"
#include "support/temp_dir.h"

namespace drumlo::files {
namespace {

using testing::TempDir;

std::vector<std::string> allLines(LineSource& src) {
    std::vector<std::string> out;
    std::string_view line;
    while (src.next(line)) out.emplace_back(line);
    return out;
}

// The file reader splits lines exactly as the in-memory splitter does, also
// where a line or a CR LF pair straddles the boundary between two reads.
TEST(FileLineSource, AgreesWithInMemorySplitting) {
    TempDir dir;
    std::mt19937 rng(3);
    const char* endings[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r"};
    for (int round = 0; round < 6; ++round) {
        std::string text;
        while (text.size() < 700 * 1024) {
            text.append(rng() % 200, static_cast<char>('A' + rng() % 26));
            text += endings[rng() % 5];
        }
        if (round % 2) text.append(10, 'Z');  // no ending on the last line
        const auto path = dir.write("t" + std::to_string(round), text);
        FileLineSource src(path);
        const TextLines lines(text);
        TextLinesSource mem(lines);
        const auto fromFile = allLines(src);
        EXPECT_EQ(fromFile, allLines(mem));
        src.rewind();
        EXPECT_EQ(allLines(src), fromFile);
    }
}

TEST(FileLineSource, CrLfSplitAcrossReads) {
    TempDir dir;
    // The first read takes this many bytes; put the CR last in it.
    const std::size_t firstRead = 256 * 1024 + FileLineSource::kMaxLine;
    std::string text;
    while (text.size() + 40 < firstRead) text += std::string(38, 'x') + "\n";
    text += std::string(firstRead - 1 - text.size(), 'y') + "\r\nlast\r";
    ASSERT_EQ(text[firstRead - 1], '\r');
    FileLineSource src(dir.write("t", text));
    const auto lines = allLines(src);
    const TextLines mem(text);
    ASSERT_EQ(lines.size(), mem.size());
    EXPECT_EQ(lines.back(), "last");
}

TEST(FileLineSource, OverlongLineIsNoRecord) {
    TempDir dir;
    const std::string text = ":00000001FF\n" + std::string(200000, '0') + "\nafter\r\n";
    FileLineSource src(dir.write("t", text));
    const auto lines = allLines(src);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], ":00000001FF");
    EXPECT_EQ(lines[1].size(), 1u);
    EXPECT_EQ(lines[2], "after");
    // Reading stops at the end record, before the long line.
    EXPECT_EQ(FileLoader::detectDialect(dir.file("t")), Dialect::Intel8);
    // A long line without any ending is binary, not hex.
    EXPECT_EQ(FileLoader::detectDialect(dir.write("z", std::string(300000, '\0'))), Dialect::Auto);
}

TEST(FileLineSource, MissingFileThrows) {
    TempDir dir;
    EXPECT_THROW(FileLineSource(dir.file("nope")), FileLoadError);
}

}  // namespace
}  // namespace drumlo::files
