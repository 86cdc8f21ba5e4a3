/*
 * Renders a Report as text: each step gets a numbered heading padded with dots up to a column,
 * then its state, its findings indented beneath it and its advice labelled by state, and a last
 * line gives the verdict from ok().
 */
#include "doctor/doctor_report.h"

#include <algorithm>

namespace drumlo::doctor {

// Any value outside the three states yields an empty string.
const char* stateName(StepState state) {
    switch (state) {
        case StepState::Ok:
            return "OK";
        case StepState::Failed:
            return "FAILED";
        case StepState::Skipped:
            return "not checked";
    }
    return "";
}

// An empty report is never ok, and a skipped step makes it not ok as well.
bool Report::ok() const {
    return !steps.empty() && std::all_of(steps.begin(), steps.end(),
                                         [](const Step& s) { return s.state == StepState::Ok; });
}

std::vector<std::string> Report::lines() const {
    constexpr std::size_t kColumn = 38;
    std::vector<std::string> out;
    int number = 0;
    for (const Step& s : steps) {
        std::string head = std::to_string(++number) + ". " + s.name + " ";
        // "1. Programmer " is 14 characters and gets 24 dots; a heading of 38 or more characters
        // gets none.
        if (head.size() < kColumn) head.append(kColumn - head.size(), '.');
        out.push_back(head + " " + stateName(s.state));
        for (const std::string& f : s.found) out.push_back("     " + f);
        if (!s.advice.empty()) {
            out.push_back(std::string("     ") +
                          (s.state == StepState::Failed ? "What to do: " : "Note: ") + s.advice);
        }
    }
    out.push_back(ok() ? "Everything answers as it should."
                       : "A step failed: what to do is under it. hardware-check.md in the "
                         "drumlo documentation says what to send back.");
    return out;
}

}  // namespace drumlo::doctor
