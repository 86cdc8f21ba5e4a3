// Copy Unit, Erase Unit and Load Unit end to end on every virtual programmer
// kind: the storage after copy, erase and load is what it was, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "files/file_loader.h"
#include "sim/virtual_programmer.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "wholeunit/prg_file.h"
#include "wholeunit/whole_unit.h"

namespace drumlo::wholeunit {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

struct Rig {
    explicit Rig(const std::string& kind)
        : vp(sim::parseVirtualTarget(kind)),
          prog(vp, pacer, prompt, id,
               link::LinkEnvironment{DRUMLO_SHIPPED_DATA, dir.file(""), "help@example.org"}),
          ctx(prog, prompt, slot, list, window, std::string(cipher::kDefaultPrgKeyText)) {
        // Plays the user at the password window. When the window offers the lock-target box, it is
        // set to `lock`. With no password queued it declines if the window offers No, and closes
        // it otherwise. With a password it enters it and accepts. Each path returns the window's
        // own dialogResult.
        ctx.passwordHost = [this](forms::PasswordDialogModel& w) {
            ++windowShown;
            if (w.offersLockTarget()) {
                w.lockTargetBoxChecked = lock;
                w.onLockTargetClicked();
            }
            if (!password) {
                if (!w.offersNo()) {
                    w.close();
                    return w.dialogResult;
                }
                w.decline();
                return w.dialogResult;
            }
            w.setPassword(*password);
            w.accept();
            return w.dialogResult;
        };
        // Every operation runner the context creates gets an end-message hook, so the status of
        // each operation's end message is kept in endMessages in the order they arrive.
        ctx.onRunner = [this](storage::OperationRunner& r) {
            r.onEndMessage = [this](const storage::EndMessage& m) {
                endMessages.push_back(m.status);
            };
        };
    }

    // Puts n programs into the programmer's storage, as a loader would have.
    void fill(int n, const std::string& name = "program") {
        // identify() must run first so that id holds the slot, page and type values the headers
        // below are built from.
        prog.identify();
        auto& mem = vp.board().memory();
        const std::uint32_t slot = static_cast<std::uint32_t>(id.slotSize);
        const std::uint32_t pages = slot / static_cast<std::uint32_t>(id.pageSize);
        const bool keyfob = id.type == ProgrammerType::Keyfob;
        for (int s = 0; s < n; ++s) {
            Bytes header(240, 0xFF);
            // The next-slot field is a page number: slot s points at page (s+1)*pages, the first
            // page of the slot behind it. Single and keyfob kinds, with one slot, write 0xFFFF
            // there instead.
            const std::uint32_t next = isSingle() ? 0xFFFF : (s + 1) * pages;
            header[0] = static_cast<std::uint8_t>(next & 0xFF);
            header[1] = static_cast<std::uint8_t>(next >> 8);
            header[2] = 0;
            // Bytes 3..5 hold the slot's length in pages, little-endian with a zero top byte.
            header[3] = static_cast<std::uint8_t>(pages & 0xFF);
            header[4] = static_cast<std::uint8_t>(pages >> 8);
            header[5] = 0;
            // The description starts at byte 6; for s = 0 and the default name it reads "000
            // program 0".
            const std::string text =
                "00" + std::to_string(s) + " " + name + " " + std::to_string(s);
            std::copy(text.begin(), text.end(), header.begin() + 6);
            header[84] = 0x1E;
            header[85] = 0x95;
            header[86] = 0x0F;
            // 3000 bytes of flash data (portable: bytes), no EEPROM.
            header[87] = 3000 & 0xFF;
            // Little-endian 3000 gives 0xB8, 0x0B and 0 in bytes 87..89.
            header[88] = 3000 >> 8;
            header[89] = 0;
            header[90] = header[91] = 0;
            header[131] = 0;
            // A portable v3 identity writes 7 here; every other kind writes its own programmer
            // type code.
            header[158] = prog.identity().isPortableV3() ? 7 : programmerTypeCode(id.type);
            header[230] = 0xFF;
            header[237] = 0;
            // Byte 237 is set so that bytes 0..237 add up to zero modulo 256. If bytes 0..236 sum
            // to 0x34, byte 237 becomes 0xCC. The copy test checks this same sum on each header.
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i < 237; ++i) sum = static_cast<std::uint8_t>(sum + header[i]);
            header[237] = static_cast<std::uint8_t>(-sum);
            // Each slot starts slotSize bytes after the previous one.
            const std::size_t base = std::size_t{slot} * static_cast<std::size_t>(s);
            // A keyfob keeps its header at the start of EEPROM, and its program data starts at
            // flash offset 0. Every other kind puts the header in the first 240 bytes of its slot,
            // with the data right after it.
            if (keyfob) {
                std::copy(header.begin(), header.end(), mem.eeprom.begin());
            } else {
                mem.dataflash.write(base, header.data(), header.size());
            }
            // Program data, with a blank stretch inside it.
            const std::size_t from = keyfob ? 0 : 240;
            for (std::size_t i = 0; i < 3000; ++i) {
                // Bytes 1000..1699 are skipped and keep whatever the memory held, which makes the
                // blank stretch. The other bytes follow i*13+s truncated to a byte, so each slot's
                // data differs.
                if (i >= 1000 && i < 1700) continue;
                mem.dataflash[base + from + i] = static_cast<std::uint8_t>(i * 13 + s);
            }
        }
        // The list is read back so that it matches what storage now holds. The ASSERT leaves only
        // fill, not the test, when a header was not listed.
        Family family = Family::Isp;
        storage::readProgramList(prog, list, family);
        prog.close(false);
        ASSERT_EQ(list.count(), n);
    }
    // These four types hold a single slot, whose header carries no next-slot page.
    bool isSingle() const {
        const auto t = id.type;
        return t == ProgrammerType::SingleV1 || t == ProgrammerType::SingleV2 ||
               t == ProgrammerType::Keyfob || t == ProgrammerType::KeyfobV3;
    }

