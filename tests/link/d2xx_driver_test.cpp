// The D2XX backend over a model of the vendor's driver: identification and
// transfers through the driver's calls, its device list and locations, the
// EEPROM words, and what the user is told when the driver is missing or the
// cable is pulled.

#include <gtest/gtest.h>

#include "link/d2xx_driver.h"
#include "link/link_errors.h"
#include "link/programmer.h"
#include "link_rig.h"
#include "sim/d2xx_model.h"

namespace drumlo::testing {
namespace {

using link::D2xxDriver;
using link::ProgrammerError;
using sim::D2xxModel;

// The driver is given this function rather than the table itself, and it calls it when it needs
// the driver's entry points; the missing-driver test shows that a throw from such a function
// reaches identify() unchanged.
const link::D2xxFunctions& modelFunctions() {
    return D2xxModel::functions();
}

// One model programmer per target text, in the order given; the order sets their locations, so the
// first is listed at "111" and the second at "121".
std::vector<sim::VirtualOptions> units(std::initializer_list<const char*> targets) {
    std::vector<sim::VirtualOptions> out;
    for (const char* t : targets) out.push_back(sim::parseVirtualTarget(t));
    return out;
}

// A Programmer on the D2XX backend, over model programmers.
struct D2xxRig {
    // Members are built in declaration order, so prog, which takes references to driver, pacer,
    // prompt and id, must stay declared after them. An empty onlyAt chooses no location; a
    // location text makes the driver open only the programmer found there.
    explicit D2xxRig(std::initializer_list<const char*> targets, std::string onlyAt = {})
        : model(units(targets)),
          use(model),
          driver(&modelFunctions, std::move(onlyAt)),
          prog(driver, pacer, prompt, id,
               link::LinkEnvironment{DRUMLO_SHIPPED_DATA, testDataFolder(), "help@example.org"}) {}

