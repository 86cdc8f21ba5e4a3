/*
 * Runs the USB checks one after another and collects each into a Report, using one Examination
 * object per call of examine. The platform's first three checks find the interface, store it in
 * chosen_ and open it as driver_. The shared checks then read its EEPROM, enter MPSSE, loop data
 * back through the link at two clocks, and identify the programmer on a fresh driver. A check that
 * returns false sets stopped_, after which every later check records itself as not checked instead
 * of running. A check may also mark its step failed yet return true, so the checks after it still
 * run.
 */
#include "doctor/usb_doctor.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/text_lists.h"
#include "link/ftdi_eeprom.h"
#include "link/link_errors.h"
#include "link/mpsse_link.h"
#include "link/programmer.h"
#include "prompt/user_prompt.h"

namespace drumlo::doctor {

namespace {

// The description and serial number the programmer's interface shows; on Windows each also carries
// the channel letter (see matches).
constexpr const char* kDescription = "Dual RS232";
constexpr const char* kSerial = "ZOQ";
// Passed to every setBitMode call here, with the reset mode set before the MPSSE mode.
constexpr std::uint8_t kPinMask = 0x3B;
constexpr std::uint8_t kModeReset = 0;
constexpr std::uint8_t kModeMpsse = 2;
// Clock choices of the soak: the fastest and the slowest the link uses.
constexpr std::int32_t kFastestClock = 0;
constexpr std::int32_t kSlowestClock = 7;
// The soak's frames: at most what one full-duplex frame carries.
constexpr std::size_t kSoakFrame = 4096;

// Uppercase hexadecimal, zero-padded to at least digits characters: hex(0x6001, 4) gives "6001"
// and hex(0x5, 2) gives "05"; wider values keep every digit.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One FTDI interface as the first steps see it.
struct FoundDevice {
    // The location text that is compared with DoctorSetup::onlyAt and handed to the driver.
    std::string address;
    std::uint16_t product = 0;
    std::uint16_t release = 0;
    // Set when opening the device to read its strings failed for lack of permission; the strings
    // then stay empty.
    bool accessDenied = false;
    bool inUse = false;  // another program holds it (D2XX)
    std::string manufacturer, description, serial;
    bool matches() const;
};

#ifdef _WIN32

// The driver lists each channel on its own, with the channel's letter.
bool FoundDevice::matches() const {
    // Only channel A counts: "Dual RS232 A" with serial "ZOQA" matches, and channel B's entry
    // never does.
    return description == std::string(kDescription) + " A" && serial == std::string(kSerial) + "A";
}

// One finding line per interface; an interface held by another program shows only its location,
// since its strings were not read.
std::string describe(const FoundDevice& d) {
    std::string line = d.address;
    if (d.inUse) return line + "  (held by another program: its strings cannot be read)";
    line += "  \"" + d.description + "\"";
    line += d.serial.empty() ? "  no serial number" : "  serial \"" + d.serial + "\"";
    if (d.matches()) line += "  <- the programmer's interface";
    return line;
}

// Compares the D2XX locations parsed from both texts; a text that does not parse never matches,
// not even itself.
bool sameLocation(const std::string& a, const std::string& b) {
    const auto x = link::d2xxLocationFrom(a);
    return x && x == link::d2xxLocationFrom(b);
}

#else

// A device descriptor must carry this vendor ID to be listed at all.
constexpr std::uint16_t kFtdiVendor = 0x0403;

// Names the chip from the descriptor's release number; an unknown number is shown as is, so 0x1234
// gives "FTDI chip, release 0x1234".
std::string chipName(std::uint16_t release) {
    switch (release) {
        case 0x0400:
            return "FT232B";
        case 0x0500:
            return "FT2232C/D";
        case 0x0600:
            return "FT232R";
        case 0x0700:
            return "FT2232H";
        case 0x0800:
            return "FT4232H";
        case 0x0900:
            return "FT232H";
        case 0x1000:
            return "FT-X";
        default:
            return "FTDI chip, release 0x" + hex(release, 4);
    }
}

// The two releases counted as two-channel chips; on Linux only these can be chosen as the
// programmer's interface.
bool dualChannel(std::uint16_t release) {
    return release == 0x0500 || release == 0x0700;
}

// Builds the bus-port path: bus 1 with ports 4 then 2 gives "1-4.2", the form onlyAt takes. At
// most eight port levels are read, and a negative depth leaves just the bus number.
std::string address(const link::FtdiLibrary& usb, libusb_device* dev) {
    std::uint8_t ports[8] = {};
    const int depth = usb.libusb_get_port_numbers(dev, ports, static_cast<int>(sizeof ports));
    std::string text = std::to_string(usb.libusb_get_bus_number(dev));
    for (int i = 0; i < depth; ++i) {
        text += i == 0 ? '-' : '.';
        text += std::to_string(ports[i]);
    }
    return text;
}

std::string stringOf(const link::FtdiLibrary& usb, libusb_device_handle* h, std::uint8_t index) {
    // Index 0 means the descriptor names no string; a failed read also gives an empty string, so
    // an empty result covers both cases.
    if (index == 0) return {};
    unsigned char text[128] = {};
    const int n = usb.libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n))
                 : std::string();
}

