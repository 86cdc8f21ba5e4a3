/*
 * Fills a storage::SlotHeader from the setup's selected device, its ProgramSettings and its
 * ProgramConfig. composeHeader writes the serial-number fields first, then uses the extended
 * layout for TPI, UPDI and Xmega devices and the classic layout otherwise. Each layout passes one
 * Context to small helpers that write the signature, supply voltage, interface flags, fuses,
 * option flags, program flags and speeds. Either layout can stop with false when the user answers
 * anything but Yes to a warning, and contextOf throws std::invalid_argument when no device is
 * selected. Some helpers also write back into ProgramConfig: matchDeviceId always, and
 * writeXmegaFuses for devices without a third extended fuse.
 */
#include "program/header_compose.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "common/hex_digit.h"
#include "devices/device.h"
#include "files/hex_text.h"
#include "forms/program_setup.h"
#include "program/path_text.h"

namespace drumlo::program {

namespace {

// The lock byte of a UPDI device that is not locked.
constexpr std::uint8_t kUpdiUnlocked = 0xC5;

using devices::Device;
using devices::DeviceFlag;
using storage::SlotHeader;
namespace opt = storage::option_flags;
namespace itf = storage::interface_flags;
namespace cls = storage::classic_flags;
namespace ext = storage::extended_flags;
namespace ser = storage::serial_flags;
namespace row = storage::row_flags;

// A fuse or lock byte as the header stores it: one the settings never named
// stays as the chip keeps it erased.
std::uint8_t fuseByte(FuseValue value) {
    // An unset value becomes 0xFF.
    return value.value_or(0xFF);
}

// A pair of a command template, "XX" read as a don't-care 00.
std::string pair(std::string_view pattern, std::size_t at) {
    // Callers first check that the template holds at least six characters, so the pair read here
    // is complete.
    std::string p(pattern.substr(at, 2));
    if (p == "XX") return "00";
    return p;
}

// Bundles the setup, its ProgramConfig and the selected device by reference, so the setup must
// outlive the Context. hw is the interface set built from the setup's interface kind, and flag()
// tests device flags for that interface only.
struct Context {
    forms::ProgramSetup& setup;
    ProgramConfig& data;
    const Device& device;
    devices::InterfaceSet hw;

    bool flag(DeviceFlag f) const { return device.hasFlag(hw, devices::DeviceFlags{f}); }
    bool family(Family f) const { return data.family == f; }
    bool fromElf() const { return data.elfFileLoaded; }
};

// Throws instead of answering false, so composeHeader and composeExtendedHeader pass the exception
// on to their caller.
Context contextOf(forms::ProgramSetup& setup) {
    const Device* d = setup.device();
    if (d == nullptr) throw std::invalid_argument("No Device Selected");
    return Context{setup, setup.data(), *d, devices::InterfaceSet{setup.settings().interfaceKind}};
}

// Count limit and lock programmer, shared by both layouts. Answers false
// when the user declines to lock the programmer.
bool limitAndLock(const Context& c, SlotHeader& header, std::uint8_t& options) {
    const forms::ProgramSetup& s = c.setup;
    // Without the box checked, the header gets kNoCountLimit and the option bit stays clear.
    if (s.optionsBox.limitProgramsBox.checked) {
        header.setCountLimit(s.countLimit());
        options |= opt::kCountLimit;
    } else {
        header.setCountLimit(SlotHeader::kNoCountLimit);
    }
    // A hidden box is not the user's choice: the keyfobs read that bit as
    // something else.
    if (s.optionsBox.lockProgrammerBox.checked && s.optionsBox.lockProgrammerBox.enabled &&
        s.optionsBox.lockProgrammerBox.visible) {
        // The eight-way programmers add a note to the warning; for other types the note is empty.
        const ProgrammerType type = s.programmer().type;
        const std::string note =
            type == ProgrammerType::EightWayV1 || type == ProgrammerType::EightWayV2 ? kLockSlotNote
                                                                                     : "";
        // No is the default button. Any answer other than Yes returns false before kLockProgrammer
        // is set, but the count limit has already been written into the header.
        const auto answer = c.setup.prompt().ask(
            PromptKind::Warning,
            std::string("Locked Programmer Option is Checked.\rThis will Lock programmer and "
                        "prevent further loads or Copy\r") +
                note + "\r" + "\r" + "Do you want to Continue?",
            {PromptButton::Yes, PromptButton::No}, PromptButton::No);
        if (answer != PromptButton::Yes) return false;
        options |= opt::kLockProgrammer;
    }
    return true;
}

void fusesFirstNotice(const Context& c) {
    c.setup.prompt().tell(PromptKind::Warning, kFusesFirstNotice);
}

// A checked box that is hidden does not count.
bool resetPulse(const forms::ProgramSetup& s) {
    return s.optionsBox.resetPulseBox.checked && s.optionsBox.resetPulseBox.visible;
}

// Copies the checkbox into ProgramConfig even when the box is hidden, but answers true only when
// it is both visible and checked.
bool matchDeviceId(const Context& c) {
    c.data.matchDeviceId = c.setup.optionsBox.matchDeviceIdBox.checked;
    return c.setup.optionsBox.matchDeviceIdBox.visible &&
           c.setup.optionsBox.matchDeviceIdBox.checked;
}

}  // namespace

// Two hex digits make each output byte, the high digit first. For example, "A1B2" with two output
// bytes gives 0xA1, 0xB2. Characters beyond 2 × out.size() are ignored. Text that is too short, or
// that has a non-hex digit in the part that is read, throws std::invalid_argument.
void decodeHexBytes(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() < 2 * out.size()) {
        throw std::invalid_argument("hex text \"" + std::string(text) + "\" too short");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hexDigitValue(text[2 * i]);
        const int lo = hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            throw std::invalid_argument("'" + std::string(text.substr(2 * i, 2)) +
                                        "' is not a valid hex value");
        }
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
}

