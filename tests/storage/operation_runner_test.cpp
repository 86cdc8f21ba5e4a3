// The operation runner against virtual programmers: writing a program, the
// refusal after a programmer exchange, erasing each kind, one operation at a
// time, the firmware hook and the end message.

#include <gtest/gtest.h>

#include <algorithm>

#include "files/memory_image.h"
#include "link/link_rig.h"
#include "storage/operation_runner.h"
#include "storage/program_list.h"
#include "support/scripted_prompt.h"
#include "support/stored_programs.h"

namespace drumlo::storage {
namespace {

using drumlo::testing::LinkRig;

// A USB driver whose cable can be moved to another programmer.
class SwitchDriver : public link::UsbDriver {
  public:
    // Keeps a non-owning pointer, so any driver passed here or to plugInto must outlive the
    // SwitchDriver.
    explicit SwitchDriver(link::UsbDriver& first) : to_(&first) {}
    // Only the target changes: the old programmer is not closed, and every later call reaches the
    // new one.
    void plugInto(link::UsbDriver& other) { to_ = &other; }

    // Every override forwards to the current target unchanged. The Programmer therefore keeps one
    // driver while the device behind it is swapped.
    link::UsbStatus deviceCount(int& count) override { return to_->deviceCount(count); }
    link::UsbStatus description(int i, std::string& t) override { return to_->description(i, t); }
    link::UsbStatus serialNumber(int i, std::string& t) override { return to_->serialNumber(i, t); }
    link::UsbStatus openBySerial(const std::string& s) override { return to_->openBySerial(s); }
    link::UsbStatus close() override { return to_->close(); }
    link::UsbStatus setLatencyTimer(std::uint8_t ms) override { return to_->setLatencyTimer(ms); }
    link::UsbStatus setBitMode(std::uint8_t mask, std::uint8_t mode) override {
        return to_->setBitMode(mask, mode);
    }
    link::UsbStatus write(std::span<const std::uint8_t> d, std::size_t& n) override {
        return to_->write(d, n);
    }
    link::UsbStatus read(std::span<std::uint8_t> b, std::size_t& n) override {
        return to_->read(b, n);
    }
    link::UsbStatus queueStatus(std::size_t& w) override { return to_->queueStatus(w); }
    link::UsbStatus cyclePort() override { return to_->cyclePort(); }
    link::UsbStatus readProductId(std::uint16_t& p) override { return to_->readProductId(p); }
    link::UsbStatus programProductId(std::uint16_t p) override { return to_->programProductId(p); }

  private:
    link::UsbDriver* to_;
};

// Two programmers and one cable.
struct ExchangeRig {
    // Members are built in declaration order. first and second come before cable, which starts
    // plugged into first. pacer, prompt and id come before prog, which is given them.
    ExchangeRig(const std::string& firstKind, const std::string& secondKind)
        : first(sim::parseVirtualTarget(firstKind)),
          second(sim::parseVirtualTarget(secondKind)),
          cable(first),
          prog(cable, pacer, prompt, id,
               link::LinkEnvironment{DRUMLO_SHIPPED_DATA, drumlo::testing::testDataFolder(),
                                     "help@example.org"}) {}

