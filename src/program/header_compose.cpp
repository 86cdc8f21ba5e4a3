#include "program/header_compose.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "devices/device.h"
#include "files/hex_text.h"
#include "program/path_text.h"
#include "program/program_setup.h"

namespace drumlo::program {

namespace {

using devices::Device;
using devices::DeviceFlag;
using storage::SlotHeader;
namespace opt = storage::option_flags;
namespace itf = storage::interface_flags;
namespace cls = storage::classic_flags;
namespace ext = storage::extended_flags;
namespace ser = storage::serial_flags;
namespace row = storage::row_flags;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A fuse or lock text of ProgramConfig as a byte. A byte the settings never named
// (empty text) is stored unprogrammed, as the chip reads it erased.
std::uint8_t fuseByte(const std::string& text) {
    if (text.empty()) return 0xFF;
    if (text.size() > 2 || hexDigit(text[0]) < 0 || (text.size() == 2 && hexDigit(text[1]) < 0)) {
        throw std::invalid_argument("'" + text + "' is not a valid fuse value");
    }
    int v = 0;
    for (const char c : text) v = v * 16 + hexDigit(c);
    return static_cast<std::uint8_t>(v);
}

// A pair of a command template, "XX" read as a don't-care 00.
std::string pair(std::string_view pattern, std::size_t at) {
    std::string p(pattern.substr(at, 2));
    if (p == "XX") return "00";
    return p;
}

struct Context {
    ProgramSetup& setup;
    ProgramConfig& data;
    const Device& device;
    devices::InterfaceSet hw;