// Every FTDI device on the bus, with whether ftdi_sio holds a device's
// first interface.
struct BusScan {
    // Parallel to kernelDriver: entry i of that vector tells whether a kernel driver is active on
    // interface 0 of devices[i], and it is false when the device could not be opened.
    std::vector<FoundDevice> devices;
    std::vector<bool> kernelDriver;
};

// Lists every FTDI device and reads its strings through a short-lived handle; a failing
// libusb_init yields an empty scan, which devices() then reports as none found.
BusScan scanBus(const link::FtdiLibrary& usb) {
    BusScan scan;
    libusb_context* ctx = nullptr;
    if (usb.libusb_init(&ctx) != 0) return scan;
    libusb_device** list = nullptr;
    const auto count = usb.libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (usb.libusb_get_device_descriptor(list[i], &desc) != 0) continue;
        if (desc.idVendor != kFtdiVendor) continue;
        FoundDevice d;
        d.address = address(usb, list[i]);
        d.product = desc.idProduct;
        d.release = desc.bcdDevice;
        bool sio = false;
        libusb_device_handle* h = nullptr;
        const int rc = usb.libusb_open(list[i], &h);
        // Access denial is kept for the access step; any other open failure leaves the device
        // listed with empty strings and no kernel driver.
        if (rc == LIBUSB_ERROR_ACCESS) {
            d.accessDenied = true;
        } else if (rc == 0) {
            d.manufacturer = stringOf(usb, h, desc.iManufacturer);
            d.description = stringOf(usb, h, desc.iProduct);
            d.serial = stringOf(usb, h, desc.iSerialNumber);
            sio = usb.libusb_kernel_driver_active(h, 0) == 1;
            usb.libusb_close(h);
        }
        scan.devices.push_back(d);
        scan.kernelDriver.push_back(sio);
    }
    // The list exists only when counting succeeded; the 1 also releases the devices' references.
    if (count >= 0) usb.libusb_free_device_list(list, 1);
    usb.libusb_exit(ctx);
    return scan;
}

bool FoundDevice::matches() const {
    // Needs a two-channel chip as well as the exact description and serial; a single-channel chip
    // with the same strings does not match.
    return dualChannel(release) && description == kDescription && serial == kSerial;
}

std::string describe(const FoundDevice& d) {
    std::string line = d.address + "  0403:" + hex(d.product, 4) + "  " + chipName(d.release);
    // Without permission the strings were never read, so they are not shown.
    if (d.accessDenied) return line + "  (its strings cannot be read: no permission)";
    line += "  \"" + d.description + "\"";
    line += d.serial.empty() ? "  no serial number" : "  serial \"" + d.serial + "\"";
    if (d.manufacturer.empty()) line += "  no manufacturer";
    if (d.matches()) line += "  <- the programmer's interface";
    return line;
}

#endif

// Answers No to every question (the checks change nothing on the
// interface) and keeps what was said.
class QuietPrompt : public SilentPrompt {
  public:
    // Lets SilentPrompt handle the question first, then returns the first No or Cancel in the
    // order the buttons are given; if neither is offered, it returns the default button.
    PromptButton ask(PromptKind kind, const std::string& text,
                     const std::vector<PromptButton>& buttons,
                     PromptButton defaultButton) override {
        SilentPrompt::ask(kind, text, buttons, defaultButton);
        for (const PromptButton b : buttons) {
            if (b == PromptButton::No || b == PromptButton::Cancel) return b;
        }
        return defaultButton;
    }
};

