// Identification: ISP signature of the programmer's microcontroller, the
// firmware handshake, DataFlash geometry and firmware version.

#include "files/hex_text.h"
#include "link/programmer_link.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kStar = '*';
constexpr std::uint8_t kBang = '!';
constexpr std::uint8_t kQuestion = '?';

const char* const kV3Handheld = "1E9404";
const char* const kV3Keyfob = "1E9516";
const char* const kOldHandheld = "1E9306";

}  // namespace

std::string ProgrammerLink::readDeviceSignature() {
    setClockDivisor(7);
    std::string signature;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::array<std::uint8_t, 4> instruction{0x30, 0xFF, i, 0xFF};
        signature += files::hextext::hexByte(exchange(instruction)[3]);
    }
    setClockDivisor(sckSlowDown);
    return signature;
}

void ProgrammerLink::checkIspMode() {
    static constexpr std::array<std::uint8_t, 4> kProgrammingEnable{0xAC, 0x53, 0xFF, 0xFF};
    if (exchange(kProgrammingEnable)[2] == 0x53) {
        connected = true;
        deviceSignature = readDeviceSignature();
        if (!updating) setReset();
        pacer_.sleep(50);
        return;
    }
    bool inSync = false;
    for (int attempt = 0; attempt < 34 && !inSync; ++attempt) {
        setReset();
        pacer_.sleep(50);
        clearReset();
        pacer_.sleep(50);
        inSync = exchange(kProgrammingEnable)[2] == 0x53;
    }
    if (!inSync) {
        throw ProgrammerError(
            "Programmer not Detected\rConnect Programmer or unplug and replug USB dongle");
    }
    connected = true;
    deviceSignature = readDeviceSignature();
    if (!updating) setReset();
    pacer_.sleep(500);
}

std::uint8_t ProgrammerLink::variantQuery() {
    writeByte('v');
    readByte();
    const std::uint8_t variant = readByte();
    readByte();
    return variant;
}

void ProgrammerLink::binaryPageCheck(std::uint8_t argument) {
    writeByte('S');
    writeByte(argument);
    const std::uint8_t status = readByte();
    readByte();
    if ((status & 0x01) == 0) {
        // The DataFlash still uses its 264/528-byte page size; the firmware
        // switches it once and the change takes effect after a power cycle.
        writeByte('B');
        if (readByte() != kBang) throw ProgrammerError("Unable to change to Binary Mode");
        prompt_.tell(PromptKind::Information, "Cycle Programmer power to Set Binary Mode");
    }
}