    sim::VirtualProgrammer first;
    sim::VirtualProgrammer second;
    SwitchDriver cable;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog;
    // Every OperationRunner a test makes on this rig shares this slot, and only one runner may
    // hold it at a time.
    OperationSlot slot;
};

// A two-page program for slot 2 of an 8-way V2 (1024 pages of 512 bytes).
struct SlotImage {
    // Two pages of 512 bytes, filled with 0xFF first so bytes past the data stay 0xFF.
    SlotImage() : image(2 * 512) {
        image.fill(0, 2 * 512 - 1, 0xFF);
        const auto h = drumlo::testing::programHeader(2, 2048, 1024, {});
        // The header takes the first kSize bytes of page 0.
        for (std::uint32_t i = 0; i < SlotHeader::kSize; ++i) image.set(i, h.bytes()[i]);
        // Bytes from kSize to 699 hold the low byte of their offset, e.g. offset 300 holds 44. The
        // later check finds that value at flash[1024 * 512 + 300], so the slot starts at page
        // 1024.
        for (std::uint32_t i = SlotHeader::kSize; i < 700; ++i) {
            image.set(i, static_cast<std::uint8_t>(i));
        }
        entry = std::make_unique<ProgramEntry>(1024, 2048, 2, "002 Blink", "blink.hex",
                                               "ATmega328P", h);
    }
    files::MemoryImage image;
    std::unique_ptr<ProgramEntry> entry;
};

TEST(DataFlashProgram, WritesTheSlotAndClosesTheLink) {
    ExchangeRig rig("8way-v2", "8way-v2");
    // One program is already stored, so after the write the list holds two and the new one is
    // second.
    drumlo::testing::storePrograms(rig.first, std::vector<drumlo::testing::StoredProgram>(1));
    rig.prog.identify();
    // Closing the link leaves writeProgram to open it itself, and the test then checks that it is
    // closed again.
    rig.prog.close(false);

    OperationRunner runner(rig.slot, rig.prog);
    std::vector<std::string> statuses;
    runner.onStatus = [&](const std::string& s) { statuses.push_back(s); };
    SlotImage slot;
    EXPECT_TRUE(runner.writeProgram(slot.image, *slot.entry, "ATmega328P"));
    // The caption names the device text passed to writeProgram.
    EXPECT_EQ(runner.caption(), "Loading Programmer - Device: ATmega328P");
    EXPECT_EQ(statuses.front(), "Checking Programmer");
    // The last status starts with a space, and the comparison is exact.
    EXPECT_EQ(statuses.back(), " Updating Program List");
    EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), "Loading Programmer") !=
                statuses.end());
    EXPECT_TRUE(runner.canClose);
    EXPECT_FALSE(runner.busyCursor());
    EXPECT_FALSE(rig.prog.isOpen());
    EXPECT_EQ(runner.progressMax(), 1);  // pages - 1

    // The runner closed the link, so the programmer is identified again before the list is read
    // back.
    rig.prog.identify();
    ProgramList list;
    Family family = Family::Isp;
    readProgramList(rig.prog, list, family);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[1].displayText().substr(0, 9), "002 Blink");
    const auto& flash = rig.first.board().memory().dataflash;
    EXPECT_EQ(flash[1024 * 512 + 300], 300 & 0xFF);
}

TEST(DataFlashProgram, RefusesAProgrammerExchangedForAnotherType) {
    ExchangeRig rig("8way-v2", "single-v2");
    rig.prog.identify();
    rig.prog.close(false);
    // The cable moves after identify. The type the programmer knows is therefore the 8-way's,
    // while the device is now a single.
    rig.cable.plugInto(rig.second);

    OperationRunner runner(rig.slot, rig.prog);
    bool closed = false;
    runner.onClose = [&] { closed = true; };
    SlotImage slot;
    try {
        runner.writeProgram(slot.image, *slot.entry, "ATmega328P");
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        EXPECT_STREQ(e.what(),
                     "Programmer type has changed. Please use Read button before Programming");
    }
    // The error text also becomes the runner's status, and the close hook still runs although no
    // page reached the second programmer.
    EXPECT_EQ(runner.status(),
              "Programmer type has changed. Please use Read button before Programming");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(runner.closed());
    EXPECT_TRUE(runner.canClose);
    EXPECT_EQ(rig.second.board().pageWrites, 0);
    EXPECT_FALSE(rig.prog.isOpen());
}

TEST(DataFlashProgram, RefusesAVersionChangeOfTheSameLayout) {
    // A version 3 8-way keeps the code of its storage layout.
    ExchangeRig rig("8way-v2", "8way-v3");
    rig.prog.identify();
    rig.prog.close(false);
    rig.cable.plugInto(rig.second);
    OperationRunner runner(rig.slot, rig.prog);
    SlotImage slot;
    EXPECT_THROW(runner.writeProgram(slot.image, *slot.entry, "x"), link::ProgrammerError);
    EXPECT_EQ(rig.second.board().pageWrites, 0);
}

TEST(DataFlashProgram, FirmwareNeedingAnUpdateStopsTheWrite) {
    // The second programmer differs only by its fw option. It is refused with the update message
    // before any page is written.
    ExchangeRig rig("8way-v2", "8way-v2,fw=0x20");
    rig.prog.identify();
    rig.prog.close(false);
    rig.cable.plugInto(rig.second);
    OperationRunner runner(rig.slot, rig.prog);
    SlotImage slot;
    try {
        runner.writeProgram(slot.image, *slot.entry, "x");
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        EXPECT_STREQ(e.what(),
                     "Programmer needs Update or Flat Battery. Please use Read button before "
                     "programming");
    }
    EXPECT_EQ(rig.second.board().pageWrites, 0);
}

