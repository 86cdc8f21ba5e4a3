#pragma once
// The program setup of a window as the command line prints it: the settings
// a profile holds or a slot's details gave back, as text or JSON.

#include <string>
#include <vector>

#include "forms/program_setup.h"

namespace drumlo::cli {

// A line printed before the settings (text) or a key added to the object
// (JSON), such as the slot a setup was read from.
struct ReportField {
    std::string key;    // JSON key
    std::string label;  // text label
    std::string value;
};
using ReportFields = std::vector<ReportField>;

void printSetup(const forms::ProgramSetup& setup, bool json, const ReportFields& extra = {});

// "isp", "jtag", "tpi", "updi" or "pdi".
const char* familyName(Family family);

}  // namespace drumlo::cli
