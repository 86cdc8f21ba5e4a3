// New, Replace and Delete written into virtual programmers and read back:
// programs land in their slots, deleting leaves the others in place, the
// list follows the programmer, and a full 8-way refuses nothing it cannot
// hold.

#include <gtest/gtest.h>

#include "link/link_rig.h"
#include "program/upload_bench.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"

namespace drumlo::program {
namespace {

// Binds an UploadBench to a virtual programmer through a LinkRig. With ctx.writer set, add writes
// to the programmer and returns Written. ends collects each operation's end-message status in
// order.
struct Programmer {
    explicit Programmer(const std::string& kind) : rig(kind) {
        // Identification fills rig.id, from which the bench, its target and the firmware text are
        // built.
        rig.prog.identify();
        const auto& id = rig.id;
        bench = std::make_unique<UploadBench>(id);
        bench->ctx.target = targetOf(id);
        bench->w.data.firmwareVersionText = id.firmwareVersionText;
        // The list is read before the writer exists, so bench->list starts from what the
        // programmer already holds.
        readList();
        writer =
            std::make_unique<ProgrammerSlotWriter>(slot, rig.prog, rig.prompt, bench->w.settings);
        // Each runner the writer creates gets an end-message hook, so the tests can check each
        // operation's outcome text.
        writer->onRunner = [this](storage::OperationRunner& r) {
            r.onEndMessage = [this](const storage::EndMessage& m) { ends.push_back(m.status); };
        };
        bench->ctx.writer = writer.get();
        bench->device("ATmega328/A/P/PA");
    }
    void readList() {
        // Reopens the link if an earlier operation closed it. Closing it afterwards leaves it as
        // the next write expects to find it.
        if (!rig.prog.isOpen()) rig.prog.identify();
        Family family = Family::Isp;
        storage::readProgramList(rig.prog, bench->list, family);
        rig.prog.close(false);
    }
    UploadResult add(const std::string& description, std::uint8_t fill) {
        bench->w.setup.filesBox.descriptionField.text = description;
        // 600 bytes of a per-program fill make each program recognisable in dataflash after its
        // 240-byte header.
        bench->flash({{0, Bytes(600, fill)}});
        return bench->add();
    }

    drumlo::testing::LinkRig rig;
    storage::OperationSlot slot;
    std::unique_ptr<UploadBench> bench;
    std::unique_ptr<ProgrammerSlotWriter> writer;
    std::vector<std::string> ends;
};

std::string trimmed(std::string s) {
    // On an all-space string find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(SlotManagement, EightWayAddDeleteNewReplace) {
    Programmer p("8way-v1");
    auto& list = p.bench->list;
    ASSERT_EQ(p.add("A", 0x11), UploadResult::Written)
        << ::testing::PrintToString(p.bench->texts());
    ASSERT_EQ(p.add("B", 0x22), UploadResult::Written);
    ASSERT_EQ(p.add("C", 0x33), UploadResult::Written);
    EXPECT_EQ(p.ends, (std::vector<std::string>(3, "Program loaded successfully")));
    ASSERT_EQ(list.count(), 3);
    // Eight-way slots lie 512 pages apart, so the third program starts at page 1024.
    EXPECT_EQ(list[2].firstPage(), 1024);
    const auto slot3 = list[2].header();
    const auto& flash = p.rig.vp.board().memory().dataflash;
    // The dataflash is indexed in bytes with 512-byte pages. Offset 240 is the first flash byte
    // after the slot header.
    EXPECT_EQ(flash[1024 * 512 + 240], 0x33);

    // Delete slot 2: the others stay where they are.
    p.bench->ctx.selectedRow = 2;
    // Row 2 selects the second entry, as the prompt text confirms. Yes answers the delete
    // question.
    p.bench->w.prompt.answers = {PromptButton::Yes};
    ASSERT_EQ(deleteProgram(p.bench->ctx), UploadResult::Written);
    EXPECT_EQ(p.bench->texts().back(), "Are you sure you want to delete entry 2");
    EXPECT_EQ(p.ends.back(), "Program deleted successfully");
    EXPECT_EQ(flash[512 * 512 + 240], 0xFF);  // the whole slot rewritten
    p.readList();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list[1].displayText().substr(0, 5), "Empty");
    EXPECT_TRUE(list[1].header().checksumValid());
    // The emptied slot gets a fresh header with a valid checksum and 5 red-flash repeats, while
    // the third slot's header and data are untouched.
    EXPECT_EQ(list[1].header().redFlashRepeats(), 5);
    EXPECT_EQ(list[2].header(), slot3);
    EXPECT_EQ(flash[1024 * 512 + 240], 0x33);

    // "New" goes after slot 3, never into the emptied slot.
    p.bench->ctx.selectedRow = 0;
    p.bench->ctx.slotField.clear();
    ASSERT_EQ(p.add("D", 0x44), UploadResult::Written);
    // 1536 is page 3 × 512, the fourth slot, not the emptied one at 512.
    EXPECT_EQ(list[3].firstPage(), 1536);
    EXPECT_EQ(trimmed(list[3].displayText()), "004 D");

