// The platform layer: UTF-8 file names down to the system's own calls,
// files replaced in one step or removed while written, lock files, input
// that is no regular file, the clean-up after Ctrl-C (Windows; Linux's
// signals are tested end to end), another program started with arguments
// that reach it exactly as given, and the per-user data folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/data_folder.h"
#include "files/file_io.h"
#include "files/file_loader.h"
#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace drumlo::testing {
namespace {

namespace fs = std::filesystem;
using platform::pathFromUtf8;
using platform::utf8FromPath;

// "Äpfel ✓ Дата.hex": Latin, a symbol and Cyrillic, which no single ANSI
// code page holds.
const std::string kName = "\xC3\x84pfel \xE2\x9C\x93 \xD0\x94\xD0\xB0\xD1\x82\xD0\xB0.hex";

TEST(Utf8Names, FileWrittenAndReadUnderItsOwnName) {
    TempDir dir;
    const std::string file = utf8FromPath(dir.path()) + "/" + kName;
    files::writeFileAtomically(file, std::string_view("first"));
    files::writeFileAtomically(file, std::string_view("second"));  // over the first
    EXPECT_EQ(files::readWholeFile(file, 100), "second");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        names.push_back(utf8FromPath(e.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{kName});
#ifdef _WIN32
    // The name the system holds, as UTF-16.
    EXPECT_EQ(pathFromUtf8(kName).wstring(), L"\u00C4pfel \u2713 \u0414\u0430\u0442\u0430.hex");
#endif
}

TEST(Utf8Names, ReplaceKeepsOneFileAndRemoveTakesIt) {
    TempDir dir;
    const std::string from = utf8FromPath(dir.path()) + "/" + kName + ".tmp";
    const std::string to = utf8FromPath(dir.path()) + "/" + kName;
    files::writeFileAtomically(to, std::string_view("old"));
    std::FILE* f = platform::openFile(from, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    std::error_code ec;
    platform::replaceFile(from, to, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(files::readWholeFile(to, 100), "new");
    EXPECT_FALSE(fs::exists(pathFromUtf8(from)));
    EXPECT_TRUE(platform::removeFile(to));
    EXPECT_FALSE(platform::removeFile(to));
}

// A file being written can be removed by another hand meanwhile, as the
// clean-up after an interrupt does while its writer still holds it.
TEST(Utf8Names, AFileBeingWrittenCanBeRemoved) {
    TempDir dir;
    const std::string name = utf8FromPath(dir.path()) + "/" + kName;
    std::FILE* f = platform::createFile(name);
    ASSERT_NE(f, nullptr);
    std::fputs("partial", f);
    EXPECT_TRUE(platform::removeFile(name));
    std::fclose(f);
    EXPECT_FALSE(fs::exists(pathFromUtf8(name)));
}

// One holder at a time, in this program too, told at once; the next takes
// it once the first has gone. A folder that cannot hold the lock file says
// so rather than handing out a lock nobody holds.
TEST(FileLocks, OneHolderAtATime) {
    TempDir dir;
    const std::string path = utf8FromPath(dir.path()) + "/" + kName + ".lock";
    using State = platform::FileLock::State;
    {
        const platform::FileLock first(path);
        EXPECT_EQ(first.state(), State::Held);
        const platform::FileLock second(path);
        EXPECT_EQ(second.state(), State::Busy);
    }
    const platform::FileLock again(path);
    EXPECT_EQ(again.state(), State::Held);
    const platform::FileLock nowhere(utf8FromPath(dir.path()) + "/no folder/x.lock");
    EXPECT_EQ(nowhere.state(), State::Unavailable);
}

// Input that is no regular file is told by what it is, before anything
// waits on it or reads it without end.
TEST(InputFiles, FoldersAndDevicesAreToldApart) {
    TempDir dir;
    const std::string file = utf8FromPath(dir.path()) + "/" + kName;
    files::writeFileAtomically(file, std::string_view("abc\n"));
    const std::string folder = utf8FromPath(dir.path());
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_EQ(platform::fileKindOf(file), platform::FileKind::Regular);
    EXPECT_EQ(platform::fileKindOf(folder), platform::FileKind::Directory);
    EXPECT_EQ(platform::fileKindOf(device), platform::FileKind::CharacterDevice);
    EXPECT_EQ(platform::fileKindOf(file + ".none"), platform::FileKind::Missing);
#ifdef _WIN32
    // Told by the name alone: looking at a port by opening it changes its lines.
    EXPECT_EQ(platform::fileKindOf("COM1"), platform::FileKind::CharacterDevice);
    EXPECT_EQ(platform::fileKindOf(folder + "\\Nul.hex"), platform::FileKind::CharacterDevice);
    EXPECT_EQ(platform::fileKindOf("\\\\.\\pipe\\drumlo"), platform::FileKind::Pipe);
    EXPECT_EQ(platform::fileKindOf(folder + "\\COM10.hex"), platform::FileKind::Missing);
#endif

    EXPECT_EQ(files::readSmallFileOrPipe(file, 64, std::chrono::seconds(5)), "abc\n");
    const std::pair<std::string, std::string> refused[] = {{folder, "a directory"},
                                                           {device, "a character device"}};
    for (const auto& [name, kind] : refused) {
        try {
            files::openRegularFile(name);
            ADD_FAILURE() << name << " was opened";
        } catch (const files::FileLoadError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot read file \"" + name + "\": it is " + kind + ", not a regular file");
        }
    }
    EXPECT_THROW(files::readSmallFileOrPipe(folder, 64, std::chrono::seconds(5)),
                 files::FileLoadError);
    try {
        files::readWholeFile(file + ".none", 64);
        ADD_FAILURE() << "a missing file was read";
    } catch (const files::FileLoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + file + ".none\": No such file or directory");
    }
}

struct QuoteCase {
    std::vector<std::string> words;
    std::string line;
};

const QuoteCase kQuotes[] = {
    {{"avr-objcopy", "-O", "ihex"}, "avr-objcopy -O ihex"},
    {{"C:\\Program Files\\avr\\bin\\avr-objcopy.exe", "a.elf"},
     "\"C:\\Program Files\\avr\\bin\\avr-objcopy.exe\" a.elf"},
    {{"x", ""}, "x \"\""},
    {{"x", "say \"hi\""}, "x \"say \\\"hi\\\"\""},
    {{"x", "C:\\my dir\\"}, "x \"C:\\my dir\\\\\""},
    {{"x", "a\\\\b"}, "x a\\\\b"},
    {{"x", "a\\\"b"}, "x \"a\\\\\\\"b\""},
    {{"x", "tab\there"}, "x \"tab\there\""},
};

TEST(CommandLine, WordsQuotedAsWindowsSplitsThem) {
    for (const auto& c : kQuotes) {
        EXPECT_EQ(platform::windowsCommandLine(c.words), c.line) << c.line;
#ifdef _WIN32
        int count = 0;
        wchar_t** split = ::CommandLineToArgvW(pathFromUtf8(c.line).c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i) back.push_back(utf8FromPath(fs::path(split[i])));
        ::LocalFree(split);
        EXPECT_EQ(back, c.words) << c.line;
#endif
    }
}

TEST(CommandLine, ProgramReceivesEveryArgumentAsGiven) {
    TempDir dir;
    const std::string record = utf8FromPath(dir.path()) + "/args " + kName + ".txt";
    const std::vector<std::string> args = {record,    "plain", "with space", "quote\"inside",
                                           "trail\\", kName,   "-O"};
    ASSERT_TRUE(platform::runProgram(DRUMLO_ARGS_ECHO, args));
    std::string expected;
    for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
    EXPECT_EQ(files::readWholeFile(record, 1000), expected);
    EXPECT_FALSE(platform::runProgram(utf8FromPath(dir.path()) + "/no such program", {}));
}

TEST(CommandLine, OnlyRegularFilesRun) {
    TempDir dir;
    EXPECT_FALSE(platform::isExecutableFile(dir.path()));
    EXPECT_TRUE(platform::isExecutableFile(pathFromUtf8(DRUMLO_ARGS_ECHO)));
}

#ifdef _WIN32
// Ctrl-C in the console of a program that is writing a file: the temporary
// file goes with the program, and the file it would have replaced stays as
// it was.
TEST(Interrupts, CtrlCRemovesTheFileBeingWritten) {
    TempDir dir;
    const std::string target = utf8FromPath(dir.path()) + "/" + kName;
    files::writeFileAtomically(target, std::string_view("old"));
    std::wstring line =
        pathFromUtf8(platform::windowsCommandLine({DRUMLO_INTERRUPT_PROBE, target}));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION probe{};
    // A console of its own, which this test attaches to for the Ctrl-C.
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                                 nullptr, nullptr, &startup, &probe));
    const auto files = [&dir] {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    };
    for (int i = 0; i < 200 && files() < 2; ++i) ::Sleep(50);
    ASSERT_EQ(files(), 2) << "the probe wrote no temporary file";