void ProgrammerLink::handshakeAndGeometry(bool& gotStar, std::uint8_t& versionRead) {
    for (int attempt = 0; attempt < 2 && !gotStar; ++attempt) {
        if (attempt == 1) {
            close(false);
            open();
            initPins();
            pacer_.sleep(500);
        }
        writeByte('D');
        const std::uint8_t answer = readByte();
        if (answer == kStar) {
            gotStar = true;
        } else if (answer == kQuestion) {
            writeByte('V');
            if (readByte() != kStar) throw FirmwareUpdateNeeded("Programmer Needs Firmware update");
            const std::uint8_t v = readByte();
            readByte();
            if (v <= 32) {
                id_.type = 4;
            } else if (v >= 128) {
                id_.type = 0;
            }
            setFirmwareVersion();
            throw FirmwareUpdateNeeded("Programmer Needs Firmware update");
        }
    }

    const std::uint8_t m = readByte();
    const std::uint8_t d = readByte();
    readByte();

    if (!gotStar) {
        if (deviceSignature == kV3Handheld) {
            id_.type = 1;
            id_.isV3Handheld = true;
            setFirmwareVersion();
            loadedFirmwareVersion = 0;
            throw FirmwareUpdateNeeded("Programmer Firmware is set for older programmer, doing update");
        }
        if (deviceSignature == kOldHandheld) {
            loadedFirmwareVersion = 0;
            id_.type = kUnknownProgrammer;
            id_.isV3Handheld = false;
            throw ProgrammerError("Programmer not Communicating\rCheck Battery");
        }
        if (deviceSignature == kV3Keyfob) {
            loadedFirmwareVersion = 0;
            id_.type = 6;
            id_.isV3Handheld = false;
            throw ProgrammerError("Keyfob Programmer not Communicating");
        }
        id_.type = 5;
        id_.isV3Handheld = false;
        setFirmwareVersion();
        throw ProgrammerError("Programmer not Communicating\rCheck Battery and Connections");
    }

    isAt45db641 = false;
    id_.isV3Handheld = false;
    auto geometry = [this](std::int32_t storage, std::int32_t slot, std::int32_t page,
                           std::uint8_t type) {
        id_.dataFlashSize = storage;
        id_.slotSize = slot;
        id_.pageSize = page;
        id_.type = type;
    };
    if (m == 0x1F && d == 0x26) {
        geometry(0x200000, 0x40000, 512, 2);
        binaryPageCheck(0x00);
    } else if (m == 0x1F && (d == 0x28 || d == 0x38)) {
        geometry(0x800000, 0x40800, 256, 5);
        const std::uint8_t variant = variantQuery();
        isAt45db641 = true;
        isAt45db642 = !(variant == 12 || variant == 13);
        if (variant == 13) isPortableV3 = true;
        writeByte('S');
        writeByte(0x00);
        readByte();
        readByte();
    } else if (m == 0x1F && d == 0xAA) {
        geometry(0x10000, 0x10000, 256, 4);
        id_.keyfobBlock = 64;
        id_.programCountVisible = false;
    } else if (m == 0xFF && d == 0xFF) {
        geometry(0x42000, 0x42000, 264, 0);
        isAt45db021b = true;
        id_.programCountVisible = true;
    } else if (m == 0x1F && d == 0x23) {
        const std::uint8_t variant = variantQuery();
        const bool keyfobV3 = variant == 6 || deviceSignature == kV3Keyfob;
        geometry(0x42000, 0x42000, 264, keyfobV3 ? 6 : 0);
        isAt45db021b = false;
        if (!keyfobV3) id_.programCountVisible = true;
    } else if (m == 0x1F && d == 0x24) {
        geometry(0x84000, 0x84000, 264, 1);
        id_.programCountVisible = true;
    } else if (m == 0x1F && d == 0x27) {
        geometry(0x400000, 0x80000, 512, 3);
        binaryPageCheck(0xFF);
    } else {
        throw ProgrammerError(
            "Programmer Not Recognised. Please unplug USB dongle, check battery and try again \r "
            "Dataflash ID wrong 0x" +
            files::hextext::hexByte(m) + files::hextext::hexByte(d));
    }
    id_.slotCount = id_.dataFlashSize / id_.slotSize;

    if (!setFirmwareVersion()) throw ProgrammerError("Programmer Type Not Known. ");

    loadedFirmwareVersion = 0;
    writeByte('V');
    if (readByte() != kStar) throw ProgrammerError("Cannot read software version");
    versionRead = readByte();
    readByte();
    loadedFirmwareVersion = versionRead;

    const std::uint8_t type = id_.type;
    if (type <= 3) {
        forceErase = versionRead <= 177;
    } else if (type == 5) {
        forceErase = versionRead <= 24;
    } else {
        forceErase = false;
    }
}

void ProgrammerLink::checkProgrammer() {
    id_.lastType = id_.type;
    id_.lastIsV3Handheld = id_.isV3Handheld;
    wasPortableV3 = isPortableV3;
    isPortableV3 = false;
    id_.isV3Handheld = false;
    if (isOpen) close(false);

    if (clearStoredType) {
        clearStoredType = false;
        id_.type = kUnknownProgrammer;
        throw FirmwareUpdateNeeded("Programmer Firmware Needed");
    }

    open();

    try {
        checkIspMode();
        if (deviceSignature == kV3Keyfob) id_.type = 6;
        if (deviceSignature == kV3Handheld) id_.isV3Handheld = true;
    } catch (const std::exception&) {
        // Whatever went wrong, the user is told to look at the programmer.
        id_.type = kUnknownProgrammer;
        throw ProgrammerError(
            "Programmer not Detected\r\rNo reponse to enter ISP mode\rCheck Battery on "
            "Handheld\rCheck Programmer is Connected");
    }

    if (forceUpdate) {
        if (onForceUpdateOff) {
            onForceUpdateOff();
        } else {
            forceUpdate = false;
        }
        throw FirmwareUpdateNeeded("Programmer Firmware update Requested");
    }

    initPins();

    bool gotStar = false;
    std::uint8_t versionRead = 0;
    try {
        handshakeAndGeometry(gotStar, versionRead);
    } catch (const ProgrammerError& e) {
        throw ProgrammerError(e.what());
    } catch (const FirmwareUpdateNeeded&) {
        throw;
    } catch (const std::exception& e) {
        prompt_.tell(PromptKind::Error, std::string("Unhandled Error ") + e.what());
    }

    if (versionRead != id_.requiredFirmwareVersion) {
        if (versionRead == 255) throw ProgrammerError("Programmer Not Responding. ");
        throw FirmwareUpdateNeeded(
            "Programmer Needs Firmware update\rClick Read Button to Update Firmware");
    }
}

}  // namespace drumlo::link
