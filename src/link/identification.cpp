// Identification: ISP signature of the programmer's microcontroller, the
// firmware handshake, DataFlash geometry and firmware version.

#include "files/hex_text.h"
#include "link/read_prog.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kStar = '*';
constexpr std::uint8_t kBang = '!';
constexpr std::uint8_t kQuestion = '?';

const char* const kV3Handheld = "1E9404";
const char* const kV3Keyfob = "1E9516";
const char* const kOldHandheld = "1E9306";

}  // namespace

std::string TReadProg::GetDeviceSignature() {
    SetFrequency(7);
    std::string signature;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::array<std::uint8_t, 4> instruction{0x30, 0xFF, i, 0xFF};
        signature += files::hextext::hexByte(WR_String(instruction)[3]);
    }
    SetFrequency(sckSlowDown);
    return signature;
}

void TReadProg::checkIspMode() {
    static constexpr std::array<std::uint8_t, 4> kProgrammingEnable{0xAC, 0x53, 0xFF, 0xFF};
    if (WR_String(kProgrammingEnable)[2] == 0x53) {
        connected = true;
        DeviceSignature = GetDeviceSignature();
        if (!update) setReset();
        pacer_.sleep(50);
        return;
    }
    bool inSync = false;
    for (int attempt = 0; attempt < 34 && !inSync; ++attempt) {
        setReset();
        pacer_.sleep(50);
        ClrReset();
        pacer_.sleep(50);
        inSync = WR_String(kProgrammingEnable)[2] == 0x53;
    }
    if (!inSync) {
        throw EISPException(
            "Programmer not Detected\rConnect Programmer or unplug and replug USB dongle");
    }
    connected = true;
    DeviceSignature = GetDeviceSignature();
    if (!update) setReset();
    pacer_.sleep(500);
}

std::uint8_t TReadProg::variantQuery() {
    writeData('v');
    ReadData();
    const std::uint8_t variant = ReadData();
    ReadData();
    return variant;
}

void TReadProg::binaryPageCheck(std::uint8_t argument) {
    writeData('S');
    writeData(argument);
    const std::uint8_t status = ReadData();
    ReadData();
    if ((status & 0x01) == 0) {
        // The DataFlash still uses its 264/528-byte page size; the firmware
        // switches it once and the change takes effect after a power cycle.
        writeData('B');
        if (ReadData() != kBang) throw EISPException("Unable to change to Binary Mode");
        prompt_.tell(PromptKind::Information, "Cycle Programmer power to Set Binary Mode");
    }
}

