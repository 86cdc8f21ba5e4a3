#pragma once
// The progress bar every long drumlo-cli operation shows: one line, redrawn
// in place, on a terminal only. When stdout is not a terminal it shows
// nothing, so piped output and scripts see only the results.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace drumlo::cli {

// One frame of the bar: "LABEL [#####     ]  45%". width is the number of
// cells between the brackets. A max of 0 or less reads as nothing done.
std::string progressLine(std::string_view label, std::int32_t current, std::int32_t max, int width);

class TerminalProgress {
  public:
    static constexpr int kWidth = 40;

    // Draws on stdout when stdout is a terminal.
    explicit TerminalProgress(std::string label);
    // Draws on out when shown is true (for tests and other streams).
    TerminalProgress(std::string label, std::ostream& out, bool shown);
    // Clears the bar's line.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Redraws when the bar has visibly changed.
    void update(std::int32_t current, std::int32_t max);
    // Clears the line so that what follows starts on a clean one.
    void finish();
    bool shown() const { return shown_; }

    // A progress callback (current, max) that feeds this bar; the bar must
    // outlive it.
    std::function<void(std::int32_t, std::int32_t)> callback();

  private:
    std::string label_;
    std::ostream& out_;
    bool shown_;
    bool drawn_ = false;
    std::string last_;
};

}  // namespace drumlo::cli
