/*
 * Identifies the connected programmer over an MPSSE link in two stages: first the target
 * microcontroller is put into ISP mode and its three signature bytes are read, then the
 * programmer's firmware is queried with single-letter commands. run fixes the order: open the
 * link, enter ISP mode, handshake with 'D', take the DataFlash manufacturer and density bytes to
 * pick type and geometry, choose firmware, read the firmware version. Results go into the
 * ProgrammerIdentity passed in. Anything that calls for new firmware throws FirmwareUpdateNeeded;
 * other failures throw ProgrammerError. Answer bytes with no use are still read, so that later
 * answers stay aligned.
 */
#include "link/identification.h"

#include "files/hex_text.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

constexpr std::uint8_t kStar = '*';
constexpr std::uint8_t kBang = '!';
constexpr std::uint8_t kQuestion = '?';
// readSignature switches to this clock choice for the signature reads and then restores the
// caller's.
constexpr std::int32_t kSlowClock = 7;

// Compared as text with what readSignature builds, so kV3Handheld stands for the bytes 0x1E, 0x94,
// 0x04.
const char* const kV3Handheld = "1E9404";
const char* const kV3Keyfob = "1E9516";
const char* const kOldHandheld = "1E9306";

constexpr std::array<std::uint8_t, 4> kProgrammingEnable{0xAC, 0x53, 0xFF, 0xFF};

// A target in step with the serial protocol echoes 0x53 as the third byte of its answer to
// Programming Enable.
bool programmingEnabled(MpsseLink& link) {
    return link.exchange(kProgrammingEnable)[2] == 0x53;
}

}  // namespace

// Sends instruction 0x30 for addresses 0, 1 and 2 and takes the fourth byte of each answer, giving
// six hex characters.
std::string readSignature(MpsseLink& link, std::int32_t clockChoice) {
    link.setClock(kSlowClock);
    std::string signature;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::array<std::uint8_t, 4> instruction{0x30, 0xFF, i, 0xFF};
        signature += files::hextext::hexByte(link.exchange(instruction)[3]);
    }
    link.setClock(clockChoice);
    return signature;
}

// A target that already answers gets no reset pulses and only a 50 ms pause. Otherwise up to 34
// cycles of 50 ms held and 50 ms released are tried, about 3.4 s at worst, and success is followed
// by a 500 ms pause.
std::string enterIspMode(MpsseLink& link, std::int32_t clockChoice, bool keepRunning) {
    Pacer& pacer = link.pacer();
    if (programmingEnabled(link)) {
        std::string signature = readSignature(link, clockChoice);
        if (!keepRunning) link.holdReset(true);
        pacer.sleep(50);
        return signature;
    }
    bool inSync = false;
    for (int attempt = 0; attempt < 34 && !inSync; ++attempt) {
        link.holdReset(true);
        pacer.sleep(50);
        link.holdReset(false);
        pacer.sleep(50);
        inSync = programmingEnabled(link);
    }
    if (!inSync) {
        throw ProgrammerError(
            "Programmer not Detected\rConnect Programmer or unplug and replug USB dongle");
    }
    std::string signature = readSignature(link, clockChoice);
    if (!keepRunning) link.holdReset(true);
    pacer.sleep(500);
    return signature;
}

// The firmware answers 'v' with three bytes; only the middle one, the variant, is kept.
std::uint8_t Identification::variantQuery() {
    link_.writeByte('v');
    link_.readByte();
    const std::uint8_t variant = link_.readByte();
    link_.readByte();
    return variant;
}

void Identification::binaryPageCheck(std::uint8_t argument) {
    link_.writeByte('S');
    link_.writeByte(argument);
    const std::uint8_t status = link_.readByte();
    link_.readByte();
    if ((status & 0x01) == 0) {
        // The DataFlash still uses its 264/528-byte page size; the firmware
        // switches it once and the change takes effect after a power cycle.
        link_.writeByte('B');
        // '!' means the firmware took the switch; any other byte is an error.
        if (link_.readByte() != kBang) throw ProgrammerError("Unable to change to Binary Mode");
        prompt_.tell(PromptKind::Information, "Cycle Programmer power to Set Binary Mode");
    }
}

// Closes and reopens the link with the same clock choice and upkeep, then sets up the pins again,
// before the handshake's second attempt.
void Identification::reopen() {
    link_.close(false);
    link_.open(options_.clockChoice, &upkeep_);
    link_.initPins();
    link_.pacer().sleep(500);
}