    bool flag(DeviceFlag f) const { return device.hasFlag(hw, devices::DeviceFlags{f}); }
    bool family(Family f) const { return data.family == f; }
    bool fromElf() const { return data.elfFileLoaded; }
};

Context contextOf(ProgramSetup& setup) {
    const Device* d = setup.device();
    if (d == nullptr) throw std::invalid_argument("No Device Selected");
    return Context{setup, setup.data(), *d,
                   devices::InterfaceSet{setup.settings().interfaceKind}};
}

// Count limit and lock programmer, shared by both layouts. Answers false
// when the user declines to lock the programmer.
bool limitAndLock(const Context& c, SlotHeader& header, std::uint8_t& options) {
    const ProgramSetup& s = c.setup;
    if (s.limitProgramsBox.checked) {
        header.setCountLimit(s.countLimit());
        options |= opt::kCountLimit;
    } else {
        header.setCountLimit(SlotHeader::kNoCountLimit);
    }
    // A hidden box is not the user's choice: the keyfobs read that bit as
    // something else.
    if (s.lockProgrammerBox.checked && s.lockProgrammerBox.enabled && s.lockProgrammerBox.visible) {
        const ProgrammerType type = s.programmer().type;
        const std::string note = type == ProgrammerType::EightWayV1 || type == ProgrammerType::EightWayV2 ? kLockSlotNote : "";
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

bool resetPulse(const ProgramSetup& s) {
    return s.resetPulseBox.checked && s.resetPulseBox.visible;
}

bool matchDeviceId(const Context& c) {
    c.data.matchDeviceId = c.setup.matchDeviceIdBox.checked;
    return c.setup.matchDeviceIdBox.visible && c.setup.matchDeviceIdBox.checked;
}

}  // namespace

void putHexBytes(SlotHeader& header, std::size_t index, std::size_t count, std::string_view text) {
    if (text.size() < 2 * count || index + count > SlotHeader::kSize) {
        throw std::invalid_argument("hex text \"" + std::string(text) + "\" too short");
    }
    auto bytes = header.bytes();
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            throw std::invalid_argument("'" + std::string(text.substr(2 * i, 2)) +
                                        "' is not a valid hex value");
        }
        bytes[index + i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    header = SlotHeader(bytes);
}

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

bool usesExtendedLayout(const ProgramSetup& setup) {
    const Device* d = setup.device();
    const auto f = setup.data().family;
    if (f == Family::Tpi || f == Family::Updi) return true;
    return d != nullptr && d->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                     devices::DeviceFlags{devices::DeviceFlag::Xmega});
}

void composeSerialNumber(const ProgramSetup& setup, SlotHeader& header) {
    const ProgramSettings& s = setup.settings();
    if (!s.serialNumberUsed) {
        header.setSerialFlags(0xFF);
        return;
    }
    std::uint8_t flags = 0xFE;
    if (setup.data().family == Family::Updi) {
        const Device* d = setup.device();
        const std::int32_t page = d != nullptr && d->eepromPageSize() > 0 ? d->eepromPageSize() : 1;
        header.setSerialLocation(static_cast<std::uint8_t>(s.serialLocation / page),
                                 static_cast<std::uint8_t>(s.serialLocation % page));
        if (!s.serialInUserRow) flags &= static_cast<std::uint8_t>(~ser::kUserRow);
    } else {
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

bool composeHeader(ProgramSetup& setup, SlotHeader& header) {
    composeSerialNumber(setup, header);
    if (usesExtendedLayout(setup)) return composeExtendedHeader(setup, header);

    const Context c = contextOf(setup);
    ProgramConfig& data = c.data;
    const Device& device = c.device;
    const auto* record = device.options(c.hw);

    // 1-3. Signatures, voltage and interface flags.
    std::uint8_t interface = 0;
    const std::string sigs = device.joinedSignatures();
    if (device.signatureCount() >= 2) {
        const auto dash = sigs.find('-');
        if (dash != std::string::npos) {
            putHexBytes(header, 143, 3, std::string_view(sigs).substr(dash + 1, 6));
            interface |= itf::kSecondSignature;
        }
    }
    putHexBytes(header, 84, 3, sigs);
    header.setSupplyVoltage(setup.voltagePosition());
    if (c.family(Family::Jtag)) {
        interface |= itf::kJtag;
        if (device.jtag2561()) interface |= itf::kTpiOrJtag2561;
    }
    if (c.fromElf()) interface |= itf::kFromElf;
    if (device.flashSize() > 131072) interface |= itf::kLargeFlash;
    if (resetPulse(setup)) interface |= itf::kResetPulseOffDelay;
    header.setInterfaceFlags(interface);

    // 4-6. Fuse values and their write instructions.
    const bool hasLow = c.flag(devices::DeviceFlag::WriteFuses);
    const bool hasHigh = c.flag(devices::DeviceFlag::HighFuses);
    const bool hasExt = c.flag(devices::DeviceFlag::ExtFuses);
    const std::string& name = data.deviceName;
    if (hasLow) {
        const std::uint8_t low = fuseByte(data.lowFuse);
        const std::string value = files::hextext::hexByte(low);
        if (record != nullptr && record->fuses && record->fuses->commandWrite.size() >= 8) {
            const std::string_view p = record->fuses->commandWrite;
            const auto operand = [&](std::size_t at, bool dontCare) {
                const std::string_view two = p.substr(at, 2);
                if (two == "??") return value;
                if (dontCare && two == "XX") return std::string("00");
                return std::string(two);
            };
            putHexBytes(header, 103, 4,
                        std::string(p.substr(0, 2)) + operand(2, false) + "00" + operand(6, true));
        }
        std::uint8_t stored = low;
        if (c.flag(devices::DeviceFlag::At90)) {
            if (name == "ATtiny22" || name == "AT90S2323" || name == "AT90S2343" ||
                name == "AT90S8535") {
                stored = static_cast<std::uint8_t>((stored & ~0x20) | 0x40);
            } else if (name == "ATmega103") {
                stored &= 0x0F;
            } else if (name == "AT90S2333" || name == "AT90S4433") {
                stored &= 0x1F;
            }
        }
        header.setFuseValue(SlotHeader::Fuse::Low, stored);
    }
    const auto writeUpper = [&](SlotHeader::Fuse which, std::size_t at,
                                const std::optional<devices::FuseTexts>& r,
                                const std::string& text) {
        const std::uint8_t v = fuseByte(text);
        if (r && r->commandWrite.size() >= 8) {
            putHexBytes(header, at, 4,
                        r->commandWrite.substr(0, 4) + "00" + files::hextext::hexByte(v));
        }
        header.setFuseValue(which, v);
    };
    static const std::optional<devices::FuseTexts> kNone;
    const auto asBase = [](const auto& r) -> std::optional<devices::FuseTexts> {
        if (!r) return std::nullopt;
        return static_cast<const devices::FuseTexts&>(*r);
    };
    if (hasHigh) {
        writeUpper(SlotHeader::Fuse::High, 107, record ? asBase(record->highFuses) : kNone,
                   data.highFuse);
    }
    if (hasExt) {
        writeUpper(SlotHeader::Fuse::Extended, 111, record ? asBase(record->extFuses) : kNone,
                   data.extFuse);
    }
    header.setFuseCount(static_cast<std::uint8_t>(int{hasLow} + int{hasHigh} + int{hasExt}));

    // 7. Lock bits.
    header.setLockBits(fuseByte(data.lockbits));

    // 8. Read instructions with the expected values.
    const auto readInstruction = [&](std::size_t at, const std::optional<devices::FuseTexts>& r,
                                     const std::string& text, bool secondPairAsIs) {
        if (!r || r->commandRead.size() < 6) return;
        const std::string_view p = r->commandRead;
        const std::string second =
            secondPairAsIs && p.substr(2, 2) != "XX" ? std::string(p.substr(2, 2)) : pair(p, 2);
        putHexBytes(header, at, 4,
                    pair(p, 0) + second + pair(p, 4) + files::hextext::hexByte(fuseByte(text)));
    };
    if (record != nullptr) {
        if (hasLow) readInstruction(119, record->fuses, data.lowFuse, false);
        if (hasHigh) readInstruction(123, asBase(record->highFuses), data.highFuse, true);
        if (hasExt) readInstruction(127, asBase(record->extFuses), data.extFuse, false);
    }

    // 9-12. Option flags.
    std::uint8_t options = 0;
    if (name == "ATmega103") options |= opt::kMega103OrSeparateEepromErase;
    if (data.skipFF) options |= opt::kSkipEepromFF;
    if (matchDeviceId(c)) options |= opt::kMatchDeviceId;
    if (!limitAndLock(c, header, options)) return false;
    options |= opt::kAlwaysSet;
    header.setOptionFlags(options);

    // 13. Low-fuse verify mask.
    std::uint8_t mask = 0xFF;
    if (name == "ATmega103") {
        mask = 0x0F;
    } else if (name == "AT90S2333" || name == "AT90S4433") {
        mask = 0x1F;
    }
    header.setLowFuseVerifyMask(mask);

    // 14.
    if (!data.programFuses) header.setFuseCount(0);

    // 15. Program flags.
    std::uint8_t program = 0;
    if (name == "AT90S1200") program |= cls::kAt90s1200;
    program |= data.eepromFile.empty() ? cls::kNoEepromFile : cls::kEepromFile;
    if (!fileNameOf(data.eepromFile).empty() && fileNameOf(data.flashFile).empty()) {
        program |= cls::kEepromOnly;
    }
    if (data.programFusesFirst) {
        fusesFirstNotice(c);
        program |= cls::kFusesFirst;
    }
    if (c.flag(devices::DeviceFlag::At90)) program |= cls::kAt90Style;
    header.setClassicProgramFlags(program);

    // 16-19. Speed, repeat count, timings, page size.
    if (c.family(Family::Isp)) {
        header.setSpeedCode(setup.ispSpeedCode());
    } else if (c.family(Family::Jtag)) {
        header.setSpeedCode(setup.jtagSpeedCode());
    }
    header.setRedFlashRepeats(setup.repeatCount());
    header.setEraseTime(static_cast<std::uint8_t>(device.eraseTime() & 0xFF));
    header.setFlashWriteTime(static_cast<std::uint8_t>(device.flashTime() & 0xFF));
    header.setEepromWriteTime(static_cast<std::uint8_t>(device.eepromTime() & 0xFF));
    header.setPageSizeCode(pageSizeCode(device.pageSize(), device.flashSize()));
    header.setDevicePageSizeLow(static_cast<std::uint8_t>(device.pageSize() & 0xFF));
    return true;
}

bool composeExtendedHeader(ProgramSetup& setup, SlotHeader& header) {
    const Context c = contextOf(setup);
    ProgramConfig& data = c.data;
    const Device& device = c.device;
    const bool tpi = c.family(Family::Tpi);
    const bool updi = c.family(Family::Updi);
    const bool jtag = c.family(Family::Jtag);

    // 1. Signature and voltage.
    putHexBytes(header, 84, 3, device.joinedSignatures());
    header.setSupplyVoltage(setup.voltagePosition());

    // 2. Interface flags.
    std::uint8_t interface = 0;
    if (jtag) interface |= itf::kJtag;
    if (device.jtag2561()) interface |= itf::kTpiOrJtag2561;
    if (c.fromElf()) interface |= itf::kFromElf;
    if (data.skipEepromVerify) interface |= itf::kSkipEepromVerify;
    if (tpi) {
        interface |= itf::kTpiOrJtag2561;
    } else if (updi) {
        interface |= itf::kUpdi;
    }
    if (resetPulse(setup)) interface |= itf::kResetPulseOffDelay;
    header.setInterfaceFlags(interface);

    // 3-4. Program flags.
    std::uint8_t program = 0;
    if (data.programFusesFirst) {
        fusesFirstNotice(c);
        program |= ext::kFusesFirst;
    }
    if (data.pulse12v) {
        program |= ext::kPulse12V;
        if (c.flag(devices::DeviceFlag::Needs12V)) program |= ext::kNeeds12V;
    }
    program |= ext::kAlwaysSet;
    if (c.flag(devices::DeviceFlag::MegaUpdi)) program |= ext::kMegaUpdi;
    if (c.flag(devices::DeviceFlag::AvrDx)) program |= ext::kAvrDx;
    if (c.flag(devices::DeviceFlag::ESeries)) program |= ext::kESeries;
    if (setup.tpiHvpBox.visible && !setup.tpiHvpBox.checked) program |= ext::kNoTpiHighVoltage;
    header.setExtendedProgramFlags(program);

    // 5. Row flags.
    std::uint8_t rows = 0xFF;
    if (c.flag(devices::DeviceFlag::Eb)) rows &= static_cast<std::uint8_t>(~row::kNotEb);
    if (data.programBootRow) rows &= static_cast<std::uint8_t>(~row::kNoBootRow);
    header.setRowFlags(rows);

    // 6-8. Option flags.
    std::uint8_t options = 0;
    if (matchDeviceId(c)) options |= opt::kMatchDeviceId;
    if (!limitAndLock(c, header, options)) return false;
    options |= opt::kAlwaysSet | opt::kExtendedLayout;
    if (data.programUserRow) options |= opt::kUserRow;
    if (data.skipFF) options |= opt::kSkipEepromFF;
    if (data.xmegaEraseEeprom) options |= opt::kMega103OrSeparateEepromErase;
    header.setOptionFlags(options);

    // 9. Number of fuse bytes.
    if (!data.programFuses) {
        header.setFuseCount(0);
    } else {
        header.setFuseCount(tpi ? 1 : updi ? 9 : 6);
    }

    // 10. Fuse bytes.
    if (tpi) {
        auto b = header.fuseBytes();
        b[0] = fuseByte(data.lowFuse);
        header.setFuseBytes(b);
    } else if (updi) {
        header.setFuseBytes({fuseByte(data.fuse0), fuseByte(data.fuse1), fuseByte(data.fuse2),
                             fuseByte(data.fuse3), fuseByte(data.fuse4), fuseByte(data.fuse5)});
        header.setUpperFuseBytes(
            {fuseByte(data.fuse6), fuseByte(data.fuse7), fuseByte(data.fuse8)});
    } else {
        if (!c.flag(devices::DeviceFlag::ExtFuses3)) data.extFuse3 = "FF";
        std::array<std::uint8_t, 6> b{fuseByte(data.extFuse3),
                                      fuseByte(data.extFuse2),
                                      fuseByte(data.lowFuse),
                                      0xFF,
                                      0xFF,
                                      0xFF};
        const std::uint8_t high = fuseByte(data.highFuse);
        if (jtag && (high & 1) != 0) {
            const auto answer = setup.prompt().ask(
                PromptKind::Warning, kJtagenQuestion,
                {PromptButton::Yes, PromptButton::No}, PromptButton::No);
            if (answer != PromptButton::Yes) return false;
        }
        b[4] = high;
        b[5] = fuseByte(data.extFuse);
        if (c.flag(devices::DeviceFlag::Fuse6)) {
            header.setFuseCount(data.programFuses ? 7 : 0);
            b[0] = 0xFF;
            auto upper = header.upperFuseBytes();
            upper[0] = fuseByte(data.extFuse3);
            header.setUpperFuseBytes(upper);
        }
        header.setFuseBytes(b);
    }

    // 11. Lock bits; an unlocked UPDI device stores 0xFF.
    if (updi && data.lockbits == "C5") {
        header.setLockBits(0xFF);
    } else {
        header.setLockBits(fuseByte(data.lockbits));
    }

    // 12-15. Repeat count, interface clock, JTAG speed, boot section address.
    header.setRedFlashRepeats(setup.repeatCount());
    header.setInterfaceClock(updi ? setup.updiBaudCode() : setup.pdiTpiBaudCode());
    if (jtag) header.setSpeedCode(setup.jtagSpeedCode());
    if (!tpi && !updi) {
        header.setBootSectionAddress(0x800000u + static_cast<std::uint32_t>(device.flashSize()));
    }
    return true;
}

}  // namespace drumlo::program
