#include "program/slot_details.h"

#include <cstdio>
#include <string_view>

#include "devices/device.h"
#include "devices/device_list.h"
#include "fuses/form_holder.h"
#include "program/program_setup.h"
#include "program/upload.h"
#include "storage/program_list.h"

namespace drumlo::program {

namespace {

using storage::THeader;
namespace opt = storage::option_flags;
namespace cls = storage::classic_flags;
namespace ext = storage::extended_flags;
namespace ser = storage::serial_flags;

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string readText(const std::string& name) {
    return kFilenameRead + trimmed(name);
}

bool bit(std::uint8_t byte, int n) {
    return ((byte >> n) & 1) != 0;
}

// Clears the "slot being applied" marks on every way out.
class ApplyingSlot {
  public:
    ApplyingSlot(ProgramSettings& settings, TData& data) : settings_(settings), data_(data) {
        settings_.readslot = true;
    }
    ~ApplyingSlot() {
        settings_.readslot = false;
        data_.firstload = false;
    }
    ApplyingSlot(const ApplyingSlot&) = delete;
    ApplyingSlot& operator=(const ApplyingSlot&) = delete;

  private:
    ProgramSettings& settings_;
    TData& data_;
};

// The family the header was built for.
TFamily familyOf(const THeader& h) {
    const std::uint8_t b = h.interfaceFlags();
    if (h.isExtended()) {
        if (bit(b, 2)) return fam_tpi;
        if (bit(b, 0)) return fam_jtag;
        if (bit(b, 1)) return fam_updi;
        return fam_pdi;
    }
    if (bit(b, 1)) return fam_updi;
    return bit(b, 0) ? fam_jtag : fam_isp;
}

// The choice a header code stands for: the position whose code it is, or -1.
int choiceOf(std::uint8_t code, int choices, std::uint8_t (*codeOf)(int)) {
    for (int i = 0; i < choices; ++i) {
        if (codeOf(i) == code) return i;
    }
    return -1;
}

int ispIndex(std::uint8_t code) {
    return choiceOf(code, 8, [](int i) { return ispSpeedCode(i); });
}
int jtagIndex(std::uint8_t code) {
    return choiceOf(code, 4, jtagSpeedCode);
}
int baudIndex(std::uint8_t code) {
    return choiceOf(code, 4, pdiTpiBaudCode);
}
// The first UPDI choice is stored as 4, or 10 on the third-version keyfob;
// an unknown code takes it too.
int updiIndex(std::uint8_t code) {
    const int i = choiceOf(code, 3, [](int n) { return updiBaudCode(n, 0); });
    return i < 0 ? 0 : i;
}

// The device list position the slot's device has: the name stored in the
// header when it is a listed device with the stored signature (two devices
// may share a signature, and the list's entry names the first of them), else
// the entry's name, else the device of the signature. Sets TData.device to
// the name looked up last; -1 when none is listed.
int findSlotDevice(ProgramSetup& setup, const storage::TProgramEntry& entry, const THeader& h) {
    const auto& items = setup.deviceList1.items;
    const auto position = [&](std::string_view name) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!name.empty() && devices::sameDeviceName(items[i], name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const std::string sig = h.signatureText();
    const std::string stored = trimmed(storage::filterStoredText(h.deviceName()));
    if (const int at = position(stored); at >= 0) {
        const devices::TDevice* d =
            devices::DeviceList().GetDeviceFromName(items[static_cast<std::size_t>(at)]);
        if (d != nullptr && d->GetSignatures().find(sig) != std::string::npos) {
            setup.data().device = items[static_cast<std::size_t>(at)];
            return at;
        }
    }
    std::string name = trimmed(entry.device());
    int at = position(name);
    if (at < 0) {
        name = setup.GetdeviceNameBySig(sig);
        at = position(name);
    }
    setup.data().device = at >= 0 ? items[static_cast<std::size_t>(at)] : name;
    return at;
}

void readFamilySettings(ProgramSetup& setup, const THeader& h, TFamily f) {
    TData& data = setup.data();
    const auto& b = h.bytes();
    const std::uint8_t extFlags = h.extendedProgramFlags();
    if (!h.isExtended()) {
        data.lowfuse = fuses::hexByte(b[116]);
        data.highfuse = fuses::hexByte(b[117]);
        data.extfuse = fuses::hexByte(b[118]);
        data.lockbits = fuses::hexByte(b[92]);
        const std::uint8_t program = h.classicProgramFlags();
        setup.ProgramFusesFirst1Click(bit(program, 1));
        setup.verifyFlash1Click((program & cls::kNoFlashVerify) == 0);
        if (f == fam_jtag) {
            setup.jtagspeedChange(jtagIndex(h.speedCode()));
        } else {
            if (const int i = ispIndex(h.speedCode()); i >= 0) data.programmerSpeed = i;
            setup.RadioGroup1Click(data.programmerSpeed);
        }
        return;
    }
    setup.ProgramFusesFirst1Click((extFlags & ext::kFusesFirst) != 0);
    switch (f) {
        case fam_tpi: {
            data.lowfuse = fuses::hexByte(b[59]);
            data.lockbits = fuses::hexByte(b[92]);
            setup.tpiHvpClick((extFlags & ext::kNoTpiHighVoltage) == 0);
            const int i = baudIndex(h.interfaceClock());
            setup.baudrateChange(i < 0 ? 0 : i);
            break;
        }
        case fam_updi: {
            std::string* fuses[] = {&data.fuse0, &data.fuse1, &data.fuse2,
                                    &data.fuse3, &data.fuse4, &data.fuse5};
            for (int i = 0; i < 6; ++i) *fuses[i] = fuses::hexByte(b[59 + i]);
            data.fuse6 = fuses::hexByte(b[138]);
            data.fuse7 = fuses::hexByte(b[139]);
            data.fuse8 = fuses::hexByte(b[140]);
            // An unlocked device is stored as 0xFF.
            data.lockbits = b[92] == 0xFF ? "C5" : fuses::hexByte(b[92]);
            setup.verifyFlash1.checked = (extFlags & ext::kPulse12V) != 0;
            data.pulse12v = setup.verifyFlash1.checked;
            setup.updiBaudRateChange(updiIndex(h.interfaceClock()));
            break;
        }
        default: {
            // Xmega through PDI or JTAG. FUSEBYTE6 of a device that has it
            // is stored in byte 138, with byte 59 left unprogrammed.
            const devices::TDevice* d = devices::DeviceList().GetDeviceFromName(data.device);
            const bool fuse6 =
                d != nullptr && d->IsFlag(devices::TProgrammerSupport{setup.settings().theHardware},
                                          devices::TDeviceFlags{devices::do_fuse6});
            data.extfuse3 = fuses::hexByte(fuse6 ? b[138] : b[59]);
            data.extfuse2 = fuses::hexByte(b[60]);
            data.lowfuse = fuses::hexByte(b[61]);
            data.highfuse = fuses::hexByte(b[63]);
            data.extfuse = fuses::hexByte(b[64]);
            data.lockbits = fuses::hexByte(b[92]);
            if (f == fam_pdi) {
                setup.baudrateChange(baudIndex(h.interfaceClock()));
                // "Separate EEPROM Erase" belongs to every PDI program.
                setup.verifyFlash1Click(h.hasOption(opt::kMega103OrSeparateEepromErase));
            }
            // Through JTAG bytes 99-100 hold the flash page count, not the
            // speed: the JTAG speed choice stays as it is.
            break;
        }
    }
}

}  // namespace

void readSerialSettings(ProgramSetup& setup, const THeader& h) {
    ProgramSettings& s = setup.settings();
    const auto& kind = setup.programmer();
    const TFamily f = static_cast<TFamily>(setup.data().family);
    const std::uint8_t flags = h.serialFlags();
    if ((flags & ser::kNotUsed) != 0) {
        s.SerNumUsed = false;
        const bool v3 = kind.IsV3Handheld || (kind.ProgrammerType == 5 && kind.SuperV3);
        setup.serNumUsedLabel.caption = v3 && (f == fam_isp || f == fam_updi) ? "Off" : "";
        return;
    }
    setup.serNumUsedLabel.caption = "On";
    s.SerNumUsed = true;
    const auto loc = h.serialLocation();
    if (f == fam_updi) {
        const devices::TDevice* d = setup.device();
        const std::int32_t page = d != nullptr && d->EEPageSize() > 0 ? d->EEPageSize() : 1;
        s.snlocation = static_cast<std::uint16_t>(loc[0] * page + loc[1]);
    } else {
        s.snlocation = static_cast<std::uint16_t>(loc[0] + 256 * loc[1]);
    }
    s.snLength = h.serialLength();
    s.snLSB1st = (flags & ser::kLsbFirst) != 0;
    s.sninitValue = h.serialStart();
    s.snUserRow = (flags & ser::kUserRow) != 0;
}

bool showSlotDetails(ProgramSetup& setup, const storage::TProgramEntryList& list, int row) {
    TData& data = setup.data();
    ProgramSettings& settings = setup.settings();
    // 1.
    if (data.locked) {
        setup.prompt().tell(link::PromptKind::Error, kProgrammerIsLocked);
        return false;
    }
    if (list.empty() || row < 1 || row > list.count()) return false;
    const storage::TProgramEntry& entry = list[row - 1];
    if (trimmed(entry.displayStr()) == "Empty") return false;
    const THeader h = entry.header();
    const std::uint8_t b131 = h.optionFlags();
    const std::uint8_t b132 = h.interfaceFlags();
    const auto& kind = setup.programmer();

    // 2.
    const ApplyingSlot applying(settings, data);
    auto& Label5 = setup.readLabels[0];
    auto& Label20 = setup.readLabels[1];
    auto& Label31 = setup.readLabels[2];
    auto& Label33 = setup.readLabels[3];

    // 3-4.
    const std::string display = trimmed(entry.displayStr());
    settings.ProgCaption = display.size() > 4 ? display.substr(4) : std::string();
    setup.description.text = settings.ProgCaption;
    setup.TrackBar1Change(h.supplyVoltage());
    // 5.
    if (!trimmed(entry.filename()).empty()) Label20.caption = readText(entry.filename());
    // 6-7.
    setup.SpinEdit1.setValue(h.redFlashRepeats());
    setup.matchDeviceIDClick(bit(b131, 2));
    setup.skipFF1Click(bit(b131, 0));
    // 8.
    if (bit(b131, 3)) {
        setup.limitProgramsClick(true);
        const std::uint16_t count = h.countLimit();
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", count);
        setup.ProgCount.setValue(count);
        setup.Label11.visible = kind.ProgrammerType != 6;
        setup.Label11.caption = std::string("Current : ") + digits;
    } else {
        setup.limitProgramsClick(false);
        setup.Label11.visible = false;
    }
    // 9.
    setup.programFuses1Click(h.fuseCount() != 0);
    // 10.
    if (h.eepromLength() != 0) {
        const std::string name = storage::filterStoredText(h.eepromFileName());
        Label5.caption = trimmed(name).empty() ? std::string() : kFilenameRead + name;
    }
    // 11, 14.1. The family the program was built for.
    const TFamily f = familyOf(h);
    // 12.
    if (bit(b132, 3)) {
        data.elfFileLoaded = true;
        Label31.caption = readText(entry.filename());
        Label20.caption.clear();
    } else {
        Label31.caption.clear();
    }
    // 13.
    setup.skipe2verify1Click(bit(b132, 5));
    // 14.2.
    if (h.isExtended()) {
        if (bit(b131, 7)) {
            data.progUserID = true;
            const std::string name = storage::filterStoredText(h.userRowFileName());
            Label33.caption =
                trimmed(name).empty() || bit(b132, 3) ? std::string() : kFilenameRead + name;
        } else {
            data.progUserID = false;
        }
    }

    // 15.
    data.firstload = true;
    setup.selectFamily(setup.familyIndex(f));
    const TFamily now = static_cast<TFamily>(data.family);

    // 18 (the device first: the fuse layout of an Xmega depends on it).
    const int at = findSlotDevice(setup, entry, h);
    // 16.
    readFamilySettings(setup, h, now);
    if (now == fam_pdi) setup.skipFF1Click(bit(b131, 0));
    // 17.
    data.elfFileLoaded = bit(b132, 3);
    setup.Rst_PulseClick(bit(b132, 7));
    // 18-19.
    // Applying the device also remembers its position for the family.
    setup.deviceList1.select(at >= 0 ? at : 0);
    setup.deviceList1Change();
    // 20 when `applying` ends; 21.
    readSerialSettings(setup, h);
    return true;
}

bool ShowDetails1Click(UploadContext& ctx) {
    if (ctx.isDemo || ctx.myList.empty()) return false;
    return showSlotDetails(ctx.setup, ctx.myList, ctx.selectedRow);
}

void StringGrid1Click(UploadContext& ctx, int row, const std::string& firstCell) {
    if (row <= 0) return;
    ProgramSetup& setup = ctx.setup;
    ctx.selectedRow = row;
    ctx.slotField = firstCell;
    const std::string text = firstCell.size() > 4 ? firstCell.substr(4, 28) : std::string();
    setup.description.text = setup.ProgCaption2.text = text;
    setup.Label13.caption = setup.Label16.caption = firstCell.substr(0, 3);
    setup.readLabels[0].caption.clear();
    setup.readLabels[1].caption.clear();
}

}  // namespace drumlo::program
