/*
 * Models the D2XX driver's function table over a set of VirtualProgrammer units. One process-wide
 * model is "current": Use or fromEnvironment sets it. Each static function that functions() lists
 * locks that model and acts on one unit. Enumeration lists two channels per present unit, and only
 * channel A opens. A handle is the address of its Unit. Writes feed the chip model and gather its
 * answers into the unit's received queue, which reads drain. Every read and write is counted, so a
 * unit can unplug itself at a chosen transfer.
 */
#include "sim/d2xx_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace drumlo::sim {

using link::D2xxCode;
using link::D2xxHandle;
using link::D2xxStatus;

namespace {

// While this is null, every function except getLibraryVersion returns the failure code its macro
// names.
D2xxModel* current = nullptr;

D2xxStatus code(D2xxCode c) {
    return static_cast<D2xxStatus>(c);
}

// For example, locationOf(2, true) is 0x111 + 2 * 0x10 + 1 = 0x132.
constexpr std::uint32_t kFirstLocation = 0x111;
constexpr std::uint32_t kLocationStep = 0x10;
constexpr std::uint32_t kVendor = 0x0403;
// What this model reports as its version: 1.0.0, in the driver's
// binary-coded decimal.
constexpr std::uint32_t kModelVersion = 0x00010000;

// The text is cut to room - 1 bytes and always terminated: with room 16, a 20-character text
// copies 15 characters.
void copyText(char* to, std::size_t room, std::string_view text) {
    const std::size_t n = std::min(room - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

D2xxModel::D2xxModel(const std::vector<VirtualOptions>& units) {
    for (const VirtualOptions& o : units) {
        auto u = std::make_unique<Unit>();
        u->programmer = std::make_unique<VirtualProgrammer>(o);
        u->unplugAt = o.unplugAtTransfer;
        units_.push_back(std::move(u));
    }
}

D2xxModel::~D2xxModel() {
    if (current == this) current = nullptr;
}

// Pieces are split on ';' and empty ones are skipped, so "a;;b;" gives two units.
std::vector<VirtualOptions> D2xxModel::parseUnits(std::string_view text) {
    std::vector<VirtualOptions> out;
    while (!text.empty()) {
        const auto end = text.find(';');
        const std::string_view one = text.substr(0, end);
        if (!one.empty()) out.push_back(parseVirtualTarget(one));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

D2xxModel::Use::Use(D2xxModel& model) {
    current = &model;
}

// This clears current even if another model was put in use after this one.
D2xxModel::Use::~Use() {
    current = nullptr;
}

D2xxModel& D2xxModel::fromEnvironment() {
    // The static model is built from the variable only on the first call; an unset variable gives
    // no units. Each call puts the model in use again.
    static D2xxModel model([] {
        const char* text = std::getenv("DRUMLO_FTD2XX_MODEL");
        return parseUnits(text != nullptr ? text : "");
    }());
    current = &model;
    return model;
}

const link::D2xxFunctions& D2xxModel::functions() {
    static const link::D2xxFunctions kTable = [] {
        link::D2xxFunctions f;
        f.FT_CreateDeviceInfoList = &createDeviceInfoList;
        f.FT_GetDeviceInfoDetail = &getDeviceInfoDetail;
        f.FT_OpenEx = &openEx;
        f.FT_Close = &close;
        f.FT_ResetDevice = &resetDevice;
        f.FT_Purge = &purge;
        f.FT_SetUSBParameters = &setUsbParameters;
        f.FT_SetLatencyTimer = &setLatencyTimer;
        f.FT_SetTimeouts = &setTimeouts;
        f.FT_SetBitMode = &setBitMode;
        f.FT_Write = &write;
        f.FT_Read = &read;
        f.FT_GetQueueStatus = &getQueueStatus;
        f.FT_CyclePort = &cyclePort;
        f.FT_ReadEE = &readEE;
        f.FT_WriteEE = &writeEE;
        f.FT_GetLibraryVersion = &getLibraryVersion;
        return f;
    }();
    return kTable;
}

std::uint32_t D2xxModel::locationOf(std::size_t index, bool channelB) const {
    return kFirstLocation + kLocationStep * static_cast<std::uint32_t>(index) + (channelB ? 1 : 0);
}

// A unit counts as present while its programmer reports at least one device.
bool D2xxModel::present(const Unit& u) {
    int count = 0;
    u.programmer->deviceCount(count);
    return count > 0;
}

// A closed unit no longer matches its handle, so calls on it return InvalidHandle.
D2xxModel::Unit* D2xxModel::unitOf(D2xxHandle handle) {
    for (auto& u : units_) {
        if (u.get() == handle && u->open) return u.get();
    }
    return nullptr;
}

// Each transfer is counted before the check, even one that fails. With unplugAt 3, the third
// transfer unplugs the unit and returns IoError, and so does every later one.
bool D2xxModel::transferAllowed(Unit& u) {
    ++u.transfers;
    if (u.unplugAt > 0 && u.transfers >= static_cast<std::uint64_t>(u.unplugAt)) {
        u.programmer->unplug();
    }
    return present(u);
}

// Drains the chip in 512-byte chunks until it yields nothing.
void D2xxModel::collect(Unit& u) {
    std::uint8_t chunk[512];
    for (;;) {
        std::size_t got = 0;
        u.programmer->chip().readSome(chunk, got);
        if (got == 0) return;
        u.received.insert(u.received.end(), chunk, chunk + got);
    }
}

// Each function below works on the model in use and holds its lock, as the
// driver serialises calls on its device list.
#define DRUMLO_MODEL_OR(failure)                  \
    if (current == nullptr) return code(failure); \
    D2xxModel& m = *current;                      \
    const std::lock_guard<std::recursive_mutex> hold(m.lock_)

// An unknown or closed handle gives InvalidHandle; a unit that is unplugged gives IoError.
#define DRUMLO_OPEN_UNIT(handle)                            \
    Unit* u = m.unitOf(handle);                             \
    if (u == nullptr) return code(D2xxCode::InvalidHandle); \
    if (!m.present(*u)) return code(D2xxCode::IoError)

D2xxStatus D2xxModel::createDeviceInfoList(std::uint32_t* count) {
    DRUMLO_MODEL_OR(D2xxCode::OtherError);
    // Rebuilt on every call: 2 present units out of 3 give a count of 4. The indices that
    // getDeviceInfoDetail takes refer to this last list.
    m.listed_.clear();
    for (std::size_t i = 0; i < m.units_.size(); ++i) {
        if (!m.present(*m.units_[i])) continue;
        m.listed_.push_back({i, false});
        m.listed_.push_back({i, true});
    }
    *count = static_cast<std::uint32_t>(m.listed_.size());
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::getDeviceInfoDetail(std::uint32_t index, std::uint32_t* flags,
                                          std::uint32_t* type, std::uint32_t* id,
                                          std::uint32_t* location, char* serial, char* description,
                                          D2xxHandle* handle) {
    DRUMLO_MODEL_OR(D2xxCode::OtherError);
    if (index >= m.listed_.size()) return code(D2xxCode::DeviceNotFound);
    const Listed& l = m.listed_[index];
    Unit& u = *m.units_[l.unit];
    VirtualProgrammer& p = *u.programmer;
    const bool highSpeed = p.chip().chip() == link::FtdiChip::Ft2232h;
    // Only channel A can be open, so only its entry carries the opened flag, a zero location and a
    // handle.
    const bool openA = u.open && !l.channelB;
    *flags = (openA ? link::kD2xxFlagOpened : 0) | (highSpeed ? link::kD2xxFlagHighSpeed : 0);
    *type = highSpeed ? link::kD2xxDevice2232H : link::kD2xxDevice2232C;
    *id = kVendor << 16 | p.productId();
    // As the driver: no location for a device open when the list was made.
    *location = openA ? 0 : m.locationOf(l.unit, l.channelB);
    std::string text;
    p.serialNumber(l.channelB ? 1 : 0, text);
    copyText(serial, link::kD2xxSerialBytes, text);
    p.description(l.channelB ? 1 : 0, text);
    copyText(description, link::kD2xxDescriptionBytes, text);
    *handle = openA ? static_cast<D2xxHandle>(&u) : nullptr;
    return code(D2xxCode::Ok);
}

// arg is read according to how: a serial text, a description text, or a location number carried in
// the pointer. An unknown how returns InvalidParameter at the first present unit; with no present
// unit the result is DeviceNotFound.
D2xxStatus D2xxModel::openEx(void* arg, std::uint32_t how, D2xxHandle* handle) {
    DRUMLO_MODEL_OR(D2xxCode::OtherError);
    *handle = nullptr;
    for (std::size_t i = 0; i < m.units_.size(); ++i) {
        Unit& u = *m.units_[i];
        if (!m.present(u)) continue;
        for (const bool channelB : {false, true}) {
            std::string serial;
            std::string description;
            u.programmer->serialNumber(channelB ? 1 : 0, serial);
            u.programmer->description(channelB ? 1 : 0, description);
            bool match = false;
            if (how == link::kD2xxOpenBySerialNumber) {
                match = serial == static_cast<const char*>(arg);
            } else if (how == link::kD2xxOpenByDescription) {
                match = description == static_cast<const char*>(arg);
            } else if (how == link::kD2xxOpenByLocation) {
                match = m.locationOf(i, channelB) ==
                        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arg));
            } else {
                return code(D2xxCode::InvalidParameter);
            }
            if (!match) continue;
            // Channel B is not wired to anything the host uses.
            if (channelB || u.open) return code(D2xxCode::DeviceNotOpened);
            if (u.programmer->openBySerial(serial) != link::UsbStatus::Ok) {
                return code(D2xxCode::DeviceNotOpened);
            }
            // A fresh open starts with an empty answer queue and is counted in opens.
            u.open = true;
            u.received.clear();
            ++m.opens;
            m.lastOpenHow = how;
            *handle = &u;
            return code(D2xxCode::Ok);
        }
    }
    return code(D2xxCode::DeviceNotFound);
}

// Close does not check presence, so an unplugged unit can still be closed.
D2xxStatus D2xxModel::close(D2xxHandle handle) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    Unit* u = m.unitOf(handle);
    if (u == nullptr) return code(D2xxCode::InvalidHandle);
    u->open = false;
    u->received.clear();
    u->programmer->close();
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::resetDevice(D2xxHandle handle) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    ++m.resets;
    u->programmer->chip().purge();
    u->received.clear();
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::purge(D2xxHandle handle, std::uint32_t mask) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    // Either purge bit empties the chip model in both directions; only the receive bit also
    // empties the queued answers.
    if ((mask & (link::kD2xxPurgeRx | link::kD2xxPurgeTx)) != 0) u->programmer->chip().purge();
    if ((mask & link::kD2xxPurgeRx) != 0) u->received.clear();
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::setUsbParameters(D2xxHandle handle, std::uint32_t inBytes,
                                       std::uint32_t outBytes) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    (void)outBytes;
    // Only the in-transfer size is recorded.
    m.usbTransferBytes = inBytes;
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::setLatencyTimer(D2xxHandle handle, std::uint8_t ms) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    m.latencyMs = ms;
    u->programmer->chip().setLatency(ms);
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::setTimeouts(D2xxHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    // Timeouts are only recorded; no read here ever waits.
    m.lastReadTimeoutMs = readMs;
    m.lastWriteTimeoutMs = writeMs;
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::setBitMode(D2xxHandle handle, std::uint8_t mask, std::uint8_t mode) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    (void)mask;
    u->programmer->chip().setBitMode(mode);
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::write(D2xxHandle handle, void* data, std::uint32_t bytes,
                            std::uint32_t* written) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    *written = 0;
    // Presence is checked inside transferAllowed, after the transfer is counted.
    Unit* u = m.unitOf(handle);
    if (u == nullptr) return code(D2xxCode::InvalidHandle);
    if (!m.transferAllowed(*u)) return code(D2xxCode::IoError);
    const auto* from = static_cast<const std::uint8_t*>(data);
    // The driver reads in the background while it writes, so the chip's
    // answer buffer never fills; it stops only when the chip takes nothing.
    while (*written < bytes) {
        std::size_t taken = 0;
        u->programmer->chip().writeSome(
            std::span<const std::uint8_t>(from + *written, bytes - *written), taken);
        const std::size_t before = u->received.size();
        m.collect(*u);
        *written += static_cast<std::uint32_t>(taken);
        // The loop stops when the chip takes nothing and sends nothing new. Fewer bytes than asked
        // can then be written while the status is still Ok.
        if (taken == 0 && u->received.size() == before) break;
    }
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::read(D2xxHandle handle, void* buffer, std::uint32_t bytes,
                           std::uint32_t* got) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    *got = 0;
    Unit* u = m.unitOf(handle);
    if (u == nullptr) return code(D2xxCode::InvalidHandle);
    if (!m.transferAllowed(*u)) return code(D2xxCode::IoError);
    m.collect(*u);
    // What has not come when the queue runs dry never comes: the read
    // timeout runs out and the driver returns what it has.
    auto* to = static_cast<std::uint8_t*>(buffer);
    // When the queue runs empty, it is refilled from the chip; the read can still end with fewer
    // bytes than asked and the status Ok.
    while (*got < bytes && !u->received.empty()) {
        to[(*got)++] = u->received.front();
        u->received.pop_front();
        if (u->received.empty()) m.collect(*u);
    }
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::getQueueStatus(D2xxHandle handle, std::uint32_t* waiting) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    *waiting = 0;
    DRUMLO_OPEN_UNIT(handle);
    m.collect(*u);
    *waiting = static_cast<std::uint32_t>(u->received.size());
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::cyclePort(D2xxHandle handle) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    u->programmer->cyclePort();
    return code(D2xxCode::Ok);
}

D2xxStatus D2xxModel::readEE(D2xxHandle handle, std::uint32_t wordOffset, std::uint16_t* value) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    // Word offsets from 0 to 255 are accepted.
    if (wordOffset > 0xFF) return code(D2xxCode::InvalidParameter);
    return u->programmer->chip().readEepromWord(static_cast<std::uint8_t>(wordOffset), *value) ==
                   link::UsbStatus::Ok
               ? code(D2xxCode::Ok)
               : code(D2xxCode::EepromReadFailed);
}

D2xxStatus D2xxModel::writeEE(D2xxHandle handle, std::uint32_t wordOffset, std::uint16_t value) {
    DRUMLO_MODEL_OR(D2xxCode::InvalidHandle);
    DRUMLO_OPEN_UNIT(handle);
    if (wordOffset > 0xFF) return code(D2xxCode::InvalidParameter);
    return u->programmer->chip().writeEepromWord(static_cast<std::uint8_t>(wordOffset), value) ==
                   link::UsbStatus::Ok
               ? code(D2xxCode::Ok)
               : code(D2xxCode::EepromWriteFailed);
}

D2xxStatus D2xxModel::getLibraryVersion(std::uint32_t* version) {
    *version = kModelVersion;
    return code(D2xxCode::Ok);
}

#undef DRUMLO_OPEN_UNIT
#undef DRUMLO_MODEL_OR

}  // namespace drumlo::sim
