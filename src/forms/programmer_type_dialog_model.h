#pragma once
// The "Select Programmer " dialog as a model: two radio groups whose choice
// maps to a programmer kind. The GUI mirrors it.

#include <array>
#include <cstdint>
#include <string>

#include "common/programmer_type.h"

namespace drumlo::forms {

class ProgrammerTypeDialogModel {
  public:
    static constexpr const char* kCaption = "Select Programmer ";
    static constexpr const char* kTypeGroupCaption = "Programmer Type";
    static constexpr const char* kVersionGroupCaption = "Programmer Version";
    static constexpr const char* kTypeHint = "V3 has Version 3 on Programmer Label";
    static const std::array<std::string, 4> kTypeItems;
    static const std::array<std::string, 3> kVersionItems;
    static const std::array<std::string, 4> kNotes;

    // Index into kTypeItems and kVersionItems; the first type and the third
    // version are preselected.
    int typeIndex = 0;
    int versionIndex = 2;

    ProgrammerKind kind{ProgrammerType::SingleV2, false};

    void open();
    // OK and each click of a group.
    void apply();
};

}  // namespace drumlo::forms