TEST(DataFlashProgram, LoadRestartsTheProgrammerAfterTheWrite) {
    ExchangeRig rig("8way-v2", "8way-v2");
    rig.prog.identify();
    // Unlike the tests above, the link is still open after identify when the runner starts.
    OperationRunner runner(rig.slot, rig.prog);
    runner.isLoad = true;
    SlotImage slot;
    // Read after identify, so only writes made during writeProgram raise the count.
    const auto writesBefore = rig.first.counters().writes;
    EXPECT_TRUE(runner.writeProgram(slot.image, *slot.entry, "x"));
    EXPECT_GT(rig.first.counters().writes, writesBefore);
    EXPECT_FALSE(rig.prog.isOpen());
    EXPECT_TRUE(rig.first.protocolErrors().empty());
}

// --- Erase ---------------------------------------------------------------------

struct EraseCase {
    const char* target;
    EraseMethod method;
};
// gtest prints a failing parameter with this overload, which shows the target text instead of raw
// bytes.
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.target;
}

class EraseKind : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseKind, ErasesWithTheMethodOfTheType) {
    const auto& c = GetParam();
    LinkRig rig(c.target);
    // A single-slot kind gets one stored program and other kinds get two, so there is something to
    // erase.
    const bool oneSlot = drumlo::testing::singleSlot(rig.vp.board().kind());
    drumlo::testing::storePrograms(rig.vp,
                                   std::vector<drumlo::testing::StoredProgram>(oneSlot ? 1 : 2));
    rig.prog.identify();
    // The identity read by identify decides the method, and the case table gives what each target
    // must map to.
    EXPECT_EQ(eraseMethodFor(rig.id.type, rig.id.isAt45db642, rig.id.isAt45db021b), c.method);

    OperationSlot slot;
    OperationRunner runner(slot, rig.prog);
    int progressCalls = 0;
    runner.onProgress = [&](std::int32_t, std::int32_t) { ++progressCalls; };
    EXPECT_TRUE(runner.eraseProgrammer());
    EXPECT_EQ(runner.caption(), "Erasing Programmer");
    EXPECT_EQ(runner.status(), "Erasing Programmer");
    EXPECT_TRUE(runner.canClose);

