#include "program/slot_details.h"

#include <cstdio>
#include <string_view>

#include "devices/device.h"
#include "devices/device_list.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "program/upload.h"
#include "storage/program_list.h"

namespace drumlo::program {

namespace {

using storage::SlotHeader;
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
    ApplyingSlot(ProgramSettings& settings, ProgramConfig& data)
        : settings_(settings), data_(data) {
        settings_.applyingStoredSettings = true;
    }
    ~ApplyingSlot() {
        settings_.applyingStoredSettings = false;
        data_.firstLoad = false;
    }
    ApplyingSlot(const ApplyingSlot&) = delete;
    ApplyingSlot& operator=(const ApplyingSlot&) = delete;

  private:
    ProgramSettings& settings_;
    ProgramConfig& data_;
};

// The family the header was built for.
Family familyOf(const SlotHeader& h) {
    const std::uint8_t b = h.interfaceFlags();
    if (h.isExtended()) {
        if (bit(b, 2)) return Family::Tpi;
        if (bit(b, 0)) return Family::Jtag;
        if (bit(b, 1)) return Family::Updi;
        return Family::Pdi;
    }
    if (bit(b, 1)) return Family::Updi;
    return bit(b, 0) ? Family::Jtag : Family::Isp;
}

// The choice a header code stands for: the position whose code it is, or -1.
int choiceOf(std::uint8_t code, int choices, std::uint8_t (*codeOf)(int)) {
    for (int i = 0; i < choices; ++i) {
        if (codeOf(i) == code) return i;
    }
    return -1;
}

int ispIndex(std::uint8_t code) {
    return choiceOf(code, 8, [](int i) { return forms::ispSpeedCode(i); });
}
int jtagIndex(std::uint8_t code) {
    return choiceOf(code, 4, forms::jtagSpeedCode);
}
int baudIndex(std::uint8_t code) {
    return choiceOf(code, 4, forms::pdiTpiBaudCode);
}
// The first UPDI choice is stored as 4, or 10 on the third-version keyfob;
// an unknown code takes it too.
int updiIndex(std::uint8_t code) {
    const int i =
        choiceOf(code, 3, [](int n) { return forms::updiBaudCode(n, ProgrammerType::SingleV1); });
    return i < 0 ? 0 : i;
}

// The device list position the slot's device has: the name stored in the
// header when it is a listed device with the stored signature (two devices
// may share a signature, and the list's entry names the first of them), else
// the entry's name, else the device of the signature. Sets ProgramConfig.device to
// the name looked up last; -1 when none is listed.
int findSlotDevice(forms::ProgramSetup& setup, const storage::ProgramEntry& entry,
                   const SlotHeader& h) {
    const auto& items = setup.deviceBox.deviceChoice.items;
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
        const devices::Device* d =
            devices::deviceList().byName(items[static_cast<std::size_t>(at)]);
        if (d != nullptr && d->joinedSignatures().find(sig) != std::string::npos) {
            setup.data().deviceName = items[static_cast<std::size_t>(at)];
            return at;
        }
    }
    std::string name = trimmed(entry.device());
    int at = position(name);
    if (at < 0) {
        name = setup.deviceNameBySignature(sig);
        at = position(name);
    }
    setup.data().deviceName = at >= 0 ? items[static_cast<std::size_t>(at)] : name;
    return at;
}

