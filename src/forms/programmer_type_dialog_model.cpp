/*
 * Turns the two radio-group choices of the programmer selection dialog into a ProgrammerKind: open
 * resets kind to SingleV2 without the third-version flag, and apply rebuilds kind from typeIndex
 * and versionIndex.
 */
#include "forms/programmer_type_dialog_model.h"

namespace drumlo::forms {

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

void ProgrammerTypeDialogModel::open() {
    // Resets only kind; typeIndex and versionIndex keep their last values.
    kind = ProgrammerKind{ProgrammerType::SingleV2, false};
}

void ProgrammerTypeDialogModel::apply() {
    using T = ProgrammerType;
    // Each line of the type group, as a first version and as a later one.
    struct Line {
        T first, later;
    };
    // Rows follow the order of kTypeItems. The portable row names one type twice, so for it the
    // version decides only thirdVersion.
    static constexpr std::array<Line, 4> kLines{{{T::SingleV1, T::SingleV2},
                                                 {T::EightWayV1, T::EightWayV2},
                                                 {T::Keyfob, T::KeyfobV3},
                                                 {T::Portable, T::Portable}}};
    // A typeIndex outside 0..3, such as -1, falls back to the single programmer row.
    const Line line =
        (typeIndex >= 0 && typeIndex < 4) ? kLines[static_cast<std::size_t>(typeIndex)] : kLines[0];
    kind = ProgrammerKind{line.first, false};
    if (versionIndex == 1) {
        // The second version of the keyfob is still the first keyfob.
        if (isHandheld(kind.type)) kind.type = line.later;
    } else if (versionIndex == 2) {
        kind.type = line.later;
        // Example: typeIndex 3 with versionIndex 2 gives Portable with thirdVersion true.
        kind.thirdVersion = isHandheld(kind.type) || kind.type == T::Portable;
    }
}

}  // namespace drumlo::forms