    auto& board = rig.vp.board();
    EXPECT_EQ(board.chipErases, c.method == EraseMethod::ChipErase ? 1 : 0);
    // One block erase covers 8 pages, so a block-erasing board gets pages / 8 of them. The 8way-v1
    // test below expects 512, which means 4096 pages.
    const int blocks = static_cast<int>(board.kind().pages / 8);
    EXPECT_EQ(board.blockErases, c.method == EraseMethod::BlockErase ? blocks : 0);
    // A kind erased with Nothing sees no progress calls, and its stored programs are not checked.
    if (c.method == EraseMethod::Nothing) {
        EXPECT_EQ(progressCalls, 0);
        return;
    }
    EXPECT_GT(progressCalls, 0);
    const auto flash = board.memory().dataflash.bytes();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    ProgramList list;
    Family family = Family::Isp;
    readProgramList(rig.prog, list, family);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

// Names use the index because targets hold commas and = signs, which gtest does not allow in test
// names.
INSTANTIATE_TEST_SUITE_P(Kinds, EraseKind,
                         ::testing::Values(EraseCase{"single-v1", EraseMethod::ChipErase},
                                           EraseCase{"single-v1,flash-id-ff",
                                                     EraseMethod::BlockErase},
                                           EraseCase{"single-v2", EraseMethod::ChipErase},
                                           EraseCase{"single-v3", EraseMethod::ChipErase},
                                           EraseCase{"keyfob-v3", EraseMethod::ChipErase},
                                           EraseCase{"keyfob", EraseMethod::Nothing},
                                           EraseCase{"8way-v1", EraseMethod::BlockErase},
                                           EraseCase{"8way-v3", EraseMethod::BlockErase},
                                           EraseCase{"portable", EraseMethod::ChipErase},
                                           EraseCase{"portable,variant=5", EraseMethod::BlockErase},
                                           EraseCase{"portable-v3", EraseMethod::ChipErase}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(EraseDataFlash, AFailedBlockEraseIsAnError) {
    LinkRig rig("8way-v1");
    rig.prog.identify();
    // Unplugging after identify makes the block erase fail. The runner turns that into the
    // ProgrammerError "Erase Failed" and sets it as the status. It also leaves the window closable
    // with no busy cursor.
    rig.vp.unplug();
    OperationSlot slot;
    OperationRunner runner(slot, rig.prog);
    try {
        runner.eraseProgrammer();
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Erase Failed");
    }
    EXPECT_EQ(runner.status(), "Erase Failed");
    EXPECT_TRUE(runner.canClose);
    EXPECT_FALSE(runner.busyCursor());
}

// --- One at a time, hooks, end message ---------------------------------------------

TEST(OperationRunner, OnlyOneOperationAtATime) {
    LinkRig rig("8way-v1");
    rig.prog.identify();
    OperationSlot slot;
    {
        // Constructing a runner claims the slot until the runner is destroyed. Meanwhile, a second
        // constructor throws OperationBusy.
        OperationRunner runner(slot, rig.prog);
        EXPECT_TRUE(slot.busy());
        EXPECT_THROW((OperationRunner{slot, rig.prog}), OperationBusy);
        // A second start from inside the running one (the interface processes
        // events on every progress step) does nothing.
        int nested = 0;
        bool nestedResult = true;
        // The hook calls eraseProgrammer again on the first progress step only. That nested call
        // returns false, while the outer erase still completes all 512 block erases.
        runner.onProgress = [&](std::int32_t, std::int32_t) {
            if (nested++ == 0) nestedResult = runner.eraseProgrammer();
        };
        EXPECT_TRUE(runner.eraseProgrammer());
        EXPECT_FALSE(nestedResult);
        EXPECT_EQ(rig.vp.board().blockErases, 512);
    }
    EXPECT_FALSE(slot.busy());
    // When it is destroyed, the runner restores the storage's onProgress, which is empty here.
    EXPECT_FALSE(rig.prog.storage().onProgress);  // handed back as it was
    EXPECT_NO_THROW((OperationRunner{slot, rig.prog}));
}

TEST(OperationRunner, ExecuteRunsTheFirmwareHook) {
    LinkRig rig("portable");
    OperationSlot slot;
    OperationRunner runner(slot, rig.prog);
    // Before the folder, file and hook are set, updateFirmware throws ProgrammerError.
    EXPECT_THROW(runner.updateFirmware(), link::ProgrammerError);

    runner.settingsFolder = "/opt/drumlo";
    runner.firmwareFile = "FirmWare/portable.upd";
    std::string ran;
    bool closableInside = true;
    // The hook gets the folder and file joined with /, e.g. /opt/drumlo and FirmWare/portable.upd
    // give /opt/drumlo/FirmWare/portable.upd. canClose is false while the hook runs, and the
    // progress it reports stays afterwards.
    runner.firmwareUpdate = [&](OperationRunner& r, const std::string& file) {
        ran = file;
        closableInside = r.canClose;
        r.updateProgress(3, 4);
    };
    // updateFirmware returns false even when the hook returns normally.
    EXPECT_FALSE(runner.updateFirmware());
    EXPECT_EQ(ran, "/opt/drumlo/FirmWare/portable.upd");
    EXPECT_FALSE(closableInside);
    EXPECT_TRUE(runner.canClose);
    EXPECT_EQ(runner.progressPosition(), 3);

    // An exception from the hook comes out as a ProgrammerError with the same text, which also
    // becomes the status. canClose is set again afterwards.
    runner.firmwareUpdate = [](OperationRunner&, const std::string&) {
        throw std::runtime_error("Verify error at 0x0100");
    };
    try {
        runner.updateFirmware();
        FAIL() << "no error";
    } catch (const link::ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Verify error at 0x0100");
    }
    EXPECT_EQ(runner.status(), "Verify error at 0x0100");
    EXPECT_TRUE(runner.canClose);
}

// showEndMessage takes the status, detail, note and result flag. It sets the runner's status,
// calls onEndMessage and keeps the last message for endMessage().
TEST(OperationRunner, EndMessageCarriesItsTextsAndResult) {
    LinkRig rig("portable");
    OperationSlot slot;
    OperationRunner runner(slot, rig.prog);
    std::optional<EndMessage> seen;
    runner.onEndMessage = [&](const EndMessage& m) { seen = m; };
    runner.showEndMessage("Programmer Erased", "", "", true);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, "Programmer Erased");
    EXPECT_EQ(seen->note, "");
    EXPECT_TRUE(seen->resultOk);
    EXPECT_EQ(runner.status(), "Programmer Erased");
    runner.showEndMessage("Erase Failed", "Check battery", "a.prg", false);
    EXPECT_EQ(runner.endMessage()->detail, "Check battery");
    EXPECT_EQ(runner.endMessage()->note, "a.prg");
    EXPECT_FALSE(runner.endMessage()->resultOk);
}

}  // namespace
}  // namespace drumlo::storage
