#include "program/error_codes.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/setup_window.h"

namespace drumlo::program {
namespace {

using Entry = std::pair<std::string, std::string>;

// The (flashes, name) entries of a repeat-count hint: "2- ISP Entry, 3- Data,
// 4- Code,5- Fuses, ..., 9,10,11,12 - Timeout".
std::vector<Entry> hintEntries(const std::string& hint) {
    static const std::regex entry(R"((\d+(?:,\d+)*) ?- ([^,]+))");
    std::vector<Entry> entries;
    for (std::sregex_iterator it(hint.begin(), hint.end(), entry), end; it != end; ++it) {
        std::string name = (*it)[2].str();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        entries.emplace_back((*it)[1].str(), name);
    }
    return entries;
}

std::vector<Entry> windowEntries(Family family, ProgrammerType type) {
    std::vector<Entry> entries;
    for (const auto& code : redErrorCodes(family, type)) {
        entries.emplace_back(std::string(code.flashes), std::string(code.meaning));
        EXPECT_FALSE(code.remedy.empty()) << code.meaning;
    }
    return entries;
}

// The error-codes window lists exactly what the repeat count's hint lists,
// for every family every programmer offers that has a hint of its own.
TEST(ErrorCodes, TheWindowListsTheHintsCodes) {
    const ProgrammerKind kinds[] = {
        {ProgrammerType::SingleV1, false},  {ProgrammerType::SingleV2, false},
        {ProgrammerType::EightWayV2, true}, {ProgrammerType::Keyfob, false},
        {ProgrammerType::KeyfobV3, false},  {ProgrammerType::Portable, true},
    };
    for (const auto& kind : kinds) {
        SetupWindow w(kind);
        for (int i = 0; i < static_cast<int>(w.setup.deviceBox.familyChoice.items.size()); ++i) {
            w.setup.selectFamily(i);
            // UPDI keeps the hint of the family chosen before it; the window
            // shows it the codes of the other non-ISP families.
            if (w.data.family == Family::Updi) continue;
            SCOPED_TRACE(std::to_string(programmerTypeCode(kind.type)) + " " +
                         w.setup.deviceBox.familyChoice.items[static_cast<std::size_t>(i)]);
            const auto hint = hintEntries(w.setup.optionsBox.errorRepeatCount.hint);
            ASSERT_GE(hint.size(), 7u) << w.setup.optionsBox.errorRepeatCount.hint;
            EXPECT_EQ(windowEntries(w.data.family, kind.type), hint);
        }
    }
}

TEST(ErrorCodes, ChecksumsExceptOnTheFirstKeyfobAndTimeoutsOutsideIsp) {
    struct Case {
        Family family;
        ProgrammerType type;
        const char* first;
        std::size_t count;
        const char* last;
    };
    const Case cases[] = {
        {Family::Isp, ProgrammerType::EightWayV2, "ISP Entry", 9, "Flash Checksum Error"},
        {Family::Isp, ProgrammerType::Keyfob, "ISP Entry", 7, "Empty Slot"},
        {Family::Isp, ProgrammerType::KeyfobV3, "ISP Entry", 9, "Flash Checksum Error"},
        {Family::Jtag, ProgrammerType::Portable, "JTAG Entry", 10, "Timeout"},
        {Family::Updi, ProgrammerType::KeyfobV3, "JTAG Entry", 10, "Timeout"},
    };
    for (const auto& c : cases) {
        const auto codes = redErrorCodes(c.family, c.type);
        ASSERT_EQ(codes.size(), c.count) << c.last;
        EXPECT_EQ(codes.front().meaning, c.first);
        EXPECT_EQ(codes.back().meaning, c.last);
    }
}

}  // namespace
}  // namespace drumlo::program
