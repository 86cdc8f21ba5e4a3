/*
 * Draws a text progress bar on one terminal line. progressLine formats the label, a bar of width
 * cells and a right-aligned percentage. TerminalProgress redraws the bar with a carriage return
 * only when its text changes and only when output is a terminal. finish, also run by the
 * destructor, blanks it. callback captures this, so the object must outlive the returned function.
 */
#include "cli/progress.h"

#include <algorithm>
#include <iostream>

#include "platform/terminal.h"

namespace drumlo::cli {

std::string progressLine(std::string_view label, std::int32_t current, std::int32_t max,
                         int width) {
    // current is clamped to [0, max]. With current 150, max 100 and width 20, the bar has 20 cells
    // at 100%; max 0 gives an empty bar at 0%.
    const std::int64_t done = max > 0 ? std::clamp<std::int64_t>(current, 0, max) : 0;
    const std::int64_t total = max > 0 ? max : 1;
    const auto cells = static_cast<std::size_t>(done * width / total);
    const auto percent = static_cast<int>(done * 100 / total);
    std::string line(label);
    line += " [";
    line.append(cells, '#');
    line.append(static_cast<std::size_t>(width) - cells, ' ');
    line += "] ";
    const std::string p = std::to_string(percent);
    // The percentage is right-aligned to three characters: "7" becomes "  7%".
    line.append(3 - std::min<std::size_t>(3, p.size()), ' ');
    line += p;
    line += '%';
    return line;
}

TerminalProgress::TerminalProgress(std::string label)
    : TerminalProgress(std::move(label), std::cout,
                       platform::isTerminal(platform::StandardStream::Output)) {}

TerminalProgress::TerminalProgress(std::string label, std::ostream& out, bool shown)
    : label_(std::move(label)), out_(out), shown_(shown) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::update(std::int32_t current, std::int32_t max) {
    if (!shown_) return;
    std::string line = progressLine(label_, current, max, kWidth);
    // Operations report every page; the terminal only needs the changes.
    if (line == last_) return;
    out_ << '\r' << line << std::flush;
    last_ = std::move(line);
    drawn_ = true;
}

void TerminalProgress::finish() {
    if (!drawn_) return;
    out_ << '\r' << std::string(last_.size(), ' ') << '\r' << std::flush;
    drawn_ = false;
    last_.clear();
}

std::function<void(std::int32_t, std::int32_t)> TerminalProgress::callback() {
    return [this](std::int32_t current, std::int32_t max) { update(current, max); };
}

}  // namespace drumlo::cli