// Runs the checks for one DoctorSetup, which it holds by reference and which must therefore
// outlive it; report_ and stopped_ are never reset, so a second run would append to the same
// report.
class Examination {
  public:
    explicit Examination(const DoctorSetup& setup) : setup_(setup) {}

    Report run() {
#ifdef _WIN32
        const auto checks = {&Examination::driverLibrary, &Examination::listed,
                             &Examination::otherPrograms};
#else
        const auto checks = {&Examination::devices, &Examination::access, &Examination::claim};
#endif
        // A false result sets stopped_; checks that are already stopped also return false, which
        // sets it again without effect.
        for (const auto& check : checks) {
            if (!(this->*check)()) skipRest();
        }
        for (const auto& check : {&Examination::eeprom, &Examination::mpsse, &Examination::loopback,
                                  &Examination::programmer}) {
            if (!(this->*check)()) skipRest();
        }
        // Closed here too, because a check that stopped early may have left the driver open.
        if (driver_) driver_->close();
        // Empty when no interface was chosen.
        report_.address = chosen_.address;
        return report_;
    }

  private:
    // Adds the step as Ok and returns a reference into steps. The reference stays valid only until
    // the next step is added, so a check calls begin once and writes its step before any later
    // begin or skip.
    Step& begin(const std::string& name) {
        progress("Checking: " + name);
        report_.steps.push_back(Step{name, StepState::Ok, {}, {}});
        return report_.steps.back();
    }
    // Returns false so a check can end with return fail(...) and stop the rest; where the result
    // is ignored, the step is shown failed but the next checks still run.
    bool fail(Step& s, std::string advice) {
        s.state = StepState::Failed;
        s.advice = std::move(advice);
        return false;
    }
    void progress(const std::string& text) {
        if (setup_.onProgress) setup_.onProgress(text);
    }
    // After a step the others need has failed: name them as not checked.
    void skipRest() {
        // Only the flag is set; each later check sees it and records its own Skipped step through
        // skip.
        stopped_ = true;
    }

    // A driver on the library checked, for the interface chosen.
    std::unique_ptr<link::UsbDriver> makeDriver() const {
#ifdef _WIN32
        // Built on chosen_.address, so the listing step must have chosen an interface first.
        return std::make_unique<link::D2xxDriver>(setup_.usb, chosen_.address);
#else
        return std::make_unique<link::LibFtdiDriver>(setup_.usb, chosen_.address, setup_.clock);
#endif
    }

