/*
 * Starts another program by its path with an argument vector and waits for it, its standard output
 * sent to the null device and its input and error streams shared with ours. On Windows the words
 * become one command line through windowsCommandLine and CreateProcessW; elsewhere posix_spawn
 * takes them as argv.
 */
#include "platform/process.h"

#include <cerrno>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace drumlo::platform {

// Example: the word a\"b holds a quote, so it becomes "a\\\"b": the one backslash before the quote
// doubles and a third escapes the quote; an empty word becomes "".
std::string windowsCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count double only in front of a quote.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

#ifdef _WIN32

bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = pathFromUtf8(windowsCommandLine(words)).native();

    // The NUL handle is made inheritable and handles are inherited, so the child writes its output
    // there.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nul;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    // The program is named by its path, so Windows does not look for it in
    // the current folder or on PATH; no window flashes up for it.
    const BOOL started =
        ::CreateProcessW(pathFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // Our copy of the NUL handle is closed whether or not the start succeeded.
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (started == 0) return false;
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return true;
}

bool isExecutableFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

#else

bool runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into args, which outlives the spawn, and ends with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so the program is not looked up on PATH; the child gets our
    // environment.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // waitpid is retried after a signal interrupts it; any other failure ends the wait, and true
    // is still returned once the child started.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    return true;
}

bool isExecutableFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // A regular file passes only when access grants execute permission.
    return ::access(file.c_str(), X_OK) == 0;
}

#endif

}  // namespace drumlo::platform
