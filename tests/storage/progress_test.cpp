// The terminal progress bar: what one frame shows, and that it draws only
// changes and only when shown.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress.h"

namespace drumlo::cli {
namespace {

TEST(ProgressLine, ShowsCellsAndPercent) {
    EXPECT_EQ(progressLine("Erasing", 0, 10, 10), "Erasing [          ]   0%");
    EXPECT_EQ(progressLine("Erasing", 5, 10, 10), "Erasing [#####     ]  50%");
    EXPECT_EQ(progressLine("Erasing", 10, 10, 10), "Erasing [##########] 100%");
    // Out-of-range reports stay inside the bar.
    EXPECT_EQ(progressLine("E", 12, 10, 4), "E [####] 100%");
    EXPECT_EQ(progressLine("E", -3, 10, 4), "E [    ]   0%");
    EXPECT_EQ(progressLine("E", 3, 0, 4), "E [    ]   0%");
}

TEST(TerminalProgress, DrawsChangesOnlyAndClearsItsLine) {
    std::ostringstream out;
    {
        TerminalProgress bar("E", out, true);
        auto cb = bar.callback();
        cb(0, 1000);
        cb(1, 1000);  // same frame: nothing drawn
        const auto afterTwo = out.str();
        EXPECT_EQ(afterTwo, "\rE [" + std::string(40, ' ') + "]   0%");
        cb(500, 1000);
        EXPECT_NE(out.str(), afterTwo);
    }
    const std::string text = out.str();
    // The last thing written blanks the line and returns to its start.
    EXPECT_EQ(text.substr(text.size() - 1), "\r");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(TerminalProgress, HiddenWritesNothing) {
    std::ostringstream out;
    {
        TerminalProgress bar("E", out, false);
        bar.update(1, 2);
        bar.finish();
    }
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace drumlo::cli