// Maps the device page size in bytes to the header's page-size code. Only 256 depends on the
// flash: 256 bytes with 262144 bytes of flash gives 5, while 256 bytes with 131072 bytes gives 1.
// Any size not listed gives 0.
std::uint8_t pageSizeCode(std::int32_t pageSize, std::int32_t flashSize) {
    switch (pageSize) {
        case 8:
            return 7;
        case 16:
            return 6;
        case 32:
            return 4;
        case 64:
            return 3;
        case 128:
            return 2;
        case 256:
            return flashSize > 131072 ? 5 : 1;
        default:
            return 0;
    }
}

// The TPI and UPDI families always use the extended layout. Otherwise it takes a selected device
// with the Xmega flag under the current interface kind. With no device selected, the other
// families answer false here.
bool usesExtendedLayout(const forms::ProgramSetup& setup) {
    const Device* d = setup.device();
    const auto f = setup.data().family;
    if (f == Family::Tpi || f == Family::Updi) return true;
    return d != nullptr && d->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                      devices::DeviceFlags{devices::DeviceFlag::Xmega});
}

// With the serial number off, only the flags are written, as 0xFF. Otherwise the flags start at
// 0xFE and lose the user-row and LSB-first bits when those choices do not apply.
void composeSerialNumber(const forms::ProgramSetup& setup, SlotHeader& header) {
    const ProgramSettings& s = setup.settings();
    if (!s.serialNumberUsed) {
        header.setSerialFlags(0xFF);
        return;
    }
    std::uint8_t flags = 0xFE;
    if (setup.data().family == Family::Updi) {
        const Device* d = setup.device();
        // A UPDI location is split into an EEPROM page and an offset within it. For example,
        // location 70 with 32-byte pages gives page 2 and offset 6. Without a device, or with a
        // page size of 0, the divisor is 1, so the page equals the location and the offset is 0.
        const std::int32_t page = d != nullptr && d->eepromPageSize() > 0 ? d->eepromPageSize() : 1;
        header.setSerialLocation(static_cast<std::uint8_t>(s.serialLocation / page),
                                 static_cast<std::uint8_t>(s.serialLocation % page));
        if (!s.serialInUserRow) flags &= static_cast<std::uint8_t>(~ser::kUserRow);
    } else {
        // Other families store the location as its low byte, then its high byte: 0x0123 gives
        // 0x23, 0x01.
        header.setSerialLocation(static_cast<std::uint8_t>(s.serialLocation & 0xFF),
                                 static_cast<std::uint8_t>(s.serialLocation >> 8));
        flags &= static_cast<std::uint8_t>(~ser::kUserRow);
    }
    if (!s.serialLsbFirst) flags &= static_cast<std::uint8_t>(~ser::kLsbFirst);
    // The flags first: they name the byte order of the start value.
    header.setSerialFlags(flags);
    header.setSerialStart(s.serialStart);
    header.setSerialLength(static_cast<std::uint8_t>(s.serialLength));
}

