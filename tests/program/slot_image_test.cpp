// Header composition and image assembly, read from the slot image an upload
// builds (no writer): each family's layout from small fixture files, the
// units per programmer type, the checksums and every refusal.

#include <gtest/gtest.h>

#include <string>

#include "program/header_compose.h"
#include "program/upload_bench.h"
#include "storage/slot_header.h"

namespace drumlo::program {
namespace {

using storage::SlotHeader;
// Device name shared by classicProgram and the flash-length test. The header keeps only its first
// 12 characters, as the device-name field check shows.
constexpr const char* kMega328 = "ATmega328/A/P/PA";

// resize both pads with spaces and cuts a longer string down to n. So the result always matches a
// fixed-width header field that is filled with spaces.
std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Reads n header bytes, starting at from, as characters so they can be compared with fixed-width
// text fields.
std::string text(const UploadBench& b, std::size_t from, std::size_t n) {
    const auto v = b.bytes(from, n);
    return {v.begin(), v.end()};
}

// ATmega328 with 1024 bytes of flash data and one EEPROM byte.
void classicProgram(UploadBench& b) {
    b.device(kMega328);
    b.w.setup.setProgramFuses(true);
    b.w.setup.setMatchDeviceId(true);
    b.w.setup.onIspClockChosen(1);
    // The second chunk is 16 bytes ending at 0x3FF. So the last flash data byte is at 1023 and the
    // flash part spans 1024 bytes, which the later length and checksum checks rely on.
    b.flash({{0, {0x0C, 0x94}}, {0x3F0, Bytes(16, 0x21)}});
    b.eeprom({{0, {0x42}}});
}

TEST(ClassicLayout, IspProgramWithEepromOnASingleProgrammer) {
    UploadBench b(kSingleV1);
    classicProgram(b);
    // Printing the prompt texts shows which message stopped the build if it was refused.
    ASSERT_EQ(b.add(), UploadResult::Built) << ::testing::PrintToString(b.texts());
    const SlotHeader& h = b.ctx.header;

    // The first two bytes are 0xFF, 0xFF. They are followed by 0x0400 stored low byte first, which
    // is 1024.
    EXPECT_EQ(b.bytes(0, 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x04, 0x00}));  // 1024 pages of 264
    EXPECT_EQ(text(b, 6, 32), padded("001 Blink", 32));
    EXPECT_EQ(text(b, 39, 20), padded("flash.hex", 20));
    EXPECT_EQ(text(b, 59, 12), "ATmega328/A/");
    EXPECT_EQ(text(b, 71, 12), padded("eeprom.hex", 12));
    EXPECT_EQ(b.at(83), 5);
    EXPECT_EQ(b.bytes(84, 3), (Bytes{0x1E, 0x95, 0x0F}));
    EXPECT_EQ(b.bytes(143, 3), (Bytes{0x1E, 0x95, 0x14}));
    EXPECT_EQ(b.bytes(87, 3), (Bytes{8, 0, 0}));        // device pages of 128
    EXPECT_EQ(b.bytes(90, 2), (Bytes{16, 0}));          // bytes up to the last data
    // The 240-byte header plus 1024 flash bytes is 1264 bytes. The next multiple of 264 is 5 × 264
    // = 1320, stored low byte first as 0x28, 0x05.
    EXPECT_EQ(b.bytes(96, 3), (Bytes{0x28, 0x05, 0}));  // 1320 = 1264 rounded to 264
    EXPECT_EQ(b.at(159), 0xFF);
    EXPECT_EQ(b.at(99), 2);
    EXPECT_EQ(b.at(100), storage::classic_flags::kEepromFile);
    EXPECT_EQ(b.at(101), 2);
    EXPECT_EQ(b.at(102), 3);
    EXPECT_EQ(b.bytes(103, 16), (Bytes{0xAC, 0xA0, 0x00, 0x62, 0xAC, 0xA8, 0x00, 0xD9, 0xAC, 0xA4,
                                       0x00, 0xFF, 0xFF, 0x62, 0xD9, 0xFF}));
    EXPECT_EQ(b.bytes(119, 12),
              (Bytes{0x50, 0x00, 0x00, 0x62, 0x58, 0x08, 0x00, 0xD9, 0x50, 0x08, 0x00, 0xFF}));
    EXPECT_EQ(b.at(131), 0x24);  // always set + match device ID
    EXPECT_EQ(b.at(132), storage::interface_flags::kSecondSignature);
    EXPECT_EQ(b.at(133), 0xFF);
    EXPECT_EQ(b.bytes(136, 4), (Bytes{9, 5, 9, 5}));
    EXPECT_EQ(b.at(141), 255);
    EXPECT_EQ(b.at(146), 0x80);
    EXPECT_EQ(b.at(157), 0xC1);
    EXPECT_EQ(b.at(158), 0);
    EXPECT_EQ(b.bytes(229, 8), Bytes(8, 0xFF));
    EXPECT_EQ(b.bytes(238, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_TRUE(h.checksumValid());
    // With no serial number the checksum sits at 237. The serial-number test shows it moving to
    // 233.
    EXPECT_EQ(h.checksumOffset(), 237u);

    // The image: header, flash at 240, EEPROM at its offset; flash checksum.
    EXPECT_EQ(b.image(0, 240), Bytes(h.bytes().begin(), h.bytes().end()));
    EXPECT_EQ(b.image(240, 2), (Bytes{0x0C, 0x94}));
    // The single EEPROM byte lands at the EEPROM offset of 1320, and the byte after it stays at
    // the erased value 0xFF.
    EXPECT_EQ(b.image(1320, 2), (Bytes{0x42, 0xFF}));
    const auto flash = b.image(240, 1024);
    // The balancing byte is computed over exactly the 1024 flash bytes that follow the header.
    EXPECT_EQ(b.at(142), storage::balancingByte(flash));
    const auto& e = *b.ctx.newProgramEntry;
    EXPECT_EQ(e.firstPage(), 0);
    EXPECT_EQ(e.nextPage(), 0xFFFFF);
    EXPECT_EQ(e.pageCount(), 6);  // (1320 + 264) / 264
    EXPECT_EQ(e.header(), h);
    // The last assembled image is left in the data folder.
    EXPECT_TRUE(std::filesystem::exists(b.ctx.dataFolder + "/zoqhex.hex"));
}

TEST(ClassicLayout, EightWayUnitsAndEraseExtent) {
    // Runs the build once erasing only the pages used and once erasing the whole slot. The header
    // bytes checked here are expected to be the same both times, and only the entry's page count
    // differs.
    for (const bool wholeSlot : {false, true}) {
        UploadBench b(kEightWayV1);
        classicProgram(b);
        b.w.setup.setEraseWholeSlot(wholeSlot);
        ASSERT_EQ(b.add(), UploadResult::Built);
        EXPECT_EQ(b.bytes(0, 6),
                  (Bytes{0x00, 0x02, 0x00, 0x00, 0x02, 0x00}));            // next 512, 512 pages
        // The 1264 bytes of header and flash, rounded up to 512-byte pages, give 1536. That is
        // page 3 counted from the slot start, and the EEPROM byte is found there.
        EXPECT_EQ(b.bytes(96, 3), (Bytes{3, 0, 0}));                       // page 3 = byte 1536
        EXPECT_EQ(b.at(132), storage::interface_flags::kSecondSignature);  // no reset pulse box
        EXPECT_EQ(b.at(158), 2);
        EXPECT_EQ(b.image(1536, 1), Bytes{0x42});
        // Pages 0 to 3 hold the header, the flash and the EEPROM byte, hence 4. Erasing the whole
        // slot claims all 512 pages.
        EXPECT_EQ(b.ctx.newProgramEntry->pageCount(), wholeSlot ? 512 : 4);
    }
}

TEST(ClassicLayout, ThirdVersionCountsEepromInPages) {
    UploadBench b(kEightWayV3);
    classicProgram(b);
    // An EEPROM byte at offset 20 pushes the EEPROM extent past 16 bytes. The expectation counts
    // it as 32 bytes, that is 8 units of 4.
    b.eeprom({{20, {0x42}}});
    ASSERT_EQ(b.add(), UploadResult::Built);
    EXPECT_EQ(b.bytes(90, 2), (Bytes{8, 0}));  // 32 bytes in pages of 4
    EXPECT_EQ(b.at(159), 4);
}

TEST(ClassicLayout, CountLimitLockAndSerialNumber) {
    UploadBench b(kEightWayV3);
    classicProgram(b);
    b.w.setup.setLimitPrograms(true);
    b.w.setup.optionsBox.programCountField.setValue(300);
    b.w.setup.setLockProgrammer(true);
    // The lock option raises a confirmation, and the scripted Yes lets the build continue. The
    // expected text is the first prompt shown.
    b.w.prompt.answers = {PromptButton::Yes};
    auto& s = b.w.settings;
    s.serialNumberUsed = true;
    s.serialLocation = 0x0102;
    s.serialStart = 0x11223344;
    s.serialLength = 4;
    s.serialLsbFirst = false;
    ASSERT_EQ(b.add(), UploadResult::Built);
    EXPECT_EQ(b.texts().front(),
              "Locked Programmer Option is Checked.\rThis will Lock programmer and prevent further "
              "loads or Copy\rOnly last slot should be locked to lock Programmer\r\rDo you want to "
              "Continue?");
    // The count limit of 300 is stored high byte first as 0x012C.
    EXPECT_EQ(b.bytes(238, 2), (Bytes{0x01, 0x2C}));
    EXPECT_EQ(b.at(131), 0x20 | 0x04 | 0x08 | 0x10);
    // Serial block: length 4, then a fixed byte, then location 0x0102 low byte first, then the
    // checksum byte read back from the image, then the start value high byte first because
    // serialLsbFirst is false.
    EXPECT_EQ(b.bytes(229, 9), (Bytes{4, 0xF8, 0x02, 0x01, b.at(233), 0x11, 0x22, 0x33, 0x44}));
    // The serial block sits where the checksum otherwise goes, so the checksum moves from 237 to
    // 233 and the serial start follows it.
    EXPECT_EQ(b.ctx.header.checksumOffset(), 233u);
    EXPECT_TRUE(b.ctx.header.checksumValid());
}

TEST(ClassicLayout, JtagWithTheJtag2561Mark) {
    UploadBench b(kSingleV2);
    b.family(Family::Jtag);
    b.device("ATmega2561");
    b.w.setup.onJtagSpeedChosen(2);
    b.w.setup.setResetPulse(true);
    b.flash({{0, {0x01}}});
    ASSERT_EQ(b.add(), UploadResult::Built);
    namespace itf = storage::interface_flags;
    EXPECT_EQ(b.at(132),
              itf::kJtag | itf::kTpiOrJtag2561 | itf::kLargeFlash | itf::kResetPulseOffDelay);
    EXPECT_EQ(b.at(99), 10);
    EXPECT_EQ(b.at(101), 5);  // 256-byte pages on a device above 128 KiB
    // A page count of 1 in the low byte.
    EXPECT_EQ(b.bytes(87, 3), (Bytes{1, 0, 0}));
    EXPECT_EQ(b.bytes(84, 3), (Bytes{0x1E, 0x98, 0x02}));
    EXPECT_EQ(b.bytes(90, 2), (Bytes{0, 0}));
    // With no EEPROM data the EEPROM name field holds 0xFF, not spaces.
    EXPECT_EQ(b.bytes(71, 12), Bytes(12, 0xFF));  // no EEPROM data
    EXPECT_EQ(b.at(100), storage::classic_flags::kNoEepromFile);
}

TEST(ExtendedLayout, XmegaPdiWithBootSection) {
    UploadBench b(kEightWayV2);
    b.family(Family::Pdi);
    b.device("ATxmega128A1");
    b.w.setup.setProgramFuses(true);
    // 131072 is the first byte past this device's application section, so the second chunk is
    // boot-section data and fills the boot fields.
    b.flash({{0, {0x01, 0x02}}, {131072, {0xAA, 0xBB}}});
    ASSERT_EQ(b.add(), UploadResult::Built) << ::testing::PrintToString(b.texts());
    const auto& d = b.w.data;
    EXPECT_EQ(b.at(131), 0x60);
    EXPECT_EQ(b.at(132), 0x00);
    EXPECT_EQ(b.at(133), storage::extended_flags::kAlwaysSet);
    EXPECT_EQ(b.bytes(59, 6), (Bytes{d.extFuse3.value(), d.extFuse2.value(), d.lowFuse.value(),
                                     0xFF, d.highFuse.value(), d.extFuse.value()}));
    EXPECT_EQ(b.at(65), 32);
    EXPECT_EQ(b.bytes(66, 2), (Bytes{0x00, 0x02}));
    // 2, 0, 0 is page 2 stored low byte first. With 512-byte pages that is byte 1024, which the
    // image check below confirms.
    EXPECT_EQ(b.bytes(68, 3), (Bytes{2, 0, 0}));  // boot data on page 2
    EXPECT_EQ(b.bytes(87, 3), (Bytes{1, 0, 0}));
    EXPECT_EQ(b.bytes(96, 3), (Bytes{2, 0, 0}));
    EXPECT_EQ(b.bytes(99, 5), (Bytes{1, 0, 0, 6, 1}));  // pages, EEPROM pages, fuses, boot pages
    EXPECT_EQ(text(b, 110, 14), padded("ATxmega128A1", 14));
    EXPECT_EQ(b.at(134), 2);
    EXPECT_EQ(b.bytes(135, 3), (Bytes{0x00, 0x00, 0x82}));
    EXPECT_EQ(b.at(165), 0xFF);

    // Rebuilds the application plus boot flash with the same four bytes. The section checksums are
    // then computed independently and compared with the ones the header holds.
    files::MemoryImage flash(131072 + 8192);
    flash.set(0, 1);
    flash.set(1, 2);
    flash.set(131072, 0xAA);
    flash.set(131073, 0xBB);
    storage::SlotHeader expected;
    expected.setXmegaSectionChecksums(
        storage::xmegaSectionChecksum(flash.bytes().subspan(0, 131072)),
        storage::xmegaSectionChecksum(flash.bytes().subspan(131072)));
    EXPECT_EQ(b.ctx.header.xmegaSectionChecksumBytes(), expected.xmegaSectionChecksumBytes());
    // The boot data sits at page 2 of 512-byte pages, byte 1024, and the byte after the two data
    // bytes stays erased.
    EXPECT_EQ(b.image(1024, 3), (Bytes{0xAA, 0xBB, 0xFF}));
    EXPECT_TRUE(b.ctx.header.checksumValid());
}

// The device sizes leave out header, user row and padding: with flash,
// EEPROM, user row and boot section all full the data reach past them, and
// every page holding data must still be written.
TEST(ExtendedLayout, XmegaWritesEveryPageThatHoldsData) {
    UploadBench b(kEightWayV2);
    b.family(Family::Pdi);
    b.device("ATxmega128A1");
    // Bytes at the first and last application addresses and at the last boot address make both
    // flash sections reach their ends.
    b.flash({{0, {0x01}}, {131071, {0x02}}, {131072 + 8191, {0x03}}});
    b.eeprom({{2047, {0x04}}});
    auto& d = b.w.data;
    d.programUserRow = true;
    d.userRowSize = 512;
    d.userRowFile = b.dir.file("user.hex");
    d.userRow.set(0, 0x55);
    ASSERT_EQ(b.add(), UploadResult::Built) << ::testing::PrintToString(b.texts());
    // 0x05, 0x01 is 0x0105 = 261 read low byte first. 261 × 512 is where the user-row byte appears
    // in the image.
    EXPECT_EQ(b.bytes(93, 3), (Bytes{0x05, 0x01, 0}));  // user row on page 261
    EXPECT_EQ(b.image(261 * 512, 1), Bytes{0x55});
    EXPECT_EQ(text(b, 143, 14), padded("user.hex", 14));
    EXPECT_EQ(b.at(131) & storage::option_flags::kUserRow, storage::option_flags::kUserRow);
    EXPECT_EQ(b.at(101), 64);  // 2048 EEPROM bytes in pages of 32
    std::uint32_t last = 0;
    // Scans for the highest byte in the assembled image that is not 0xFF. The next check shows
    // this is the last boot-section byte.
    for (std::uint32_t i = 0; i < b.ctx.slotImage.size(); ++i) {
        if (b.ctx.slotImage.at(i) != 0xFF) last = i;
    }
    EXPECT_EQ(b.image(last, 1), Bytes{0x03});
    const auto pages = static_cast<std::uint32_t>(b.ctx.newProgramEntry->pageCount());
    // The page count must cover the page that holds the last data byte, so pages × 512 must exceed
    // its offset.
    EXPECT_GT(pages * 512, last);
    EXPECT_EQ(pages, 278u);  // the device sizes alone would give 276
}

TEST(ExtendedLayout, TpiProgram) {
    for (const bool v3 : {false, true}) {
        UploadBench b(v3 ? kEightWayV3 : kSingleV1);
        b.family(Family::Tpi);
        b.device("ATtiny10");
        b.w.setup.setProgramFuses(true);
        b.w.setup.onPdiTpiBaudChosen(1);
        b.w.data.lowFuse = 0xFE;
        b.flash({{0, {1, 2, 3}}});
        ASSERT_EQ(b.add(), UploadResult::Built);
        EXPECT_EQ(b.at(132), storage::interface_flags::kTpiOrJtag2561);
        // HVP entry is offered on third-version programmers only; unticked it sets bit 5.
        EXPECT_EQ(b.at(133), v3 ? 0x28 : 0x08);
        EXPECT_EQ(b.bytes(59, 6), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(b.at(65), 0xFF);
        EXPECT_EQ(b.bytes(66, 2), (Bytes{2, 0}));
        EXPECT_EQ(b.bytes(99, 4), (Bytes{8, 0, 0xFF, 1}));  // 16 bytes in pages of 2; one fuse
        EXPECT_EQ(b.at(134), 4);
        EXPECT_EQ(b.bytes(135, 3), (Bytes{0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(text(b, 110, 14), padded("ATtiny10", 14));
    }
}

TEST(ExtendedLayout, UpdiWith12VoltPulseAndAvrLockValue) {
    struct Case {
        ProgrammerKind kind;  // third-version programmers list the AVR Dx devices
        std::string lock;
        std::uint8_t stored;
        int speed;
        std::uint8_t clock;
    };
    // The "C5" case expects 0xFF in the lock byte and a different clock byte for speed 2. The
    // keyfob case shows the clock byte also depends on the programmer kind.
    for (const Case& c : {Case{kSingleV3, "5C", 0x5C, 0, 4}, Case{kSingleV3, "C5", 0xFF, 2, 39},
                          Case{kKeyfobV3, "5C", 0x5C, 0, 10}}) {
        UploadBench b(c.kind);
        b.family(Family::Updi);
        b.device("AVR64DD28");
        b.w.setup.setProgramFuses(true);
        b.w.setup.setVerifyFlash(true);  // "Apply 12V Pulse"
        b.w.setup.onUpdiBaudChosen(c.speed);
        auto& d = b.w.data;
        // Nine distinct values from 0x10 to 0x18 show where each fuse lands: the first six at 59
        // and the last three at 138.
        for (std::size_t i = 0; i < 9; ++i) d.updiFuses[i] = static_cast<std::uint8_t>(0x10 + i);
        d.lockBits = fuseFromText(c.lock);
        b.flash({{0, {1}}});
        b.eeprom({{0, {7}}});
        ASSERT_EQ(b.add(), UploadResult::Built) << ::testing::PrintToString(b.texts());
        namespace ext = storage::extended_flags;
        // All four extended flags are expected for this AVR Dx device once the 12 V pulse box is
        // ticked.
        EXPECT_EQ(b.at(133), ext::kPulse12V | ext::kNeeds12V | ext::kAlwaysSet | ext::kAvrDx);
        EXPECT_EQ(b.at(132), storage::interface_flags::kUpdi);
        EXPECT_EQ(b.at(92), c.stored);
        EXPECT_EQ(b.bytes(59, 6), (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
        EXPECT_EQ(b.bytes(138, 3), (Bytes{0x16, 0x17, 0x18}));
        EXPECT_EQ(b.at(102), 9);
        EXPECT_EQ(b.at(134), c.clock);
        EXPECT_EQ(b.at(101), 1);  // 16 EEPROM bytes in pages of 32, rounded up
        EXPECT_EQ(b.bytes(90, 2), (Bytes{16, 0}));
        EXPECT_EQ(b.bytes(135, 3), (Bytes{0xFF, 0xFF, 0xFF}));
    }
}

TEST(KeyfobLayout, NoHeaderInTheImage) {
    UploadBench b(kKeyfob);
    classicProgram(b);
    ASSERT_EQ(b.add(), UploadResult::Built);
    // Without a header, flash data begins at image offset 0 instead of 240.
    EXPECT_EQ(b.image(0, 2), (Bytes{0x0C, 0x94}));      // flash data from offset 0
    // 0x00, 0x04 read low byte first is 1024. That is the flash span here, and also the EEPROM
    // offset in the next field.
    EXPECT_EQ(b.bytes(87, 3), (Bytes{0x00, 0x04, 0}));  // 1024 bytes
    EXPECT_EQ(b.bytes(96, 3), (Bytes{0x00, 0x04, 0}));  // EEPROM at byte 1024
    EXPECT_EQ(b.image(1024, 1), Bytes{0x42});
    EXPECT_EQ(b.ctx.newProgramEntry->pageCount(), 256);
    EXPECT_EQ(b.ctx.newProgramEntry->header(), b.ctx.header);
    EXPECT_EQ(b.at(158), 4);
}

TEST(FlashLength, LastDataRoundedToRowAndPage) {
    UploadBench b(kEightWayV1);
    b.device(kMega328);
    b.flash({{0x1234, {0x00}}});
    ASSERT_EQ(b.add(), UploadResult::Built);
    // The only data byte is at 0x1234, so the data span 0x1235 bytes. The next multiple of 128 is
    // 0x1280, stored as 37 units of 128.
    EXPECT_EQ(b.ctx.header.flashLength(), 0x1280u / 128);

    UploadBench erased(kEightWayV1);
    erased.device(kMega328);
    // A byte equal to the erased value 0xFF counts as no data. This leaves a flash length of 0 and
    // a checksum byte of 0.
    erased.flash({{0x100, {0xFF}}});
    ASSERT_EQ(erased.add(), UploadResult::Built);
    EXPECT_EQ(erased.bytes(87, 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(erased.at(142), 0);
}

TEST(Refusals, EveryMessage) {
    struct Case {
        const char* what;
        std::function<void(UploadBench&)> arrange;
        std::string message;
    };
    // Each case starts from the valid classic program and breaks one input. Every case is expected
    // to be refused with its own message.
    const std::vector<Case> cases = {
        {"locked", [](UploadBench& b) { b.w.data.locked = true; }, kProgrammerLockedReload},
        {"no flash", [](UploadBench& b) { b.w.setup.onFlashFileEdited(""); }, kNoFlashOrElf},
        {"empty slot", [](UploadBench& b) { b.ctx.slotField = "002 Empty"; }, kEmptySlotUseReplace},
        {"demo 8-way", [](UploadBench& b) { b.ctx.flags.isDemo = true; }, kNoProgrammerData},
        {"no description", [](UploadBench& b) { b.w.setup.filesBox.descriptionField.text.clear(); },
         kEnterDescription},
        {"placeholder",
         [](UploadBench& b) { b.w.setup.filesBox.descriptionField.text = kDescriptionPlaceholder; },
         kEnterDescription},
        {"ELF without data",
         [](UploadBench& b) {
             b.w.setup.onFlashFileEdited("");
             b.w.setup.onEepromFileEdited("");
             b.w.data.elfFile = "/tmp/app.elf";
         },
         kElfWithoutData},
        {"missing file", [](UploadBench& b) { b.w.setup.setFlashFile(b.dir.file("missing.hex")); },
         "Error opening Flash File\r"},
        {"too large",
         [](UploadBench& b) {
             // Address 40000 lies past the 32768-byte flash that the message names for this
             // device.
             b.flash({{40000, {1}}});
         },
         "Error opening Flash File\rFile too large for device Flash size (32768 bytes) or file "
         "is corrupted\r"},
        {"unknown type", [](UploadBench& b) { b.ctx.target = standardTarget({}); },
         kNoProgrammerType},
    };
    for (const auto& c : cases) {
        UploadBench b(kEightWayV1);
        classicProgram(b);
        c.arrange(b);
        // A refusal returns NotRun. Matching only the start of the last message lets extra text
        // follow it.
        EXPECT_EQ(b.add(), UploadResult::NotRun) << c.what;
        ASSERT_FALSE(b.texts().empty()) << c.what;
        EXPECT_TRUE(b.texts().back().starts_with(c.message))
            << c.what << ": " << ::testing::PrintToString(b.texts());
    }
}

TEST(Refusals, SlotTooSmall) {
    UploadBench b(kKeyfob);
    b.device("ATmega128");
    // A single byte at 0x10000 puts the data beyond 64 KiB. The keyfob slot cannot hold that, and
    // the message cites the 4096-byte EEPROM overhead.
    b.flash({{0x10000, {1}}});
    EXPECT_EQ(b.add(), UploadResult::NotRun);
    EXPECT_EQ(b.texts().back(),
              "File Size Warning\rSpace needed is larger than slot Size - 64KB\rProgrammer needs "
              "4096B overhead for EEPROM");
}

TEST(Refusals, DeclinedQuestionsBuildNothing) {
    {
        UploadBench b(kSingleV2);
        classicProgram(b);
        b.w.setup.setLockProgrammer(true);
        b.w.prompt.answers = {PromptButton::No};
        // On this single-slot programmer the lock question leaves out the "Only last slot" line
        // that the eight-way text carries.
        EXPECT_EQ(b.add(), UploadResult::NotRun);
        EXPECT_EQ(b.texts().back(),
                  "Locked Programmer Option is Checked.\rThis will Lock programmer and prevent "
                  "further loads or Copy\r\r\rDo you want to Continue?");
        // A declined question stops before assembly, so the slot image stays empty.
        EXPECT_EQ(b.ctx.slotImage.size(), 0u);
    }
    {
        UploadBench b(kEightWayV2);
        b.family(Family::Jtag);
        b.device("ATxmega128A1");
        // JTAG on this device with the high fuse 0xFF raises the JTAGEN question, and the scripted
        // No refuses the build.
        b.w.data.highFuse = 0xFF;
        b.flash({{0, {1}}});
        b.w.prompt.answers = {PromptButton::No};
        EXPECT_EQ(b.add(), UploadResult::NotRun);
        EXPECT_EQ(b.texts().back(), kJtagenQuestion);
        EXPECT_EQ(b.ctx.slotImage.size(), 0u);
    }
}

TEST(Refusals, ReplaceNeedsANewDescription) {
    UploadBench b(kEightWayV1);
    classicProgram(b);
    b.w.setup.filesBox.descriptionField.text = "Empty";
    // Replace refuses the description "Empty" and asks for a new one.
    EXPECT_EQ(replaceProgram(b.ctx), UploadResult::NotRun);
    EXPECT_EQ(b.texts().back(), kNewDescription);
}

TEST(HexBytes, DecodesPairsAndRefusesOthers) {
    SlotHeader h;
    h.setFuseWriteInstruction(SlotHeader::Fuse::Low, hexBytes<4>("ACa0005c"));
    EXPECT_EQ(h.fuseWriteInstruction(SlotHeader::Fuse::Low),
              (std::array<std::uint8_t, 4>{0xAC, 0xA0, 0x00, 0x5C}));
    // Non-hex characters, and a string shorter than two characters per byte, both throw
    // invalid_argument. Mixed-case hex is accepted.
    EXPECT_THROW(hexBytes<2>("XX00"), std::invalid_argument);
    EXPECT_THROW(hexBytes<2>("00"), std::invalid_argument);
}

}  // namespace
}  // namespace drumlo::program
