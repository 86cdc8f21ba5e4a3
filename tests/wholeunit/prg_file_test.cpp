// PRG files: writing both forms, Lock Target, and reading back with every
// check that refuses a file before anything reaches the programmer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <tuple>

#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "files/file_loader.h"
#include "support/temp_dir.h"
#include "wholeunit/prg_file.h"
#include "wholeunit/sealed_prg.h"

namespace drumlo::wholeunit {
namespace {

using files::MemoryImage;
using testing::TempDir;

// The one key text used by every write and read in these tests.
const std::string kKeyText(cipher::kDefaultPrgKeyText);

// The type code is cast to ProgrammerType; storage, slot and page are sizes in bytes. Where slot
// equals storage the programmer has a single slot.
struct Geometry {
    std::uint8_t type;
    std::int32_t storage, slot, page;
};

// 0x80000 / 512 gives 1024 pages per slot, and the storage holds 0x400000 / 512 = 8192 pages.
constexpr Geometry k8WayV2{3, 0x400000, 0x80000, 512};
constexpr Geometry kSingleV1{0, 0x42000, 0x42000, 264};
constexpr Geometry kSingleV2{1, 0x84000, 0x84000, 264};
constexpr Geometry kKeyfob{4, 0x10000, 0x10000, 256};
// 0x40800 / 256 gives 1032 pages per slot, and the storage holds 0x800000 / 256 = 32768 pages.
constexpr Geometry kPortable{5, 0x800000, 0x40800, 256};

PrgTarget targetFor(const Geometry& g, bool thirdVersion = false) {
    PrgTarget t;
    t.type = static_cast<ProgrammerType>(g.type);
    t.thirdVersion = thirdVersion;
    t.dataFlashSize = g.storage;
    t.slotSize = g.slot;
    t.pageSize = g.page;
    return t;
}

// The checksum byte and the bytes before it, which it balances.
std::uint8_t headerSum(const MemoryImage& image, std::uint32_t at) {
    std::uint8_t sum = 0;
    for (std::uint32_t i = at; i <= headerChecksumByte(image, at); ++i)
        sum = static_cast<std::uint8_t>(sum + image.at(i));
    return sum;
}

// A balanced header, with a serial number or without, whose next-slot
// address names the next slot (none on a one-slot programmer).
void putHeader(MemoryImage& image, std::uint32_t at, const Geometry& g, std::uint8_t code,
               bool serial = false) {
    // Fills all 240 header bytes with a varied pattern, i * 3 wrapping at 256. The fields set
    // below then overwrite their bytes.
    for (std::uint32_t i = 0; i < 240; ++i) image.set(at + i, static_cast<std::uint8_t>(i * 3));
    const auto pages = static_cast<std::uint32_t>(g.slot / g.page);
    // The next-slot address is in page units: this header's page plus the pages per slot. Example,
    // 8-way slot 1 at 0x80000: 0x80000 / 512 = 1024, plus 1024 gives 2048. One-slot geometries get
    // 0xFFFF instead.
    const std::uint32_t next = g.slot == g.storage ? 0xFFFF : at / g.page + pages;
    // Next-slot address goes in bytes 0–1 low byte first, with byte 2 zero; pages per slot go in
    // bytes 3–4, also low byte first.
    image.set(at, static_cast<std::uint8_t>(next & 0xFF));
    image.set(at + 1, static_cast<std::uint8_t>(next >> 8));
    image.set(at + 2, 0);
    image.set(at + 3, static_cast<std::uint8_t>(pages & 0xFF));
    image.set(at + 4, static_cast<std::uint8_t>(pages >> 8));
    image.set(at + kFlagsByte, 0x00);
    image.set(at + kTypeByte, code);
    // The serial flag byte is 0x00 when a serial number is present and 0x01 when it is not.
    image.set(at + kSerialFlagsByte, serial ? 0x00 : 0x01);
    const std::uint32_t sumAt = headerChecksumByte(image, at);
    // The checksum byte is zeroed first so headerSum counts only the other bytes. Storing the
    // negation then makes the total 0; for example, a sum of 0x37 gives a checksum byte of 0xC9.
    image.set(sumAt, 0);
    image.set(sumAt, static_cast<std::uint8_t>(-headerSum(image, at)));
}

// The image is sized at storage plus 240 bytes. Only the first `slots` slots get a header and
// data, and the rest stay as the image was created.
MemoryImage imageFor(const Geometry& g, int slots, std::uint8_t code) {
    MemoryImage image(static_cast<std::uint32_t>(g.storage) + 240);
    for (int s = 0; s < slots; ++s) {
        const std::uint32_t at = slotHeaderOffset(static_cast<ProgrammerType>(g.type), g.slot, s);
        putHeader(image, at, g, code);
        // Each slot holds one data byte, 257 bytes past its header, with a value of s + 1. The
        // pagesToWrite counts in the tests below follow from this byte in the last slot.
        image.set(at + 240 + 17, static_cast<std::uint8_t>(s + 1));  // some data
    }
    return image;
}

// The password window answered by a scripted user.
struct ScriptedWindow {
    // With nullopt the scripted user closes the window instead of answering it.
    std::optional<std::string> password;  // empty: the user cancels
    int shown = 0;
    // Counts each showing and checks that the load form is on display, titled with no "No" button.
    // It then cancels, or enters the password and accepts. It returns the model's dialogResult as
    // the reader sees it.
    forms::PasswordWindowHost host() {
        return [this](forms::PasswordDialogModel& w) {
            ++shown;
            EXPECT_EQ(w.title(), "Enter password if needed");
            EXPECT_FALSE(w.offersNo());
            if (!password) {
                w.close();
                return w.dialogResult;
            }
            w.setPassword(*password);
            w.accept();
            return w.dialogResult;
        };
    }
};

class PrgFiles : public ::testing::Test {
  protected:
    // Stores the password for the scripted user first, because readPrgFile may show the window
    // during the call.
    std::optional<LoadedPrg> read(const std::string& file, const PrgTarget& target,
                                  std::optional<std::string> password = std::nullopt) {
        user.password = std::move(password);
        return readPrgFile(file, target, window, user.host(), kKeyText);
    }
    // Returns the PrgFileError message, or "(accepted)" when the read returns either way,
    // including a nullopt from a cancelled window. Exceptions of any other type pass through.
    std::string refusal(const std::string& file, const PrgTarget& target,
                        std::optional<std::string> password = std::nullopt) {
        try {
            read(file, target, std::move(password));
        } catch (const PrgFileError& e) {
            return e.what();
        }
        return "(accepted)";
    }