    // Uses setup_.clock when one is given; without it, steady_clock milliseconds, where only
    // differences between readings mean anything.
    std::int64_t nowMs() const {
        if (setup_.clock) return setup_.clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

#ifdef _WIN32

    bool driverLibrary() {
        Step& s = begin("FTDI D2XX driver");
        try {
            // Binding the library may throw; the pointer kept here is what listed() enumerates
            // with.
            d2xx_ = &setup_.usb();
        } catch (const link::ProgrammerError& e) {
            s.found.push_back(oneLine(e.what()));
            return fail(s,
                        "Install the D2XX driver from the D2XX drivers page of the chip vendor, "
                        "FTDI, then plug the interface in again.");
        }
        s.found.push_back("D2XX " + link::d2xxVersionText(*d2xx_));
        return true;
    }

    bool listed() {
        if (stopped_) return skip("Programmer interfaces the driver lists");
        Step& s = begin("Programmer interfaces the driver lists");
        std::vector<FoundDevice> found;
        for (const link::AttachedInterface& i : link::D2xxDriver::attached(*d2xx_)) {
            FoundDevice d;
            d.address = i.address;
            d.description = i.description;
            d.serial = i.serial;
            d.inUse = i.inUse;
            found.push_back(d);
        }
        const FoundDevice* candidate = nullptr;
        const FoundDevice* match = nullptr;
        // Every interface goes into the findings, but only those at onlyAt (when given) can be
        // chosen: the first one becomes the candidate, and the first that matches takes its place.
        for (const FoundDevice& d : found) {
            s.found.push_back(describe(d));
            if (!setup_.onlyAt.empty() && !sameLocation(d.address, setup_.onlyAt)) continue;
            if (d.matches() && match == nullptr) match = &d;
            if (candidate == nullptr) candidate = &d;
        }
        if (match != nullptr) candidate = match;
        if (candidate != nullptr) chosen_ = *candidate;
        if (found.empty()) {
            s.found.push_back("none");
            return fail(s,
                        "Plug the programmer's USB cable in; if it is in, try another cable "
                        "and another USB socket (no hub). Device Manager shows the interface "
                        "as USB Serial Converter A and B under Universal Serial Bus controllers "
                        "when the driver has it.");
        }
        if (candidate == nullptr) {
            return fail(s, "No programmer's USB interface is plugged in at " + setup_.onlyAt + ".");
        }
        // A mismatching interface held by another program is not failed here, because its strings
        // were not read; otherPrograms fails it on inUse instead.
        if (match == nullptr && !candidate->inUse) {
            fail(s, "The interface at " + candidate->address +
                        " does not show the programmer's description (\"Dual RS232\") and "
                        "serial number (\"ZOQ\"); the EEPROM check below says why.");
            return true;  // the interface can still be looked at
        }
        return true;
    }

    bool otherPrograms() {
        if (stopped_) return skip("Other programs");
        Step& s = begin("Other programs");
        const std::string busy =
            "Another program holds the interface (another drumlo, a terminal or debugging "
            "program, a serial port opened on it): close it and try again.";
        // inUse comes from the listing, so the interface is not opened when the driver already
        // reports it as held.
        if (chosen_.inUse) return fail(s, busy);
        driver_ = makeDriver();
        int count = 0;
        driver_->deviceCount(count);
        const link::UsbStatus st = driver_->openByIndex(0);
        if (st == link::UsbStatus::Ok) {
            s.found.push_back("drumlo opened channel A");
            return true;
        }
        // A busy status gets the same advice as inUse; any other status only suggests plugging the
        // interface in again.
        if (st == link::UsbStatus::InterfaceBusy) return fail(s, busy);
        return fail(s, "The interface could not be opened; unplug it and plug it in again.");
    }

#else

    bool devices() {
        Step& s = begin("FTDI devices on the USB bus");
        try {
            usb_ = &setup_.usb();
        } catch (const link::ProgrammerError& e) {
            s.found.push_back(oneLine(e.what()));
            return fail(s,
                        "Install libftdi (Debian's package libftdi1-2; the drumlo package "
                        "depends on it).");
        }
        const BusScan scan = scanBus(*usb_);
        const FoundDevice* candidate = nullptr;
        const FoundDevice* match = nullptr;
        // Index i also selects the kernel-driver flag from the parallel vector.
        for (std::size_t i = 0; i < scan.devices.size(); ++i) {
            const FoundDevice& d = scan.devices[i];
            s.found.push_back(describe(d));
            if (!setup_.onlyAt.empty() && d.address != setup_.onlyAt) continue;
            // kernelDriver_ follows the match when there is one, otherwise the first two-channel
            // candidate. A match is itself two-channel, so in the match's iteration both blocks
            // pick the same device and the second leaves the flag alone.
            if (d.matches() && match == nullptr) {
                match = &d;
                kernelDriver_ = scan.kernelDriver[i];
            }
            if (dualChannel(d.release) && candidate == nullptr) {
                candidate = &d;
                if (match == nullptr) kernelDriver_ = scan.kernelDriver[i];
            }
        }
        if (match != nullptr) candidate = match;
        if (candidate != nullptr) chosen_ = *candidate;
        if (scan.devices.empty()) {
            s.found.push_back("none");
            return fail(s,
                        "Plug the programmer's USB cable in; if it is in, try another cable "
                        "and another USB socket (no hub). `lsusb` lists the interface as "
                        "0403:6010 or 0403:6001 when the PC sees it.");
        }
        if (candidate == nullptr) {
            return fail(
                s, setup_.onlyAt.empty()
                       ? "None of these is a programmer's USB interface (an FTDI chip "
                         "with two channels, FT2232D or FT2232H). Plug the programmer's "
                         "cable in."
                       : "No programmer's USB interface is plugged in at " + setup_.onlyAt + ".");
        }
        // With access denied the strings were never read, so the mismatch is not blamed here;
        // access() reports the cause.
        if (match == nullptr && !candidate->accessDenied) {
            fail(s, "The interface at " + candidate->address +
                        " does not show the programmer's description (\"Dual RS232\") and "
                        "serial number (\"ZOQ\"); the EEPROM check below says why.");
            return true;  // the interface can still be looked at
        }
        return true;
    }

    bool access() {
        if (stopped_) return skip("Access to the interface");
        Step& s = begin("Access to the interface");
        std::string rule;
        // The first listed path that exists wins; exists with an error_code does not throw, and a
        // path it cannot check counts as missing.
        for (const std::string& r : setup_.udevRules) {
            std::error_code ec;
            if (std::filesystem::exists(r, ec)) {
                rule = r;
                break;
            }
        }
        s.found.push_back(rule.empty() ? "drumlo's udev rule is not installed"
                                       : "udev rule: " + rule);
        // The advice depends on whether a rule was found: without one it says how to install it,
        // and with one it says to plug the device in again.
        if (chosen_.accessDenied) {
            s.found.push_back("this user may not open the interface");
            return fail(s, rule.empty()
                               ? "Install drumlo's udev rule (the drumlo package does; by hand: "
                                 "sudo cp packaging/60-drumlo.rules /etc/udev/rules.d/ && sudo "
                                 "udevadm control --reload-rules), then unplug the interface "
                                 "and plug it in again."
                               : "The rule applies when a device is plugged in: unplug the "
                                 "interface and plug it in again. Logged in from afar, add "
                                 "yourself to the plugdev group and log in again.");
        }
        s.found.push_back("this user can open the interface");
        return true;
    }

    bool claim() {
        if (stopped_) return skip("Kernel driver and other programs");
        Step& s = begin("Kernel driver and other programs");
        // A held channel is not a failure by itself, since the open below detaches it; only a busy
        // open leads to the rescan.
        s.found.push_back(kernelDriver_ ? "ftdi_sio holds channel A (drumlo detaches it when "
                                          "it opens the interface)"
                                        : "no kernel driver holds channel A");
        driver_ = makeDriver();
        int count = 0;
        driver_->deviceCount(count);
        const link::UsbStatus st = driver_->openByIndex(0);
        if (st == link::UsbStatus::Ok) {
            s.found.push_back("drumlo opened channel A");
            return true;
        }
        if (st == link::UsbStatus::InterfaceBusy) {
            // Whether ftdi_sio is still bound after libftdi tried to detach it.
            const BusScan again = scanBus(*usb_);
            bool sioStill = false;
            for (std::size_t i = 0; i < again.devices.size(); ++i) {
                // When several entries share the address, the last one decides.
                if (again.devices[i].address == chosen_.address) sioStill = again.kernelDriver[i];
            }
            if (sioStill) {
                return fail(s,
                            "ftdi_sio holds channel A and does not let go. Unload it (sudo "
                            "modprobe -r ftdi_sio) or unbind the channel (echo -n " +
                                chosen_.address +
                                ":1.0 | sudo tee /sys/bus/usb/drivers/ftdi_sio/unbind), "
                                "then try again.");
            }
            return fail(s,
                        "Another program holds the interface (another drumlo, a terminal or "
                        "debugging program): close it and try again.");
        }
        // The access step reports the cause, so the advice points there.
        if (st == link::UsbStatus::NoPermission) {
            return fail(s, "This user may not open the interface: see the access step.");
        }
        return fail(s, "The interface could not be opened; unplug it and plug it in again.");
    }

#endif

    bool eeprom() {
        if (stopped_) return skip("Interface EEPROM");
        Step& s = begin("Interface EEPROM");
        link::EepromImage image;
        // driver_ is the handle that claim() or otherPrograms() opened.
        if (driver_->readEepromImage(image) != link::UsbStatus::Ok) {
            return fail(s,
                        "The EEPROM could not be read; unplug the interface and plug it in "
                        "again.");
        }
        // Checked in this order: blank, an interrupted product-ID change, a damaged checksum, then
        // the strings, so each image gets the most specific cause first.
        if (image.blank) {
            s.found.push_back("blank (every word 0xFFFF)");
            return fail(s,
                        "The interface was never configured for a programmer. It is not a "
                        "programmer's interface, or its EEPROM was erased; ask the supplier "
                        "for one that is configured.");
        }
        if (image.cutShort) {
            // The findings show the ID that was written and the ID the checksum still fits, as
            // otherProductId gives it.
            s.found.push_back("checksum wrong: product ID 0x" + hex(image.productId(), 4) +
                              " was written, the checksum still matches 0x" +
                              hex(link::otherProductId(image.productId()), 4));
            return fail(s,
                        "A change of product ID was cut short (unplugged while it was "
                        "written). Run drumlo-cli identify (or Read in the desktop program) "
                        "and answer Yes to finish the change, then unplug the interface and "
                        "plug it in again.");
        }
        if (!image.checksumValid()) {
            s.found.push_back("checksum wrong for 64 and for 128 words");
            return fail(s,
                        "The EEPROM's contents are damaged, so the interface shows the "
                        "chip's defaults. drumlo does not change an EEPROM it does not "
                        "recognise; the supplier can rewrite it.");
        }
        // A 64-word image is reported as a 93C46 part; any other valid size as 93C56 or 93C66.
        s.found.push_back(std::to_string(image.size) + " words (" +
                          (image.size == 64 ? "93C46" : "93C56 or 93C66") + "), checksum valid");
        s.found.push_back("vendor 0x" + hex(image.vendor(), 4) + ", product 0x" +
                          hex(image.productId(), 4) + ", release 0x" + hex(image.release(), 4));
        s.found.push_back("manufacturer \"" + image.manufacturer() + "\", description \"" +
                          image.product() + "\", serial \"" + image.serial() + "\"");
        // The EEPROM's stored strings are compared without a channel letter on either platform.
        if (image.product() != kDescription || image.serial() != kSerial) {
            return fail(s,
                        "This interface is configured for something else than a programmer "
                        "(its description and serial number are not \"Dual RS232\" and "
                        "\"ZOQ\").");
        }
        // Advice on a step that stays Ok is printed as a Note, so 0x6001 is reported but does not
        // fail the check.
        if (image.productId() == 0x6001) {
            s.advice =
                "Product ID 0x6001 is the older configuration. It works here; drumlo "
                "offers to change it to 0x6010 when it opens the interface.";
        }
        return true;
    }

    bool mpsse() {
        if (stopped_) return skip("MPSSE engine");
        Step& s = begin("MPSSE engine");
        // The latency timer and the reset are set before the MPSSE mode, and only the MPSSE call's
        // status decides the step.
        driver_->setLatencyTimer(1);
        driver_->setBitMode(kPinMask, kModeReset);
        if (driver_->setBitMode(kPinMask, kModeMpsse) != link::UsbStatus::Ok) {
            return fail(s,
                        "the USB interface does not answer MPSSE commands; unplug it and "
                        "plug it in again");
        }
        s.found.push_back("entered MPSSE mode and answered the synchronising command");
        return true;
    }

    bool loopback() {
        if (stopped_) return skip("Loopback soak");
        Step& s = begin("Loopback soak");
        QuietPrompt quiet;
        // QuietPrompt declines any question the link asks during the soak.
        link::MpsseLink link(*driver_, setup_.pacer, quiet);
        // The programmer's microcontroller is held in reset and the clock
        // and data lines are not driven, so none of the looped-back bytes
        // reaches it.
        link.send({0x80, 0x00, 0x30, 0x84});
        bool allEqual = true;
        // Both clocks run the same soak and print a result line, even after the first clock found
        // a mismatch.
        for (const std::int32_t clock : {kFastestClock, kSlowestClock}) {
            link.setClock(clock);
            const std::int32_t divisor = link.clockDivisor();
            // Divisor 0 shows 6000.0 kHz and divisor 7 shows 750.0 kHz; this figure is only
            // printed.
            const double khz = 6000.0 / (1.0 + divisor);
            // A xorshift generator restarted from the same seed for each clock, so both passes
            // send the same byte sequence.
            std::uint32_t x = 0x2545F491u;
            std::vector<std::uint8_t> frame(kSoakFrame);
            const auto started = nowMs();
            std::size_t done = 0;
            std::string mismatch;
            while (done < setup_.soakBytes && mismatch.empty()) {
                // Frames are full size except the last one: 10000 soak bytes go out as 4096, 4096
                // and 1808.
                const std::size_t n = std::min(kSoakFrame, setup_.soakBytes - done);
                for (std::size_t i = 0; i < n; ++i) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    frame[i] = static_cast<std::uint8_t>(x);
                }
                // Sends n bytes and reads back what came over the loop; the first differing byte
                // is recorded, and the loop stops once this frame is done.
                const auto back = link.frame(std::span<const std::uint8_t>(frame.data(), n));
                for (std::size_t i = 0; i < n && mismatch.empty(); ++i) {
                    if (back[i] != frame[i]) {
                        mismatch = "byte " + std::to_string(done + i) + " sent as 0x" +
                                   hex(frame[i], 2) + " came back as 0x" + hex(back[i], 2);
                    }
                }
                // done counts the whole frame, even when a byte in it differed.
                done += n;
                // Whole kilobytes by integer division: 5000 bytes show as 4 KB.
                progress("Loopback at " + std::to_string(divisor) + ": " +
                         std::to_string(done / 1024) + " of " +
                         std::to_string(setup_.soakBytes / 1024) + " KB");
            }
            const double seconds = static_cast<double>(nowMs() - started) / 1000.0;
            char line[160];
            // snprintf cuts short a line longer than 160 characters.
            std::snprintf(line, sizeof line, "divisor %d (%.1f kHz): %zu bytes in %.2f s, %s",
                          divisor, khz, done, seconds,
                          mismatch.empty() ? "all came back" : mismatch.c_str());
            s.found.push_back(line);
            if (!mismatch.empty()) allEqual = false;
        }
        // After both passes the link is left, the pins are reset and the driver is closed, so
        // programmer() starts on a fresh driver.
        link.send({0x85});
        driver_->setBitMode(kPinMask, kModeReset);
        driver_->close();
        if (!allEqual) {
            fail(s,
                 "Data does not come back as it was sent: a faulty cable, hub or USB "
                 "socket, or a faulty interface. Try another cable and socket (no hub).");
        }
        // The programmer may still answer; its check says more.
        return true;
    }

