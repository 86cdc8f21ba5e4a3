#include "files/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace drumlo::files {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped progsetting.ini and the fuzz seeds read as they always have,
// and each reads back the same after being written.
TEST(IniFile, ShippedAndSeedFilesReadAsBefore) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* value;
    };
    const std::string data = DRUMLO_SHIPPED_DATA "/";
    const std::string seeds = DRUMLO_INI_SEEDS "/";
    const Case cases[] = {
        {"progsetting.ini", "AppSetting", "FirmwareZOQ", "FirmWare\\zoqusb6.upd"},
        {"progsetting.ini", "appsetting", "firmwarezoq162", "FirmWare\\zoqusb162.upd"},
        {"progsetting.ini", "AppSetting", "FirmwareZOQSuper", "FirmWare\\superxvl.upd"},
        {"progsetting.ini", "AppSetting", "FirmwareKF", "FirmWare\\kfusb.upd"},
        {"progsetting.ini", "AppSetting", "FirmwareKFV3", "FirmWare\\kfusbV3.upd"},
        {"progsetting.ini", "AppSetting", "SVERZOQ", "$C1"},
        {"progsetting.ini", "AppSetting", "SVER162", "$B7"},
        {"progsetting.ini", "AppSetting", "SVERZOQSUPER", "$82"},
        {"progsetting.ini", "AppSetting", "SVERKF", "$13"},
        {"progsetting.ini", "AppSetting", "SVERKFV3", "$20"},
        {"progsetting.ini", "AppSetting", "HVERZOQ", "02"},
        {"progsetting.ini", "AppSetting", "PrgKeyText", nullptr},
        {"fob.fob", "FobSettings", "LowFuse", "$62"},
        {"fob.fob", "FobSettings", "HighFuse", "0xDF"},
        {"fob.fob", "FobSettings", "LockBits", "FF"},
        {"profile.prj", "ProgSettings", "Device", "ATmega328/A/P/PA"},
        {"profile.prj", "ProgSettings", "FlashFile", "C:\\work\\blink.hex"},
        {"profile.prj", "ProgSettings", "Vcc", "255"},
        {"profile.prj", "Other", "Keep", "1"},
        {"profile.prj", "ProgSettings", "Keep", nullptr},
        {"roundtrip-lone-cr", "ProgSettings", "Vcc", "255\xf7"},
        // A lone CR ends the line here; the damaged bytes after it are lines
        // of their own, not part of the value.
        {"roundtrip-lone-cr", "ProgSettings", "Speed",
         "222222222222\xcf"
         "F2d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.key);
        const std::string path = (c.file == std::string("progsetting.ini") ? data : seeds) + c.file;
        const auto ini = IniFile::parse(fileText(path));
        const auto expected =
            c.value ? std::optional<std::string>(c.value) : std::optional<std::string>();
        EXPECT_EQ(ini.value(c.section, c.key), expected);
        EXPECT_EQ(IniFile::parse(ini.text()).value(c.section, c.key), expected);
    }
    // The shipped file is written back byte for byte.
    const std::string shipped = fileText(data + "progsetting.ini");
    EXPECT_EQ(IniFile::parse(shipped).text(), shipped);
}

// Where the two readers this one replaces differed, this is the reading kept.
TEST(IniFile, LineEndsMarksQuotesAndBlanks) {
    struct Case {
        const char* text;
        std::optional<std::string> value;  // of [A] v
    };
    const Case cases[] = {
        // A byte order mark is not part of the first section's name.
        {"\xEF\xBB\xBF[A]\r\nv=1\r\n", "1"},
        // A lone CR ends a line, as CR LF and LF do.
        {"[A]\rv=1\rw=2\r", "1"},
        // Matching double quotes are not part of the value; others are.
        {"[A]\nv=\"a b\"\n", "a b"},
        {"[A]\nv=\"a\n", "\"a"},
        {"[A]\nv=a\"\n", "a\""},
        // Blanks and tabs around names and values are dropped.
        {" [ A ] \n\t v \t=\t 1 \t\n", "1"},
        // A line that opens a section but never closes it is no section.
        {"[A]\n[B\nv=1\n", "1"},
        // Keys before the first section belong to no section.
        {"v=1\n[A]\n", std::nullopt},
        // The first of two equal keys counts, across sections of one name.
        {"[A]\nv=1\nv=2\n[a]\nv=3\n", "1"},
        {"[A]\n[a]\nV=3\n", "3"},
        // ';' and '#' start comments; a line without '=' is kept but no key.
        {"[A]\n;v=1\n#v=2\nv\nv=4\n", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ini = IniFile::parse(c.text);
        EXPECT_EQ(ini.value("A", "v"), c.value);
        EXPECT_EQ(IniFile::parse(ini.text()).text(), ini.text());
    }
    // A byte order mark read is written back, so a saved file keeps it.
    auto marked = IniFile::parse("\xEF\xBB\xBF[A]\r\nv=1\r\n");
    marked.writeString("A", "v", "2");
    EXPECT_EQ(marked.text(), "\xEF\xBB\xBF[A]\r\nv=2\r\n");
}

}  // namespace
}  // namespace drumlo::files