namespace {

using FuseRecord = std::optional<devices::FuseTexts>;

// A static empty record lets recordOf return a reference in both of its branches.
const FuseRecord& noRecord() {
    static const FuseRecord kNone;
    return kNone;
}

// The option record's texts of one byte, or none.
const FuseRecord& recordOf(const devices::DeviceOptions* record,
                           FuseRecord devices::DeviceOptions::*byte) {
    // The member pointer chooses which of the record's FuseTexts, the low, high or extended fuse,
    // is returned.
    return record != nullptr ? record->*byte : noRecord();
}

// The device's signatures and, for a device known by two, the second one.
std::uint8_t writeClassicSignatures(const Device& device, SlotHeader& header) {
    // The first signature is the first six hex characters of the joined text. A second one is read
    // from the six characters after a '-', and only when the device counts at least two
    // signatures. Only then does the interface flag get kSecondSignature.
    std::uint8_t interface = 0;
    const std::string sigs = device.joinedSignatures();
    if (device.signatureCount() >= 2) {
        const auto dash = sigs.find('-');
        if (dash != std::string::npos) {
            header.setSecondSignature(hexBytes<3>(std::string_view(sigs).substr(dash + 1, 6)));
            interface |= itf::kSecondSignature;
        }
    }
    header.setSignature(hexBytes<3>(sigs));
    return interface;
}

// In the classic layout, kTpiOrJtag2561 marks a jtag2561 device only when the family is JTAG.
// Flash larger than 131072 bytes sets kLargeFlash.
std::uint8_t classicInterfaceFlags(const Context& c) {
    std::uint8_t interface = 0;
    if (c.family(Family::Jtag)) {
        interface |= itf::kJtag;
        if (c.device.jtag2561()) interface |= itf::kTpiOrJtag2561;
    }
    if (c.fromElf()) interface |= itf::kFromElf;
    if (c.device.flashSize() > 131072) interface |= itf::kLargeFlash;
    if (resetPulse(c.setup)) interface |= itf::kResetPulseOffDelay;
    return interface;
}

// The low fuse as the oldest devices keep it.
std::uint8_t storedLowFuse(const Context& c, std::uint8_t low) {
    // Only devices with the At90 flag change the value. LowFuseBit6 clears 0x20 and sets 0x40, so
    // 0x21 becomes 0x41. Mega103 keeps the low four bits, and LowFuseFiveBits keeps the low five.
    if (!c.flag(DeviceFlag::At90)) return low;
    switch (c.device.headerQuirk()) {
        case devices::HeaderQuirk::LowFuseBit6:
            return static_cast<std::uint8_t>((low & ~0x20) | 0x40);
        case devices::HeaderQuirk::Mega103:
            return low & 0x0F;
        case devices::HeaderQuirk::LowFuseFiveBits:
            return low & 0x1F;
        default:
            return low;
    }
}

// The low fuse's write instruction: the template's "??" pairs become the
// value; an "XX" in the last pair is a don't-care 00.
void writeLowFuse(const Context& c, const FuseRecord& record, SlotHeader& header) {
    // The write instruction carries the unaltered value; only the stored fuse value passes through
    // storedLowFuse.
    const std::uint8_t low = fuseByte(c.data.lowFuse);
    const std::string value = files::hextext::hexByte(low);
    if (record && record->commandWrite.size() >= 8) {
        const std::string_view p = record->commandWrite;
        const auto operand = [&](std::size_t at, bool dontCare) {
            const std::string_view two = p.substr(at, 2);
            if (two == "??") return value;
            if (dontCare && two == "XX") return std::string("00");
            return std::string(two);
        };
        header.setFuseWriteInstruction(
            SlotHeader::Fuse::Low,
            hexBytes<4>(std::string(p.substr(0, 2)) + operand(2, false) + "00" + operand(6, true)));
    }
    header.setFuseValue(SlotHeader::Fuse::Low, storedLowFuse(c, low));
}

// The high or extended fuse: its template's first two bytes, 00 and the value.
void writeUpperFuse(SlotHeader::Fuse which, const FuseRecord& record, FuseValue value,
                    SlotHeader& header) {
    // Only the template's first four characters are used; its last two bytes are replaced by 00
    // and the fuse value.
    const std::uint8_t v = fuseByte(value);
    if (record && record->commandWrite.size() >= 8) {
        header.setFuseWriteInstruction(which, hexBytes<4>(record->commandWrite.substr(0, 4) + "00" +
                                                          files::hextext::hexByte(v)));
    }
    header.setFuseValue(which, v);
}

// A read instruction with the value the programmer expects back.
void writeReadInstruction(SlotHeader::Fuse which, const FuseRecord& record, FuseValue value,
                          bool secondPairAsIs, SlotHeader& header) {
    // The template needs six characters. Each "XX" pair becomes 00, and the fourth byte is the
    // fuse value that the read is expected to return.
    if (!record || record->commandRead.size() < 6) return;
    const std::string_view p = record->commandRead;
    const std::string second =
        secondPairAsIs && p.substr(2, 2) != "XX" ? std::string(p.substr(2, 2)) : pair(p, 2);
    header.setFuseReadInstruction(which, hexBytes<4>(pair(p, 0) + second + pair(p, 4) +
                                                     files::hextext::hexByte(fuseByte(value))));
}

// The fuse count is the number of the three fuse flags the device has, from 0 to 3. composeHeader
// later sets it to 0 when fuses are not to be programmed. Each write and read instruction depends
// on its own flag.
void writeClassicFuses(const Context& c, SlotHeader& header) {
    const ProgramConfig& data = c.data;
    const auto* record = c.device.options(c.hw);
    const bool hasLow = c.flag(DeviceFlag::WriteFuses);
    const bool hasHigh = c.flag(DeviceFlag::HighFuses);
    const bool hasExt = c.flag(DeviceFlag::ExtFuses);
    const FuseRecord& low = recordOf(record, &devices::DeviceOptions::fuses);
    const FuseRecord& high = recordOf(record, &devices::DeviceOptions::highFuses);
    const FuseRecord& ext = recordOf(record, &devices::DeviceOptions::extFuses);
    if (hasLow) writeLowFuse(c, low, header);
    if (hasHigh) writeUpperFuse(SlotHeader::Fuse::High, high, data.highFuse, header);
    if (hasExt) writeUpperFuse(SlotHeader::Fuse::Extended, ext, data.extFuse, header);
    header.setFuseCount(static_cast<std::uint8_t>(int{hasLow} + int{hasHigh} + int{hasExt}));
    header.setLockBits(fuseByte(data.lockBits));
    if (hasLow) writeReadInstruction(SlotHeader::Fuse::Low, low, data.lowFuse, false, header);
    if (hasHigh) writeReadInstruction(SlotHeader::Fuse::High, high, data.highFuse, true, header);
    if (hasExt) writeReadInstruction(SlotHeader::Fuse::Extended, ext, data.extFuse, false, header);
}

// The option flags of the classic layout; false when the user declines to
// lock the programmer.
bool writeClassicOptions(const Context& c, SlotHeader& header) {
    // Mega103 devices and the extended layout's separate EEPROM erase share one bit.
    std::uint8_t options = 0;
    if (c.device.headerQuirk() == devices::HeaderQuirk::Mega103) {
        options |= opt::kMega103OrSeparateEepromErase;
    }
    if (c.data.skipFF) options |= opt::kSkipEepromFF;
    if (matchDeviceId(c)) options |= opt::kMatchDeviceId;
    if (!limitAndLock(c, header, options)) return false;
    // Reached only when limitAndLock succeeds; after a declined lock, the option flags are never
    // written.
    options |= opt::kAlwaysSet;
    header.setOptionFlags(options);
    return true;
}

// Mega103 and LowFuseFiveBits get masks matching the bits storedLowFuse keeps for them. Unlike
// storedLowFuse, this does not depend on the At90 flag, and a LowFuseBit6 device verifies all
// eight bits.
std::uint8_t lowFuseVerifyMask(const Device& device) {
    switch (device.headerQuirk()) {
        case devices::HeaderQuirk::Mega103:
            return 0x0F;
        case devices::HeaderQuirk::LowFuseFiveBits:
            return 0x1F;
        default:
            return 0xFF;
    }
}

// The EEPROM-file bit depends on whether the EEPROM path is empty. EEPROM-only is set when the
// EEPROM path has a file name and the flash path does not.
std::uint8_t classicProgramFlags(const Context& c) {
    const ProgramConfig& data = c.data;
    std::uint8_t program = 0;
    if (c.device.headerQuirk() == devices::HeaderQuirk::At90s1200) program |= cls::kAt90s1200;
    program |= data.eepromFile.empty() ? cls::kNoEepromFile : cls::kEepromFile;
    if (!fileNameOf(data.eepromFile).empty() && fileNameOf(data.flashFile).empty()) {
        program |= cls::kEepromOnly;
    }
    // The fuses-first notice is shown every time the flag is set and a header is composed.
    if (data.programFusesFirst) {
        fusesFirstNotice(c);
        program |= cls::kFusesFirst;
    }
    if (c.flag(DeviceFlag::At90)) program |= cls::kAt90Style;
    return program;
}

// Speed, repeat count, the device's timings and page size.
void writeClassicTimings(const Context& c, SlotHeader& header) {
    const forms::ProgramSetup& setup = c.setup;
    const Device& device = c.device;
    // Families other than ISP and JTAG leave the speed code unchanged.
    if (c.family(Family::Isp)) {
        header.setSpeedCode(setup.ispSpeedCode());
    } else if (c.family(Family::Jtag)) {
        header.setSpeedCode(setup.jtagSpeedCode());
    }
    header.setRedFlashRepeats(setup.repeatCount());
    // Each time is cut to its low byte. The page size is cut too, so 256 is stored as 0, and only
    // pageSizeCode tells such sizes apart.
    header.setEraseTime(static_cast<std::uint8_t>(device.eraseTime() & 0xFF));
    header.setFlashWriteTime(static_cast<std::uint8_t>(device.flashTime() & 0xFF));
    header.setEepromWriteTime(static_cast<std::uint8_t>(device.eepromTime() & 0xFF));
    header.setPageSizeCode(pageSizeCode(device.pageSize(), device.flashSize()));
    header.setDevicePageSizeLow(static_cast<std::uint8_t>(device.pageSize() & 0xFF));
}

// Unlike the classic layout, kTpiOrJtag2561 is set for a jtag2561 device in any family, and also
// for every TPI program.
std::uint8_t extendedInterfaceFlags(const Context& c) {
    std::uint8_t interface = 0;
    if (c.family(Family::Jtag)) interface |= itf::kJtag;
    if (c.device.jtag2561()) interface |= itf::kTpiOrJtag2561;
    if (c.fromElf()) interface |= itf::kFromElf;
    if (c.data.skipEepromVerify) interface |= itf::kSkipEepromVerify;
    if (c.family(Family::Tpi)) {
        interface |= itf::kTpiOrJtag2561;
    } else if (c.family(Family::Updi)) {
        interface |= itf::kUpdi;
    }
    if (resetPulse(c.setup)) interface |= itf::kResetPulseOffDelay;
    return interface;
}

std::uint8_t extendedProgramFlags(const Context& c) {
    std::uint8_t program = 0;
    if (c.data.programFusesFirst) {
        fusesFirstNotice(c);
        program |= ext::kFusesFirst;
    }
    // kNeeds12V is set only together with kPulse12V.
    if (c.data.pulse12v) {
        program |= ext::kPulse12V;
        if (c.flag(DeviceFlag::Needs12V)) program |= ext::kNeeds12V;
    }
    program |= ext::kAlwaysSet;
    if (c.flag(DeviceFlag::MegaUpdi)) program |= ext::kMegaUpdi;
    if (c.flag(DeviceFlag::AvrDx)) program |= ext::kAvrDx;
    if (c.flag(DeviceFlag::ESeries)) program |= ext::kESeries;
    // The TPI high-voltage box counts only while it is shown: a visible, unchecked box sets
    // kNoTpiHighVoltage.
    if (c.setup.optionsBox.tpiHvpBox.visible && !c.setup.optionsBox.tpiHvpBox.checked)
        program |= ext::kNoTpiHighVoltage;
    return program;
}

// Both row bits are active low.
std::uint8_t rowFlags(const Context& c) {
    // Starts with all bits set, and a cleared bit marks what applies. A device without the Eb flag
    // and without a boot row keeps 0xFF.
    std::uint8_t rows = 0xFF;
    if (c.flag(DeviceFlag::Eb)) rows &= static_cast<std::uint8_t>(~row::kNotEb);
    if (c.data.programBootRow) rows &= static_cast<std::uint8_t>(~row::kNoBootRow);
    return rows;
}

bool writeExtendedOptions(const Context& c, SlotHeader& header) {
    const ProgramConfig& data = c.data;
    std::uint8_t options = 0;
    if (matchDeviceId(c)) options |= opt::kMatchDeviceId;
    // Declining to lock stops here, so the option flags are never written.
    if (!limitAndLock(c, header, options)) return false;
    options |= opt::kAlwaysSet | opt::kExtendedLayout;
    if (data.programUserRow) options |= opt::kUserRow;
    if (data.skipFF) options |= opt::kSkipEepromFF;
    if (data.xmegaEraseEeprom) options |= opt::kMega103OrSeparateEepromErase;
    header.setOptionFlags(options);
    return true;
}

// The first six UPDI fuses go to the fuse bytes and fuses 6 to 8 to the upper fuse bytes; unset
// fuses become 0xFF.
void writeUpdiFuses(const ProgramConfig& data, SlotHeader& header) {
    const auto& f = data.updiFuses;
    header.setFuseBytes({fuseByte(f[0]), fuseByte(f[1]), fuseByte(f[2]), fuseByte(f[3]),
                         fuseByte(f[4]), fuseByte(f[5])});
    header.setUpperFuseBytes({fuseByte(f[6]), fuseByte(f[7]), fuseByte(f[8])});
}

// The Xmega fuse bytes, in the order the layout keeps them. False when the
// user declines a JTAG program whose JTAGEN fuse is not set.
bool writeXmegaFuses(const Context& c, SlotHeader& header) {
    ProgramConfig& data = c.data;
    // Writes 0xFF into ProgramConfig's extFuse3, changing the stored config and not only the
    // header.
    if (!c.flag(DeviceFlag::ExtFuses3)) data.extFuse3 = 0xFF;
    // The fuse bytes are laid out as: third extended, second extended, low, three 0xFF
    // placeholders, then high and extended fill positions 4 and 5 below.
    std::array<std::uint8_t, 6> b{
        fuseByte(data.extFuse3), fuseByte(data.extFuse2), fuseByte(data.lowFuse), 0xFF, 0xFF, 0xFF};
    const std::uint8_t high = fuseByte(data.highFuse);
    // Only JTAG programs ask. A No returns before any fuse byte is written, while
    // writeExtendedFuses has already set the fuse count.
    if (c.family(Family::Jtag) && (high & 1) != 0) {
        const auto answer =
            c.setup.prompt().ask(PromptKind::Warning, kJtagenQuestion,
                                 {PromptButton::Yes, PromptButton::No}, PromptButton::No);
        if (answer != PromptButton::Yes) return false;
    }
    b[4] = high;
    b[5] = fuseByte(data.extFuse);
    if (c.flag(DeviceFlag::Fuse6)) {
        // FUSEBYTE6 moves to the upper fuse bytes; the program counts seven.
        header.setFuseCount(data.programFuses ? 7 : 0);
        b[0] = 0xFF;
        // Reads the upper bytes back so that only the first one changes.
        auto upper = header.upperFuseBytes();
        upper[0] = fuseByte(data.extFuse3);
        header.setUpperFuseBytes(upper);
    }
    header.setFuseBytes(b);
    return true;
}

bool writeExtendedFuses(const Context& c, SlotHeader& header) {
    const ProgramConfig& data = c.data;
    const bool tpi = c.family(Family::Tpi);
    const bool updi = c.family(Family::Updi);
    // With fuses not programmed the count is 0; otherwise TPI counts 1, UPDI 9 and Xmega 6.
    header.setFuseCount(!data.programFuses ? 0 : tpi ? 1 : updi ? 9 : 6);
    if (tpi) {
        // TPI devices change only the first fuse byte and keep the rest as the header holds them.
        auto b = header.fuseBytes();
        b[0] = fuseByte(data.lowFuse);
        header.setFuseBytes(b);
    } else if (updi) {
        writeUpdiFuses(data, header);
    } else if (!writeXmegaFuses(c, header)) {
        return false;
    }
    // An unlocked UPDI device stores 0xFF.
    if (updi && data.lockBits == kUpdiUnlocked) {
        header.setLockBits(0xFF);
    } else {
        header.setLockBits(fuseByte(data.lockBits));
    }
    return true;
}

void writeExtendedSpeeds(const Context& c, SlotHeader& header) {
    const forms::ProgramSetup& setup = c.setup;
    const bool tpi = c.family(Family::Tpi);
    const bool updi = c.family(Family::Updi);
    header.setRedFlashRepeats(setup.repeatCount());
    // UPDI uses its own baud code; PDI and TPI share the other one. A JTAG program also gets a
    // speed code.
    header.setInterfaceClock(updi ? setup.updiBaudCode() : setup.pdiTpiBaudCode());
    if (c.family(Family::Jtag)) header.setSpeedCode(setup.jtagSpeedCode());
    if (!tpi && !updi) {
        // Only Xmega devices get a boot section address, which is 0x800000 plus the flash size.
        // For example, 131072 bytes of flash gives 0x820000.
        header.setBootSectionAddress(0x800000u + static_cast<std::uint32_t>(c.device.flashSize()));
    }
}

}  // namespace

