// ELF and MPLAB HEX import. ELF files are assembled and linked here with the
// AVR tool chain, so every fixture is built from the source shown.

#include "program/elf_import.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/setup_window.h"

// Declared here so that posix_spawnp can hand each tool this process's own environment, PATH
// included, which MissingConverterIsReported changes for a while.
extern char** environ;

namespace drumlo::program {
namespace {

namespace fs = std::filesystem;

// Starts a program found on PATH, waits for it and returns its exit code. It returns -1 when it
// cannot be started or does not end by exiting, for example when a signal kills it. args is taken
// by value because argv needs writable char* pointers into its strings.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // exec-style argument lists end with a null pointer, and the pointers stay valid only while
    // args is unchanged.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is both the name looked up on PATH and the child's own first argument.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file as bytes. A file that cannot be opened inserts nothing, so the result is an
// empty string rather than an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the text byte for byte, creating the file or truncating an old one.
void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Sections after the program text, at the tool chain's addresses.
constexpr const char* kFullSource = R"(
  .section .text
  .global _start
_start:
  rjmp _start
  .section .eeprom,"aw",@progbits
  .byte 1,2,3
  .section .fuse,"aw",@progbits
  .byte 0xE2, 0xD9, 0xFD
  .section .lock,"aw",@progbits
  .byte 0x5C
  .section .signature,"aw",@progbits
  .byte 0x0F, 0x95, 0x1E
  .section .user_signatures,"aw",@progbits
  .byte 0xAA, 0xBB
  .section .bootrow,"aw",@progbits
  .byte 0x11
)";

// Only program text, with no EEPROM, fuse or lock sections, so the import has to fall back to
// default fuses.
constexpr const char* kFlashOnlySource = R"(
  .section .text
  .global _start
_start:
  rjmp _start
)";

// A single second-version programmer with an ATmega328 under ISP.
struct IspWindow : SetupWindow {
    // Family index 0 with the ATmega328. EXPECT rather than ASSERT is used because Google Test's
    // fatal assertions cannot be used in a constructor.
    IspWindow() : SetupWindow(kSingleV2) {
        setup.selectFamily(0);
        EXPECT_TRUE(setup.selectDevice("ATmega328/A/P/PA"));
    }
};

// Gives each test a folder of its own under Google Test's temporary folder, emptied before and
// after the test. places.dataFolder points at its data subfolder, where the import writes its
// section files.
class ElfImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized names contain '/'. For example, "Isp/IspFuseRecords" + "_" +
        // "ByteCountDecides/one" becomes "Isp_IspFuseRecords_ByteCountDecides_one", a single
        // folder level.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& c : name) {
            if (c == '/') c = '_';
        }
        dir = fs::path(::testing::TempDir()) / ("elf_import_" + name);
        // Clears anything an aborted earlier run left behind, so that checks such as the EEPROM
        // file not existing see only this test's output.
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        // The trailing slash lets data() append section names directly.
        places.dataFolder = (dir / "data").string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Assembles and links a source into an ELF file.
    std::string buildElf(const std::string& source, const std::string& name = "prog") {
        const fs::path s = dir / (name + ".s");
        const fs::path o = dir / (name + ".o");
        const fs::path elf = dir / (name + ".elf");
        writeFile(s, source);
        // A failed tool is recorded with EXPECT, but the path is returned anyway, so a build
        // failure also shows up as a failed import further on.
        EXPECT_EQ(run({"avr-as", "-mmcu=atmega328", "-o", o.string(), s.string()}), 0);
        // The .bootrow address is given here by --section-start, and the other sections are placed
        // by the avr5 emulation.
        EXPECT_EQ(run({"avr-ld", "-m", "avr5", "-o", elf.string(), o.string(),
                       "--section-start=.bootrow=0x860000"}),
                  0);
        return elf.string();
    }

    // Writes the text exactly as given, so records can be malformed. Several records below end in
    // XX where a checksum would be, and the tests still expect them to load.
    std::string hexFile(const std::string& text, const std::string& name = "mplab.hex") {
        writeFile(dir / name, text);
        return (dir / name).string();
    }

    // The path under which the import writes a section's hex file.
    std::string data(const char* name) const { return places.dataFolder + name; }

    fs::path dir;
    ElfImportPlaces places;
};