    TempDir dir;
    forms::PasswordDialogModel window;
    ScriptedWindow user;
};

TEST_F(PrgFiles, PlainFileIsIntelHexOfTheImage) {
    const MemoryImage image = imageFor(k8WayV2, 1, 3);
    const std::string file = dir.file("a.prg");
    writePrgFile(file, image, std::nullopt, kKeyText);
    const std::string text = TempDir::read(file);
    EXPECT_TRUE(text.starts_with(":"));
    // A plain file ends with the Intel hex end record and CRLF.
    EXPECT_TRUE(text.ends_with(":00000001FF\r\n"));
    // Only the first slot has data: nothing past the first slot is written.
    MemoryImage back(image.size());
    // The file is parsed back into a fresh image to see which addresses it covers, not just how
    // the reader treats it.
    ASSERT_EQ(files::FileLoader::loadFromString(back, files::TextLines(text), files::Dialect::Auto),
              0);
    EXPECT_LT(back.lastUsedLocation(), k8WayV2.slot);

    const auto loaded = read(file, targetFor(k8WayV2));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->encrypted);
    // A plain file never shows the password window.
    EXPECT_EQ(user.shown, 0);
    EXPECT_TRUE(
        std::equal(image.bytes().begin(), image.bytes().end(), loaded->image.bytes().begin()));
    // Data ends at byte 257, inside the first 512-byte page, so one page is written.
    EXPECT_EQ(loaded->pagesToWrite, 1);
}

TEST_F(PrgFiles, EncryptedFileHoldsNoPlainTextAndReadsBackWithThePassword) {
    const MemoryImage image = imageFor(kPortable, 3, 5);
    const std::string file = dir.file("b.prg");
    writePrgFile(file, image, std::string("s3cret"), kKeyText);
    const std::string text = TempDir::read(file);
    EXPECT_TRUE(cipher::isEncryptedText(text));
    EXPECT_EQ(text.find(':'), std::string::npos);
    // Only b.prg is in the directory, so no plain or temporary copy is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);  // no plain or temporary file beside it

    PrgTarget target = targetFor(kPortable);
    int conversions = 0;
    // The conversion is counted to prove that a portable load calls it exactly once.
    target.portableConversion = [&](MemoryImage&) {
        ++conversions;
        return true;
    };
    const auto loaded = read(file, target, "s3cret");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->encrypted);
    EXPECT_EQ(conversions, 1);
    EXPECT_TRUE(
        std::equal(image.bytes().begin(), image.bytes().end(), loaded->image.bytes().begin()));
    // The last data byte sits at 2 * 0x40800 + 257 = 528641. Then 528641 / 256 = 2065, and adding
    // 1 gives 2066 pages.
    EXPECT_EQ(loaded->pagesToWrite, (2 * 0x40800 + 240 + 17) / 256 + 1);