// The firmware answered '?' to the handshake: it is too old to list its
// storage. Its version tells the keyfob from the handhelds.
void Identification::askForUpdate(ProgrammerIdentity& id) {
    link_.writeByte('V');
    if (link_.readByte() != kStar) throw FirmwareUpdateNeeded("Programmer Needs Firmware update");
    const std::uint8_t v = link_.readByte();
    link_.readByte();
    // A version of 32 or less means Keyfob and 128 or more SingleV1; values in between leave the
    // type unchanged. Either way the method ends by throwing.
    if (v <= 32) {
        id.type = ProgrammerType::Keyfob;
    } else if (v >= 128) {
        id.type = ProgrammerType::SingleV1;
    }
    chooseFirmware(id, env_, prompt_);
    throw FirmwareUpdateNeeded("Programmer Needs Firmware update");
}

void Identification::handshake(ProgrammerIdentity& id, bool& gotStar) {
    // At most two 'D' attempts. '*' ends the loop, '?' leads to askForUpdate, which always throws,
    // and any other byte triggers a retry after reopen.
    for (int attempt = 0; attempt < 2 && !gotStar; ++attempt) {
        if (attempt == 1) reopen();
        link_.writeByte('D');
        const std::uint8_t answer = link_.readByte();
        if (answer == kStar) {
            gotStar = true;
        } else if (answer == kQuestion) {
            askForUpdate(id);
        }
    }
}

// No firmware answered the handshake: the microcontroller's signature tells
// what should have been there.
void Identification::refuseUnanswered(ProgrammerIdentity& id) {
    // Always throws; only the V3 handheld case asks for a firmware update, the others report a
    // communication fault.
    if (id.deviceSignature == kV3Handheld) {
        id.type = ProgrammerType::SingleV2;
        id.thirdVersion = true;
        chooseFirmware(id, env_, prompt_);
        id.loadedFirmwareVersion = 0;
        throw FirmwareUpdateNeeded("Programmer Firmware is set for older programmer, doing update");
    }
    if (id.deviceSignature == kOldHandheld) {
        id.loadedFirmwareVersion = 0;
        id.type = ProgrammerType::Unknown;
        id.thirdVersion = false;
        throw ProgrammerError("Programmer not Communicating\rCheck Battery");
    }
    if (id.deviceSignature == kV3Keyfob) {
        id.loadedFirmwareVersion = 0;
        id.type = ProgrammerType::KeyfobV3;
        id.thirdVersion = false;
        throw ProgrammerError("Keyfob Programmer not Communicating");
    }
    id.type = ProgrammerType::Portable;
    id.thirdVersion = false;
    chooseFirmware(id, env_, prompt_);
    throw ProgrammerError("Programmer not Communicating\rCheck Battery and Connections");
}

void Identification::readGeometry(ProgrammerIdentity& id, std::uint8_t m, std::uint8_t d) {
    id.isAt45db641 = false;
    id.thirdVersion = false;
    // Copies the flash size, slot size and page size for the chosen type from traitsOf and sets
    // the type.
    auto geometry = [&id](ProgrammerType type) {
        const ProgrammerTraits& t = traitsOf(type);
        id.dataFlashSize = t.dataFlashSize;
        id.slotSize = t.slotSize;
        id.pageSize = t.pageSize;
        id.type = type;
    };
    // The manufacturer and density bytes from the handshake choose the type; a pair not listed
    // here throws and names both bytes.
    if (m == 0x1F && d == 0x26) {
        geometry(ProgrammerType::EightWayV1);
        binaryPageCheck(0x00);
    } else if (m == 0x1F && (d == 0x28 || d == 0x38)) {
        geometry(ProgrammerType::Portable);
        const std::uint8_t variant = variantQuery();
        id.isAt45db641 = true;
        // Variants 12 and 13 clear isAt45db642, and 13 also sets thirdVersion.
        id.isAt45db642 = !(variant == 12 || variant == 13);
        if (variant == 13) id.thirdVersion = true;
        // An 'S' with argument 0x00 whose two answer bytes are read and dropped.
        link_.writeByte('S');
        link_.writeByte(0x00);
        link_.readByte();
        link_.readByte();
    } else if (m == 0x1F && d == 0xAA) {
        geometry(ProgrammerType::Keyfob);
        id.keyfobBlock = 64;
        id.programCountVisible = false;
    } else if (m == 0xFF && d == 0xFF) {
        geometry(ProgrammerType::SingleV1);
        id.isAt45db021b = true;
        id.programCountVisible = true;
    } else if (m == 0x1F && d == 0x23) {
        const std::uint8_t variant = variantQuery();
        const bool keyfobV3 = variant == 6 || id.deviceSignature == kV3Keyfob;
        geometry(keyfobV3 ? ProgrammerType::KeyfobV3 : ProgrammerType::SingleV1);
        id.isAt45db021b = false;
        if (!keyfobV3) id.programCountVisible = true;
    } else if (m == 0x1F && d == 0x24) {
        geometry(ProgrammerType::SingleV2);
        id.programCountVisible = true;
    } else if (m == 0x1F && d == 0x27) {
        geometry(ProgrammerType::EightWayV2);
        binaryPageCheck(0xFF);
    } else {
        throw ProgrammerError(
            "Programmer Not Recognised. Please unplug USB dongle, check battery and try again \r "
            "Dataflash ID wrong 0x" +
            files::hextext::hexByte(m) + files::hextext::hexByte(d));
    }
    // Integer division, so a flash holding eight slots' worth of bytes yields slotCount 8.
    id.slotCount = id.dataFlashSize / id.slotSize;
}

