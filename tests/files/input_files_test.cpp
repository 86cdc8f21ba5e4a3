// Input files as users hand them over: hex text behind a UTF-8 byte-order
// mark or in UTF-16, hex text that breaks off part way, and names that are no
// regular file (a device, a folder, a pipe).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/line_source.h"
#include "support/temp_dir.h"

namespace drumlo::files {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Two Intel HEX records with CR LF line ends: the three data bytes 02 33 7A at address 0x30, then
// the end record. The checks below read back exactly these bytes.
const std::string kIntel = ":0300300002337A1E\r\n:00000001FF\r\n";

// The text in UTF-16 code units, with or without a byte-order mark.
std::string utf16(const std::string& text, bool bigEndian, bool mark) {
    std::string out;
    // FE FF leads big-endian text and FF FE leads little-endian text.
    if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each byte becomes one 16-bit code unit, the byte itself beside a zero byte, so this holds
    // only for ASCII text such as kIntel.
    for (const char c : text) {
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// The file must load just as kIntel without any mark does: the dialect Intel8, the record's bytes
// at 0x30 and 0x32, and address 0, which no record writes, still at the fill 0xFF.
void expectLoadsLikeThePlainText(const std::string& path) {
    MemoryImage image(0x100);
    Dialect found = Dialect::Auto;
    // ASSERT returns from this helper, so a failed load leaves the image unchecked.
    ASSERT_EQ(FileLoader::loadFileDetected(path, image, found), 0);
    EXPECT_EQ(found, Dialect::Intel8);
    EXPECT_EQ(image.at(0x30), 0x02);
    EXPECT_EQ(image.at(0x32), 0x7A);
    EXPECT_EQ(image.at(0), 0xFF);
}

// Behind a UTF-8 mark, every entry point gives what the bare text gives: the detected load, the
// Auto load, detectDialect, the binary check and a line source.
TEST(TextEncoding, AUtf8ByteOrderMarkIsSkipped) {
    TempDir dir;
    const auto path = dir.write("bom.hex", "\xEF\xBB\xBF" + kIntel);
    expectLoadsLikeThePlainText(path);
    MemoryImage image(0x100);
    EXPECT_EQ(FileLoader::loadFile(path, image, Dialect::Auto), 0);
    EXPECT_EQ(image.at(0x31), 0x33);
    EXPECT_EQ(FileLoader::detectDialect(path), Dialect::Intel8);
    // Nor is the mark taken for binary data by `add`.
    EXPECT_FALSE(FileLoader::isRawBinary(path));
    // Also when a later walk starts again from the top.
    FileLineSource src(path);
    std::string_view line;
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, ":0300300002337A1E");
    // rewind must skip the mark again; otherwise the first line read after it would begin with the
    // three mark bytes.
    src.rewind();
    ASSERT_TRUE(src.next(line));
    EXPECT_EQ(line, ":0300300002337A1E");
}

// UTF-16 text in both byte orders, with and without a mark, is refused with a FileLoadError that
// names the path and the encoding, instead of being read as hex or as binary.
TEST(TextEncoding, Utf16TextIsRefusedByName) {
    TempDir dir;
    for (const bool bigEndian : {false, true}) {
        for (const bool mark : {true, false}) {
            // For example, "be-bom.hex" is big-endian with a mark and "le.hex" is little-endian
            // without one.
            const std::string name =
                std::string(bigEndian ? "be" : "le") + (mark ? "-bom" : "") + ".hex";
            const auto path = dir.write(name, utf16(kIntel, bigEndian, mark));
            MemoryImage image(0x100);
            Dialect found = Dialect::Auto;
            // A load that returns instead of throwing is recorded by ADD_FAILURE; an exception of
            // any other type escapes the test.
            try {
                FileLoader::loadFileDetected(path, image, found);
                ADD_FAILURE() << name << " read";
            } catch (const FileLoadError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("UTF-16"), std::string::npos) << e.what();
            }
            EXPECT_THROW(FileLoader::loadFile(path, image, Dialect::Auto), FileLoadError) << name;
            // `add` must not take it for raw binary either.
            EXPECT_FALSE(FileLoader::isRawBinary(path)) << name;
        }
    }
}

// An FF FE opening alone does not make a file text when what follows is not text.
TEST(TextEncoding, BinaryThatMerelyStartsLikeAMarkIsStillBinary) {
    TempDir dir;
    // FF FE and then no text: data, not UTF-16.
    const auto path = dir.write("data.dat", std::string("\xFF\xFE\x0C\x94\x34\x00\x0C\x94", 8));
    EXPECT_TRUE(FileLoader::isRawBinary(path));
    MemoryImage image(0x100);
    Dialect found = Dialect::Auto;
    // loadFileDetected gives -1 rather than throwing, which leaves the file to loadBinary; that
    // copies it from address 0, so byte 2 is 0x0C.
    EXPECT_EQ(FileLoader::loadFileDetected(path, image, found), -1);
    EXPECT_EQ(FileLoader::loadBinary(path, image), 0);
    EXPECT_EQ(image.at(2), 0x0C);
}

// A case's printed name, its file text, the 1-based line the error must name, and the dialect's
// name as the message spells it.
struct BrokenCase {
    const char* name;
    std::string text;
    std::size_t line;
    const char* dialect;
};

// gtest prints a failing parameter with this, so it shows the case name instead of a byte dump.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenText : public ::testing::TestWithParam<BrokenCase> {};

// Hex text that breaks off is a damaged file, named with its line, and never
// read as raw binary instead.
TEST_P(BrokenText, IsRefusedWithTheLineItBreaksOn) {
    const BrokenCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("cut.txt", c.text);
    MemoryImage image(0x10000);
    Dialect found = Dialect::Auto;
    // Both the detecting load and the Auto load must give the same refusal.
    for (const bool detected : {true, false}) {
        try {
            if (detected) {
                FileLoader::loadFileDetected(path, image, found);
            } else {
                FileLoader::loadFile(path, image, Dialect::Auto);
            }
            ADD_FAILURE() << "read";
        } catch (const FileLoadError& e) {
            // The whole message is fixed: path, line, dialect name and the wording about damage.
            EXPECT_EQ(std::string(e.what()), path + ": line " + std::to_string(c.line) + ": the " +
                                                 c.dialect +
                                                 " text breaks off here; the file is damaged or "
                                                 "cut short");
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

// Each case cuts its text off part way or breaks it with stray bytes; the Hex-32 case is the one
// whose text holds a type 04 record, and the instance names come from each case's name.
INSTANTIATE_TEST_SUITE_P(
    Dialects, BrokenText,
    ::testing::Values(
        BrokenCase{"IntelCutMidLine", ":100000000C9434000C9446000C9446000C944600AA\r\n:1000100", 2,
                   "Intel Intellex 8/MDS"},
        BrokenCase{"IntelThenGarbage",
                   ":020000040000FA\r\n:0100000011EE\r\n\x01\x02\x03\xFF\xFE\r\n:00000001FF\r\n", 3,
                   "Intel Hex-32"},
        BrokenCase{"MotorolaCut", "S1050001AABC93\nS1050002AA", 2, "Motorola EXORciser"},
        BrokenCase{"TektronixCut", "/00100304AABBCD41\n/0010", 2, "Tektronix"}),
    [](const auto& info) { return info.param.name; });

// Text whose first line is no record, or bytes that merely contain an LF, is not taken for damaged
// hex: the result is -1 and found stays Auto.
TEST(BrokenText, TextThatNeverWasHexIsLeftToTheBinaryReader) {
    TempDir dir;
    MemoryImage image(0x100);
    Dialect found = Dialect::Auto;
    for (const char* text : {"just some words\n:0100000011EE\n", "\x0C\x94\x34\x00\n"}) {
        EXPECT_EQ(FileLoader::loadFileDetected(dir.write("t", text), image, found), -1) << text;
        EXPECT_EQ(found, Dialect::Auto);
    }
}

// Names that are no regular file are refused at once, naming the file and
// what it is; nothing waits for a writer or reads a device without end.
TEST(NonRegularFiles, AreRefusedByEveryReader) {
    TempDir dir;
    // mkfifo only creates the pipe; no writer ever opens it, so a reader that opened it and waited
    // would hang.
    const auto fifo = dir.file("pipe.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    std::filesystem::create_directories(folder);
    struct Reader {
        const char* name;
        std::function<void(const std::string&)> read;
    };
    // Each entry wraps one entry point, so every reader is held to the same message.
    const Reader readers[] = {
        {"readWholeFile", [](const std::string& f) { readWholeFile(f, 1 << 20); }},
        {"openRegularFile", [](const std::string& f) { openRegularFile(f); }},
        {"FileLineSource", [](const std::string& f) { FileLineSource src(f); }},
        {"loadFile",
         [](const std::string& f) {
             MemoryImage image(0x100);
             FileLoader::loadFile(f, image, Dialect::Auto);
         }},
        {"loadBinary",
         [](const std::string& f) {
             MemoryImage image(0x100);
             FileLoader::loadBinary(f, image);
         }},
        {"loadRawBinary",
         [](const std::string& f) {
             MemoryImage image(0x100);
             FileLoader::loadRawBinary(f, image, 0x100);
         }},
        {"convertBinaryFile",
         [&dir](const std::string& f) {
             FileLoader::convertBinaryFile(f, 0x100, false, dir.file("out.hex"), SaveFormat::Intel);
         }},
    };
    // /dev/zero never ends, so a reader that did not check the kind of file first would never
    // return.
    const std::pair<std::string, const char*> files[] = {
        {"/dev/zero", "a character device"}, {folder, "a directory"}, {fifo, "a pipe"}};
    for (const auto& [file, kind] : files) {
        for (const Reader& r : readers) {
            try {
                r.read(file);
                ADD_FAILURE() << r.name << " read " << file;
            } catch (const FileLoadError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + file + "\": it is " +
                                                     kind + ", not a regular file")
                    << r.name;
            }
        }
        // isRawBinary answers false for these names instead of throwing, so the refusal comes from
        // the reader, which says why.
        EXPECT_FALSE(FileLoader::isRawBinary(file)) << file;  // left to the reader that says why
    }
    // convertBinaryFile is refused before it creates its output file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.hex")));
}

// A password may come through a pipe, if it ends soon with a little text.
TEST(SmallFileOrPipe, TakesAPipeThatEndsAndNothingThatDoesNot) {
    TempDir dir;
    const auto fifo = dir.file("pw");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts a thread that, after 50 ms, opens the pipe for writing (this blocks until a reader
    // opens it), writes the text, and closes it at once or only after another 400 ms. fifo is
    // captured by reference, which holds because every thread is joined before the test ends.
    const auto writeLater = [&fifo](std::string text, bool close) {
        return std::thread([&fifo, text = std::move(text), close] {
            std::this_thread::sleep_for(50ms);
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            // If the open fails, the thread ends without writing and the read below times out.
            if (fd < 0) return;
            (void)!::write(fd, text.data(), text.size());
            if (!close) std::this_thread::sleep_for(400ms);
            ::close(fd);
        });
    };

    auto writer = writeLater("secret\n", true);
    // 7 bytes within the 64-byte limit are returned as written once the writer closes.
    EXPECT_EQ(readSmallFileOrPipe(fifo, 64, 5s), "secret\n");
    writer.join();

    writer = writeLater(std::string(100, 'x'), true);
    // 100 bytes exceed the 64-byte limit.
    EXPECT_THROW(readSmallFileOrPipe(fifo, 64, 5s), FileLoadError);
    writer.join();

    // Nobody ever writes, or the writer never closes: refused once the wait is over.
    EXPECT_THROW(readSmallFileOrPipe(fifo, 64, 100ms), FileLoadError);
    // The writer holds the pipe open for 450 ms in all, longer than the 200 ms wait, so the read
    // gives up; the message names the wait in milliseconds.
    writer = writeLater("pw", false);
    try {
        readSmallFileOrPipe(fifo, 64, 200ms);
        ADD_FAILURE() << "a pipe that did not end was taken";
    } catch (const FileLoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read file \"" + fifo + "\": it did not end within 200 ms");
    }
    // join waits out the writer's remaining sleep.
    writer.join();

    // /dev/null is a device, but it ends at once and is taken as empty text, unlike in the readers
    // above; /dev/zero gives more than 64 bytes.
    EXPECT_EQ(readSmallFileOrPipe("/dev/null", 64, 5s), "");
    EXPECT_THROW(readSmallFileOrPipe("/dev/zero", 64, 5s), FileLoadError);
    EXPECT_THROW(readSmallFileOrPipe(dir.file("."), 64, 5s), FileLoadError);
    EXPECT_EQ(readSmallFileOrPipe(dir.write("pw.txt", "abc\n"), 64, 5s), "abc\n");
}

}  // namespace
}  // namespace drumlo::files
