// The firmware update against the virtual programmer's microcontroller: every
// microcontroller, the fuse rules, refusals before the erase, and the erase
// after a failed verification.

#include <gtest/gtest.h>

#include <algorithm>

#include "files/hex_text.h"
#include "firmware/firmware_file.h"
#include "firmware/firmware_updater.h"
#include "firmware_files.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace drumlo::firmware {
namespace {

using link::ProgrammerError;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Whether an ISP instruction starting with pattern went out: instructions
// are the 4-byte groups of the clock-bytes-out frames (0x31, length, data).
bool sent(const sim::VirtualProgrammer& vp, const Bytes& pattern) {
    // Frames shorter than 7 bytes hold no whole instruction after the 3-byte header. The scan
    // steps by 4 from offset 3, so a pattern matches only at the start of an instruction, and a
    // 3-byte pattern matches any instruction that begins with it.
    return std::any_of(vp.writeLog.begin(), vp.writeLog.end(), [&](const Bytes& w) {
        if (w.size() < 7 || w[0] != 0x31) return false;
        for (std::size_t at = 3; at + 4 <= w.size(); at += 4) {
            if (std::equal(pattern.begin(), pattern.end(),
                           w.begin() + static_cast<std::ptrdiff_t>(at))) {
                return true;
            }
        }
        return false;
    });
}

// A programmer with old firmware, identified once, and a firmware file of
// the version the catalogue requires.
struct Rig {
    // Members are built in declaration order, and env needs dir while prog needs vp, pacer,
    // prompt, id and env, so reordering the fields below would hand prog unbuilt objects. With
    // fw=0x10 the first identify throws FirmwareUpdateNeeded, yet id comes back with the firmware
    // file name and the required version, which the file set up below relies on.
    explicit Rig(const std::string& kind, std::size_t imageBytes = 0x1800)
        : vp(sim::parseVirtualTarget(kind + ",fw=0x10")),
          env{dir.file("settings"), dir.file("data"), "help@example.org"},
          prog(vp, pacer, prompt, id, env),
          upd(prog) {
        testing::writeSettings(env.settingsFolder);
        std::filesystem::create_directories(env.dataFolder);
        EXPECT_THROW(prog.identify(), link::FirmwareUpdateNeeded);
        upd.onStatus = [this](const std::string& s) { messages.push_back(s); };
        upd.onProgress = [this](std::int32_t i, std::int32_t n) { lastProgress = {i, n}; };
        file = firmwareFilePath(env.settingsFolder, id.firmwareFile);
        plain = testing::firmwareText(id.requiredFirmwareVersion, imageBytes);
        std::ofstream(file, std::ios::binary) << testing::firmwareFile(plain);
        // Logging starts after identification, so sent() sees only the update's traffic.
        vp.logWrites = true;
    }

    // Identifies again, which succeeds only if the newly written firmware answers.
    std::uint8_t versionAfter() {
        prog.identify();
        return prog.identity().loadedFirmwareVersion;
    }