std::uint8_t Identification::readFirmwareVersion(ProgrammerIdentity& id) {
    id.loadedFirmwareVersion = 0;
    link_.writeByte('V');
    if (link_.readByte() != kStar) throw ProgrammerError("Cannot read software version");
    const std::uint8_t version = link_.readByte();
    link_.readByte();
    id.loadedFirmwareVersion = version;
    // Firmware this old writes a program only into an erased slot.
    if (isHandheld(id.type)) {
        // Handhelds need erased slots up to version 177, Portable up to 24; for example Portable
        // firmware 24 sets forceErase and 25 clears it.
        id.forceErase = version <= 177;
    } else if (id.type == ProgrammerType::Portable) {
        id.forceErase = version <= 24;
    } else {
        id.forceErase = false;
    }
    return version;
}

void Identification::run(ProgrammerIdentity& id) {
    // The identity as it was before this run is kept in lastKind before any field changes.
    id.lastKind = id;
    id.thirdVersion = false;
    if (link_.isOpen()) link_.close(false);

    // A one-shot request: it is cleared before the throw, so the next run goes on normally.
    if (options_.firmwareNeeded) {
        options_.firmwareNeeded = false;
        id.type = ProgrammerType::Unknown;
        throw FirmwareUpdateNeeded("Programmer Firmware Needed");
    }

    link_.open(options_.clockChoice, &upkeep_);

    try {
        id.deviceSignature = enterIspMode(link_, options_.clockChoice);
        if (id.deviceSignature == kV3Keyfob) id.type = ProgrammerType::KeyfobV3;
        if (id.deviceSignature == kV3Handheld) id.thirdVersion = true;
    } catch (const std::exception&) {
        // Whatever went wrong, the user is told to look at the programmer.
        id.type = ProgrammerType::Unknown;
        throw ProgrammerError(
            "Programmer not Detected\r\rNo reponse to enter ISP mode\rCheck Battery on "
            "Handheld\rCheck Programmer is Connected");
    }

    // When a callback is set, clearing the flag is left to it; either way this run throws.
    if (options_.forceUpdate) {
        if (options_.onForceUpdateOff) {
            options_.onForceUpdateOff();
        } else {
            options_.forceUpdate = false;
        }
        throw FirmwareUpdateNeeded("Programmer Firmware update Requested");
    }

    link_.initPins();

    bool gotStar = false;
    std::uint8_t version = 0;  // stays 0 when no version was read
    try {
        handshake(id, gotStar);
        // These three bytes follow the handshake whether or not '*' came, so they are read before
        // the answer is checked.
        const std::uint8_t manufacturer = link_.readByte();
        const std::uint8_t density = link_.readByte();
        link_.readByte();
        if (!gotStar) refuseUnanswered(id);
        readGeometry(id, manufacturer, density);
        if (!chooseFirmware(id, env_, prompt_))
            throw ProgrammerError("Programmer Type Not Known. ");
        version = readFirmwareVersion(id);
    } catch (const ProgrammerError& e) {
        // Rethrown as a new ProgrammerError carrying only the message.
        throw ProgrammerError(e.what());
    } catch (const FirmwareUpdateNeeded&) {
        throw;
    } catch (const std::exception& e) {
        // Only reported; version stays 0, so the check below still throws unless the required
        // version is 0.
        prompt_.tell(PromptKind::Error, std::string("Unhandled Error ") + e.what());
    }

    // 255 is reported as no response; any other mismatch, higher or lower, asks for a firmware
    // update.
    if (version != id.requiredFirmwareVersion) {
        if (version == 255) throw ProgrammerError("Programmer Not Responding. ");
        throw FirmwareUpdateNeeded(
            "Programmer Needs Firmware update\rClick Read Button to Update Firmware");
    }
}

}  // namespace drumlo::link