TEST_F(ElfImportTest, FullElfFileSplitsAndTakesFusesLockAndRows) {
    SetupWindow w(kSingleV2);
    w.setup.selectFamily(0);
    ASSERT_TRUE(w.setup.selectDevice("ATmega328/A/P/PA"));
    const std::string elf = buildElf(kFullSource);

    // The prompt texts are printed on failure so that the reason is visible.
    ASSERT_TRUE(elfFileChosen(w.setup, places, elf)) << ::testing::PrintToString(w.prompt.texts());
    EXPECT_TRUE(w.prompt.texts().empty()) << ::testing::PrintToString(w.prompt.texts());

    EXPECT_EQ(w.data.elfFile, elf);
    EXPECT_TRUE(w.data.elfFileLoaded);
    EXPECT_EQ(w.setup.filesBox.elfFileField.text, "prog.elf");
    EXPECT_EQ(w.data.flashFile, data(kFlashSectionName));
    EXPECT_EQ(w.data.eepromFile, data(kEepromSectionName));
    // Output records end in CRLF. The flash record is rjmp _start (FF CF). Its checksum is the
    // two's complement of 02+00+00+00+FF+CF = 0x1D0, whose low byte is D0, giving 30.
    EXPECT_EQ(readFile(data(kFlashSectionName)), ":02000000FFCF30\r\n:00000001FF\r\n");
    // The EEPROM bytes 1, 2, 3 give 03+01+02+03 = 0x09, so the checksum is F7.
    EXPECT_EQ(readFile(data(kEepromSectionName)), ":03000000010203F7\r\n:00000001FF\r\n");
    EXPECT_EQ(readFile(data(kUserSectionName)), ":02000000AABB99\r\n:00000001FF\r\n");
    EXPECT_EQ(readFile(data(kBootSectionName)), ":0100000011EE\r\n:00000001FF\r\n");
    // The three .fuse bytes land in order as low, high and extended fuse.
    EXPECT_EQ(fuseText(w.data.lowFuse), "E2");
    EXPECT_EQ(fuseText(w.data.highFuse), "D9");
    EXPECT_EQ(fuseText(w.data.extFuse), "FD");
    // The .lock byte 0x5C appears as C5, the same mapping that LockValueSurvivesTheDefaultFuses
    // checks.
    EXPECT_EQ(fuseText(w.data.lockBits), "C5");

    // The user and boot rows are taken into memory rather than as files, so no user row file is
    // set and both buttons are disabled.
    EXPECT_TRUE(w.data.programUserRow);
    EXPECT_EQ(w.data.userRow.size(), ProgramConfig::kUserRowSize);
    EXPECT_EQ(w.data.userRow[0], 0xAA);
    EXPECT_EQ(w.data.userRow[1], 0xBB);
    EXPECT_TRUE(w.data.userRowFile.empty());
    EXPECT_FALSE(w.setup.filesBox.userRowButton.enabled);
    EXPECT_EQ(w.setup.filesBox.userRowStatus.caption, "User Row On");
    EXPECT_TRUE(w.data.programBootRow);
    EXPECT_EQ(w.data.bootRow[0], 0x11);
    EXPECT_FALSE(w.setup.filesBox.bootRowButton.enabled);
    EXPECT_EQ(w.setup.filesBox.bootRowStatus.caption, "On");
}

