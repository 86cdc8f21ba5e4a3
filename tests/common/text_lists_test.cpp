/*
 * Checks that oneLine joins the lines of a text with " / " whatever line ending they use, treats a
 * run of breaks as one, and drops breaks at either end.
 */
#include "common/text_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drumlo {
namespace {

TEST(OneLine, LineBreaksOfAnyKindBecomeOneSeparator) {
    struct Case {
        std::string text;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"first\nsecond", "first / second"},
        {"first\r\rsecond", "first / second"},
        {"first\r\n\r\nsecond\nthird", "first / second / third"},
        {"\r\nleading and trailing\r\n", "leading and trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(oneLine(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace drumlo
