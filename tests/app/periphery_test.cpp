// The session's side of the periphery: the manual of each programmer, the
// list font in the remembered settings, and the guides the build ships.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/documents.h"
#include "app/session.h"
#include "app/settings_file.h"
#include "files/ini_file.h"
#include "link/pacer.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace drumlo::app {
namespace {

using files::IniFile;

// Answers every document with the chosen result and records the paths.
struct DocumentHost : QuietHost {
    // The default answer; a test sets another OpenResult to drive the failure messages.
    OpenResult result = OpenResult::Opened;
    OpenResult openDocument(const std::string& path) override {
        // Every requested path is recorded, whatever result is returned.
        opened.push_back(path);
        return result;
    }
};

struct Rig {
    // settings becomes the second SessionFolders entry; as the expected paths show, guides are
    // looked up under its docs subfolder.
    explicit Rig(const std::string& target,
                 std::string settings = std::string(DRUMLO_SHIPPED_DATA) + "/")
        : vp(sim::parseVirtualTarget(target)),
          session(vp, pacer, prompt, host, SessionFolders{dir.file(""), std::move(settings)}) {}

    ::drumlo::testing::TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    ::drumlo::testing::ScriptedPrompt prompt;
    DocumentHost host;
    // Declared last because its constructor takes vp, pacer, prompt, host and dir.file(""), which
    // must already be built.
    Session session;
};

TEST(Manual, EachProgrammerOpensItsGuide) {
    struct Case {
        const char* target;
        const char* guide;
    };
    // Three guides cover eight targets: the plain quick start guide for single and eight-way
    // units, a KF_ guide for the keyfob targets and a PP_ guide for the portable targets.
    const Case cases[] = {
        {"single-v1", "Quick_Start_Guide.pdf"},   {"single-v3", "Quick_Start_Guide.pdf"},
        {"8way-v1", "Quick_Start_Guide.pdf"},     {"8way-v2", "Quick_Start_Guide.pdf"},
        {"keyfob", "KF_Quick_Start_Guide.pdf"},   {"keyfob-v3", "KF_Quick_Start_Guide.pdf"},
        {"portable", "PP_Quick_Start_Guide.pdf"}, {"portable-v3", "PP_Quick_Start_Guide.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Rig r(c.target);
        r.session.start();
        // The programmer must have been read; otherwise the guide chosen is the one used before
        // any read.
        ASSERT_FALSE(r.session.isDemo());
        // The prompt count is taken after start, so only a message from openManual could change
        // it.
        const auto shown = r.prompt.shown.size();
        r.session.openManual();
        EXPECT_EQ(r.host.opened,
                  std::vector<std::string>{std::string(DRUMLO_SHIPPED_DATA) + "/docs/" + c.guide});
        EXPECT_EQ(r.prompt.shown.size(), shown) << "an opened guide says nothing";
    }
}

TEST(Manual, BeforeAnyReadTheHandheldGuide) {
    // Without start() no programmer has been read, so the plain quick start guide is opened under
    // the given folder.
    Rig r("single-v2", "/opt/drumlo/");
    r.session.openManual();
    EXPECT_EQ(r.host.opened, std::vector<std::string>{"/opt/drumlo/docs/Quick_Start_Guide.pdf"});
}

TEST(Manual, FailuresNameTheGuidesPath) {
    struct Case {
        OpenResult result;
        const char* text;
    };
    const Case cases[] = {
        {OpenResult::NotFound, "Can not find manual\r"},
        {OpenResult::NoViewer, "The filename association for PDF files is not set\r"},
        {OpenResult::Failed, "System Error on opening file\r"},
    };
    for (const auto& c : cases) {
        // The portable target is never started here, so each message names the plain guide's path
        // and not the PP one.
        Rig r("portable", "/opt/drumlo/");
        r.host.result = c.result;
        r.session.openManual();
        // Each message is the failure text, which ends in \r, followed by the full guide path and
        // two more \r.
        EXPECT_EQ(r.prompt.texts(),
                  std::vector<std::string>{std::string(c.text) +
                                           "/opt/drumlo/docs/Quick_Start_Guide.pdf\r\r"});
        ASSERT_EQ(r.prompt.shown.size(), 1u);
        EXPECT_EQ(r.prompt.shown.front().kind, PromptKind::Error);
    }
}

// The build turns every guide into the PDF the program opens.
TEST(Manual, TheBuildShipsEveryGuide) {
    std::vector<std::string> guides{std::string(kRollBackGuide)};
    // Each of these codes is cast to ProgrammerType and the guide name it maps to is checked,
    // together with the roll-back guide.
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 255}) {
        guides.emplace_back(quickStartGuide(static_cast<ProgrammerType>(code)));
    }
    for (const auto& guide : guides) {
        std::ifstream pdf(std::string(DRUMLO_BUILT_DATA) + "/" + guide, std::ios::binary);
        ASSERT_TRUE(pdf.good()) << guide;
        // Reads the first five bytes; a PDF file starts with the %PDF- marker.
        std::string head(5, '\0');
        pdf.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-") << guide;
    }
}

