/*
 * Splits the owned text into offset and length spans once, at construction, so operator[] returns
 * views into text_ without copying. A CR directly followed by LF is consumed as one ending, and an
 * empty line between two endings still gets its own empty span.
 */
#include "files/text_lines.h"

namespace drumlo::files {

TextLines::TextLines(std::string text) : text_(std::move(text)) {
    const std::size_t n = text_.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        const char c = text_[i];
        if (c == '\r' || c == '\n') {
            spans_.emplace_back(start, i - start);
            ++i;
            if (c == '\r' && i < n && text_[i] == '\n') ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) spans_.emplace_back(start, n - start);
}

}  // namespace drumlo::files
