#pragma once
// The outcome of the USB checks: one step each, with what was found and,
// when it failed, what to do. The command line prints it as text or JSON,
// the desktop window shows the same text.

#include <string>
#include <vector>

namespace drumlo::doctor {

enum class StepState { Ok, Failed, Skipped };

struct Step {
    std::string name;
    StepState state = StepState::Skipped;
    std::vector<std::string> found;  // one line each
    std::string advice;              // what to do (failed), or a note (ok)
};

struct Report {
    std::vector<Step> steps;
    // The interface the steps after the first looked at ("1-4.2"), if any.
    std::string address;

    bool ok() const;
    // One line per finding, plain text.
    std::vector<std::string> lines() const;
};

const char* stateName(StepState state);

}  // namespace drumlo::doctor