    ::FreeConsole();
    ASSERT_TRUE(::AttachConsole(probe.dwProcessId));
    ::SetConsoleCtrlHandler(nullptr, TRUE);  // the Ctrl-C is the probe's, not ours
    EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(::WaitForSingleObject(probe.hProcess, 10000), WAIT_OBJECT_0);
    ::FreeConsole();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    DWORD code = 0;
    ::GetExitCodeProcess(probe.hProcess, &code);
    EXPECT_NE(code, 3u) << "the probe was not interrupted";
    ::CloseHandle(probe.hThread);
    ::CloseHandle(probe.hProcess);

    EXPECT_EQ(files(), 1);
    EXPECT_EQ(files::readWholeFile(target, 100), "old");
}

TEST(DataFolder, LocalApplicationDataThenVeltoDrumlo) {
    const std::wstring saved = _wgetenv(L"DRUMLO_DATA_DIR") ? _wgetenv(L"DRUMLO_DATA_DIR") : L"";
    _wputenv_s(L"DRUMLO_DATA_DIR", L"");
    const std::string folder = app::dataFolder();
    _wputenv_s(L"DRUMLO_DATA_DIR", saved.c_str());
    const auto local = platform::localAppDataFolder();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(folder, utf8FromPath(*local) + "\\Velto\\DRUMLO\\");
}
#endif

TEST(DataFolder, OverrideKeepsItsUtf8Name) {
    TempDir dir;
    const std::string chosen = utf8FromPath(dir.path()) + "/" + kName;
#ifdef _WIN32
    _wputenv_s(L"DRUMLO_DATA_DIR", pathFromUtf8(chosen).c_str());
#else
    ::setenv("DRUMLO_DATA_DIR", chosen.c_str(), 1);
#endif
    const std::string folder = app::ensureDataFolder();
    EXPECT_TRUE(folder.starts_with(chosen));
    EXPECT_TRUE(fs::is_directory(pathFromUtf8(chosen)));
}

TEST(SettingsFolder, TheProgramsOwnFolderUnderItsUtf8Name) {
    TempDir dir;
    const fs::path folder = dir.path() / pathFromUtf8(kName);
    fs::create_directories(folder);
    files::writeFileAtomically(utf8FromPath(folder / "progsetting.ini"), std::string_view());
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    EXPECT_EQ(app::settingsFolderFor(folder / "drumlo-cli.exe"), utf8FromPath(folder) + separator);
}

}  // namespace
}  // namespace drumlo::testing
