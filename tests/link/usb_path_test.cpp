// The real USB backend (LibFtdiDriver on Debian's unmodified libftdi) against
// the USB model of the FT2232: that libftdi really runs on the model, how
// interfaces are listed and opened, each way an open is refused, a silent
// chip, transfers cut short, and a product-ID change cut by an unplug.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "link/ftdi_eeprom.h"
#include "link/libftdi_driver.h"
#include "link_rig.h"
#include "sim/modelled_interface.h"
#include "sim/usb_model.h"

namespace drumlo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using link::UsbStatus;

const char* const kNoPermission =
    "no permission to open the USB interface; install packaging/60-drumlo.rules";
const char* const kBusy =
    "the USB interface is held by another program; close that program and try again";
const char* const kNoSync =
    "the USB interface does not answer MPSSE commands; unplug it and plug it in again";

std::string openError(LinkRig& rig) {
    try {
        rig.prog.open();
    } catch (const link::ProgrammerError& e) {
        return e.what();
    }
    return "opened";
}

// Devices at addresses of their own on bus 5, each a virtual programmer's
// chip (or an FT232R), for the tests of listing.
struct Bus {
    void add(const std::string& target, std::vector<std::uint8_t> ports) {
        sim::FtdiUsbOptions where;
        where.bus = 5;
        where.ports = std::move(ports);
        where.address = static_cast<std::uint8_t>(devices.size() + 2);
        if (target == "ft232r") {
            devices.push_back(std::make_unique<sim::FtdiUsbDevice>(clock, where));
        } else {
            auto options = sim::parseVirtualTarget(target);
            options.throughUsb = false;
            units.push_back(std::make_unique<sim::VirtualProgrammer>(options));
            devices.push_back(
                std::make_unique<sim::FtdiUsbDevice>(units.back()->chip(), clock, where));
        }
        sim::UsbModel::instance().plug(*devices.back());
    }
    ~Bus() {
        for (auto& d : devices) sim::UsbModel::instance().unplug(*d);
    }
    link::FtdiLibraryRef library() const {
        return link::boundLibrary(sim::UsbModel::instance().library());
    }

    sim::ModelClock clock;
    std::vector<std::unique_ptr<sim::VirtualProgrammer>> units;
    std::vector<std::unique_ptr<sim::FtdiUsbDevice>> devices;
};

TEST(UsbModel, LibftdiRunsOnTheModelAndFindsEveryLibusbFunctionThere) {
    auto& model = sim::UsbModel::instance();
    // The table's libusb functions are the model's own.
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(model.library().libusb_bulk_transfer), &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find(sim::UsbModel::kFileName), std::string::npos)
        << where.dli_fname;
    // libftdi's own calls reach the model: listing interfaces counts there.
    const unsigned long before = model.calls();
    link::LibFtdiDriver::attached(link::boundLibrary(model.library()));
    EXPECT_GT(model.calls(), before);
    // Every libusb function libftdi imports is served by the model, so
    // none can fall through to the system's libusb.
    void* self = dlopen(sim::usbModelPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    std::istringstream names(DRUMLO_LIBFTDI_LIBUSB_IMPORTS);
    std::string name;
    int count = 0;
    while (std::getline(names, name, ',')) {
        if (name.empty()) continue;
        ++count;
        EXPECT_NE(dlsym(self, name.c_str()), nullptr) << name;
    }
    EXPECT_GE(count, 25);
    dlclose(self);
}

TEST(UsbListing, EveryInterfaceByAddressAndOnlyDualChannelChipsAsProgrammers) {
    Bus bus;
    bus.add("single-v2", {1});
    bus.add("8way-v2,chip=H", {2});
    bus.add("ft232r", {3});
    bus.add("portable,no-manufacturer", {4, 2});
    bus.add("keyfob,no-serial", {6});
    bus.add("single-v1,chip=H,blank-eeprom", {7});

    const auto attached = link::LibFtdiDriver::attached(bus.library());
    std::vector<std::string> rows;
    for (const auto& a : attached) {
        if (a.address.starts_with("5-")) {
            rows.push_back(a.address + " " + a.description + " " + a.serial);
        }
    }
    // No row for the FT232R; a missing manufacturer or serial keeps the
    // description.
    EXPECT_EQ(rows, (std::vector<std::string>{"5-1 Dual RS232 A ZOQA", "5-2 Dual RS232 A ZOQA",
                                              "5-4.2 Dual RS232 A ZOQA", "5-6 Dual RS232 A ",
                                              "5-7 Dual RS232-HS A "}));

    link::LibFtdiDriver ft232r(bus.library(), "5-3");
    int count = 0;
    ASSERT_EQ(ft232r.deviceCount(count), UsbStatus::Ok);
    ASSERT_EQ(count, 1);  // one channel, not two
    std::string text;
    ft232r.description(0, text);
    EXPECT_EQ(text, "FT232R USB UART");
    ft232r.serialNumber(0, text);
    EXPECT_EQ(text, "A50285BI");

    link::LibFtdiDriver eightWay(bus.library(), "5-2", [&] { return bus.clock.nowMs(); });
    link::VirtualPacer pacer;
    ScriptedPrompt prompt;
    link::ProgrammerIdentity id;
    link::Programmer prog(eightWay, pacer, prompt, id,
                          link::LinkEnvironment{DRUMLO_SHIPPED_DATA, testDataFolder(), ""});
    prog.identify();
    EXPECT_EQ(id.type, ProgrammerType::EightWayV2);
    // The chip was told apart by its device release.
    EXPECT_EQ(eightWay.interfaceChip(), link::FtdiChip::Ft2232h);
    prog.close();
}