void readFamilySettings(forms::ProgramSetup& setup, const SlotHeader& h, Family f) {
    ProgramConfig& data = setup.data();
    const std::uint8_t extFlags = h.extendedProgramFlags();
    if (!h.isExtended()) {
        data.lowFuse = h.fuseValue(SlotHeader::Fuse::Low);
        data.highFuse = h.fuseValue(SlotHeader::Fuse::High);
        data.extFuse = h.fuseValue(SlotHeader::Fuse::Extended);
        data.lockBits = h.lockBits();
        const std::uint8_t program = h.classicProgramFlags();
        setup.setProgramFusesFirst(bit(program, 1));
        setup.setVerifyFlash((program & cls::kNoFlashVerify) == 0);
        if (f == Family::Jtag) {
            setup.onJtagSpeedChosen(jtagIndex(h.speedCode()));
        } else {
            if (const int i = ispIndex(h.speedCode()); i >= 0) data.programmerSpeed = i;
            setup.onIspClockChosen(data.programmerSpeed);
        }
        return;
    }
    setup.setProgramFusesFirst((extFlags & ext::kFusesFirst) != 0);
    switch (f) {
        case Family::Tpi: {
            data.lowFuse = h.fuseBytes()[0];
            data.lockBits = h.lockBits();
            setup.setTpiHvp((extFlags & ext::kNoTpiHighVoltage) == 0);
            const int i = baudIndex(h.interfaceClock());
            setup.onPdiTpiBaudChosen(i < 0 ? 0 : i);
            break;
        }
        case Family::Updi: {
            const auto lower = h.fuseBytes();
            const auto upper = h.upperFuseBytes();
            for (std::size_t i = 0; i < lower.size(); ++i) data.updiFuses[i] = lower[i];
            for (std::size_t i = 0; i < upper.size(); ++i) data.updiFuses[6 + i] = upper[i];
            // An unlocked device is stored as 0xFF.
            data.lockBits = h.lockBits() == 0xFF ? std::uint8_t{0xC5} : h.lockBits();
            setup.optionsBox.verifyFlashBox.checked = (extFlags & ext::kPulse12V) != 0;
            data.pulse12v = setup.optionsBox.verifyFlashBox.checked;
            setup.onUpdiBaudChosen(updiIndex(h.interfaceClock()));
            break;
        }
        default: {
            // Xmega through PDI or JTAG. FUSEBYTE6 of a device that has it
            // is stored in byte 138, with byte 59 left unprogrammed.
            const devices::Device* d = devices::deviceList().byName(data.deviceName);
            const bool fuse6 =
                d != nullptr && d->hasFlag(devices::InterfaceSet{setup.settings().interfaceKind},
                                           devices::DeviceFlags{devices::DeviceFlag::Fuse6});
            const auto bytes = h.fuseBytes();
            data.extFuse3 = fuse6 ? h.upperFuseBytes()[0] : bytes[0];
            data.extFuse2 = bytes[1];
            data.lowFuse = bytes[2];
            data.highFuse = bytes[4];
            data.extFuse = bytes[5];
            data.lockBits = h.lockBits();
            if (f == Family::Pdi) {
                setup.onPdiTpiBaudChosen(baudIndex(h.interfaceClock()));
                // "Separate EEPROM Erase" belongs to every PDI program.
                setup.setVerifyFlash(h.hasOption(opt::kMega103OrSeparateEepromErase));
            }
            // Through JTAG bytes 99-100 hold the flash page count, not the
            // speed: the JTAG speed choice stays as it is.
            break;
        }
    }
}

}  // namespace

void readSerialSettings(forms::ProgramSetup& setup, const SlotHeader& h) {
    ProgramSettings& s = setup.settings();
    const auto& kind = setup.programmer();
    const Family f = static_cast<Family>(setup.data().family);
    const std::uint8_t flags = h.serialFlags();
    if ((flags & ser::kNotUsed) != 0) {
        s.serialNumberUsed = false;
        const bool v3 =
            kind.isV3Handheld() || (kind.type == ProgrammerType::Portable && kind.isPortableV3());
        setup.filesBox.serialNumberStatus.caption =
            v3 && (f == Family::Isp || f == Family::Updi) ? "Off" : "";
        return;
    }
    setup.filesBox.serialNumberStatus.caption = "On";
    s.serialNumberUsed = true;
    const auto loc = h.serialLocation();
    if (f == Family::Updi) {
        const devices::Device* d = setup.device();
        const std::int32_t page = d != nullptr && d->eepromPageSize() > 0 ? d->eepromPageSize() : 1;
        s.serialLocation = static_cast<std::uint16_t>(loc[0] * page + loc[1]);
    } else {
        s.serialLocation = static_cast<std::uint16_t>(loc[0] + 256 * loc[1]);
    }
    s.serialLength = h.serialLength();
    s.serialLsbFirst = (flags & ser::kLsbFirst) != 0;
    s.serialStart = h.serialStart();
    s.serialInUserRow = (flags & ser::kUserRow) != 0;
}

