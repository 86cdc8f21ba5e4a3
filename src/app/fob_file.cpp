// Fob files: a device, files, options and fuse options in another program's
// layout. The fuse options are converted into fuse bytes through the
// device's bit patterns.

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "app/settings_file.h"
#include "devices/device_list.h"

namespace drumlo::app {

namespace {

using program::ProgramSetup;

constexpr std::string_view kDetails = "Details";
constexpr std::string_view kSetup = "Setup";
// Pattern letters of the single-bit options, each read from its own "E<n>" key.
constexpr std::string_view kOptionLetters = "!$abd+DGHILMNQZcefjklmnop";

std::uint8_t hexNumber(const std::string& text) {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(text, &used, 16);
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || text.find_first_of("+-xX") != std::string::npos) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    return static_cast<std::uint8_t>(v & 0xFF);
}

std::uint8_t low8(std::int64_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// The bit a letter stands for in an 8-character pattern; -1 when absent.
int bitOf(std::string_view pattern, char letter) {
    const auto pos = pattern.find(letter);
    return pos == std::string_view::npos ? -1 : 7 - static_cast<int>(pos % 8);
}

void setBit(std::uint8_t& byte, int bit, bool on) {
    if (bit < 0) return;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

void selectFamilyAndDevice(ProgramSetup& setup, const std::string& name, std::int64_t jtag) {
    auto& s = setup.settings();
    int index = 0;
    std::int32_t* last = &s.lastIspDevice;
    if (jtag == 1 && setup.familyIndex(Family::Jtag) >= 0) {
        index = setup.familyIndex(Family::Jtag);
        last = &s.lastJtagDevice;
    }
    // The list of the family, as the window will build it.
    setup.familyChoice.itemIndex = index;
    setup.onFamilyChosen();
    if (jtag == 0 || jtag == 1) {
        const auto& items = setup.deviceChoice.items;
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

}  // namespace

void readFob(const IniFile& fob, ProgramSetup& setup) {
    auto& data = setup.data();
    auto& s = setup.settings();
    // 1. The current fuse values are the starting point.
    std::uint8_t low = hexNumber(data.lowFuse);
    std::uint8_t high = hexNumber(data.highFuse);
    std::uint8_t ext = hexNumber(data.extFuse);
    data.firstLoad = true;

    // 2. Device and interface.
    const std::string name = fob.readString(kDetails, "DeviceName", "ATmega128");
    data.deviceName = name;
    selectFamilyAndDevice(setup, name, fob.readInteger(kDetails, "JTAG", 0));

    // 3. Files.
    setup.setFlashFile(fob.readString(kDetails, "FlashFile", ""));
    setup.setEepromFile(fob.readString(kDetails, "EEPROMFile", ""));

    // 4. Options.
    setup.setLimitPrograms(fob.readBool(kSetup, "limitPrograms", false));
    setup.programCountField.setValue(fob.readInteger(kSetup, "UsageCount", 5));
    setup.errorRepeatCount.setValue(fob.readInteger(kSetup, "LedCount", 5));
    data.skipFF = fob.readBool(kDetails, "skipff", false);
    data.verifyFlash = fob.readBool(kDetails, "verifyenable", true);
    const int speed = static_cast<int>(fob.readInteger(kDetails, "ProgrammingTime", 1));
    setup.loaderSpeedChoice.selectIfPresent(speed);
    setup.onIspClockChosen(speed);
    data.programFusesFirst = fob.readBool(kDetails, "progfusefirst", false);
    setup.onVccSliderMoved(static_cast<std::int32_t>(fob.readInteger(kDetails, "Voltage", 255)));
    setup.setProgramFuses(true);
    s.description.clear();
    setup.descriptionField.text.clear();
    setup.setMatchDeviceId(false);
    setup.pageDelayField.setValue(40);
    setup.halfPageDelayField.setValue(20);
    s.eraseDeviceSize = false;
    setup.setEraseWholeSlot(false);
    setup.setLockProgrammer(false);
    setup.verifyFlashBox.checked = data.verifyFlash;
    setup.programFusesFirstBox.checked = data.programFusesFirst;
    setup.skipFfBox.checked = data.skipFF;

    // 5. Lock byte.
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
    data.lockbits = fuses::hexByte(lock);

    // 6. Patterns of the selected device.
    std::string L, H, E;
    if (const auto* d = setup.device()) {
        const devices::InterfaceSet hw{s.interfaceKind};
        if (const auto* o = d->options(hw)) {
            if (o->flags.has(devices::DeviceFlag::WriteFuses) && o->fuses) L = o->fuses->setupWrite;
            if (o->flags.has(devices::DeviceFlag::HighFuses) && o->highFuses)
                H = o->highFuses->setupWrite;
            if (o->flags.has(devices::DeviceFlag::ExtFuses) && o->extFuses) E = o->extFuses->setupWrite;
        }
    }
    const std::string P = L + H + E;
    std::uint8_t* bytes[] = {&low, &high, &ext};
    auto byteAt = [&](std::size_t pos) -> std::uint8_t* {
        return pos / 8 < 3 ? bytes[pos / 8] : nullptr;
    };

    // 7. Clock source and start-up time.
    low = low8(fob.readInteger(kDetails, "CKSEL", 0));
    if (L.find('S') == std::string::npos) setBit(low, 5, true);
    switch (fob.readInteger(kDetails, "StartupTime", 0)) {
        case 1:
            setBit(low, bitOf(L, 'R'), true);
            break;
        case 2:
            setBit(low, bitOf(L, 'S'), true);
            break;
        case 3:
            setBit(low, bitOf(L, 'R'), true);
            setBit(low, bitOf(L, 'S'), true);
            break;
        default:
            break;
    }

    // 8. Boot block size.
    {
        std::uint8_t* target = nullptr;
        std::string_view pattern;
        if (H.find('P') != std::string::npos) {
            target = &high;
            pattern = H;
        } else if (E.find('P') != std::string::npos) {
            target = &ext;
            pattern = E;
        }
        if (target != nullptr) {
            const int p = bitOf(pattern, 'P');
            const int o = bitOf(pattern, 'O');
            switch (fob.readInteger(kDetails, "BootBlockSize", 0)) {
                case 0:
                    setBit(*target, p, true);
                    setBit(*target, o, true);
                    break;
                case 1:
                    setBit(*target, p, true);
                    setBit(*target, o, false);
                    break;
                case 2:
                    setBit(*target, p, false);
                    setBit(*target, o, true);
                    break;
                case 3:
                    setBit(*target, p, false);
                    setBit(*target, o, false);
                    break;
                default:
                    break;
            }
        }
    }

    // 9. Single-bit options: "0" leaves the option off (bit set).
    int entry = 0;
    for (const char c : P) {
        if (kOptionLetters.find(c) == std::string_view::npos) continue;
        const std::string value = fob.readString(kDetails, "E" + std::to_string(entry), "0");
        ++entry;
        const auto pos = P.find(c);
        if (auto* b = byteAt(pos)) setBit(*b, 7 - static_cast<int>(pos % 8), value == "0");
    }

    // 10. Brown-out level.
    if (const auto pos = P.find('i'); pos != std::string::npos) {
        const std::int64_t v = fob.readInteger(kDetails, "BODtriglev", -1);
        const std::uint8_t level = v >= 0 && v <= 7 ? static_cast<std::uint8_t>(7 - v) : low8(v);
        if (pos >= 8 && pos < 24) {
            std::uint8_t& b = *bytes[pos / 8];
            if (pos % 8 == 4) {
                b = static_cast<std::uint8_t>((b & 0xF1) | (level << 1));
            } else {
                b = static_cast<std::uint8_t>((b & 0xF8) | level);
            }
        }
    }

    // 11. Brown-out sleep and active modes.
    if (const auto pos = E.find('u'); pos != std::string::npos) {
        const auto pd = static_cast<unsigned>(fob.readInteger(kDetails, "BodPD", -1) + 1);
        const auto act = static_cast<unsigned>(fob.readInteger(kDetails, "BodACT", -1) + 1);
        if (pos == 0) {
            ext = static_cast<std::uint8_t>((ext & 0x3F) | (pd << 6));
            ext = static_cast<std::uint8_t>((ext & 0xCF) | (act << 4));
        } else {
            ext = static_cast<std::uint8_t>((ext & 0xE7) | (pd << 3));
            ext = static_cast<std::uint8_t>((ext & 0xF9) | (act << 1));
        }
    }

    // 12. Ultra-low-power oscillator.
    if (E.find('y') != std::string::npos) {
        const auto ulp = static_cast<unsigned>(7 - fob.readInteger(kDetails, "ULPfrequency", -1));
        ext = static_cast<std::uint8_t>((ext & 0x1F) | (ulp << 5));
    }

    // 13. Serial programming stays enabled.
    if (const auto pos = P.find('K'); pos != std::string::npos && pos < 16) {
        setBit(*bytes[pos / 8], 7 - static_cast<int>(pos % 8), false);
    }

    // 14.
    data.lowFuse = fuses::hexByte(low);
    data.highFuse = fuses::hexByte(high);
    data.extFuse = fuses::hexByte(ext);
    setup.onDeviceChosen();
    // The import is complete: later device changes reset files and rows again.
    data.firstLoad = false;
}

void readFobFile(const std::string& fileName, ProgramSetup& setup) {
    readFob(IniFile::load(fileName), setup);
}

}  // namespace drumlo::app
