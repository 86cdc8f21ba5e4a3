/*
 * Turns the type and version picked in the dialog into the programmer code prog and the isA162 and
 * isSuperV3 flags. FormShow resets only prog to 1 and isA162; apply sets prog and both flags from
 * typeIndex and versionIndex alone.
 */
#include "link/programmer_type_choice.h"

namespace drumlo::link {

const std::array<std::string, 4> TProgrammerTypeForm::kTypeItems{
    "Single Programmer", "8-way Programmer", "Keyfob Programmer", "Portable Programmer"};

const std::array<std::string, 3> TProgrammerTypeForm::kVersionItems{
    "Version 1 (Single Handheld, 8-way Handheld, Keyfob with red button)",
    "Version 2 (Single Programmer X, 8-way Programmer X)",
    "Version 3 (Single Handheld V3, 8-way Handheld V3, Keyfob with yellow button, Portable V3)"};

const std::array<std::string, 4> TProgrammerTypeForm::kNotes{
    "Version 1 have no version on label. ", "Version 2  (X Type) says Version 2 on label .",
    "Version 3 have label saying Version 3. ",
    "Version 3 Keyfobs have yellow button.  V1 is red button"};

void TProgrammerTypeForm::FormShow() {
    prog = 1;
    isA162 = false;
}

void TProgrammerTypeForm::apply() {
    // Types map to even codes, and versionIndex 1 or 2 makes single and 8-way odd. Example: 8-way
    // (index 1) with versionIndex 2 gives 2, then 3, with isA162 set.
    static constexpr std::array<std::uint8_t, 4> kTypeCodes{0, 2, 4, 5};
    prog = (typeIndex >= 0 && typeIndex < 4) ? kTypeCodes[static_cast<std::size_t>(typeIndex)] : 0;
    isA162 = false;
    isSuperV3 = false;
    if (versionIndex == 1) {
        if (prog == 0 || prog == 2) ++prog;
    } else if (versionIndex == 2) {
        if (prog == 0 || prog == 2) {
            ++prog;
            isA162 = true;
        }
        if (prog == 4) prog = 6;
        if (prog == 5) isSuperV3 = true;
    }
}

}  // namespace drumlo::link