    bool programmer() {
        if (stopped_) return skip("Programmer");
        Step& s = begin("Programmer");
        // Closed again before a second driver opens the same interface.
        if (driver_) driver_->close();
        const std::unique_ptr<link::UsbDriver> driver = makeDriver();
        QuietPrompt quiet;
        link::ProgrammerIdentity id;
        // Identification runs with the quiet prompt, so any offer it makes is declined.
        link::Programmer prog(*driver, setup_.pacer, quiet, id, setup_.environment);
        try {
            prog.identify();
        } catch (const link::FirmwareUpdateNeeded& e) {
            s.advice = "Its firmware needs an update (" + oneLine(e.what()) +
                       "): drumlo offers it at start, or run drumlo-cli update-firmware.";
        } catch (const std::exception& e) {
            prog.close(false);
            s.found.push_back(oneLine(e.what()));
            return fail(s,
                        "The interface works but the programmer behind it does not answer: "
                        "check the programmer's power (battery) and the cable between the "
                        "interface and the programmer.");
        }
        prog.close(false);
        // The loaded and required firmware versions are each shown as two hex digits.
        s.found.push_back(link::programmerName(id) + ", firmware 0x" +
                          hex(id.loadedFirmwareVersion, 2) + " (0x" +
                          hex(id.requiredFirmwareVersion, 2) + " required)");
        return true;
    }