    TempDir dir;
    sim::VirtualProgrammer vp;
    link::VirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::LinkEnvironment env;
    link::Programmer prog;
    FirmwareUpdater upd;
    std::string file;
    std::string plain;
    std::vector<std::string> messages;
    std::pair<std::int32_t, std::int32_t> lastProgress;
};

// What one kind of programmer must end up with: its signature, its page and flash sizes, the low
// fuse written and the extended fuse, if one is written at all.
struct McuCase {
    const char* kind;
    const char* signature;
    std::uint16_t pageSize;
    std::int32_t flashSize;
    std::uint8_t low;
    std::optional<std::uint8_t> ext;  // written extended fuse
};

// single-v1 and keyfob share a signature and sizes but expect different low fuses; the kinds
// without an extended value must never get the AC A4 instruction.
const McuCase kMcus[] = {
    {"single-v1", "1E9306", 64, 0x2000, 0x2F, std::nullopt},
    {"keyfob", "1E9306", 64, 0x2000, 0xAF, std::nullopt},
    {"8way-v3", "1E9404", 128, 0x4000, 0xEF, 0xF9},
    {"keyfob-v3", "1E9516", 128, 0x8000, 0xEF, 0xFD},
    {"portable", "1E9702", 256, 0x20000, 0x2F, 0xFF},
};

void PrintTo(const McuCase& c, std::ostream* os) {
    *os << c.kind;
}

class UpdateEachMicrocontroller : public ::testing::TestWithParam<McuCase> {};

TEST_P(UpdateEachMicrocontroller, ProgramsFusesFlashAndLockAndRunsTheNewFirmware) {
    const McuCase& c = GetParam();
    Rig rig(c.kind);
    auto& mem = rig.vp.board().memory();
    // The fuses are zeroed first, so each expected value can only come from a write.
    mem.lowFuse = 0x00;
    mem.highFuse = 0x00;
    mem.extFuse = 0x00;
    const std::int64_t before = rig.pacer.nowMs();

    ASSERT_EQ(rig.upd.update(rig.file), 0);

    EXPECT_EQ(rig.id.deviceSignature, c.signature);
    EXPECT_EQ(rig.upd.pageSize, c.pageSize);
    EXPECT_EQ(rig.upd.flashSize, c.flashSize);
    EXPECT_EQ(mem.lowFuse, c.low);
    // Every kind expects the same high fuse, 0xD9, and the same lock bits, 0xFC.
    EXPECT_EQ(mem.highFuse, 0xD9);
    EXPECT_EQ(sent(rig.vp, {0xAC, 0xA4, 0xFF}), c.ext.has_value());
    if (c.ext) {
        EXPECT_EQ(mem.extFuse, *c.ext);
    }
    EXPECT_EQ(mem.lockBits, 0xFC);
    const auto image = sim::virtualFirmwareImage(rig.id.requiredFirmwareVersion, 0x1800);
    // The image sits at the start of the flash, and the rest of the flash must still read 0xFF
    // after the erase.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), mem.avrFlash.begin()));
    EXPECT_TRUE(std::all_of(mem.avrFlash.begin() + 0x1800, mem.avrFlash.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(rig.upd.updating);
    // fileCheck keeps the two-digit version tag cut from the front of the file.
    EXPECT_EQ(rig.upd.fileCheck.size(), 2u);

    // The version shown is the tag, the first two characters of the deciphered text.
    const std::vector<std::string> steps{
        "Programming... New Configuration File",
        "Updating programmer... Opening Hardware\rNew Firmware version is 0x" +
            rig.plain.substr(0, 2),
        "Updating programmer... Erasing Firmware File",
        "Updating programmer... Programming Fuses",
        "Updating programmer... Programming Firmware File",
        "Updating programmer... Verifying Firmware File",
        "Updating programmer... Programming Lockbits",
        "Updating programmer... Closing Hardware",
        "Firmware Programming... Completed!"};
    EXPECT_EQ(rig.messages, steps);
    // Progress ends at the whole flash size, not at the size of the image.
    EXPECT_EQ(rig.lastProgress, std::make_pair(c.flashSize, c.flashSize));
    // Every page costs its 50 ms write pause.
    EXPECT_GE(rig.pacer.nowMs() - before, 50 * (c.flashSize / c.pageSize) + 1750 + 1000);

    EXPECT_EQ(rig.versionAfter(), rig.id.requiredFirmwareVersion);
    EXPECT_TRUE(rig.vp.protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateEachMicrocontroller, ::testing::ValuesIn(kMcus));

TEST(Update, HighFuseIsWrittenOnlyWhenItDiffers) {
    // With the low fuse already at the portable's 0x2F, the test expects neither the AC A8 nor the
    // AC A0 instruction and the high fuse still at 0x99.
    Rig rig("portable");
    rig.vp.board().memory().highFuse = 0x99;
    rig.vp.board().memory().lowFuse = 0x2F;
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().highFuse, 0x99);
    EXPECT_FALSE(sent(rig.vp, {0xAC, 0xA8, 0xFF}));
    EXPECT_FALSE(sent(rig.vp, {0xAC, 0xA0, 0xFF}));
}

// Each case spoils one fresh rig, and the exact message is checked. The chip erase instruction AC
// 80 FF FF must never go out, the flash must stay as it was and updating must end false.
TEST(Update, RefusalsBeforeTheErase) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"missing file", [](Rig& r) { std::filesystem::remove(r.file); },
         "Update File does not exist"},
        {"other version",
         [](Rig& r) {
             std::ofstream(r.file, std::ios::binary)
                 << testing::firmwareFile(testing::firmwareText(0x11, 0x400));
         },
         "Update File version number mismatch"},
        {"other key text",
         [](Rig& r) {
             // A file enciphered under another key text is reported as a version mismatch, not as
             // a damaged file.
             std::ofstream(r.file, std::ios::binary)
                 << testing::firmwareFile(r.plain, cipher::kDefaultPrgKeyText);
         },
         "Update File version number mismatch"},
        {"other microcontroller", [](Rig& r) { r.id.deviceSignature = "1E9702"; },
         "Programmer Type is Wrong. Unable to do firmware update"},
    };
    for (const auto& c : cases) {
        Rig rig("single-v1");
        const Bytes before = rig.vp.board().memory().avrFlash;
        c.spoil(rig);
        try {
            rig.upd.update(rig.file);
            ADD_FAILURE() << c.name;
        } catch (const ProgrammerError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_FALSE(sent(rig.vp, {0xAC, 0x80, 0xFF, 0xFF})) << c.name;
        EXPECT_EQ(rig.vp.board().memory().avrFlash, before) << c.name;
        EXPECT_FALSE(rig.upd.updating);
    }
}

// One Intel HEX record as text.
std::string record(std::uint8_t type, std::uint16_t offset, const Bytes& data) {
    // The record's bytes are count, offset high, offset low, type and data, followed by the low
    // byte of the negated sum. For example, record(0, 0x2000, {0x55}) has bytes 01 20 00 00 55
    // summing to 0x76, so its checksum is 0x8A.
    Bytes rec{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset & 0xFF), type};
    rec.insert(rec.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const auto b : rec) sum += b;
    rec.push_back(static_cast<std::uint8_t>(-sum));
    std::string text = ":";
    for (const auto b : rec) text += files::hextext::hexByte(b);
    return text;
}