    D2xxModel model;
    // Declared right after the model and before the driver, so it exists before the driver first
    // asks D2xxModel::functions() for its table.
    D2xxModel::Use use;
    D2xxDriver driver;
    link::VirtualPacer pacer;
    ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog;
};

// target is a virtual-target text for sim::parseVirtualTarget; type and pageSize are what
// identification must report for it.
struct KindCase {
    const char* target;
    ProgrammerType type;
    std::int32_t pageSize;
};

// Lets gtest name each parameter by its target text in test names and failure messages.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.target;
}

class D2xxTransfer : public ::testing::TestWithParam<KindCase> {};

TEST_P(D2xxTransfer, IdentifiesWritesAndReadsBackThroughTheDriver) {
    const KindCase& c = GetParam();
    D2xxRig rig({c.target});
    ASSERT_NO_THROW(rig.prog.identify());
    EXPECT_EQ(rig.id.type, c.type);
    ASSERT_EQ(rig.id.pageSize, c.pageSize);
    // Opened as the driver's guide sets up an MPSSE channel.
    EXPECT_EQ(rig.model.opens, 1);
    EXPECT_EQ(rig.model.resets, 1);
    // The USB transfer size the open sets is 64 KB, that is 65536 bytes.
    EXPECT_EQ(rig.model.usbTransferBytes, 65536u);
    EXPECT_EQ(rig.model.lastOpenHow, link::kD2xxOpenBySerialNumber);
    // Read and write timeouts are set together, each at least five seconds.
    EXPECT_GE(rig.model.lastReadTimeoutMs, 5000u);
    EXPECT_EQ(rig.model.lastReadTimeoutMs, rig.model.lastWriteTimeoutMs);

    const std::int32_t pages = 3;
    files::MemoryImage image(static_cast<std::uint32_t>(c.pageSize * pages));
    // Bytes follow i * 7 mod 256: on a 264-byte page, byte 528 (page 2, byte 0) holds 3696 mod 256
    // = 112.
    for (std::uint32_t i = 0; i < image.size(); ++i) image.set(i, static_cast<std::uint8_t>(i * 7));
    link::SlotWrite entry;
    entry.pageCount = pages;
    // Identification leaves the link open for the transfers.
    ASSERT_TRUE(rig.prog.storage().writeSlot(image, entry));
    // A one-page buffer; readBlock with offset 1 fills it with the whole of the page read.
    rig.prog.storage().readBuffer =
        std::make_unique<files::MemoryImage>(static_cast<std::uint32_t>(c.pageSize));
    // Page 2 must read back as the image's third page, so the page numbering of this read and of
    // the slot write line up; only every 37th byte is compared.
    ASSERT_TRUE(rig.prog.storage().readBlock(2, c.pageSize, 1));
    for (std::int32_t i = 0; i < c.pageSize; i += 37) {
        ASSERT_EQ(rig.prog.storage().readBuffer->at(static_cast<std::uint32_t>(i)),
                  image.at(static_cast<std::uint32_t>(2 * c.pageSize + i)));
    }
    rig.prog.close();
}

// The option text after a kind is passed as it stands to parseVirtualTarget.
INSTANTIATE_TEST_SUITE_P(
    Kinds, D2xxTransfer,
    ::testing::Values(KindCase{"single-v2", ProgrammerType::SingleV2, 264},
                      KindCase{"8way-v2,chip=H", ProgrammerType::EightWayV2, 512},
                      KindCase{"portable,stray-byte", ProgrammerType::Portable, 256}));

TEST(D2xxDevices, OneLinePerChipAtItsLocation) {
    // Two programmers listed in order; both lines are checked by their location texts.
    D2xxModel model(units({"8way-v2", "keyfob,chip=H"}));
    D2xxModel::Use use(model);
    const auto listed = D2xxDriver::attached(D2xxModel::functions());
    ASSERT_EQ(listed.size(), 2u);
    // Locations are shown as hexadecimal text without a prefix, so location 0x111 reads "111".
    EXPECT_EQ(listed[0].address, "111");
    EXPECT_EQ(listed[1].address, "121");
    EXPECT_EQ(listed[0].description, "Dual RS232 A");
    EXPECT_EQ(listed[0].serial, "ZOQA");
    EXPECT_FALSE(listed[1].inUse);
}

TEST(D2xxDevices, ChosenLocationOpensThatProgrammer) {
    // Location "121" is the second unit, so the keyfob is opened and not the 8-way that is listed
    // first.
    D2xxRig rig({"8way-v2", "keyfob"}, "121");
    ASSERT_NO_THROW(rig.prog.identify());
    EXPECT_EQ(rig.id.type, ProgrammerType::Keyfob);
    // Every programmer's serial is the same: only the location says which.
    EXPECT_EQ(rig.model.lastOpenHow, link::kD2xxOpenByLocation);
}

TEST(D2xxDevices, SeveralAttachedTheFirstIsOpenedByItsLocation) {
    // No location is chosen, so the first listed programmer, the portable, is opened.
    D2xxRig rig({"portable", "keyfob"});
    ASSERT_NO_THROW(rig.prog.identify());
    EXPECT_EQ(rig.id.type, ProgrammerType::Portable);
    EXPECT_EQ(rig.model.lastOpenHow, link::kD2xxOpenByLocation);
}

TEST(D2xxDevices, NothingAtTheChosenLocationIsNoDevice) {
    // "999" matches no listed location. The one scripted answer to the prompt is No, and
    // identify() then ends with this error.
    D2xxRig rig({"portable"}, "999");
    rig.prompt.answers = {PromptButton::No};
    EXPECT_THROW(
        {
            try {
                rig.prog.identify();
            } catch (const ProgrammerError& e) {
                EXPECT_STREQ(e.what(), "No USB devices found!");
                throw;
            }
        },
        ProgrammerError);
}

// A driver whose only device another program holds open: flagged open,
// its strings and location not read.
link::D2xxStatus DRUMLO_D2XX_CALL oneDevice(std::uint32_t* count) {
    *count = 1;
    // Reports exactly one device; a status of 0 is success.
    return 0;
}
link::D2xxStatus DRUMLO_D2XX_CALL heldElsewhere(std::uint32_t, std::uint32_t* flags,
                                                std::uint32_t* type, std::uint32_t* id,
                                                std::uint32_t* location, char* serial,
                                                char* description, link::D2xxHandle* handle) {
    *flags = link::kD2xxFlagOpened;
    *type = link::kD2xxDevice2232C;
    *id = 0;
    *location = 0;
    // The buffers passed in must be writable: the strings are written here as empty, and the
    // location as 0.
    serial[0] = '\0';
    description[0] = '\0';
    *handle = nullptr;
    return 0;
}

TEST(D2xxDevices, HeldByAnotherProgramIsListedAndToldAsSuch) {
    // Static, because the non-capturing lambda below can only reach a local that is static; only
    // the two entries set here are needed for the listing.
    static link::D2xxFunctions held;
    held.FT_CreateDeviceInfoList = &oneDevice;
    held.FT_GetDeviceInfoDetail = &heldElsewhere;
    const auto listed = D2xxDriver::attached(held);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].inUse);

    D2xxDriver driver([]() -> const link::D2xxFunctions& { return held; });
    link::VirtualPacer pacer;
    ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog(driver, pacer, prompt, id,
                          link::LinkEnvironment{DRUMLO_SHIPPED_DATA, testDataFolder(), "x"});
    try {
        prog.identify();
        FAIL() << "identified a programmer held by another program";
    } catch (const ProgrammerError& e) {
        // Lines are split with \r, as the message is shown to the user.
        EXPECT_STREQ(e.what(),
                     "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software "
                     "holding USB port");
    }
}