    // A password that differs only in letter case is refused. A cancelled window below is not an
    // error: read returns nullopt and nothing is thrown.
    EXPECT_EQ(refusal(file, target, "S3cret"), "File failed to Decrypt - Please Check Password");
    EXPECT_FALSE(read(file, target, std::nullopt));  // window cancelled
}

TEST_F(PrgFiles, FailedWriteKeepsTheEarlierFile) {
    const std::string file = dir.write("c.prg", "earlier");
    const MemoryImage image = imageFor(kSingleV1, 1, 0);
    // A 33-character password throws KeyTextError, and the earlier contents stay in place.
    EXPECT_THROW(writePrgFile(file, image, std::string(33, 'x'), kKeyText), cipher::KeyTextError);
    EXPECT_EQ(TempDir::read(file), "earlier");
    // Writing into a directory that does not exist throws some std::exception.
    EXPECT_THROW(writePrgFile(dir.file("missing/d.prg"), image, std::nullopt, kKeyText),
                 std::exception);
}

TEST_F(PrgFiles, LockTargetKeepsTheHeaderSum) {
    for (const bool serial : {false, true}) {
        MemoryImage image = imageFor(k8WayV2, 3, 3);
        const std::uint32_t last = slotHeaderOffset(ProgrammerType::EightWayV2, k8WayV2.slot, 2);
        // Slot 3's header is rewritten with or without a serial number. Lock Target must set the
        // lock bit and rebalance the checksum in both forms.
        putHeader(image, last, k8WayV2, 3, serial);
        applyLockTarget(image, last);
        EXPECT_EQ(image.at(last + kFlagsByte) & kLockBit, kLockBit);
        EXPECT_EQ(headerSum(image, last), 0) << serial;
        // Byte kFlagsByte of slot 0 and of slot 1 must not gain the lock bit.
        EXPECT_EQ(image.at(kFlagsByte) & kLockBit, 0);  // other slots untouched
        EXPECT_EQ(image.at(k8WayV2.slot + kFlagsByte) & kLockBit, 0);
    }
}