TEST(UsbOpen, EachWayOfRefusingGivesItsMessage) {
    struct Case {
        const char* target;
        std::string expected;
    };
    const Case cases[] = {
        {"single-v2,no-access", kNoPermission},
        {"single-v2,busy", kBusy},
        {"single-v2,sio-stuck", kBusy},
        {"single-v2,sio", "opened"},  // libftdi detaches ftdi_sio by itself
        {"single-v2,usb,unplugged", "No USB devices found!"},
        {"single-v2,no-serial",
         "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software holding USB "
         "port"},
        {"single-v2,silent", kNoSync},
    };
    for (const auto& c : cases) {
        LinkRig rig(c.target);
        rig.prompt.answers = {PromptButton::No};
        EXPECT_EQ(openError(rig), c.expected) << c.target;
        rig.prog.close();
    }
}

TEST(UsbOpen, ASilentChipFailsTheOpenWithinAFewSeconds) {
    for (const char* chip : {"D", "H"}) {
        LinkRig rig(std::string("8way-v2,silent,chip=") + chip);
        const auto start = rig.vp.usbPath()->clock().nowMs();
        try {
            rig.prog.identify();
            FAIL() << "identified a silent chip";
        } catch (const link::ProgrammerError& e) {
            EXPECT_STREQ(e.what(), kNoSync);
        }
        EXPECT_LT(rig.vp.usbPath()->clock().nowMs() - start, 3000) << chip;
        EXPECT_FALSE(rig.prog.isOpen());
    }
}

TEST(UsbTransfers, LongFramesThroughTheDriverOnEveryBusSpeed) {
    // Written without reading, a long frame fills the chip: the driver's
    // writes time out with part of them taken and it collects answers in
    // between. Losing a partial count would shift the data.
    for (const char* target :
         {"single-v2,usb,chip=D", "single-v2,usb,chip=H", "single-v2,usb,chip=H,full-speed"}) {
        sim::VirtualProgrammer vp(sim::parseVirtualTarget(target));
        link::UsbDriver& driver = vp.usbPath()->driver();
        int count = 0;
        driver.deviceCount(count);
        ASSERT_EQ(driver.openBySerial("ZOQA"), UsbStatus::Ok) << target;
        ASSERT_EQ(driver.setBitMode(0x3B, 2), UsbStatus::Ok) << target;
        std::size_t n = 0;
        ASSERT_EQ(driver.write(Bytes{0x80, 0x00, 0x0B, 0x86, 0x02, 0x00, 0x84}, n), UsbStatus::Ok);
        Bytes frame{0x31, 0xFF, 0x1F};  // 8192 bytes
        for (int i = 0; i < 8192; ++i) frame.push_back(static_cast<std::uint8_t>(i * 13 + 7));
        frame.push_back(0x87);
        ASSERT_EQ(driver.write(frame, n), UsbStatus::Ok) << target;
        EXPECT_EQ(n, frame.size());
        Bytes back(8192);
        ASSERT_EQ(driver.read(back, n), UsbStatus::Ok) << target;
        EXPECT_TRUE(std::equal(back.begin(), back.end(), frame.begin() + 3)) << target;
        driver.close();
    }
}