void TReadProg::handshakeAndGeometry(bool& gotStar, std::uint8_t& versionRead) {
    for (int attempt = 0; attempt < 2 && !gotStar; ++attempt) {
        if (attempt == 1) {
            HardwareClose(false);
            HardwareOpen();
            InitPCio();
            pacer_.sleep(500);
        }
        writeData('D');
        const std::uint8_t answer = ReadData();
        if (answer == kStar) {
            gotStar = true;
        } else if (answer == kQuestion) {
            writeData('V');
            if (ReadData() != kStar) throw EFirmwareUpdate("Programmer Needs Firmware update");
            const std::uint8_t v = ReadData();
            ReadData();
            if (v <= 32) {
                id_.ProgrammerType = 4;
            } else if (v >= 128) {
                id_.ProgrammerType = 0;
            }
            setFirmwareVersion();
            throw EFirmwareUpdate("Programmer Needs Firmware update");
        }
    }

    const std::uint8_t m = ReadData();
    const std::uint8_t d = ReadData();
    ReadData();

    if (!gotStar) {
        if (DeviceSignature == kV3Handheld) {
            id_.ProgrammerType = 1;
            id_.IsV3Handheld = true;
            setFirmwareVersion();
            SVERCurrentlyLoaded = 0;
            throw EFirmwareUpdate("Programmer Firmware is set for older programmer, doing update");
        }
        if (DeviceSignature == kOldHandheld) {
            SVERCurrentlyLoaded = 0;
            id_.ProgrammerType = kUnknownProgrammer;
            id_.IsV3Handheld = false;
            throw EISPException("Programmer not Communicating\rCheck Battery");
        }
        if (DeviceSignature == kV3Keyfob) {
            SVERCurrentlyLoaded = 0;
            id_.ProgrammerType = 6;
            id_.IsV3Handheld = false;
            throw EISPException("Keyfob Programmer not Communicating");
        }
        id_.ProgrammerType = 5;
        id_.IsV3Handheld = false;
        setFirmwareVersion();
        throw EISPException("Programmer not Communicating\rCheck Battery and Connections");
    }

    super641 = false;
    id_.IsV3Handheld = false;
    auto geometry = [this](std::int32_t storage, std::int32_t slot, std::int32_t page,
                           std::uint8_t type) {
        id_.DataFlashSize = storage;
        id_.SlotSize = slot;
        id_.PageSize = page;
        id_.ProgrammerType = type;
    };
    if (m == 0x1F && d == 0x26) {
        geometry(0x200000, 0x40000, 512, 2);
        binaryPageCheck(0x00);
    } else if (m == 0x1F && (d == 0x28 || d == 0x38)) {
        geometry(0x800000, 0x40800, 256, 5);
        const std::uint8_t variant = variantQuery();
        super641 = true;
        is642 = !(variant == 12 || variant == 13);
        if (variant == 13) SuperV3 = true;
        writeData('S');
        writeData(0x00);
        ReadData();
        ReadData();
    } else if (m == 0x1F && d == 0xAA) {
        geometry(0x10000, 0x10000, 256, 4);
        id_.KeyfobBlock = 64;
        id_.ProgramCountVisible = false;
    } else if (m == 0xFF && d == 0xFF) {
        geometry(0x42000, 0x42000, 264, 0);
        is021b = true;
        id_.ProgramCountVisible = true;
    } else if (m == 0x1F && d == 0x23) {
        const std::uint8_t variant = variantQuery();
        const bool keyfobV3 = variant == 6 || DeviceSignature == kV3Keyfob;
        geometry(0x42000, 0x42000, 264, keyfobV3 ? 6 : 0);
        is021b = false;
        if (!keyfobV3) id_.ProgramCountVisible = true;
    } else if (m == 0x1F && d == 0x24) {
        geometry(0x84000, 0x84000, 264, 1);
        id_.ProgramCountVisible = true;
    } else if (m == 0x1F && d == 0x27) {
        geometry(0x400000, 0x80000, 512, 3);
        binaryPageCheck(0xFF);
    } else {
        throw EISPException(
            "Programmer Not Recognised. Please unplug USB dongle, check battery and try again \r "
            "Dataflash ID wrong 0x" +
            files::hextext::hexByte(m) + files::hextext::hexByte(d));
    }
    id_.NumSlots = id_.DataFlashSize / id_.SlotSize;

    if (!setFirmwareVersion()) throw EISPException("Programmer Type Not Known. ");

    SVERCurrentlyLoaded = 0;
    writeData('V');
    if (ReadData() != kStar) throw EISPException("Cannot read software version");
    versionRead = ReadData();
    ReadData();
    SVERCurrentlyLoaded = versionRead;

    const std::uint8_t type = id_.ProgrammerType;
    if (type <= 3) {
        DoForceErase = versionRead <= 177;
    } else if (type == 5) {
        DoForceErase = versionRead <= 24;
    } else {
        DoForceErase = false;
    }
}

void TReadProg::checkProgrammer() {
    id_.LastProgrammerType = id_.ProgrammerType;
    id_.LastIsV3Handheld = id_.IsV3Handheld;
    wasSuperV3 = SuperV3;
    SuperV3 = false;
    id_.IsV3Handheld = false;
    if (hardwareIsOpen) HardwareClose(false);

    if (ClearProgType) {
        ClearProgType = false;
        id_.ProgrammerType = kUnknownProgrammer;
        throw EFirmwareUpdate("Programmer Firmware Needed");
    }

    HardwareOpen();

    try {
        checkIspMode();
        if (DeviceSignature == kV3Keyfob) id_.ProgrammerType = 6;
        if (DeviceSignature == kV3Handheld) id_.IsV3Handheld = true;
    } catch (const std::exception&) {
        // Whatever went wrong, the user is told to look at the programmer.
        id_.ProgrammerType = kUnknownProgrammer;
        throw EISPException(
            "Programmer not Detected\r\rNo reponse to enter ISP mode\rCheck Battery on "
            "Handheld\rCheck Programmer is Connected");
    }

    if (ForceUpdate) {
        if (OnForceUpdateToggle) {
            OnForceUpdateToggle();
        } else {
            ForceUpdate = false;
        }
        throw EFirmwareUpdate("Programmer Firmware update Requested");
    }

    InitPCio();

    bool gotStar = false;
    std::uint8_t versionRead = 0;
    try {
        handshakeAndGeometry(gotStar, versionRead);
    } catch (const EISPException& e) {
        throw EISPException(e.what());
    } catch (const EFirmwareUpdate&) {
        throw;
    } catch (const std::exception& e) {
        prompt_.tell(PromptKind::Error, std::string("Unhandled Error ") + e.what());
    }

    if (versionRead != id_.RequiredSVER) {
        if (versionRead == 255) throw EISPException("Programmer Not Responding. ");
        throw EFirmwareUpdate(
            "Programmer Needs Firmware update\rClick Read Button to Update Firmware");
    }
}

}  // namespace drumlo::link