    // Records the step as not checked and returns false, which keeps stopped_ set throughout run.
    bool skip(const std::string& name) {
        report_.steps.push_back(Step{name, StepState::Skipped, {}, {}});
        return false;
    }

    const DoctorSetup& setup_;
    Report report_;
    FoundDevice chosen_;
    // Set by skipRest and never cleared.
    bool stopped_ = false;
#ifdef _WIN32
    // Bound by driverLibrary and used by listed.
    const link::D2xxFunctions* d2xx_ = nullptr;
#else
    // Bound by devices; claim() rescans the bus through it.
    const link::FtdiLibrary* usb_ = nullptr;
    bool kernelDriver_ = false;  // ftdi_sio holds the chosen interface
#endif
    // Opened by the platform's last check and shared by eeprom, mpsse and loopback.
    std::unique_ptr<link::UsbDriver> driver_;
};

}  // namespace

// The access step checks these in order, so the path under /etc is reported when more than one
// exists.
std::vector<std::string> standardUdevRules() {
#ifdef _WIN32
    return {};
#else
    return {"/etc/udev/rules.d/60-drumlo.rules", "/usr/lib/udev/rules.d/60-drumlo.rules",
            "/lib/udev/rules.d/60-drumlo.rules"};
#endif
}

// A fresh Examination for each call, so nothing carries over from one examination to the next.
Report examine(const DoctorSetup& setup) {
    return Examination(setup).run();
}

}  // namespace drumlo::doctor