TEST(D2xxFaults, MissingDriverIsTheLinksErrorWithItsReason) {
    const std::string missing =
        "The FTDI D2XX driver is not installed: neither ftd2xx.dll nor ftd2xx64.dll can be loaded.";
    // The function yielding the table throws, as it would when neither library loads.
    D2xxDriver driver([&]() -> const link::D2xxFunctions& { throw ProgrammerError(missing); });
    link::VirtualPacer pacer;
    ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog(driver, pacer, prompt, id,
                          link::LinkEnvironment{DRUMLO_SHIPPED_DATA, testDataFolder(), "x"});
    try {
        prog.identify();
        FAIL() << "identified without a driver";
    } catch (const ProgrammerError& e) {
        EXPECT_EQ(e.what(), missing);
    }
    // The driver error goes up as it is, with no prompt shown first.
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(D2xxFaults, CablePulledDuringAReadFailsIt) {
    D2xxRig rig({"8way-v2"});
    ASSERT_NO_THROW(rig.prog.identify());
    // The cable goes after identification, so it is the read that meets the lost device.
    rig.model.unit(0).unplug();
    rig.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(512u);
    bool ok = true;
    // A lost device may end as a false return or as a ProgrammerError; both count as failure here.
    try {
        ok = rig.prog.storage().readBlock(0, 512, 1);
    } catch (const ProgrammerError&) {
        ok = false;
    }
    EXPECT_FALSE(ok);
    rig.prog.close();
}

TEST(D2xxFaults, ProductIdChangedThroughEepromWords) {
    D2xxRig rig({"single-v2,pid=6001"});
    // The prompt about the product id is answered Yes, so open() rewrites it through the EEPROM
    // words.
    rig.prompt.answers = {PromptButton::Yes};
    rig.prog.open();
    EXPECT_EQ(rig.model.unit(0).productId(), 0x6010);
    const auto& words = rig.model.unit(0).chip().eeprom();
    // The last EEPROM word is the checksum of all the words before it, so the rewrite keeps the
    // EEPROM consistent.
    EXPECT_EQ(
        link::ftdiEepromChecksum(std::span<const std::uint16_t>(words.data(), words.size() - 1)),
        words.back());
    rig.prog.close();
}

TEST(D2xxFaults, RefusedEepromWriteLeavesTheProductId) {
    // The unit refuses the EEPROM write, so even with Yes answered the product id stays as it was.
    D2xxRig rig({"single-v2,pid=6001,pid-write-fails"});
    rig.prompt.answers = {PromptButton::Yes};
    rig.prog.open();
    EXPECT_EQ(rig.model.unit(0).productId(), 0x6001);
    rig.prog.close();
}

TEST(D2xxLocation, TextAndBack) {
    EXPECT_EQ(link::d2xxLocationText(0x111), "111");
    EXPECT_EQ(link::d2xxLocationText(0x2A01), "2A01");
    // Parsing takes hexadecimal with or without 0x, in either case; empty text, a bare prefix, a
    // dotted path and 11 digits (more than 32 bits) give no value.
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {{"111", 0x111},
                 {"0x2a01", 0x2A01},
                 {"2A01", 0x2A01},
                 {"", std::nullopt},
                 {"0x", std::nullopt},
                 {"1-4.2", std::nullopt},
                 {"12345678901", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(link::d2xxLocationFrom(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace drumlo::testing
