#pragma once
// How a text file's first bytes say it is encoded. Hex text is ASCII; an
// editor may put a UTF-8 byte-order mark in front of it, and some tools
// (PowerShell 5's ">") write UTF-16, which the readers cannot take.

#include <cstddef>
#include <span>
#include <string>

namespace drumlo::files {

enum class TextStart {
    Plain,    // no mark: ASCII, UTF-8 without a mark, or not text at all
    Utf8Bom,  // the three bytes of a UTF-8 byte-order mark, to be skipped
    Utf16,    // UTF-16 text, either byte order, with or without a mark
};

// Looks at the first bytes of a file (as many as it has, up to a few dozen).
// UTF-16 without a mark is recognised by its zero high bytes between ASCII
// text characters; binary data does not look like that for long.
TextStart textStartOf(std::span<const unsigned char> head);

inline constexpr std::size_t kUtf8BomBytes = 3;

// Whether a byte can stand in hex text: printable ASCII, tab, CR, LF, form
// feed and the Ctrl-Z some tools end a text file with.
bool isTextByte(unsigned char c);

// The refusal of a UTF-16 file, naming it and the way out.
[[noreturn]] void refuseUtf16(const std::string& fileName);

}  // namespace drumlo::files