    // Members are built in declaration order, so dir, vp, pacer, prompt and id already exist when
    // prog takes them. prog, slot, list and window exist before ctx is built from them.
    TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog;
    storage::OperationSlot slot;
    storage::ProgramList list;
    forms::PasswordDialogModel window;
    WholeUnitContext ctx;
    std::optional<std::string> password;
    bool lock = false;
    int windowShown = 0;
    std::vector<std::string> endMessages;
};

// `programs` is how many programs fill writes for that kind; single and keyfob kinds take one.
struct KindCase {
    const char* kind;
    int programs;
};

// Names each instantiated case by its kind string in test output.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.kind;
}

const KindCase kKinds[] = {
    {"single-v1", 1}, {"single-v2", 1}, {"single-v3", 1}, {"8way-v1", 3},  {"8way-v2", 2},
    {"8way-v3", 8},   {"keyfob", 1},    {"keyfob-v3", 1}, {"portable", 3}, {"portable-v3", 2},
};

class RoundTrip : public ::testing::TestWithParam<KindCase> {};

// Each kind runs twice: once with no password, so the copied file stays plain text, and once with
// "pw", so the password host accepts it and the file is written encrypted. The flash and EEPROM
// snapshots taken right after fill are what the load must bring back exactly. The simulator must
// also report no protocol errors along the way.
TEST_P(RoundTrip, CopyEraseLoadRestoresTheStorage) {
    const KindCase& c = GetParam();
    for (const bool encrypt : {false, true}) {
        Rig rig(c.kind);
        rig.fill(c.programs);
        const Bytes flash = rig.vp.board().memory().dataflash.bytes();
        const auto eeprom = rig.vp.board().memory().eeprom;
        if (encrypt) rig.password = "pw";
        const std::string file = rig.dir.file("unit.prg");

        rig.prompt.files.push_back(file);
        const auto copied = copyUnit(rig.ctx);
        ASSERT_TRUE(copied.ok) << copied.message;
        EXPECT_EQ(copied.message, "Programmer Copied successfully");
        EXPECT_EQ(cipher::isEncryptedText(TempDir::read(file)), encrypt);

        // The scripted Yes answers the erase confirmation.
        rig.prompt.answers = {PromptButton::Yes};
        const auto erased = eraseUnit(rig.ctx);
        ASSERT_TRUE(erased.ok) << erased.message;
        EXPECT_EQ(rig.list.count(), 0);
        const Bytes erasedFlash = rig.vp.board().memory().dataflash.bytes();
        // Erased flash must read 0xFF everywhere; the keyfob kind is exempt from this check.
        EXPECT_TRUE(std::all_of(erasedFlash.begin(), erasedFlash.end(),
                                [](std::uint8_t b) { return b == 0xFF; }) ||
                    std::string(c.kind) == "keyfob");

        // The same file is queued again, this time for the load's file dialog.
        rig.prompt.files.push_back(file);
        const auto loaded = loadUnit(rig.ctx);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        EXPECT_EQ(rig.list.count(), c.programs);
        EXPECT_TRUE(rig.vp.board().memory().dataflash.bytes() == flash)
            << c.kind << " encrypt " << encrypt;
        EXPECT_EQ(rig.vp.board().memory().eeprom, eeprom);
        EXPECT_TRUE(rig.vp.protocolErrors().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip, ::testing::ValuesIn(kKinds));

// Storage filled with five chained programs is loaded from a two-program file. The list must then
// show exactly two, so the third to fifth older slots must not be reachable after the load.
TEST(LoadUnit, ProgramsBeyondTheFileDoNotSurviveOnAnEightWay) {
    for (const char* kind : {"8way-v1", "8way-v2"}) {
        Rig rig(kind);
        rig.fill(2);
        const std::string file = rig.dir.file("two.prg");
        rig.prompt.files.push_back(file);
        ASSERT_TRUE(copyUnit(rig.ctx).ok);
        rig.fill(5);
        rig.prompt.files.push_back(file);
        rig.prompt.answers = {PromptButton::Yes};
        const auto loaded = loadUnit(rig.ctx);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        EXPECT_EQ(rig.list.count(), 2) << kind;
    }
}

// The descriptions of the programs an 8-way's storage holds, slot by slot as
// its list reads them.
std::vector<std::string> eightWayPrograms(sim::VirtualProgrammer& vp) {
    const auto& kind = vp.board().kind();
    // Slot size is an eighth of the board's pages times the page size.
    const std::size_t slot = kind.pages / 8 * kind.pageBytes;
    std::vector<std::string> names;
    for (std::size_t s = 0; s < 8; ++s) {
        const auto& flash = vp.board().memory().dataflash;
        // Stops at the first slot whose header byte 2 is not 0. fill writes 0 there, while an
        // erased or cleared header reads 0xFF.
        if (flash.read(s * slot + 2) != 0) break;
        std::string text;
        // The description is read from byte 6 up to the first 0xFF, and no further than byte 37.
        for (std::size_t i = 6; i < 38 && flash.read(s * slot + i) != 0xFF; ++i)
            text += static_cast<char>(flash.read(s * slot + i));
        names.push_back(text);
    }
    return names;
}

// An 8-way load cut short leaves the older programs, none, or the file's,
// but never the file's programs with an older one behind them: the older
// headers go before the first header of the file goes in.
TEST(LoadUnit, ACutEightWayLoadNeverListsAnOlderProgramBehindTheLoadedOnes) {
    for (const char* kind : {"8way-v1", "8way-v2", "8way-v3"}) {
        // The source rig only produces the two-program file and the names those two programs list
        // as.
        Rig source(kind);
        source.fill(2, "loaded");
        const std::string file = source.dir.file("two.prg");
        source.prompt.files.push_back(file);
        ASSERT_TRUE(copyUnit(source.ctx).ok);
        const std::vector<std::string> loadedNames = eightWayPrograms(source.vp);

        // Fills three older programs, answers the erase question Yes, and counts the reads plus
        // writes made during loadUnit alone.
        const auto load = [&](Rig& rig) {
            rig.fill(3);
            rig.prompt.files.push_back(file);
            rig.prompt.answers = {PromptButton::Yes};
            const auto before = rig.vp.counters().writes + rig.vp.counters().reads;
            const bool ok = loadUnit(rig.ctx).ok;
            return std::make_pair(ok, rig.vp.counters().writes + rig.vp.counters().reads - before);
        };
        // An uncut run gives the load's total transfer count. setup is the count before the load
        // started. A fresh rig repeats the same steps, so unplug-at = setup + at cuts the load at
        // its transfer `at`.
        Rig whole(kind);
        const auto [ok, transfers] = load(whole);
        ASSERT_TRUE(ok) << kind;
        const auto setup = whole.vp.counters().writes + whole.vp.counters().reads - transfers;
        // The names three freshly filled programs list as, which is the storage before any load.
        const std::vector<std::string> older = [&] {
            Rig r(kind);
            r.fill(3);
            return eightWayPrograms(r.vp);
        }();
        // The end of the load: the last data pages, the older headers, the
        // first header and the list read after.
        for (std::uint64_t at = transfers - 600; at < transfers; at += 53) {
            // The "unplug-at" option makes the virtual programmer drop at that transfer count, so
            // the load must report failure.
            Rig rig(std::string(kind) + ",unplug-at=" + std::to_string(setup + at));
            EXPECT_FALSE(load(rig).first) << kind << " cut at " << at;
            const auto names = eightWayPrograms(rig.vp);
            // Only three states are accepted: nothing listed, the three older programs, or exactly
            // the file's two.
            EXPECT_TRUE(names.empty() || names == older || names == loadedNames)
                << kind << " cut at " << at << " of " << transfers << ": " << names.size()
                << " programs, the first " << (names.empty() ? "" : names.front());
        }
    }
}

// Loaded without the erase, the portable must still hold exactly the file:
// blank pages inside the loaded program and the older chain behind it would
// otherwise keep older bytes and programs.
// Loaded without the erase, a portable holds the file's programs whole and
// nothing older can come back: the blank stretch inside the loaded program
// is written blank, the older programs behind it lose their header pages,
// and only page writes reach the portable, never a page erase.
TEST(LoadUnit, PortableLoadedWithoutEraseHoldsOnlyTheFile) {
    // After the copy, three programs are filled over storage, and 0x5A is written at 1240..1899.
    // That range lies inside the first slot's blank stretch, which sits at 1240..1939 behind the
    // 240-byte header. The load answers Yes and then No.
    for (const char* kind : {"portable", "portable-v3"}) {
        Rig rig(kind);
        rig.fill(1);
        const Bytes one = rig.vp.board().memory().dataflash.bytes();
        const std::string file = rig.dir.file("one.prg");
        rig.prompt.files.push_back(file);
        ASSERT_TRUE(copyUnit(rig.ctx).ok);
        rig.fill(3);
        auto& mem = rig.vp.board().memory().dataflash;
        for (std::size_t i = 1240; i < 1900; ++i)
            mem[i] = 0x5A;  // older bytes in the blank stretch
        const int erasesBefore = rig.vp.board().pageErases + rig.vp.board().blockErases;
        const int writesBefore = rig.vp.board().pageWrites;
        rig.prompt.files.push_back(file);
        rig.prompt.answers = {PromptButton::Yes, PromptButton::No};
        const auto loaded = loadUnit(rig.ctx);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        EXPECT_EQ(rig.list.count(), 1) << kind;
        // Slots are taken here to be 0x40800 bytes apart, so the second and third headers start at
        // 0x40800 and 0x81000.
        const std::size_t slot = 0x40800;
        EXPECT_TRUE(std::equal(one.begin(), one.begin() + slot, mem.bytes().begin())) << kind;
        // Byte 2 of each older header reads 0xFF, which ends any walk along the chain after the
        // first slot.
        for (std::size_t s = 1; s < 3; ++s) EXPECT_EQ(mem[s * slot + 2], 0xFF) << kind << s;
        EXPECT_EQ(rig.vp.board().pageErases + rig.vp.board().blockErases, erasesBefore) << kind;
        // The program's pages, its blank stretch, two older headers, the guard.
        EXPECT_LT(rig.vp.board().pageWrites - writesBefore, 20) << kind;
        EXPECT_TRUE(rig.vp.protocolErrors().empty());
    }
}

// Three programs on an 8-way v2 with the lock box checked. Only the three used slots are read: 2 *
// 3 * 1024 = 6144 block reads, not eight slots' worth.
TEST(CopyUnit, OnlySlotsInUseAreReadAndLockTargetMarksTheLast) {
    Rig rig("8way-v2");
    rig.fill(3);
    rig.lock = true;
    const std::string file = rig.dir.file("locked.prg");
    rig.prompt.files.push_back(file);
    const int readsBefore = rig.vp.board().blockReads;
    ASSERT_TRUE(copyUnit(rig.ctx).ok);
    // Two half-page reads per page of three 512 KiB slots.
    EXPECT_EQ(rig.vp.board().blockReads - readsBefore, 2 * 3 * 1024);
    EXPECT_EQ(rig.prompt.shown.front().text,
              "This Operation can take up to 20 minutes\r\rDo you want to continue?");

    // 4 MiB plus one header holds any slot the file could address. Slots sit 0x80000 apart in the
    // image.
    files::MemoryImage image(0x400000 + 240);
    ASSERT_EQ(files::FileLoader::loadFromString(image, files::TextLines(TempDir::read(file)),
                                                files::Dialect::Auto),
              0);
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint32_t at = s * 0x80000;
        // The lock bit is set only in the header of the third and last slot; each header must
        // still sum to zero.
        EXPECT_EQ((image.at(at + kFlagsByte) & kLockBit) != 0, s == 2) << s;
        std::uint8_t sum = 0;
        for (std::uint32_t i = 0; i <= 237; ++i)
            sum = static_cast<std::uint8_t>(sum + image.at(at + i));
        EXPECT_EQ(sum, 0) << s;
    }
    // Nothing is placed at or beyond the fourth slot's start.
    EXPECT_LT(image.lastUsedLocation(), 3 * 0x80000);
}

// Each refusal returns with ran false. The prompt texts are then compared in the order they were
// shown, with the empty text coming from the save dialog, and the temp dir must still hold no
// file.
TEST(CopyUnit, RefusalsAndCancellations) {
    Rig rig("portable");
    rig.ctx.flags.isDemo = true;
    EXPECT_FALSE(copyUnit(rig.ctx).ran);
    rig.ctx.flags.isDemo = false;
    EXPECT_FALSE(copyUnit(rig.ctx).ran);  // empty programmer
    rig.fill(1);
    rig.ctx.locked = true;
    EXPECT_FALSE(copyUnit(rig.ctx).ran);
    rig.ctx.locked = false;
    rig.prompt.answers = {PromptButton::No};  // not for 30 minutes
    EXPECT_FALSE(copyUnit(rig.ctx).ran);
    // No file chosen.
    EXPECT_FALSE(copyUnit(rig.ctx).ran);
    EXPECT_EQ(rig.prompt.texts(),
              (std::vector<std::string>{
                  "No Programmer Detected. Read Programmer First",
                  "Cannot copy as the Programmer is empty", "Programmer is Locked. Cannot copy it",
                  "This Operation can take up to 30 minutes\r\rDo you want to continue?",
                  "This Operation can take up to 30 minutes\r\rDo you want to continue?",
                  ""}));  // the save dialog
    EXPECT_TRUE(std::filesystem::is_empty(rig.dir.file("")));
}

// The fault is set five block reads ahead, so it fires during the copy's read. The copy fails with
// "Programmer Read Error", and the file already on disk keeps its "earlier" content.
TEST(CopyUnit, FailedReadLeavesNoFileAndKeepsAnEarlierOne) {
    Rig rig("single-v2");
    rig.fill(1);
    const std::string file = rig.dir.write("earlier.prg", "earlier");
    rig.vp.board().faults.readWithoutBangAt = rig.vp.board().blockReads + 5;
    rig.prompt.files.push_back(file);
    const auto r = copyUnit(rig.ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Programmer Read Error");
    EXPECT_EQ(TempDir::read(file), "earlier");
}

// A single-v1 refuses a file copied from an 8-way: no page write, and its flash stays
// byte-identical.
TEST(LoadUnit, RefusedFilesWriteNothing) {
    Rig single("single-v1");
    single.fill(1);
    Rig eight("8way-v1");
    eight.fill(1);
    const std::string file = eight.dir.file("8way.prg");
    eight.prompt.files.push_back(file);
    ASSERT_TRUE(copyUnit(eight.ctx).ok);

    const Bytes before = single.vp.board().memory().dataflash.bytes();
    const int writes = single.vp.board().pageWrites;
    single.prompt.files.push_back(file);
    const auto r = loadUnit(single.ctx);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(single.prompt.texts().back(),
              "This Programmer file (PRG) was created with a different programmer type\r\rCan not "
              "load it... ");
    EXPECT_EQ(single.vp.board().pageWrites, writes);
    EXPECT_TRUE(single.vp.board().memory().dataflash.bytes() == before);

    // A file whose first slot names no next slot, its header rebalanced: the
    // window's Load Unit refuses it with the slot and writes nothing.
    files::MemoryImage image(0x200000 + 240);
    ASSERT_EQ(files::FileLoader::loadFromString(image, files::TextLines(TempDir::read(file)),
                                                files::Dialect::Auto),
              0);
    // Bytes 0 and 1 are zeroed while byte 2 is already 0, so slot 1 names next-slot page 0. The
    // checksum is recomputed so that the header still sums to zero.
    image.set(0, 0);
    image.set(1, 0);
    storage::recalcChecksum(image, 0);
    const std::string damaged = eight.dir.file("damaged.prg");
    // nullopt writes the damaged file with no password.
    writePrgFile(damaged, image, std::nullopt, cipher::kDefaultPrgKeyText);
    const Bytes eightBefore = eight.vp.board().memory().dataflash.bytes();
    const int eightWrites = eight.vp.board().pageWrites + eight.vp.board().pageErases;
    eight.prompt.files.push_back(damaged);
    eight.prompt.answers = {PromptButton::Yes};
    EXPECT_FALSE(loadUnit(eight.ctx).ran);
    EXPECT_NE(eight.prompt.texts().back().find(
                  "damaged.prg: Slot 1: the next-slot address 0 does not lie behind the slot"),
              std::string::npos)
        << eight.prompt.texts().back();
    EXPECT_EQ(eight.vp.board().pageWrites + eight.vp.board().pageErases, eightWrites);
    EXPECT_TRUE(eight.vp.board().memory().dataflash.bytes() == eightBefore);

    // A wrong password.
    eight.password = "right";
    const std::string secret = eight.dir.file("secret.prg");
    eight.prompt.files.push_back(secret);
    ASSERT_TRUE(copyUnit(eight.ctx).ok);
    eight.password = "wrong";
    eight.prompt.files.push_back(secret);
    EXPECT_FALSE(loadUnit(eight.ctx).ran);
    EXPECT_EQ(eight.prompt.texts().back(), "File failed to Decrypt - Please Check Password");
}

// With no answer scripted, the erase question is declined, yet the list is emptied and both lock
// flags are cleared.
TEST(EraseUnit, ForcedEraseAsksNothingAndTheWindowForgetsEitherWay) {
    Rig rig("8way-v2");
    rig.fill(2);
    rig.ctx.lockProgrammer = true;
    rig.ctx.locked = true;
    EXPECT_FALSE(eraseUnit(rig.ctx).ran);  // the default answer is No
    EXPECT_EQ(rig.prompt.texts().back(), "Are you sure you want to erase ALL programs?");
    EXPECT_EQ(rig.list.count(), 0);
    EXPECT_FALSE(rig.ctx.lockProgrammer || rig.ctx.locked);

    // With forceErase on the identity, the erase runs with no further prompt and reports
    // "Programmer Erased".
    rig.prog.identity().forceErase = true;
    const std::size_t asked = rig.prompt.shown.size();
    const auto r = eraseUnit(rig.ctx);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Programmer Erased");
    EXPECT_EQ(rig.prompt.shown.size(), asked);
}

}  // namespace
}  // namespace drumlo::wholeunit
