/*
 * Checks that the programmer type dialog, opened at its default kind, turns each type group and
 * version index into one programmer kind on apply.
 */
#include "forms/programmer_type_dialog_model.h"

#include <gtest/gtest.h>

#include "support/programmer_kinds.h"

namespace drumlo::forms {
namespace {

TEST(ProgrammerTypeDialog, MapsGroupsToKinds) {
    struct Case {
        int type, version;
        ProgrammerKind kind;
    };
    // Group 2 yields kKeyfob for versions 0 and 1 alike, and group 3 is checked only at versions 0
    // and 2.
    const Case cases[] = {{0, 0, kSingleV1},   {0, 1, kSingleV2},   {0, 2, kSingleV3},
                          {1, 0, kEightWayV1}, {1, 1, kEightWayV2}, {1, 2, kEightWayV3},
                          {2, 0, kKeyfob},     {2, 1, kKeyfob},     {2, 2, kKeyfobV3},
                          {3, 0, kPortable},   {3, 2, kPortableV3}};
    for (const auto& c : cases) {
        forms::ProgrammerTypeDialogModel form;
        form.open();
        EXPECT_EQ(form.kind, kSingleV2);
        form.typeIndex = c.type;
        form.versionIndex = c.version;
        form.apply();
        EXPECT_EQ(form.kind, c.kind) << c.type << "/" << c.version;
    }
}

}  // namespace
}  // namespace drumlo::forms