// A font description in the comma-separated form stored under ListFont; the tests only compare it
// as text.
constexpr const char* kFont = "DejaVu Sans Mono,13,-1,5,400,0,0,0,0,0,0,0,0,0,0,1";

TEST(ListFont, RememberedAcrossRuns) {
    Rig first("single-v2");
    first.session.start();
    first.session.onWindowShown();
    EXPECT_EQ(first.session.window().grid.font, "") << "nobody chose one yet";
    first.session.setListFont(kFont);
    // Closing the window writes setting.ini into the settings folder, which the next session
    // reads.
    first.session.onWindowClosing();

    const std::string file = first.dir.file("setting.ini");
    EXPECT_EQ(IniFile::load(file).readString("ProgSettings", "ListFont", ""), kFont);

    sim::VirtualProgrammer vp(sim::parseVirtualTarget("single-v2"));
    link::VirtualPacer pacer;
    ::drumlo::testing::ScriptedPrompt prompt;
    QuietHost host;
    // A second session over the same folder, built after the first has closed, must show the saved
    // font.
    Session second(vp, pacer, prompt, host,
                   SessionFolders{first.dir.file(""), std::string(DRUMLO_SHIPPED_DATA) + "/"});
    second.start();
    second.onWindowShown();
    EXPECT_EQ(second.window().grid.font, kFont);
}

TEST(ListFont, AnOlderFileLoadsAndStaysFreeOfIt) {
    Rig r("single-v2");
    const std::string file = r.dir.file("setting.ini");
    // A setting.ini with no ListFont key and one key the program does not read.
    std::ofstream(file) << "[ProgSettings]\r\nProgramMode=0\r\nDevice=ATtiny85\r\nAVRDevice=0\r\n"
                           "Description=Older\r\nSomeOtherKey=kept\r\n";
    r.session.start();
    r.session.onWindowShown();
    EXPECT_TRUE(r.prompt.texts().empty()) << ::testing::PrintToString(r.prompt.texts());
    EXPECT_EQ(r.session.config().deviceName, "ATtiny85");
    EXPECT_EQ(r.session.window().grid.font, "");
    r.session.onWindowClosing();
    const IniFile saved = IniFile::load(file);
    EXPECT_FALSE(saved.hasKey("ProgSettings", "ListFont")) << "no font chosen, none written";
    // An unknown key survives the rewrite on close.
    EXPECT_EQ(saved.readString("ProgSettings", "SomeOtherKey", ""), "kept");
}

TEST(ListFont, ABadSetupValueKeepsTheFont) {
    Rig r("single-v2");
    // LowFuse=XY is not valid hex, so loading reports one message; the font on the following line
    // must still be applied.
    std::ofstream(r.dir.file("setting.ini"))
        << "[ProgSettings]\r\nLowFuse=XY\r\nListFont=" << kFont << "\r\n";
    r.session.start();
    r.session.onWindowShown();
    EXPECT_EQ(r.prompt.texts().size(), 1u) << "the bad value is told";
    EXPECT_EQ(r.session.window().grid.font, kFont);
}

TEST(ListFont, ALineBreakNeverReachesTheFile) {
    IniFile ini;
    // The font text carries line breaks, a section header and a FlashFile line; neither the
    // ListFont key nor the FlashFile key may appear after the write.
    writePreferences(ini, WindowPreferences{"Sans\r\n[ProgSettings]\r\nFlashFile=/etc/passwd", {}});
    EXPECT_FALSE(ini.hasKey("ProgSettings", "ListFont"));
    EXPECT_FALSE(ini.hasKey("ProgSettings", "FlashFile"));
    writePreferences(ini, WindowPreferences{kFont, {}});
    // A plain font must survive a write, a reparse of the written text and a read.
    EXPECT_EQ(readPreferences(IniFile::parse(ini.text())).listFont, kFont);
}

}  // namespace
}  // namespace drumlo::app