bool composeHeader(forms::ProgramSetup& setup, SlotHeader& header) {
    // Runs before any device check, so the serial fields are already written when contextOf
    // throws. composeExtendedHeader called on its own writes no serial fields.
    composeSerialNumber(setup, header);
    if (usesExtendedLayout(setup)) return composeExtendedHeader(setup, header);

    const Context c = contextOf(setup);
    std::uint8_t interface = writeClassicSignatures(c.device, header);
    header.setSupplyVoltage(setup.voltagePosition());
    interface |= classicInterfaceFlags(c);
    header.setInterfaceFlags(interface);
    writeClassicFuses(c, header);
    if (!writeClassicOptions(c, header)) return false;
    header.setLowFuseVerifyMask(lowFuseVerifyMask(c.device));
    // Only the count drops to 0; the fuse values and instructions written above stay in the
    // header.
    if (!c.data.programFuses) header.setFuseCount(0);
    header.setClassicProgramFlags(classicProgramFlags(c));
    writeClassicTimings(c, header);
    return true;
}

bool composeExtendedHeader(forms::ProgramSetup& setup, SlotHeader& header) {
    const Context c = contextOf(setup);
    // The extended layout stores only the first three signature bytes, with no second signature.
    header.setSignature(hexBytes<3>(c.device.joinedSignatures()));
    header.setSupplyVoltage(setup.voltagePosition());
    header.setInterfaceFlags(extendedInterfaceFlags(c));
    header.setExtendedProgramFlags(extendedProgramFlags(c));
    header.setRowFlags(rowFlags(c));
    if (!writeExtendedOptions(c, header)) return false;
    if (!writeExtendedFuses(c, header)) return false;
    writeExtendedSpeeds(c, header);
    return true;
}

}  // namespace drumlo::program
