#pragma once
// Texts as the device table and the fuse pages hold them: lists of lines,
// captions compared without case, and messages joined onto one line.

#include <string>
#include <string_view>
#include <vector>

namespace drumlo {

// Splits a text list the way the device table writes it: lines end with CR
// LF, CR or LF; a line break at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text);

bool sameText(std::string_view a, std::string_view b);
bool containsText(std::string_view text, std::string_view part);

// The value of the binary digits among the first four characters of a
// list line ("0010 : ..." -> 2, "0 : ..." -> 0).
int leadingBinaryValue(std::string_view line);

// A text of several lines as one line: each run of line breaks (CR, LF)
// between two lines becomes " / "; breaks at either end are dropped.
std::string oneLine(std::string_view text);

}  // namespace drumlo