TEST_F(PrgFiles, RefusalsComeInOrderAndBeforeAnyWrite) {
    struct Case {
        const char* name;
        Geometry file;
        std::uint8_t code;
        Geometry target;
        bool portableV3;
        std::string message;
    };
    const std::string otherType =
        "This Programmer file (PRG) was created with a different programmer type\r\rCan not load "
        "it... ";
    // Each case writes a plain file of one geometry and type code, then reads it for another
    // target and expects that exact message.
    const Case cases[] = {
        {"newer software", k8WayV2, 8, k8WayV2, false,
         "This Programmer file was created with different software version\r\rCan not load it... "},
        {"8-way into single", kSingleV1, 3, kSingleV1, false, otherType},
        {"V3 portable file into a plain portable", kPortable, 7, kPortable, false, otherType},
        {"single V1 into V2", kSingleV1, 1, kSingleV2, false,
         "PRG file from different size programmer. \rThis programmer (Xmega or V3) has 512KB "
         "slots. PRG file has 256KB slots.\rCannot load this file."},
        {"single V2 into V1", kSingleV2, 0, kSingleV1, false,
         "PRG file from different size programmer. \rThis programmer has 256KB slots. PRG file "
         "has 512KB slots.\rCannot load this file."},
    };
    for (const auto& c : cases) {
        MemoryImage image = imageFor(c.file, 1, c.code);
        const std::string file = dir.file("r.prg");
        writePrgFile(file, image, std::nullopt, kKeyText);
        EXPECT_EQ(refusal(file, targetFor(c.target, c.portableV3)), c.message) << c.name;
    }

    const std::string any = dir.file("any.prg");
    writePrgFile(any, imageFor(k8WayV2, 1, 3), std::nullopt, kKeyText);
    // A default PrgTarget is refused as an unknown programmer type.
    PrgTarget unknown;
    EXPECT_EQ(refusal(any, unknown),
              "Unknown Programmer Type.\r\rUse Read Button before loading programmer... ");
    PrgTarget portable = targetFor(kPortable);
    writePrgFile(any, imageFor(kPortable, 1, 5), std::nullopt, kKeyText);
    // A portable conversion that reports failure becomes its own refusal.
    portable.portableConversion = [](MemoryImage&) { return false; };
    EXPECT_EQ(refusal(any, portable), "File is not correct for portable programmer");

    // Bad hex digits and a line that is not a record make the file unreadable as a PRG.
    dir.write("junk.prg", ":10000000zz\r\nhello\r\n");
    EXPECT_EQ(refusal(dir.file("junk.prg"), targetFor(k8WayV2)),
              "Error in Programmer (PRG) file\rMay be created on different programmer "
              "type\rQuitting");
    // A file that is not there gives a message ending in "\r\rClosing... ".
    EXPECT_EQ(refusal(dir.file("none.prg"), targetFor(k8WayV2)).find("\r\rClosing... ") !=
                  std::string::npos,
              true);
}

TEST_F(PrgFiles, V3PortableFileLoadsIntoAV3Portable) {
    const std::string file = dir.file("s.prg");
    writePrgFile(file, imageFor(kPortable, 2, 7), std::nullopt, kKeyText);
    // Type code 7 loads into a third-version portable and marks the result, where a plain portable
    // refused it above.
    const auto loaded = read(file, targetFor(kPortable, true));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->markWasPortableV3);
}

TEST_F(PrgFiles, KeyfobHeaderIsSplitOffForTheEeprom) {
    MemoryImage image = imageFor(kKeyfob, 1, 4);
    // Data bytes from offset 240 hold i modulo 256, which makes the shift after the header split
    // visible.
    for (std::uint32_t i = 0; i < 600; ++i) image.set(240 + i, static_cast<std::uint8_t>(i));
    const std::string file = dir.file("k.prg");
    writePrgFile(file, image, std::string(), kKeyText);
    // An empty password was written, and an empty password is given to read the file back.
    const auto loaded = read(file, targetFor(kKeyfob), "");
    ASSERT_TRUE(loaded && loaded->eepromHeader);
    // The split-off 240 bytes are the image's own header. The data that follows is moved down to
    // address 0.
    EXPECT_EQ((*loaded->eepromHeader)[kTypeByte], 4);
    EXPECT_TRUE(std::equal(loaded->eepromHeader->begin(), loaded->eepromHeader->end(),
                           image.bytes().begin()));
    for (std::uint32_t i = 0; i < 600; ++i) {
        ASSERT_EQ(loaded->image.at(i), static_cast<std::uint8_t>(i)) << i;
    }
    // After the split, the last data byte is at 599; 599 / 256 = 2, plus 1 gives 3 pages.
    EXPECT_EQ(loaded->pagesToWrite, 3);
}

