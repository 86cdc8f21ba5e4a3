/*
 * Checks the command-line helpers: byte-size parsing, the JSON writer, and hex address formatting.
 */
#include "cli/cli_support.h"

#include <gtest/gtest.h>

namespace drumlo::cli {
namespace {

TEST(CliSupport, ByteSizes) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"8388608", 8388608},    {"0x800000", 0x800000}, {"8M", 8u << 20},
        {"8MiB", 8u << 20},      {"512k", 512u << 10},   {"16B", 16},
        {"", std::nullopt},      {"M", std::nullopt},    {"12Q", std::nullopt},
        {"0x10M", std::nullopt}, {"-1", std::nullopt},   {"99999999999999999999", std::nullopt},
    };
    // Decimal or 0x numbers take an optional k, M, MiB or B suffix in powers of 1024. Empty text,
    // a bare or unknown suffix, a suffix on a hex number, a sign, or a value past 64 bits gives
    // nullopt.
    for (const auto& c : cases) EXPECT_EQ(parseByteSize(c.text), c.size) << c.text;
}

TEST(CliSupport, JsonEscapesAndNests) {
    JsonWriter w;
    w.beginObject().key("a\"b").value("x\n\x01").key("n").value(-5).key("l").beginArray();
    w.value(true).null().endArray().endObject();
    EXPECT_EQ(w.str(), R"({"a\"b":"x\n\u0001","n":-5,"l":[true,null]})");
}

// Text from file names and programmers need not be UTF-8; what the command
// line prints must still parse as JSON.
TEST(CliSupport, JsonReplacesBytesThatAreNotUtf8) {
    JsonWriter w;
    w.beginObject().key("k\xff").value("caf\xe9.hex").key("ok").value("\xc3\xa9").endObject();
    EXPECT_EQ(w.str(), "{\"k\xef\xbf\xbd\":\"caf\xef\xbf\xbd.hex\",\"ok\":\"\xc3\xa9\"}");
}

TEST(CliSupport, HexAddressesHaveAtLeastSixDigits) {
    // Addresses are padded to six hex digits, and longer ones are not cut.
    EXPECT_EQ(hexAddress(0x12F), "0x00012F");
    EXPECT_EQ(hexAddress(0x1234567), "0x1234567");
}

}  // namespace
}  // namespace drumlo::cli
