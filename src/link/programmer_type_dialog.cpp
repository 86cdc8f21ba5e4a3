/*
 * Maps the chosen type and version indexes to the type code and the isV3Handheld and isPortableV3
 * flags. onShow resets only type to 1 and isV3Handheld; apply sets all three from typeIndex and
 * versionIndex.
 */
#include "link/programmer_type_dialog.h"

namespace drumlo::link {

const std::array<std::string, 4> ProgrammerTypeDialogModel::kTypeItems{
    "Single Programmer", "8-way Programmer", "Keyfob Programmer", "Portable Programmer"};

const std::array<std::string, 3> ProgrammerTypeDialogModel::kVersionItems{
    "Version 1 (Single Handheld, 8-way Handheld, Keyfob with red button)",
    "Version 2 (Single Programmer X, 8-way Programmer X)",
    "Version 3 (Single Handheld V3, 8-way Handheld V3, Keyfob with yellow button, Portable V3)"};

const std::array<std::string, 4> ProgrammerTypeDialogModel::kNotes{
    "Version 1 have no version on label. ", "Version 2  (X Type) says Version 2 on label .",
    "Version 3 have label saying Version 3. ",
    "Version 3 Keyfobs have yellow button.  V1 is red button"};

void ProgrammerTypeDialogModel::onShow() {
    type = 1;
    isV3Handheld = false;
}

void ProgrammerTypeDialogModel::apply() {
    static constexpr std::array<std::uint8_t, 4> kTypeCodes{0, 2, 4, 5};
    // An index outside 0..3 falls back to code 0.
    type = (typeIndex >= 0 && typeIndex < 4) ? kTypeCodes[static_cast<std::size_t>(typeIndex)] : 0;
    isV3Handheld = false;
    isPortableV3 = false;
    if (versionIndex == 1) {
        if (type == 0 || type == 2) ++type;
    } else if (versionIndex == 2) {
        if (type == 0 || type == 2) {
            ++type;
            isV3Handheld = true;
        }
        if (type == 4) type = 6;
        if (type == 5) isPortableV3 = true;
    }
}

}  // namespace drumlo::link