// One digit changed, or the file cut short at a line end: refused with the
// file, the line and the reason, encrypted or not, before anything is written.
// A sealed PRG: scrypt key, AES-256-GCM. It loads with its password only,
// and any changed byte, anywhere, is refused; the layout is the README's.
TEST_F(PrgFiles, SealedFilesLoadOnlyWholeAndWithTheirPassword) {
    const std::string file = dir.file("sealed.prg");
    const auto image = imageFor(kSingleV1, 1, 0);
    writePrgFile(file, image, std::string("open sesame"), kKeyText, true);
    const std::string text = TempDir::read(file);
    ASSERT_TRUE(isSealedText(text));
    ASSERT_EQ(text.substr(0, 21), "DRUMLO SEALED PRG 1\r\n");
    EXPECT_EQ(text.substr(21, 6), "0F0801");  // N = 2^15, r = 8, p = 1
    // The sealed text holds no plain Intel hex end record.
    EXPECT_EQ(text.find(":00000001FF"), std::string::npos);

    const auto loaded = read(file, targetFor(kSingleV1), std::string("open sesame"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->sealed && loaded->encrypted);
    EXPECT_TRUE(
        std::equal(image.bytes().begin(), image.bytes().end(), loaded->image.bytes().begin()));

    EXPECT_NE(refusal(file, targetFor(kSingleV1), std::string("open sesamE"))
                  .find("File failed to Decrypt - Please Check Password"),
              std::string::npos);
    // One hex digit changed in the salt, the ciphertext and the tag.
    for (const std::size_t at : {std::size_t{30}, text.size() / 2, text.size() - 3}) {
        std::string changed = text;
        // Swapping '0' and '1' keeps the text made of hex digits, so the refusal must come from
        // authentication and not from parsing.
        changed[at] = changed[at] == '0' ? '1' : '0';
        dir.write("changed.prg", changed);
        EXPECT_NE(refusal(dir.file("changed.prg"), targetFor(kSingleV1), std::string("open sesame"))
                      .find("File failed to Decrypt"),
                  std::string::npos)
            << at;
    }
    // A file asking scrypt for more than the reader allows is refused unread.
    std::string greedy = text;
    greedy.replace(21, 6, "140801");  // N = 2^20 at r = 8: 1 GiB
    dir.write("greedy.prg", greedy);
    EXPECT_NE(refusal(dir.file("greedy.prg"), targetFor(kSingleV1), std::string("open sesame"))
                  .find("scrypt cost"),
              std::string::npos);
    // The compatible form stays the default.
    writePrgFile(file, image, std::string("open sesame"), kKeyText);
    // Without the final sealed argument, the writer goes back to the compatible enciphered form.
    EXPECT_FALSE(isSealedText(TempDir::read(file)));
}

TEST_F(PrgFiles, ChangedOrCutShortFilesAreRefused) {
    const std::string plain = dir.file("e.prg");
    writePrgFile(plain, imageFor(kSingleV1, 1, 0), std::nullopt, kKeyText);
    std::string text = TempDir::read(plain);
    std::string changed = text;
    const auto eol = changed.find("\r\n");
    changed[eol - 3] = changed[eol - 3] == '0' ? '1' : '0';
    dir.write("changed.prg", changed);
    EXPECT_NE(refusal(dir.file("changed.prg"), targetFor(kSingleV1))
                  .find("changed.prg: line 1: record checksum is"),
              std::string::npos);

    // Half the lines, each whole: without its end record the copy is not whole.
    std::size_t cut = 0;
    // Cuts after total / 2 complete lines, so each line left is a whole record. Only the end
    // record and what follows are missing.
    for (int lines = 0, total = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
         lines < total / 2; ++lines) {
        cut = text.find("\r\n", cut) + 2;
    }
    dir.write("half.prg", text.substr(0, cut));
    const std::string cutShort = "the file ends before its end record (it is cut short)\rQuitting";
    EXPECT_NE(refusal(dir.file("half.prg"), targetFor(kSingleV1)).find(cutShort),
              std::string::npos);

    const std::string secret = dir.file("secret.prg");
    writePrgFile(secret, imageFor(kSingleV1, 1, 0), std::string("pw"), kKeyText);
    const std::string cipher = TempDir::read(secret);
    // Half the enciphered bytes, on a cipher block boundary.
    dir.write("half-secret.prg", cipher.substr(0, (cipher.size() / 2) / 32 * 32) + "\r\n");
    EXPECT_NE(refusal(dir.file("half-secret.prg"), targetFor(kSingleV1), "pw").find(cutShort),
              std::string::npos);
}

// A damaged chain of programs: every record of the file intact, the slot
// headers themselves wrong. A load would wipe the programmer and leave it
// with programs missing, so it is refused before anything is written, in
// every form of the file (sealing authenticates the bytes, not the chain).
TEST_F(PrgFiles, DamagedChainsAreRefusedNamingTheSlot) {
    struct Case {
        const char* name;
        Geometry g;
        int slots;
        int damaged;                        // 1-based
        std::optional<std::uint16_t> next;  // else the checksum is broken
        std::string reason;
    };
    // 9000 and 40000 exceed the 8192 and 32768 pages of storage, and 2049 is not a multiple of
    // 1024 pages per slot. Next-slot 0 points back at or before slot 1, which starts at page 0.
    const Case cases[] = {
        {"8-way checksum", k8WayV2, 2, 1, std::nullopt, "Slot 1: the header's checksum is wrong"},
        {"8-way next 0", k8WayV2, 2, 1, 0,
         "Slot 1: the next-slot address 0 does not lie behind the slot"},
        {"8-way next beyond", k8WayV2, 2, 1, 9000,
         "Slot 1: the next-slot address 9000 lies outside the storage"},
        {"8-way off a slot", k8WayV2, 3, 2, 2049,
         "Slot 2: the next-slot address 2049 is not on a slot boundary"},
        {"portable next beyond", kPortable, 3, 2, 40000,
         "Slot 2: the next-slot address 40000 lies outside the storage"},
        {"keyfob checksum", kKeyfob, 1, 1, std::nullopt, "Slot 1: the header's checksum is wrong"},
    };
    for (const auto& c : cases) {
        MemoryImage image = imageFor(c.g, c.slots, c.g.type);
        const std::uint32_t at =
            slotHeaderOffset(static_cast<ProgrammerType>(c.g.type), c.g.slot, c.damaged - 1);
        if (c.next) {
            image.set(at, static_cast<std::uint8_t>(*c.next & 0xFF));
            image.set(at + 1, static_cast<std::uint8_t>(*c.next >> 8));
            const std::uint32_t sumAt = headerChecksumByte(image, at);
            // Subtracting the new header sum from the checksum byte returns the total to 0. Only
            // the next-slot address is wrong after this.
            image.set(sumAt, static_cast<std::uint8_t>(image.at(sumAt) - headerSum(image, at)));
        } else {
            // Byte 6 is flipped and not rebalanced, so only the checksum is wrong.
            image.set(at + 6, static_cast<std::uint8_t>(image.at(at + 6) ^ 0x20));
        }
        PrgTarget target = targetFor(c.g);
        // The conversion always accepts, so any refusal of a portable file comes from the chain
        // check.
        target.portableConversion = [](MemoryImage&) { return true; };
        const std::string file = dir.file("chain.prg");
        for (const auto& [form, password, sealed] :
             {std::tuple{"plain", std::optional<std::string>{}, false},
              std::tuple{"enciphered", std::optional<std::string>{"pw"}, false},
              std::tuple{"sealed", std::optional<std::string>{"pw"}, true}}) {
            // The sealed form is written directly with sealPrgText, so the cost can be set to
            // ScryptCost{10, 1, 1}.
            if (sealed) {
                // Sealed at the lowest cost the reader takes, to keep the test quick.
                dir.write("chain.prg", sealPrgText(files::FileLoader::formatText(
                                                       image, files::SaveFormat::Intel),
                                                   *password, ScryptCost{10, 1, 1}));
            } else {
                writePrgFile(file, image, password, kKeyText);
            }
            // The reader wraps the reason with the file path. prgChainFault below returns the bare
            // reason for the same image.
            EXPECT_EQ(refusal(file, target, password),
                      "Error in Programmer (PRG) file\r" + file + ": " + c.reason + "\rQuitting")
                << c.name << ", " << form;
            EXPECT_EQ(prgChainFault(image, target.type, c.g.storage, c.g.slot, c.g.page), c.reason)
                << c.name;
        }
    }
    // The same files whole load, the portable in either page unit.
    for (const Geometry& g : {k8WayV2, kPortable, kKeyfob}) {
        // Three well-linked slots give an empty fault for each geometry.
        EXPECT_EQ(prgChainFault(imageFor(g, 3, g.type), static_cast<ProgrammerType>(g.type),
                                g.storage, g.slot, g.page),
                  "");
    }
    // Next-slot addresses are rewritten in 1024-byte units: 0x40800 / 1024 = 258, so slot s + 1 is
    // at (s + 1) * 258. Each checksum is rebalanced, and the chain must still be accepted.
    MemoryImage bigPages = imageFor(kPortable, 3, 5);
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint32_t at = s * static_cast<std::uint32_t>(kPortable.slot);
        const std::uint32_t next = (s + 1) * 258;
        bigPages.set(at, static_cast<std::uint8_t>(next & 0xFF));
        bigPages.set(at + 1, static_cast<std::uint8_t>(next >> 8));
        const std::uint32_t sumAt = headerChecksumByte(bigPages, at);
        bigPages.set(sumAt,
                     static_cast<std::uint8_t>(bigPages.at(sumAt) - headerSum(bigPages, at)));
    }
    EXPECT_EQ(prgChainFault(bigPages, ProgrammerType::Portable, kPortable.storage, kPortable.slot,
                            kPortable.page),
              "");
}

