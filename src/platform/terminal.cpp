/*
 * Answers whether a standard stream is a terminal and reads one typed line, optionally with echo
 * off, putting the previous mode back afterwards. On Windows the console is asked directly and
 * read one UTF-16 character at a time, then converted to UTF-8, and Utf8Terminal switches the
 * output code page for its life. Elsewhere isatty, termios and std::cin do the work and
 * Utf8Terminal does nothing.
 */
#include "platform/terminal.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace drumlo::platform {

#ifdef _WIN32

namespace {

HANDLE handleOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error:
            return ::GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}

// Two passes: the first asks for the needed size, the second fills a string of that size; an empty
// input returns early.
std::string utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

}  // namespace

bool isTerminal(StandardStream stream) {
    // A console answers GetConsoleMode; pipes and files do not.
    DWORD mode = 0;
    return ::GetConsoleMode(handleOf(stream), &mode) != 0;
}

std::optional<std::string> readTerminalLine(bool hidden) {
    const HANDLE in = handleOf(StandardStream::Input);
    DWORD saved = 0;
    // Not a console: nothing is read and no mode is changed.
    if (::GetConsoleMode(in, &saved) == 0) return std::nullopt;
    if (hidden) ::SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Read as UTF-16: the console's narrow reads lose characters outside
    // its code page.
    std::wstring line;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        // A failed read or one that delivers nothing ends the line, and what was typed so far is
        // returned.
        if (::ReadConsoleW(in, &c, 1, &got, nullptr) == 0 || got == 0) break;
        if (c == L'\n') break;
        // Carriage returns are dropped, so the console's CR LF ends the line only once.
        if (c != L'\r') line += c;
    }
    if (hidden) ::SetConsoleMode(in, saved);
    return utf8Of(line);
}

Utf8Terminal::Utf8Terminal() : previous_(::GetConsoleOutputCP()) {
    // GetConsoleOutputCP answers 0 without a console; then nothing is changed and nothing put
    // back.
    if (previous_ != 0) ::SetConsoleOutputCP(CP_UTF8);
}

Utf8Terminal::~Utf8Terminal() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
}

#else

bool isTerminal(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return ::isatty(STDIN_FILENO) != 0;
        case StandardStream::Output:
            return ::isatty(STDOUT_FILENO) != 0;
        case StandardStream::Error:
            return ::isatty(STDERR_FILENO) != 0;
    }
    return false;
}

std::optional<std::string> readTerminalLine(bool hidden) {
    if (::isatty(STDIN_FILENO) == 0) return std::nullopt;
    termios saved{};
    // When the terminal settings cannot be read, the line is read with echo on.
    const bool canHide = hidden && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    // TCSAFLUSH discards input not yet read both when echo goes off and when it comes back.
    if (canHide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return line;
}

Utf8Terminal::Utf8Terminal() = default;
Utf8Terminal::~Utf8Terminal() = default;

#endif

}  // namespace drumlo::platform
