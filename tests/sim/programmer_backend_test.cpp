/*
 * Checks how a backend target text is parsed and opened. Also checks that the virtual programmer's
 * option help, its parser and the README's option table agree. The help has one option per line,
 * as a first word with an optional =ARGUMENT placeholder. Two tests walk it: one feeds each option
 * to the parser with a sample argument, and one compares the option names with those in the README
 * table.
 */
#include "sim/programmer_backend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "sim/virtual_options.h"

namespace drumlo::sim {
namespace {

TEST(ProgrammerBackend, TextsNameOneBackendOrFailWithOneText) {
    struct Case {
        const char* text;
        BackendTarget::Kind kind;
        const char* usbAddress;
        const char* virtualTarget;
    };
    // Everything after "virtual:" goes to virtualTarget unchanged, including commas and later
    // colons. After "usb:" the rest is the address.
    const Case good[] = {
        {"usb", BackendTarget::Kind::Usb, "", ""},
        {"usb:1-4.2", BackendTarget::Kind::Usb, "1-4.2", ""},
        {"virtual:8way-v2,fw=1:/tmp/a:b", BackendTarget::Kind::Virtual, "",
         "8way-v2,fw=1:/tmp/a:b"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const BackendTarget t = parseBackendTarget(c.text);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.usbAddress, c.usbAddress);
        EXPECT_EQ(t.virtualTarget, c.virtualTarget);
    }
    // Rejected texts are: empty, wrong case, no colon after usb, virtual without a kind, and an
    // unknown scheme. Each error message quotes the text back.
    for (const char* bad : {"", "USB", "usb1", "virtual", "serial:3"}) {
        SCOPED_TRACE(bad);
        try {
            parseBackendTarget(bad);
            // ADD_FAILURE is used rather than FAIL, so the loop goes on to the other bad texts.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "expected usb, usb:ADDRESS or virtual:KIND[:STATEFILE], got \"" +
                          std::string(bad) + "\"");
        }
    }
}

TEST(ProgrammerBackend, VirtualProgrammersKeepVirtualTime) {
    const Backend b = openBackend("virtual:keyfob");
    EXPECT_NE(b.driver, nullptr);
    EXPECT_TRUE(b.virtualTime);
    EXPECT_EQ(b.target.kind, BackendTarget::Kind::Virtual);
    EXPECT_THROW(openBackend("virtual:keyfob,nonsense"), std::invalid_argument);
    EXPECT_THROW(openBackend("virtual:nokind"), std::invalid_argument);
}

// Every option the help lists is read, with an argument of the kind it names.
TEST(VirtualOptionTable, EveryListedOptionIsRead) {
    std::istringstream lines(virtualOptionHelp());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string option;
        words >> option;
        const auto eq = option.find('=');
        if (eq != std::string::npos) {
            const std::string argument = option.substr(eq + 1);
            // Each placeholder gets a value the parser accepts, e.g. the placeholder D|H becomes
            // H. Any placeholder not listed gets 3.
            const std::string example = argument == "D|H"      ? "H"
                                        : argument == "64|128" ? "128"
                                        : argument == "MMDD"   ? "1F99"
                                        : argument == "FILE"   ? "/tmp/counts"
                                        : argument == "6001"   ? "6001"
                                                               : "3";
            option = option.substr(0, eq + 1) + example;
        }
        SCOPED_TRACE(option);
        // The parser wants a kind first, so each option follows keyfob.
        EXPECT_NO_THROW(parseVirtualTarget("keyfob," + option));
        ++count;
    }
    // Keeps an empty or cut-short help text from passing with no checks made.
    EXPECT_GT(count, 30);
}

// The README's option table and the program's list name the same options.
TEST(VirtualOptionTable, ReadmeListsTheSameOptions) {
    std::ifstream in(DRUMLO_SOURCE_DIR "/README.md");
    ASSERT_TRUE(in);
    std::string line;
    while (std::getline(in, line) && !line.starts_with("Options (after the kind")) {
    }
    std::set<std::string> documented;
    // Captures the name before any =value inside backticks, e.g. `name=ARG` gives name.
    const std::regex name("`([a-z0-9-]+)(=[^`]*)?`");
    // Table rows and blank lines are read, and the first other line ends the table.
    while (std::getline(in, line) && (line.empty() || line.starts_with("|"))) {
        if (!line.starts_with("| `")) continue;
        // Only the first cell counts. Searching for " |" from index 2 means a bare | inside a
        // value such as D|H does not end the cell.
        const std::string first = line.substr(0, line.find(" |", 2));
        for (std::sregex_iterator it(first.begin(), first.end(), name), end; it != end; ++it) {
            documented.insert((*it)[1]);
        }
    }
    std::set<std::string> listed;
    std::istringstream lines(virtualOptionHelp());
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string option;
        words >> option;
        // With no = in the word, the whole word is the name.
        listed.insert(option.substr(0, option.find('=')));
    }
    EXPECT_EQ(documented, listed);
}

}  // namespace
}  // namespace drumlo::sim
