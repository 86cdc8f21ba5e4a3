// Fob files: a device, files, options and fuse options in another program's
// layout. The fuse options are converted into fuse bytes through the
// device's bit patterns.

#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "app/settings_file.h"
#include "devices/device_list.h"

namespace drumlo::app {

namespace {

using files::IniFile;
using forms::ProgramSetup;

constexpr std::string_view kDetails = "Details";
constexpr std::string_view kSetup = "Setup";
// Pattern letters of the single-bit options, each read from its own "E<n>" key.
constexpr std::string_view kOptionLetters = "!$abd+DGHILMNQZcefjklmnop";

// A fuse byte the fob's options start from; one nobody set cannot be read.
std::uint8_t currentByte(FuseValue value) {
    if (!value) throw std::invalid_argument("'' is not a valid integer value");
    return *value;
}

std::uint8_t low8(std::int64_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// The bit a position of a pattern stands for: patterns list bit 7 first.
int bitAt(std::size_t pos) {
    return 7 - static_cast<int>(pos % 8);
}

// The bit a letter stands for in an 8-character pattern; -1 when absent.
int bitOf(std::string_view pattern, char letter) {
    const auto pos = pattern.find(letter);
    return pos == std::string_view::npos ? -1 : bitAt(pos);
}

void setBit(std::uint8_t& byte, int bit, bool on) {
    if (bit < 0) return;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

void selectFamilyAndDevice(forms::ProgramSetup& setup, const std::string& name, std::int64_t jtag) {
    auto& settings = setup.settings();
    int index = 0;
    std::int32_t* last = &settings.lastIspDevice;
    if (jtag == 1 && setup.familyIndex(Family::Jtag) >= 0) {
        index = setup.familyIndex(Family::Jtag);
        last = &settings.lastJtagDevice;
    }
    // The list of the family, as the window will build it.
    setup.deviceBox.familyChoice.selectedIndex = index;
    setup.onFamilyChosen();
    if (jtag == 0 || jtag == 1) {
        const auto& items = setup.deviceBox.deviceChoice.items;
        *last = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (devices::sameDeviceName(items[i], name)) {
                *last = static_cast<std::int32_t>(i);
                break;
            }
        }
    } else {
        *last = 0;
    }
    setup.onFamilyChosen();
}

// The fuse bytes being composed: low, high and extended, in the order their
// option patterns are joined.
struct FuseBytes {
    std::array<std::uint8_t, 3> bytes{};

    std::uint8_t& low() { return bytes[0]; }
    std::uint8_t& high() { return bytes[1]; }
    std::uint8_t& ext() { return bytes[2]; }
    // The byte a position of the joined patterns falls in; nullptr past the
    // extended byte.
    std::uint8_t* at(std::size_t pos) { return pos / 8 < bytes.size() ? &bytes[pos / 8] : nullptr; }
};

// The option letters of the selected device's low, high and extended fuse
// bytes; empty for a byte the device does not write.
struct OptionPatterns {
    std::string low;
    std::string high;
    std::string ext;

    // A letter's position in the joined patterns tells its byte and bit.
    std::string joined() const { return low + high + ext; }
};

FuseBytes currentFuses(const ProgramConfig& data) {
    FuseBytes current;
    current.low() = currentByte(data.lowFuse);
    current.high() = currentByte(data.highFuse);
    current.ext() = currentByte(data.extFuse);
    return current;
}

void storeFuses(ProgramConfig& data, FuseBytes& composed) {
    data.lowFuse = composed.low();
    data.highFuse = composed.high();
    data.extFuse = composed.ext();
}

void applyDeviceAndFiles(const IniFile& fob, forms::ProgramSetup& setup) {
    const std::string name = fob.readString(kDetails, "DeviceName", "ATmega128");
    setup.data().deviceName = name;
    selectFamilyAndDevice(setup, name, fob.readInteger(kDetails, "JTAG", 0));
    setup.setFlashFile(fob.readString(kDetails, "FlashFile", ""));
    setup.setEepromFile(fob.readString(kDetails, "EEPROMFile", ""));
}

// The fob file's options; those it does not hold take fixed values.
void applyOptions(const IniFile& fob, forms::ProgramSetup& setup) {
    auto& data = setup.data();
    setup.setLimitPrograms(fob.readBool(kSetup, "limitPrograms", false));
    setup.optionsBox.programCountField.setValue(fob.readInteger(kSetup, "UsageCount", 5));
    setup.optionsBox.errorRepeatCount.setValue(fob.readInteger(kSetup, "LedCount", 5));
    data.skipFF = fob.readBool(kDetails, "skipff", false);
    data.verifyFlash = fob.readBool(kDetails, "verifyenable", true);
    const int speed = static_cast<int>(fob.readInteger(kDetails, "ProgrammingTime", 1));
    setup.serviceBox.loaderSpeedChoice.selectIfPresent(speed);
    setup.onIspClockChosen(speed);
    data.programFusesFirst = fob.readBool(kDetails, "progfusefirst", false);
    setup.onVccSliderMoved(static_cast<std::int32_t>(fob.readInteger(kDetails, "Voltage", 255)));
    setup.setProgramFuses(true);
    setup.settings().description.clear();
    setup.filesBox.descriptionField.text.clear();
    setup.setMatchDeviceId(false);
    setup.serviceBox.pageDelayField.setValue(40);
    setup.serviceBox.halfPageDelayField.setValue(20);
    setup.settings().eraseDeviceSize = false;
    setup.setEraseWholeSlot(false);
    setup.setLockProgrammer(false);
    setup.optionsBox.verifyFlashBox.checked = data.verifyFlash;
    setup.optionsBox.programFusesFirstBox.checked = data.programFusesFirst;
    setup.optionsBox.skipFfBox.checked = data.skipFF;
}

std::uint8_t lockByte(const IniFile& fob) {
    std::uint8_t lock = 0xC0;
    switch (low8(fob.readInteger(kDetails, "LockBits", 0))) {
        case 0:
            lock |= 0x03;
            break;
        case 1:
            lock |= 0x02;
            break;
        default:
            break;
    }
    switch (low8(fob.readInteger(kDetails, "ApplicationLockBits", 0))) {
        case 0:
            lock |= 0x0C;
            break;
        case 1:
            lock |= 0x08;
            break;
        case 3:
            lock |= 0x04;
            break;
        default:
            break;
    }
    switch (low8(fob.readInteger(kDetails, "BootLoaderLockBits", 0))) {
        case 0:
            lock |= 0x30;
            break;
        case 1:
            lock |= 0x20;
            break;
        case 3:
            lock |= 0x10;
            break;
        default:
            break;
    }
    return lock;
}

OptionPatterns optionPatterns(const forms::ProgramSetup& setup) {
    OptionPatterns patterns;
    const auto* device = setup.device();
    if (device == nullptr) return patterns;
    const auto* options = device->options(devices::InterfaceSet{setup.settings().interfaceKind});
    if (options == nullptr) return patterns;
    const auto& flags = options->flags;
    if (flags.has(devices::DeviceFlag::WriteFuses) && options->fuses) {
        patterns.low = options->fuses->setupWrite;
    }
    if (flags.has(devices::DeviceFlag::HighFuses) && options->highFuses) {
        patterns.high = options->highFuses->setupWrite;
    }
    if (flags.has(devices::DeviceFlag::ExtFuses) && options->extFuses) {
        patterns.ext = options->extFuses->setupWrite;
    }
    return patterns;
}

// The clock source replaces the low byte; the start-up time sets its bits.
void applyClockSource(const IniFile& fob, std::string_view lowPattern, std::uint8_t& low) {
    low = low8(fob.readInteger(kDetails, "CKSEL", 0));
    if (lowPattern.find('S') == std::string_view::npos) setBit(low, 5, true);
    switch (fob.readInteger(kDetails, "StartupTime", 0)) {
        case 1:
            setBit(low, bitOf(lowPattern, 'R'), true);
            break;
        case 2:
            setBit(low, bitOf(lowPattern, 'S'), true);
            break;
        case 3:
            setBit(low, bitOf(lowPattern, 'R'), true);
            setBit(low, bitOf(lowPattern, 'S'), true);
            break;
        default:
            break;
    }
}

// The boot block size bits sit in the high byte or, failing that, in the
// extended one.
void applyBootBlockSize(const IniFile& fob, const OptionPatterns& patterns, FuseBytes& composed) {
    std::uint8_t* target = nullptr;
    std::string_view pattern;
    if (patterns.high.find('P') != std::string::npos) {
        target = &composed.high();
        pattern = patterns.high;
    } else if (patterns.ext.find('P') != std::string::npos) {
        target = &composed.ext();
        pattern = patterns.ext;
    }
    if (target == nullptr) return;
    const int sizeHigh = bitOf(pattern, 'P');
    const int sizeLow = bitOf(pattern, 'O');
    switch (fob.readInteger(kDetails, "BootBlockSize", 0)) {
        case 0:
            setBit(*target, sizeHigh, true);
            setBit(*target, sizeLow, true);
            break;
        case 1:
            setBit(*target, sizeHigh, true);
            setBit(*target, sizeLow, false);
            break;
        case 2:
            setBit(*target, sizeHigh, false);
            setBit(*target, sizeLow, true);
            break;
        case 3:
            setBit(*target, sizeHigh, false);
            setBit(*target, sizeLow, false);
            break;
        default:
            break;
    }
}

// Each single-bit option present in the patterns takes the next "E<n>" key;
// "0" leaves the option off (bit set).
void applySingleBitOptions(const IniFile& fob, const std::string& joined, FuseBytes& composed) {
    int entry = 0;
    for (const char letter : joined) {
        if (kOptionLetters.find(letter) == std::string_view::npos) continue;
        const std::string value = fob.readString(kDetails, "E" + std::to_string(entry), "0");
        ++entry;
        const auto pos = joined.find(letter);
        if (auto* byte = composed.at(pos)) setBit(*byte, bitAt(pos), value == "0");
    }
}

void applyBrownOutLevel(const IniFile& fob, const std::string& joined, FuseBytes& composed) {
    const auto pos = joined.find('i');
    if (pos == std::string::npos) return;
    const std::int64_t stored = fob.readInteger(kDetails, "BODtriglev", -1);
    const std::uint8_t level =
        stored >= 0 && stored <= 7 ? static_cast<std::uint8_t>(7 - stored) : low8(stored);
    if (pos < 8 || pos >= 24) return;
    std::uint8_t& byte = *composed.at(pos);
    if (pos % 8 == 4) {
        byte = static_cast<std::uint8_t>((byte & 0xF1) | (level << 1));
    } else {
        byte = static_cast<std::uint8_t>((byte & 0xF8) | level);
    }
}

// Brown-out detection while asleep and while active.
void applyBrownOutModes(const IniFile& fob, std::string_view extPattern, std::uint8_t& ext) {
    const auto pos = extPattern.find('u');
    if (pos == std::string_view::npos) return;
    const auto sleeping = static_cast<unsigned>(fob.readInteger(kDetails, "BodPD", -1) + 1);
    const auto active = static_cast<unsigned>(fob.readInteger(kDetails, "BodACT", -1) + 1);
    if (pos == 0) {
        ext = static_cast<std::uint8_t>((ext & 0x3F) | (sleeping << 6));
        ext = static_cast<std::uint8_t>((ext & 0xCF) | (active << 4));
    } else {
        ext = static_cast<std::uint8_t>((ext & 0xE7) | (sleeping << 3));
        ext = static_cast<std::uint8_t>((ext & 0xF9) | (active << 1));
    }
}

void applyUltraLowPowerOscillator(const IniFile& fob, std::string_view extPattern,
                                  std::uint8_t& ext) {
    if (extPattern.find('y') == std::string_view::npos) return;
    const auto ulp = static_cast<unsigned>(7 - fob.readInteger(kDetails, "ULPfrequency", -1));
    ext = static_cast<std::uint8_t>((ext & 0x1F) | (ulp << 5));
}

// Serial programming stays enabled, whatever the file says.
void keepSerialProgramming(const std::string& joined, FuseBytes& composed) {
    const auto pos = joined.find('K');
    if (pos != std::string::npos && pos < 16) setBit(*composed.at(pos), bitAt(pos), false);
}

}  // namespace

void readFob(const IniFile& fob, forms::ProgramSetup& setup) {
    auto& data = setup.data();
    // The current fuse values are the starting point.
    FuseBytes composed = currentFuses(data);
    data.firstLoad = true;
    applyDeviceAndFiles(fob, setup);
    applyOptions(fob, setup);
    data.lockBits = lockByte(fob);

    const OptionPatterns patterns = optionPatterns(setup);
    const std::string joined = patterns.joined();
    applyClockSource(fob, patterns.low, composed.low());
    applyBootBlockSize(fob, patterns, composed);
    applySingleBitOptions(fob, joined, composed);
    applyBrownOutLevel(fob, joined, composed);
    applyBrownOutModes(fob, patterns.ext, composed.ext());
    applyUltraLowPowerOscillator(fob, patterns.ext, composed.ext());
    keepSerialProgramming(joined, composed);

    storeFuses(data, composed);
    setup.onDeviceChosen();
    // The import is complete: later device changes reset files and rows again.
    data.firstLoad = false;
}

void readFobFile(const std::string& fileName, forms::ProgramSetup& setup) {
    readFob(IniFile::load(fileName), setup);
}

}  // namespace drumlo::app