namespace {

// The boxes and counts both layouts keep in their option and interface flags.
void readCommonOptions(forms::ProgramSetup& setup, const SlotHeader& h) {
    const std::uint8_t options = h.optionFlags();
    setup.optionsBox.errorRepeatCount.setValue(h.redFlashRepeats());
    setup.setMatchDeviceId(bit(options, 2));
    setup.setSkipFf(bit(options, 0));
    if (bit(options, 3)) {
        setup.setLimitPrograms(true);
        const std::uint16_t count = h.countLimit();
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", count);
        setup.optionsBox.programCountField.setValue(count);
        setup.optionsBox.programsLeftLabel.visible =
            setup.programmer().type != ProgrammerType::KeyfobV3;
        setup.optionsBox.programsLeftLabel.caption = std::string("Current : ") + digits;
    } else {
        setup.setLimitPrograms(false);
        setup.optionsBox.programsLeftLabel.visible = false;
    }
    setup.setProgramFuses(h.fuseCount() != 0);
}

// The file names the header keeps, shown beside the file fields: the data
// loaded into the fields stays what it is.
void showStoredFileNames(forms::ProgramSetup& setup, const storage::ProgramEntry& entry,
                         const SlotHeader& h) {
    ProgramConfig& data = setup.data();
    forms::Label& eepromRead = setup.filesBox.fileReadLabels[0];
    forms::Label& flashRead = setup.filesBox.fileReadLabels[1];
    forms::Label& elfRead = setup.filesBox.fileReadLabels[2];
    forms::Label& userRowRead = setup.filesBox.fileReadLabels[3];
    const std::uint8_t interface = h.interfaceFlags();
    if (!trimmed(entry.fileName()).empty()) flashRead.caption = readText(entry.fileName());
    if (h.eepromLength() != 0) {
        const std::string name = storage::filterStoredText(h.eepromFileName());
        eepromRead.caption = trimmed(name).empty() ? std::string() : kFilenameRead + name;
    }
    if (bit(interface, 3)) {
        data.elfFileLoaded = true;
        elfRead.caption = readText(entry.fileName());
        flashRead.caption.clear();
    } else {
        elfRead.caption.clear();
    }
    setup.setSkipEepromVerify(bit(interface, 5));
    if (h.isExtended()) {
        if (bit(h.optionFlags(), 7)) {
            data.programUserRow = true;
            const std::string name = storage::filterStoredText(h.userRowFileName());
            userRowRead.caption =
                trimmed(name).empty() || bit(interface, 3) ? std::string() : kFilenameRead + name;
        } else {
            data.programUserRow = false;
        }
    }
}

}  // namespace

bool showSlotDetails(forms::ProgramSetup& setup, const storage::ProgramList& list, int row) {
    ProgramConfig& data = setup.data();
    ProgramSettings& settings = setup.settings();
    if (data.locked) {
        setup.prompt().tell(PromptKind::Error, kProgrammerIsLocked);
        return false;
    }
    if (list.empty() || row < 1 || row > list.count()) return false;
    const storage::ProgramEntry& entry = list[row - 1];
    if (trimmed(entry.displayText()) == "Empty") return false;
    const SlotHeader h = entry.header();
    const ApplyingSlot applying(settings, data);

    const std::string display = trimmed(entry.displayText());
    settings.description = display.size() > 4 ? display.substr(4) : std::string();
    setup.filesBox.descriptionField.text = settings.description;
    setup.onVccSliderMoved(h.supplyVoltage());
    readCommonOptions(setup, h);
    showStoredFileNames(setup, entry, h);

    // The family the program was built for, then its device: the fuse
    // layout of an Xmega depends on the device.
    data.firstLoad = true;
    setup.selectFamily(setup.familyIndex(familyOf(h)));
    const Family now = data.family;
    const int at = findSlotDevice(setup, entry, h);
    readFamilySettings(setup, h, now);
    if (now == Family::Pdi) setup.setSkipFf(bit(h.optionFlags(), 0));
    data.elfFileLoaded = bit(h.interfaceFlags(), 3);
    setup.setResetPulse(bit(h.interfaceFlags(), 7));
    // Applying the device also remembers its position for the family.
    setup.deviceBox.deviceChoice.select(at >= 0 ? at : 0);
    setup.onDeviceChosen();
    // The settings are restored when `applying` ends; the serial number
    // follows for the device and family the window now has.
    readSerialSettings(setup, h);
    return true;
}

bool showSelectedSlotDetails(UploadContext& ctx) {
    if (ctx.flags.isDemo || ctx.programs.empty()) return false;
    return showSlotDetails(ctx.setup, ctx.programs, ctx.selectedRow);
}

void selectGridRow(UploadContext& ctx, int row, const std::string& firstCell) {
    if (row <= 0) return;
    forms::ProgramSetup& setup = ctx.setup;
    ctx.selectedRow = row;
    ctx.slotField = firstCell;
    const std::string text = firstCell.size() > 4 ? firstCell.substr(4, 28) : std::string();
    setup.filesBox.descriptionField.text = setup.selectedDescriptionField.text = text;
    setup.selectedSlotCaption.caption = setup.selectedSlotNumber.caption = firstCell.substr(0, 3);
    setup.filesBox.fileReadLabels[0].caption.clear();
    setup.filesBox.fileReadLabels[1].caption.clear();
}

}  // namespace drumlo::program