TEST_F(ElfImportTest, FlashOnlyElfWarnsAndLoadsDefaultFuses) {
    IspWindow w;
    // Zeroing first lets the test tell loaded defaults from values left untouched.
    w.data.lowFuse = w.data.highFuse = w.data.extFuse = w.data.lockBits = 0x00;
    const std::string elf = buildElf(kFlashOnlySource);

    ASSERT_TRUE(elfFileChosen(w.setup, places, elf));
    ASSERT_EQ(w.prompt.texts().size(), 1u);
    EXPECT_EQ(w.prompt.texts()[0],
              "ELF FILE LOAD\rNo Fuse Data or Wrong Number of Fuses in ELF file\rLoading Default "
              "Fuses");
    EXPECT_EQ(w.data.flashFile, data(kFlashSectionName));
    EXPECT_TRUE(w.data.eepromFile.empty());
    // Without an EEPROM section no EEPROM file is written and eepromFile stays empty.
    EXPECT_FALSE(fs::exists(data(kEepromSectionName)));
    // The expected defaults come from running setDefaultFuseValues on a fresh window of the same
    // device.
    IspWindow defaults;
    defaults.data.lowFuse = defaults.data.highFuse = defaults.data.extFuse = 0x00;
    defaults.editor.setDefaultFuseValues();
    EXPECT_EQ(w.data.lowFuse, defaults.data.lowFuse);
    EXPECT_EQ(w.data.highFuse, defaults.data.highFuse);
    EXPECT_EQ(w.data.extFuse, defaults.data.extFuse);
    EXPECT_EQ(w.data.lockBits, defaults.data.lockBits);
    // This guards against both windows simply keeping zero.
    EXPECT_NE(fuseText(w.data.lowFuse), "00");
}

TEST_F(ElfImportTest, MissingConverterIsReported) {
    IspWindow w;
    // The ELF is built before PATH is emptied because avr-as and avr-ld are found on PATH too.
    const std::string elf = buildElf(kFlashOnlySource);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    fs::create_directories(dir / "empty");
    setenv("PATH", (dir / "empty").string().c_str(), 1);
    const bool ok = elfFileChosen(w.setup, places, elf);
    // PATH is restored before any assertion, so a failing check cannot leave later tests without
    // their tools.
    setenv("PATH", saved.c_str(), 1);

    EXPECT_FALSE(ok);
    // The first prompt is the converter message and the second is the general error naming the
    // file.
    ASSERT_EQ(w.prompt.texts().size(), 2u);
    EXPECT_TRUE(w.prompt.texts()[0].starts_with(
        "ELF FILE LOAD\rCannot Run AVR-OBJCOPY to convert ELF file\ravr-objcopy was found "
        "neither"));
    EXPECT_EQ(w.prompt.texts()[1], "Error opening ELF or MPLAB HEX File\r" + elf);
}

TEST_F(ElfImportTest, ConverterBesideTheProgramComesFirst) {
    const fs::path beside = dir / "avr-objcopy";
    writeFile(beside, "#!/bin/sh\n");
    // owner_all gives the owner read, write and execute. That makes the file beside the program
    // the one chosen before PATH.
    fs::permissions(beside, fs::perms::owner_all);
    EXPECT_EQ(findObjcopy(dir.string()), beside.string());
    // Not executable: the PATH's converter instead.
    fs::permissions(beside, fs::perms::owner_read);
    // This falls back to PATH, so an avr-objcopy must exist there for the test to pass.
    const auto found = findObjcopy(dir.string());
    ASSERT_TRUE(found.has_value());
    EXPECT_NE(*found, beside.string());
}