// The deciphered text with `line` put in front of the end record.
std::string withRecordBeforeTheEnd(const std::string& plain, const std::string& line) {
    // The line goes in front of the first end record, so it is read as an ordinary record.
    const auto end = plain.find(":00000001FF");
    return plain.substr(0, end) + line + "\r\n" + plain.substr(end);
}

// A firmware file spoiled in one way, as the programmer's maker never ships
// one: each is refused, naming the file, before the chip is erased, and the
// old firmware keeps running.
TEST(Update, DamagedFilesAreRefusedBeforeTheErase) {
    // file builds the new contents of the file from the rig and the original enciphered text;
    // reason is a part that the message must contain.
    struct Case {
        const char* name;
        std::function<std::string(const Rig&, const std::string& enciphered)> file;
        std::string reason;
    };
    // Keeps the leading share of the enciphered bytes; 0.5 of a 1000-byte file keeps 500.
    const auto cut = [](double share) {
        return [share](const Rig&, const std::string& enciphered) {
            return enciphered.substr(0, static_cast<std::size_t>(enciphered.size() * share));
        };
    };
    // Changes the deciphered text and enciphers it again, so the cipher layer stays sound and only
    // the records are damaged.
    const auto plain = [](std::function<std::string(const std::string&)> change) {
        return [change](const Rig& r, const std::string&) {
            return testing::firmwareFile(change(r.plain));
        };
    };
    const Case cases[] = {
        {"cut at a tenth", cut(0.1), "cut short"},
        {"cut in half", cut(0.5), "cut short"},
        {"cut at nine tenths", cut(0.9), "cut short"},
        {"cut before the end record",
         plain([](const std::string& t) { return t.substr(0, t.find(":00000001FF")); }),
         "the file ends before its end record (it is cut short)"},
        {"end record missing, padding kept", plain([](const std::string& t) {
             std::string s = t;
             s.erase(s.find(":00000001FF"), 13);
             return s;
         }),
         "the file ends before its end record (it is cut short)"},
        {"flipped hex digit",
         [](const Rig&, const std::string& enciphered) {
             // Past the vector, in the middle of the records, the low bit of
             // one character of the deciphered text turns over: a digit
             // becomes another digit, anything else a character no record has.
             std::string s = enciphered;
             // The index is made odd, and digit(c) ^ 1 swaps the character for the hex digit whose
             // value differs in bit 0, e.g. 'A' becomes 'B' and '4' becomes '5'.
             char& c = s[(s.size() / 2) | 1];
             c = "0123456789ABCDEF"[files::hextext::digit(c) ^ 1];
             return s;
         },
         "line "},
        {"data beyond the flash", plain([](const std::string& t) {
             // 0x2000 is 8192, the first address past single-v1's flash.
             return withRecordBeforeTheEnd(t, record(0, 0x2000, {0x55}));
         }),
         "data at 0x02000 lies beyond the 8192 bytes of the programmer's flash"},
        {"data beyond the flash through a segment", plain([](const std::string& t) {
             // The type 02 segment 0x0200 moves offset 0 to 0x0200 * 16 = 0x2000.
             return withRecordBeforeTheEnd(
                 t, record(2, 0, {0x02, 0x00}) + "\r\n" + record(0, 0, {0x55}));
         }),
         "data at 0x02000 lies beyond"},
        {"unknown record type",
         plain([](const std::string& t) { return withRecordBeforeTheEnd(t, record(7, 0, {})); }),
         "record type 07 is no Intel HEX record"},
        {"text after the end record", plain([](const std::string& t) { return t + "0"; }),
         "'0' after the end record"},
    };
    for (const auto& c : cases) {
        Rig rig("single-v1");
        const Bytes before = rig.vp.board().memory().avrFlash;
        const std::string enciphered = TempDir::read(rig.file);
        // trunc replaces the whole file, so a cut file is shorter on disk too.
        std::ofstream(rig.file, std::ios::binary | std::ios::trunc) << c.file(rig, enciphered);
        try {
            rig.upd.update(rig.file);
            ADD_FAILURE() << c.name << ": updated";
        } catch (const ProgrammerError& e) {
            const std::string text = e.what();
            // Every refusal starts with the fixed first line, a CR, then the path and a colon.
            EXPECT_TRUE(text.starts_with("Corrupt or Incorrect Firmware File\r" + rig.file + ": "))
                << c.name << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        }
        EXPECT_FALSE(sent(rig.vp, {0xAC, 0x80, 0xFF, 0xFF})) << c.name;
        EXPECT_EQ(rig.vp.board().memory().avrFlash, before) << c.name;
        // The old firmware still answers (and still wants its update).
        EXPECT_THROW(rig.prog.identify(), link::FirmwareUpdateNeeded) << c.name;
    }
}