// Identifies, writes two pages and reads them back; true only when every
// step said it succeeded and the data came back right.
bool writeAndReadBack(LinkRig& rig) {
    try {
        rig.prog.identify();
        files::MemoryImage image(static_cast<std::uint32_t>(2 * rig.id.pageSize));
        for (std::uint32_t i = 0; i < image.size(); ++i) image.set(i, static_cast<std::uint8_t>(i));
        link::SlotWrite entry;
        entry.pageCount = 2;
        if (!rig.prog.storage().writeSlot(image, entry)) return false;
        rig.prog.storage().readBuffer = std::make_unique<files::MemoryImage>(image.size());
        rig.prog.storage().readAll = true;
        for (int p = 0; p < 2; ++p) {
            if (!rig.prog.storage().readBlock(p, rig.id.pageSize, 1)) return false;
        }
        for (std::uint32_t i = 0; i < image.size(); ++i) {
            if (rig.prog.storage().readBuffer->at(i) != image.at(i)) return false;
        }
        return true;
    } catch (const link::ProgrammerError&) {
        return false;
    } catch (const link::FirmwareUpdateNeeded&) {
        return false;
    }
}

TEST(UsbTransfers, ACancelledBulkTransferNeverEndsInSuccess) {
    // Every bulk transfer of the run in turn is cancelled part way: slice
    // boundaries of long writes, answers, status polls. A run may still
    // succeed when the transfer lost nothing; otherwise it must fail.
    for (const char* kind : {"single-v2,usb", "8way-v2,usb,chip=H"}) {
        LinkRig whole(kind);
        ASSERT_TRUE(writeAndReadBack(whole)) << kind;
        const int total = whole.vp.usbPath()->device().bulkTransfers();
        int failed = 0;
        for (int n = 1; n <= total; ++n) {
            LinkRig cut(std::string(kind) + ",cancel-at=" + std::to_string(n));
            const bool ok = writeAndReadBack(cut);
            if (!ok) ++failed;
            // Succeeded: then the programmer really holds the pages.
            if (ok) {
                EXPECT_EQ(cut.vp.board().memory().dataflash.read(1), 0x01) << kind << " " << n;
            }
        }
        EXPECT_GT(failed, total / 2) << kind;
    }
}

link::EepromImage eepromOf(sim::VirtualProgrammer& vp) {
    return link::judgeEeprom(vp.chip().eeprom());
}

TEST(ProductIdRepair, AChangeCutAtEachWriteEndsWithAValidInterface) {
    // The change writes word 2, then the checksum. Pulled before the first
    // write nothing changed; between them the image is cut short and the
    // interface loses its serial number until the change is finished.
    for (const int cut : {1, 2}) {
        LinkRig rig("single-v2,pid=6001,cut-eeprom-write=" + std::to_string(cut));
        rig.prompt.answers = {PromptButton::Yes};
        EXPECT_EQ(openError(rig), kNoSync) << cut;  // the interface is gone
        rig.vp.plugIn();
        const auto image = eepromOf(rig.vp);
        EXPECT_EQ(image.cutShort, cut == 2) << cut;
        // Finish the change; where nothing was written, decline the upgrade.
        rig.prompt.answers = {cut == 2 ? PromptButton::Yes : PromptButton::No};
        const std::string second = openError(rig);
        if (cut == 2) {
            EXPECT_EQ(second,
                      "The USB dongle's product ID change is finished.\rUnplug the USB dongle "
                      "and plug it in again.");
            EXPECT_EQ(rig.prompt.shown.back().text.substr(0, 40),
                      "The USB dongle was unplugged while its p");
            EXPECT_TRUE(eepromOf(rig.vp).checksumValid());
            EXPECT_EQ(rig.vp.productId(), 0x6010);
            rig.vp.unplug();
            rig.vp.plugIn();
            rig.prompt.answers = {};
            EXPECT_EQ(openError(rig), "opened");  // no question: it is 0x6010 now
        } else {
            // Nothing was written: the question comes again.
            EXPECT_EQ(second, "opened") << cut;
            EXPECT_EQ(rig.vp.productId(), 0x6001);
        }
        rig.prog.close();
    }
}

TEST(ProductIdRepair, DecliningLeavesTheInterfaceAsItIs) {
    LinkRig rig("single-v2,pid=6001,cut-eeprom-write=2");
    rig.prompt.answers = {PromptButton::Yes};
    openError(rig);
    rig.vp.plugIn();
    const auto before = rig.vp.chip().eeprom();
    rig.prompt.answers = {PromptButton::No};
    EXPECT_EQ(openError(rig),
              "USB Dongle not Detected\r\rCheck USB Connection\rCheck Other Software holding USB "
              "port");
    EXPECT_EQ(rig.vp.chip().eeprom(), before);
}

}  // namespace
}  // namespace drumlo::testing