TEST_F(ElfImportTest, FileNamesReachTheConverterUnchanged) {
    // Quotes, spaces, a leading dash and shell characters are only a name.
    IspWindow w;
    const std::string built = buildElf(kFullSource);
    // The name starts with "-o" and holds a command substitution. Were it ever given to a shell,
    // touch would create "pwned" in the working folder, which is dir.
    const fs::path odd = dir / "-o x \"$(touch pwned)\"; y.elf";
    fs::copy_file(built, odd);
    const auto cwd = fs::current_path();
    // The working folder becomes dir so the bare file name resolves there. It is restored before
    // the checks.
    fs::current_path(dir);
    const bool ok = elfFileChosen(w.setup, places, odd.filename().string());
    fs::current_path(cwd);
    EXPECT_TRUE(ok) << ::testing::PrintToString(w.prompt.texts());
    EXPECT_EQ(fuseText(w.data.lowFuse), "E2");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// One fuse record and what it should yield. name becomes the instance's suffix.
struct FuseCase {
    const char* name;
    const char* record;
    bool fuses;       // taken, else the defaults with the warning
    const char* low;  // nullptr: the device's default
    const char* high;
    const char* ext;
};

// Joins the fixture's folder handling with a FuseCase parameter.
class IspFuseRecords : public ElfImportTest, public ::testing::WithParamInterface<FuseCase> {};

TEST_P(IspFuseRecords, ByteCountDecides) {
    const FuseCase& c = GetParam();
    IspWindow w;
    // Presetting 0x11 shows which fuses a short record leaves alone. For example, the one-byte
    // case sets only the low fuse, so high and extended read "11".
    w.data.lowFuse = w.data.highFuse = w.data.extFuse = 0x11;
    const std::string file =
        hexFile(std::string(":02000000FFCF30\n:02000004008278\n") + c.record + "\n:00000001FF\n");
    ASSERT_TRUE(elfFileChosen(w.setup, places, file));
    // A warning appears exactly when the fuses are not taken.
    EXPECT_EQ(w.prompt.texts().empty(), c.fuses);
    IspWindow defaults;
    defaults.editor.setDefaultFuseValues();
    EXPECT_EQ(fuseText(w.data.lowFuse), c.low ? c.low : fuseText(defaults.data.lowFuse));
    EXPECT_EQ(fuseText(w.data.highFuse), c.high ? c.high : fuseText(defaults.data.highFuse));
    EXPECT_EQ(fuseText(w.data.extFuse), c.ext ? c.ext : fuseText(defaults.data.extFuse));
}

// Four bytes are too many for ISP. The import still succeeds, but it warns and loads the defaults
// for all three fuses.
INSTANTIATE_TEST_SUITE_P(
    Isp, IspFuseRecords,
    ::testing::Values(FuseCase{"one", ":01000000E21D", true, "E2", "11", "11"},
                      FuseCase{"two", ":02000000E2D9XX", true, "E2", "D9", "11"},
                      FuseCase{"three", ":03000000E2D9FDXX", true, "E2", "D9", "FD"},
                      FuseCase{"four", ":04000000E2D9FDFFXX", false, nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElfImportTest, UpdiTakesNineFusesAndRefusesTen) {
    SetupWindow w(kSingleV2);
    // Family index 3 with the ATtiny1604. Nine bytes 00 to 08 fill updiFuses[0] to [8].
    w.setup.selectFamily(3);
    ASSERT_TRUE(w.setup.selectDevice("ATtiny1604"));
    const std::string nine = hexFile(
        ":02000000FFCF30\n:02000004008278\n:09000000000102030405060708XX\n:00000001FF\n", "n.hex");
    ASSERT_TRUE(elfFileChosen(w.setup, places, nine));
    EXPECT_TRUE(w.prompt.texts().empty()) << ::testing::PrintToString(w.prompt.texts());
    EXPECT_EQ(fuseText(w.data.updiFuses[0]), "00");
    EXPECT_EQ(fuseText(w.data.updiFuses[5]), "05");
    EXPECT_EQ(fuseText(w.data.updiFuses[8]), "08");

    const std::string ten =
        hexFile(":02000000FFCF30\n:02000004008278\n:0A00000000010203040506070809XX\n:00000001FF\n",
                "t.hex");
    // Unlike four ISP bytes, ten UPDI bytes fail the whole import. The ELF name, the loaded flag
    // and the field are cleared.
    EXPECT_FALSE(elfFileChosen(w.setup, places, ten));
    ASSERT_EQ(w.prompt.texts().size(), 2u);
    EXPECT_EQ(w.prompt.texts()[0],
              "ELF FILE LOAD\rNot correct number of Fuses in " + ten + "\rShould be 9");
    EXPECT_EQ(w.prompt.texts()[1], "Error opening ELF or MPLAB HEX File\r" + ten);
    EXPECT_FALSE(w.data.elfFileLoaded);
    EXPECT_TRUE(w.data.elfFile.empty());
    EXPECT_TRUE(w.setup.filesBox.elfFileField.text.empty());
}

TEST_F(ElfImportTest, XmegaFusesPassTheEditorPage) {
    SetupWindow w(kSingleV2);
    // Family index 4 with the ATxmega128A1U. FUSEBYTE0 goes to extFuse3, 1 to extFuse2, 2 to
    // lowFuse, 4 to highFuse and 5 to extFuse.
    w.setup.selectFamily(4);
    ASSERT_TRUE(w.setup.selectDevice("ATxmega128A1U"));
    // FUSEBYTE0, 1, 2, (3 unused), 4, 5.
    const std::string file =
        hexFile(":02000000FFCF30\n:02000004008278\n:06000000A5001F00FEE9XX\n:00000001FF\n");
    ASSERT_TRUE(elfFileChosen(w.setup, places, file));
    EXPECT_TRUE(w.prompt.texts().empty()) << ::testing::PrintToString(w.prompt.texts());
    EXPECT_EQ(fuseText(w.data.extFuse3), "A5");
    EXPECT_EQ(fuseText(w.data.extFuse2), "00");
    // FUSEBYTE2's unused top bit comes back from the page as 1.
    EXPECT_EQ(fuseText(w.data.lowFuse), "9F");
    EXPECT_EQ(fuseText(w.data.highFuse), "FE");
    EXPECT_EQ(fuseText(w.data.extFuse), "E9");

    // A seventh byte replaces FUSEBYTE0.
    const std::string seven = hexFile(
        ":02000000FFCF30\n:02000004008278\n:07000000A5001F00FEE95AXX\n:00000001FF\n", "7.hex");
    ASSERT_TRUE(elfFileChosen(w.setup, places, seven));
    EXPECT_EQ(fuseText(w.data.extFuse3), "5A");

    // Fewer than six bytes count as missing.
    const std::string five =
        hexFile(":02000000FFCF30\n:02000004008278\n:05000000A5001F00FEXX\n:00000001FF\n", "5.hex");
    // Five bytes still load; only the no-fuse warning appears.
    ASSERT_TRUE(elfFileChosen(w.setup, places, five));
    ASSERT_EQ(w.prompt.texts().size(), 1u);
    EXPECT_TRUE(w.prompt.texts()[0].starts_with("ELF FILE LOAD\rNo Fuse Data"));
}

TEST_F(ElfImportTest, LockValueSurvivesTheDefaultFuses) {
    // Each input lock byte with the value expected after the defaults load, since these files
    // carry no fuse section.
    for (const auto& [in, out] :
         {std::pair{"5C", "C5"}, std::pair{"FC", "FC"}, std::pair{"C5", "C5"}}) {
        IspWindow w;
        const std::string file =
            hexFile(std::string(":02000004008377\n:01000000") + in + "XX\n:00000001FF\n");
        ASSERT_TRUE(elfFileChosen(w.setup, places, file));
        EXPECT_EQ(fuseText(w.data.lockBits), out) << in;
    }
}

TEST_F(ElfImportTest, SignatureCheck) {
    struct Case {
        const char* record;
        const char* warning;  // empty when none
    };
    // 0x0084 selects the signature section. The bytes are compared against the selected ATmega328,
    // and the third one belongs to the ATmega168.
    const Case cases[] = {
        {":030000000F951EXX", ""},  // first signature of the ATmega328
        {":0300000014951EXX", ""},  // its second signature
        {":0300000006941EXX",
         "ELF FILE LOAD\rDevice ID in ELF file is ATmega168/A/P/PA\rThis Does Not Match Selected "
         "Device ATmega328/A/P/PA"},
    };
    for (const auto& c : cases) {
        IspWindow w;
        const std::string file =
            hexFile(std::string(":02000004008476\n") + c.record + "\n:00000001FF\n");
        ASSERT_TRUE(elfFileChosen(w.setup, places, file));
        std::vector<std::string> shown = w.prompt.texts();
        // The file has no fuses: that warning comes after the check.
        ASSERT_FALSE(shown.empty());
        // The fuse warning is always last, so it is dropped before comparing.
        shown.pop_back();
        if (*c.warning == '\0') {
            EXPECT_TRUE(shown.empty()) << c.record;
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.record;
            EXPECT_EQ(shown[0], c.warning);
        }
    }
}

TEST_F(ElfImportTest, SectionsInAnyOrderSplitAlike) {
    const std::string usual = hexFile(
        ":02000000FFCF30\n:02000004008179\n:03000000010203F7\n:02000004008278\n"
        ":03000000E2D9FD47\n:00000001FF\n",
        "usual.hex");
    // The fuse and EEPROM sections come first, and the flash record follows an end record. Both
    // files must give the same flash and EEPROM files, so the record after the first end record is
    // still read.
    const std::string turned = hexFile(
        ":02000004008278\n:03000000E2D9FD47\n:02000004008179\n:03000000010203F7\n:00000001FF\n"
        ":02000000FFCF30\n:00000001FF\n",
        "turned.hex");
    std::string files[2];
    std::string lows[2], exts[2];
    int i = 0;
    for (const auto& f : {usual, turned}) {
        IspWindow w;
        ASSERT_TRUE(elfFileChosen(w.setup, places, f));
        EXPECT_TRUE(w.prompt.texts().empty()) << f;
        files[i] = readFile(data(kFlashSectionName)) + readFile(data(kEepromSectionName));
        lows[i] = fuseText(w.data.lowFuse);
        exts[i] = fuseText(w.data.extFuse);
        ++i;
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(lows[0], "E2");
    EXPECT_EQ(lows[1], "E2");
    EXPECT_EQ(exts[0], "FD");
    EXPECT_EQ(exts[1], "FD");
}

// Each text lacks an end record or breaks one. The error names the section being read: 0x0081 is
// EEPROM, 0x0085 the user row, 0x0082 the fuses, 0x0083 the lock byte.
TEST_F(ElfImportTest, TextWithoutEndRecordFailsWithItsPhase) {
    const std::pair<const char*, const char*> cases[] = {
        {":02000000FFCF30\n", "Flash Load"},
        {":02000000FFCF30\n:02000004008179\n:03000000010203F7\n", "EEPROM Load"},
        {":02000004008575\n:02000000AABB99\n", "User Row Load"},
        {":02000004008278\n", "Fuses Load"},
        {":02000004008377\n:0100\n:00000001FF\n", "Lock Byte Load"},
    };
    for (const auto& [text, phase] : cases) {
        IspWindow w;
        const std::string file = hexFile(text);
        EXPECT_FALSE(elfFileChosen(w.setup, places, file)) << phase;
        ASSERT_EQ(w.prompt.texts().size(), 2u) << phase;
        EXPECT_EQ(w.prompt.texts()[0],
                  std::string("ELF FILE LOAD\rError Loading ELF File\r") + phase + " Error");
        EXPECT_FALSE(w.data.elfFileLoaded);
        EXPECT_TRUE(w.data.elfFile.empty());
    }
}

// The third argument of importElfFile is true where the text is already hex and false where it
// goes through the converter, as the not-an-ELF case shows.
TEST_F(ElfImportTest, EmptyAndUnreadableTexts) {
    IspWindow w;
    const std::string empty = hexFile("", "empty.hex");
    w.data.elfFile = empty;
    EXPECT_FALSE(importElfFile(w.setup, places, true));
    EXPECT_EQ(w.prompt.texts().back(),
              "ELF FILE LOAD\rELF Conversion gives empty Hex file \r" + empty);

    const std::string missing = (dir / "missing.hex").string();
    w.data.elfFile = missing;
    EXPECT_FALSE(importElfFile(w.setup, places, true));
    EXPECT_EQ(w.prompt.texts().back(), "ELF FILE LOAD\rCannot Convert File " + missing +
                                           "\rto hex file in " + places.dataFolder);

    // Not an ELF file: the converter writes nothing.
    const std::string notElf = hexFile("not an elf file", "bad.elf");
    w.data.elfFile = notElf;
    EXPECT_FALSE(importElfFile(w.setup, places, false));
    EXPECT_EQ(w.prompt.texts().back(), "ELF FILE LOAD\rCannot Convert File " + notElf +
                                           "\rto hex file in " + places.dataFolder);

    // Blank lines around the records are no data.
    const std::string blanks = hexFile("\n:02000000FFCF30\n\n:00000001FF\n  \n\n", "blanks.hex");
    w.data.elfFile = blanks;
    // Blank and space-only lines are skipped, and the records are rewritten with CRLF endings.
    EXPECT_TRUE(importElfFile(w.setup, places, true));
    EXPECT_EQ(readFile(data(kFlashSectionName)), ":02000000FFCF30\r\n:00000001FF\r\n");

    // For an unreadable file, hasFuseSections returns false and leaves only the bare "ELF FILE
    // LOAD\r" heading.
    EXPECT_FALSE(hasFuseSections(missing, w.prompt));
    EXPECT_EQ(w.prompt.texts().back(), "ELF FILE LOAD\r");
}

TEST_F(ElfImportTest, FlashButtonOpensMplabFilesWithSections) {
    const std::string withLock =
        hexFile(":02000000FFCF30\n:02000004008377\n:01000000FCXX\n:00000001FF\n", "lock.hex");
    const std::string plain = hexFile(":02000000FFCF30\n:00000001FF\n", "plain.hex");
    // 0x0086 is the boot-row marker, with checksum 02+04+86 = 0x8C, giving 74.
    const std::string boot = hexFile(":02000004008674\n:0100000011EE\n:00000001FF\n", "boot.hex");
    {
        IspWindow w;
        EXPECT_TRUE(hasFuseSections(withLock, w.prompt));
        EXPECT_FALSE(hasFuseSections(plain, w.prompt));
        // The boot-row marker alone does not count.
        EXPECT_FALSE(hasFuseSections(boot, w.prompt));
        EXPECT_TRUE(w.prompt.texts().empty());
    }
    {
        IspWindow w;
        // An MPLAB file holding a lock or fuse section is announced and then imported as an ELF
        // file.
        ASSERT_TRUE(flashFileChosen(w.setup, places, withLock));
        ASSERT_GE(w.prompt.texts().size(), 1u);
        EXPECT_EQ(w.prompt.texts()[0],
                  "File Created by MPLAB\rFile Contains Fuse Data\rOpening as ELF file");
        EXPECT_TRUE(w.data.elfFileLoaded);
        EXPECT_EQ(w.data.elfFile, withLock);
        EXPECT_EQ(fuseText(w.data.lockBits), "FC");
        EXPECT_EQ(w.data.flashFile, data(kFlashSectionName));
    }
    {
        IspWindow w;
        // A file without such sections is taken as the flash file itself, and the field shows only
        // its file name.
        ASSERT_TRUE(flashFileChosen(w.setup, places, plain));
        EXPECT_TRUE(w.prompt.texts().empty());
        EXPECT_FALSE(w.data.elfFileLoaded);
        EXPECT_EQ(w.data.flashFile, plain);
        EXPECT_EQ(w.setup.filesBox.flashFileField.text, "plain.hex");
    }
}

}  // namespace
}  // namespace drumlo::program