// In counter mode a changed hex digit of an enciphered file changes the same
// four bits of one character of the deciphered text, and nothing else. Every
// such change, by 1, 2, 7 or 8 in either half of every character (tag and
// padding aside), is refused or, where it is harmless (a CR turned LF, a
// letter digit's case), gives exactly the same image.
TEST(FirmwareRecords, NoChangedCharacterGivesAnotherImage) {
    // A 0x100-byte image keeps the loop short, since each character is parsed eight times.
    Rig rig("single-v1", 0x100);
    const auto text = cipher::decipherText(TempDir::read(rig.file),
                                           cipher::makeKey("", cipher::kDefaultFirmwareKeyText));
    ASSERT_TRUE(text);
    // substr(2) drops the two-digit version tag, leaving only the records.
    const std::string records = text->substr(2);
    files::MemoryImage good(FirmwareUpdater::kImageSize);
    readFirmwareRecords(records, 0x2000, good);
    files::MemoryImage image(FirmwareUpdater::kImageSize);
    int refused = 0;
    int same = 0;
    for (std::size_t at = 0; at < records.size(); ++at) {
        // The first four values change the low four bits of a character and the last four the high
        // four bits.
        for (const int flip : {0x01, 0x02, 0x07, 0x08, 0x10, 0x20, 0x70, 0x80}) {
            std::string spoiled = records;
            spoiled[at] = static_cast<char>(spoiled[at] ^ flip);
            try {
                readFirmwareRecords(spoiled, 0x2000, image);
                EXPECT_TRUE(
                    std::equal(image.bytes().begin(), image.bytes().end(), good.bytes().begin()))
                    << "character " << at << " changed by " << flip;
                ++same;
            } catch (const FirmwareFileError&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(same, 0);
    // Refusals must outnumber harmless changes more than tenfold.
    EXPECT_GT(refused, 10 * same);
}

// What the record reader takes and refuses, on deciphered text.
TEST(FirmwareRecords, ReadsWholeRecordsUpToTheEndRecord) {
    struct Case {
        const char* name;
        std::string text;
        std::string refusal;  // empty: taken
    };
    // This record is ":040000000C94340028", the form that the literal cases below vary:
    // 04+0C+94+34+00 = 0xD8, so its checksum is 0x28.
    const std::string data = record(0, 0, {0x0C, 0x94, 0x34, 0x00});
    const std::string end = ":00000001FF";
    // Lines count from 1, empty ones included. For example, "one byte beyond" puts two bytes at
    // 0x1FFF, the second at 0x2000, and "high linear address" raises the base to 0x10000.
    const Case cases[] = {
        {"records and end", data + "\r\n" + end + "\r\n", ""},
        {"the cipher's padding", data + "\r\n" + end + "     \r\n", ""},
        {"padding on a line of its own", data + "\n" + end + "\n   \n\n", ""},
        {"lower case and bare CR", ":040000000c94340028\r" + end, ""},
        {"empty lines between", data + "\r\n\r\n" + end, ""},
        {"start address records",
         data + "\n" + record(3, 0, {0, 0, 0, 0}) + "\n" + record(5, 0, {0, 0, 0, 0}) + "\n" + end,
         ""},
        {"last byte of the flash", data + "\n" + record(0, 0x1FFF, {0x11}) + "\n" + end, ""},
        {"one byte beyond", data + "\n" + record(0, 0x1FFF, {0x11, 0x22}) + "\n" + end,
         "line 2: data at 0x01FFF lies beyond the 8192 bytes of the programmer's flash"},
        {"high linear address",
         data + "\n" + record(4, 0, {0x00, 0x01}) + "\n" + record(0, 0, {1}) + "\n" + end,
         "line 3: data at 0x10000 lies beyond"},
        {"nothing at address 0", record(0, 0x10, {1}) + "\n" + end,
         "the image holds nothing at address 0, where the microcontroller starts"},
        {"no end record", data + "\r\n", "the file ends before its end record (it is cut short)"},
        {"no end record, padded", data + "     \r\n",
         "the file ends before its end record (it is cut short)"},
        {"padded record in the middle", data + "  \r\n" + end,
         "line 1: spaces after a record, where only the end record may be padded"},
        {"empty", "", "the file ends before its end record (it is cut short)"},
        {"wrong checksum", ":040000000C94340029\n" + end,
         "line 1: record checksum is 29, its bytes give 28"},
        {"odd digit count", ":040000000C943400280\n" + end,
         "line 1: not a whole record (cut short or run together)"},
        {"count disagrees", ":050000000C94340028\n" + end, "line 1: not a whole record"},
        {"no colon", "040000000C94340028\n" + end, "line 1: '0' where a record starts with ':'"},
        {"character in a record", ":0400#0000C94340028\n" + end,
         "line 1: '#' in a record, where only hex digits belong"},
        {"control byte", data + "\n\x01" + end, "line 2: byte 0x01 where a record starts"},
        {"space inside", ":04000000 0C94340028\n" + end, "line 1: a space inside a record"},
        {"address record of one byte", record(4, 0, {1}) + "\n" + data + "\n" + end,
         "line 1: an address record of 1 bytes instead of 2"},
        {"text after the end", data + "\n" + end + "\n  x", "line 3: 'x' after the end record"},
        {"a record after the end", data + "\n" + end + "\r\n" + data,
         "line 3: ':' after the end record"},
    };
    for (const auto& c : cases) {
        files::MemoryImage image(FirmwareUpdater::kImageSize);
        try {
            readFirmwareRecords(c.text, 0x2000, image);
            EXPECT_EQ(c.refusal, "") << c.name << ": taken";
            // Every text that is taken puts the first record's bytes at addresses 0 to 3.
            EXPECT_EQ(image.at(0), 0x0C) << c.name;
            EXPECT_EQ(image.at(3), 0x00) << c.name;
        } catch (const FirmwareFileError& e) {
            EXPECT_NE(c.refusal, "") << c.name << ": " << e.what();
            // Refusals are matched as prefixes, so a case may give only the start of the message.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.refusal)) << c.name << ": " << e.what();
        }
    }
}

// With the ISP answer suppressed, the update fails with this exact text; rethrowing lets
// EXPECT_THROW check the type as well.
TEST(Update, NoIspAnswerIsReported) {
    Rig rig("single-v2");
    rig.vp.board().faults.noIspAnswer = true;
    EXPECT_THROW(
        {
            try {
                rig.upd.update(rig.file);
            } catch (const ProgrammerError& e) {
                EXPECT_STREQ(e.what(), "Unable to enter ISP Mode");
                throw;
            }
        },
        ProgrammerError);
}

TEST(Update, FailedVerifyLeavesTheChipBlank) {
    Rig rig("8way-v2");
    // A byte whose bit 0 the image clears cannot be programmed.
    const auto image = sim::virtualFirmwareImage(rig.id.requiredFirmwareVersion, 0x1800);
    // at is the first byte from offset 100 on whose bit 0 the image clears; the fault is set
    // through weakFlashByte as at + 1.
    const auto at = static_cast<int>(std::find_if(image.begin() + 100, image.end(),
                                                  [](std::uint8_t b) { return (b & 1) == 0; }) -
                                     image.begin());
    rig.vp.board().faults.weakFlashByte = at + 1;
    try {
        rig.upd.update(rig.file);
        FAIL();
    } catch (const ProgrammerError& e) {
        EXPECT_STREQ(e.what(), "Firmware Update failed - try again or contact Velto Support");
    }
    const auto& flash = rig.vp.board().memory().avrFlash;
    // After the failed verification the whole flash reads 0xFF, so the identify below finds no
    // firmware to answer.
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_THROW(rig.prog.identify(), ProgrammerError);  // nothing runs
}

TEST(Update, UnlockedOnceThenLockedAgain) {
    Rig rig("single-v3");
    // lockChip set to false leaves the lock bits at 0xFF for one update; the update sets it back
    // to true, so the next update locks the chip again with 0xFC.
    rig.upd.lockChip = false;
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().lockBits, 0xFF);
    EXPECT_TRUE(rig.upd.lockChip);
    EXPECT_EQ(rig.versionAfter(), rig.id.requiredFirmwareVersion);
    rig.upd.update(rig.file);
    EXPECT_EQ(rig.vp.board().memory().lockBits, 0xFC);
}

TEST(Update, FileVersionTagAndPaddingAreCut) {
    Rig rig("single-v1");
    std::string lines;
    // loadUpdateFile puts the tag in fileCheck and returns the records with no spaces; they end
    // with the end record, so the padding and the line end after it are dropped.
    ASSERT_TRUE(rig.upd.loadUpdateFile(rig.file, lines));
    EXPECT_EQ(rig.upd.fileCheck, "C1");
    EXPECT_EQ(lines.find(' '), std::string::npos);
    // The padding went with the line end that followed it.
    EXPECT_TRUE(rig.plain.substr(2).starts_with(lines));
    EXPECT_TRUE(lines.ends_with(":00000001FF"));
}

}  // namespace
}  // namespace drumlo::firmware