    // The emptied slot is filled by Replace.
    p.bench->ctx.selectedRow = 2;
    p.bench->w.setup.filesBox.descriptionField.text = "E";
    p.bench->flash({{0, Bytes(600, 0x55)}});
    // Replace rewrites the selected second entry in place at page 512.
    ASSERT_EQ(replaceProgram(p.bench->ctx), UploadResult::Written);
    EXPECT_EQ(p.ends.back(), "Program replaced successfully");
    // The written header is captured before the list is reread, so it can be compared with what
    // the programmer returns.
    const auto written = list[1].header();
    p.readList();
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(trimmed(list[1].displayText()), "002 E");
    EXPECT_EQ(list[1].firstPage(), 512);
    EXPECT_EQ(list[1].header(), written);
    EXPECT_EQ(flash[512 * 512 + 240], 0x55);
    EXPECT_FALSE(programmerFull(list, p.bench->ctx.target));
    EXPECT_TRUE(p.rig.vp.protocolErrors().empty());
}

TEST(SlotManagement, EightWayIsFullAtEightPrograms) {
    Programmer p("8way-v1");
    for (int i = 0; i < 8; ++i) {
        // Checked before each add: the programmer is not full while it holds fewer than eight
        // programs.
        EXPECT_FALSE(programmerFull(p.bench->list, p.bench->ctx.target)) << i;
        ASSERT_EQ(p.add("P" + std::to_string(i), static_cast<std::uint8_t>(i)),
                  UploadResult::Written);
    }
    p.readList();
    EXPECT_EQ(p.bench->list.count(), 8);
    EXPECT_TRUE(programmerFull(p.bench->list, p.bench->ctx.target));
}

TEST(SlotManagement, PortableAsksAboutDuplicates) {
    for (const std::string kind : {"portable", "portable-v3"}) {
        Programmer p(kind);
        auto& b = *p.bench;
        ASSERT_EQ(p.add("Blink", 0x11), UploadResult::Written) << kind;
        ASSERT_EQ(p.add("Other", 0x22), UploadResult::NotRun) << kind;  // same file: No
        EXPECT_EQ(b.texts().back(),
                  "This filename already exists\rSlot number 001\r\rDo you want to continue?");
        b.w.prompt.answers = {PromptButton::Yes};
        ASSERT_EQ(p.add("Other", 0x22), UploadResult::Written) << kind;
        p.readList();
        ASSERT_EQ(b.list.count(), 2);
        EXPECT_EQ(b.list[1].header().programmerType(), kind == "portable" ? 5 : 7);
        EXPECT_EQ(b.list[1].firstPage(), 1032);

        // Replacing slot 1 with its own file and description asks nothing;
        // slot 2 holds the same file name and is asked about.
        const auto asked = b.texts().size();
        b.ctx.selectedRow = 1;
        b.w.setup.filesBox.descriptionField.text = "Blink";
        b.w.prompt.answers = {PromptButton::No};
        EXPECT_EQ(replaceProgram(b.ctx), UploadResult::NotRun);
        EXPECT_EQ(b.texts().back(),
                  "This filename already exists\rSlot number 002\r\rDo you want to continue?");
        // Exactly one new prompt: slot 1's own file and description raised none.
        EXPECT_EQ(b.texts().size(), asked + 1);
    }
}

TEST(SlotManagement, OneSlotProgrammersReplaceTheirProgram) {
    for (const std::string kind : {"single-v2", "keyfob", "keyfob-v3"}) {
        Programmer p(kind);
        ASSERT_EQ(p.add("First", 0x11), UploadResult::Written) << kind;
        ASSERT_EQ(p.add("Second", 0x22), UploadResult::Written) << kind;
        auto& list = p.bench->list;
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(trimmed(list[0].displayText()), "001 Second");
        const auto written = list[0].header();
        p.readList();
        ASSERT_EQ(list.count(), 1) << kind;
        EXPECT_EQ(list[0].header(), written) << kind;
        // A one-slot programmer's header has no following slot, which shows as 0xFFFF.
        EXPECT_EQ(written.nextSlotAddress(), 0xFFFF);
    }
}

TEST(SlotManagement, ExchangedProgrammerIsNotErased) {
    Programmer p("single-v2");
    ASSERT_EQ(p.add("First", 0x11), UploadResult::Written);
    // Setting both the bench's target and the rig's identity to a first-version single makes the
    // writer report a type change and refuse. flash[240] still 0x11 shows the first program was
    // not erased.
    p.bench->ctx.target.type = ProgrammerType::SingleV1;
    p.rig.id.type = ProgrammerType::SingleV1;  // as if a first-version single had been read
    EXPECT_EQ(p.add("Second", 0x22), UploadResult::WriteFailed);
    EXPECT_EQ(p.rig.prompt.texts().back(),
              "Programmer type has changed. Please use Read button before Programming");
    const auto& flash = p.rig.vp.board().memory().dataflash;
    EXPECT_EQ(flash[240], 0x11);
}

}  // namespace
}  // namespace drumlo::program