TEST(PasswordDialog, CopyAndLoadForms) {
    forms::PasswordDialogModel w;
    w.prepareCopy(ProgrammerType::EightWayV2);
    EXPECT_EQ(w.title(), "Do you want to encrypt the file?");
    EXPECT_EQ(w.prompt(), "Enter extra encryption password or leave blank for no password");
    EXPECT_EQ(w.okCaption(), "Yes");
    EXPECT_TRUE(w.offersLockTarget() && w.offersNo());
    w.lockTargetBoxChecked = true;
    w.onLockTargetClicked();
    EXPECT_TRUE(w.lockTarget);
    // A 40-character password is kept as its first 32 characters.
    w.setPassword(std::string(40, 'p'));
    w.accept();
    EXPECT_EQ(w.dialogResult, forms::DialogResult::Ok);
    EXPECT_EQ(w.password, std::string(32, 'p'));

    // Keyfobs cannot be locked: the box is hidden and its old tick ignored.
    w.prepareCopy(static_cast<ProgrammerType>(6));
    EXPECT_FALSE(w.offersLockTarget());
    EXPECT_FALSE(w.lockTarget);
    w.onLockTargetClicked();
    w.decline();
    EXPECT_EQ(w.dialogResult, forms::DialogResult::No);
    EXPECT_FALSE(w.lockTarget);

    // The next copy of another type shows the remembered choice.
    w.prepareCopy(static_cast<ProgrammerType>(5));
    EXPECT_EQ(w.lockTargetBoxChecked, w.lockTarget);

    w.prepareLoad();
    EXPECT_EQ(w.title(), "Enter password if needed");
    EXPECT_EQ(w.prompt(), "");
    EXPECT_EQ(w.okCaption(), "Ok");
    EXPECT_FALSE(w.offersNo() || w.offersLockTarget());
    // Switching to the load form keeps the password field's earlier text.
    EXPECT_EQ(w.passwordField, std::string(32, 'p'));  // the edit keeps its text
}

}  // namespace
}  // namespace drumlo::wholeunit
