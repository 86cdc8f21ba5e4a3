// The program list: ownership operations and searching.

#include <gtest/gtest.h>

#include "storage/program_entry.h"

namespace drumlo::storage {
namespace {

std::unique_ptr<ProgramEntry> entry(const std::string& display, const std::string& file) {
    // Stored texts come padded to their field widths.
    std::string d = display;
    d.resize(33, ' ');
    std::string f = file;
    f.resize(20, ' ');
    return std::make_unique<ProgramEntry>(0, 0, 1, d, f, "ATmega328P", SlotHeader());
}

class ProgramEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        list.add(entry("001 Blink LED", "blink.hex"));
        list.add(entry("002 Motor Control", "motor.hex"));
        list.add(entry("003 blink again", "Blink2.HEX"));
    }
    ProgramList list;
};

// The count follows every change: add returns the new entry's index (3), and insert at 0 moves
// Motor Control from index 1 to 2. After remove the list holds 000, 001, 003 and 004, and the
// removed pointer is no longer found.
TEST_F(ProgramEntries, AddInsertDeleteRemoveKeepTheCount) {
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.add(entry("004 x", "x.hex")), 3);
    list.insert(0, entry("000 first", "f.hex"));
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(list[0].displayText().substr(0, 9), "000 first");
    const ProgramEntry* motor = &list[2];
    EXPECT_EQ(list.indexOf(motor), 2);
    // remove returns the index the entry held before it was taken out of the list.
    EXPECT_EQ(list.remove(motor), 2);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.indexOf(motor), -1);
    list.erase(0);
    EXPECT_EQ(list[0].displayText().substr(0, 9), "001 Blink");
    // After erase(0) three entries remain, so indices 7 and 9 both lie beyond the end and throw
    // instead of growing the list.
    EXPECT_THROW(list.erase(7), std::out_of_range);
    EXPECT_THROW(list.insert(9, entry("x", "x")), std::out_of_range);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    // A null pointer is never in the list, so remove reports -1 rather than throwing.
    EXPECT_EQ(list.remove(nullptr), -1);
}

// The setters override what the constructor was given, while the header stays as it was passed in.
TEST_F(ProgramEntries, EntryKeepsWhatItWasMadeWith) {
    SlotHeader h;
    h.setNextSlotAddress(1024);
    ProgramEntry e(1024, 2048, 1024, "001 a", "a.hex", "ATtiny85", h);
    e.setNextPage(3072);
    e.setPageCount(5);
    e.setFirstPage(7);
    EXPECT_EQ(e.firstPage(), 7);
    EXPECT_EQ(e.nextPage(), 3072);
    EXPECT_EQ(e.pageCount(), 5);
    EXPECT_EQ(e.header().nextSlotAddress(), 1024);  // a copy, not the next address
}

// section picks the field: 1 is the file name, 2 the description, 3 both. start is the first index
// tried, down is the direction, and expected is an index or -1.
struct FindCase {
    const char* what;
    std::string s;
    std::int32_t section;
    std::int32_t start;
    bool partial;
    bool matchcase;
    bool down;
    std::int32_t expected;
};
// Lets gtest print a case by its label.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.what;
}

class ProgramListFind : public ProgramEntries, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ProgramListFind, Finds) {
    const auto& c = GetParam();
    EXPECT_EQ(list.find(c.s, c.section, c.start, c.partial, c.matchcase, c.down), c.expected)
        << c.what;
}

// Traces on the three fixture entries: searching down for blink from 1 skips Motor Control and
// stops at 2, while searching up from 1 reaches 0. Folders are dropped from a file name before the
// whole-name compare.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProgramListFind,
    ::testing::Values(
        FindCase{"partial description, any case", "motor", 2, 0, true, false, true, 1},
        FindCase{"match case refuses", "motor", 2, 0, true, true, true, -1},
        FindCase{"whole text ignores field padding", "002 Motor Control", 2, 0, false, true, true,
                 1},
        FindCase{"whole text needs all of it", "Motor", 2, 0, false, false, true, -1},
        FindCase{"file name with folders", "C:\\work\\avr\\motor.hex", 1, 0, false, false, true, 1},
        FindCase{"file name with unix folders", "/home/me/blink.hex", 1, 0, false, false, true, 0},
        FindCase{"file name case", "blink2.hex", 1, 0, false, true, true, -1},
        FindCase{"section 3: file name first", "blink2", 3, 0, true, false, true, 2},
        FindCase{"section 3: then description", "again", 3, 0, true, false, true, 2},
        FindCase{"starts where told", "blink", 3, 1, true, false, true, 2},
        FindCase{"upward", "blink", 3, 1, true, false, false, 0},
        FindCase{"upward from 0 sees only entry 0", "motor", 2, 0, true, false, false, -1},
        FindCase{"start beyond the list", "blink", 3, 3, true, false, true, -1},
        FindCase{"negative start", "blink", 3, -1, true, false, true, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace drumlo::storage
