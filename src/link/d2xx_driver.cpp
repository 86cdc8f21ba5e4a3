/*
 * Adapts the D2XX library, whose function table is fetched through the loader on every call, to
 * the link's USB driver calls for dual-channel chips. `listed` copies the driver's device list
 * into entries, `enumerate` narrows them to one location when one was given, and `attached`
 * reports one line per chip. `openBySerial` and `openByIndex` both end in `openEntry`, which
 * stores the handle; nearly every other call answers InvalidHandle until then and converts the
 * library's status codes through `statusOf`. Product ID and EEPROM image work is passed on to
 * `channel_`, which `openEntry` clears and gives the timeout.
 */
#include "link/d2xx_driver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace drumlo::link {

namespace {

// The FT_SetBitMode mode after which `setBitMode` also synchronises `channel_`; every other mode
// is only set.
constexpr std::uint8_t kModeMpsse = 2;
// The driver's USB request sizes: the largest it allows, so one frame of
// the link is one request each way.
constexpr std::uint32_t kTransferBytes = 65536;

// InsufficientResources, OtherError and any code not named here all become UsbStatus::OtherError.
UsbStatus statusOf(D2xxStatus status) {
    switch (static_cast<D2xxCode>(status)) {
        case D2xxCode::Ok:
            return UsbStatus::Ok;
        case D2xxCode::InvalidHandle:
            return UsbStatus::InvalidHandle;
        case D2xxCode::DeviceNotFound:
            return UsbStatus::DeviceNotFound;
        case D2xxCode::DeviceNotOpened:
            return UsbStatus::DeviceNotOpened;
        case D2xxCode::IoError:
            return UsbStatus::IoError;
        case D2xxCode::InvalidParameter:
            return UsbStatus::InvalidParameter;
        case D2xxCode::EepromReadFailed:
            return UsbStatus::EepromReadFailed;
        case D2xxCode::EepromWriteFailed:
            return UsbStatus::EepromWriteFailed;
        case D2xxCode::NotSupported:
            return UsbStatus::NotSupported;
        default:
            return UsbStatus::OtherError;
    }
}

// Only these two device types survive the filter in `attached`.
bool isDualChannel(std::uint32_t type) {
    return type == kD2xxDevice2232C || type == kD2xxDevice2232H;
}

// The driver's strings are NUL-terminated within their buffers; a driver
// that filled one to the brim gets it cut there.
std::string textOf(const char* buffer, std::size_t size) {
    return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

// Keeps a timeout within what FT_SetTimeouts accepts: zero or a negative value becomes 1 ms, and
// 5000000000 becomes 4294967295.
std::uint32_t clampedMs(std::int64_t ms) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 1, UINT32_MAX));
}

}  // namespace

// Answers "unknown" when the call fails. Major and minor print without padding and the build with
// two digits, so 0x00030105 gives "3.1.05".
std::string d2xxVersionText(const D2xxFunctions& functions) {
    std::uint32_t v = 0;
    if (functions.FT_GetLibraryVersion(&v) != 0) return "unknown";
    char text[32];
    // Binary-coded decimal: 0x00021236 is 2.12.36.
    std::snprintf(text, sizeof text, "%X.%X.%02X", static_cast<unsigned>((v >> 16) & 0xFF),
                  static_cast<unsigned>((v >> 8) & 0xFF), static_cast<unsigned>(v & 0xFF));
    return text;
}

// Upper-case hex with no prefix, for example 0x2231 becomes "2231"; `d2xxLocationFrom` reads this
// form back.
std::string d2xxLocationText(std::uint32_t location) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(location));
    return text;
}

// Accepts the text with or without a "0x" prefix. It gives nullopt for an empty text (so "0x"
// alone fails), a trailing non-hex character, or a value too large for 32 bits.
std::optional<std::uint32_t> d2xxLocationFrom(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// `onlyAt_` is location text; when it is non-empty, `enumerate` keeps only the device at that
// place.
D2xxDriver::D2xxDriver(D2xxLoader functions, std::string onlyAt)
    : load_(std::move(functions)), onlyAt_(std::move(onlyAt)) {}

// Releases any handle still held, so a driver never leaves the device open.
D2xxDriver::~D2xxDriver() {
    close();
}

const D2xxFunctions& D2xxDriver::ft() {
    return load_();
}

// Returns an empty list if the list cannot be made. An index whose details cannot be read is
// skipped, so positions in the result can differ from the driver's indices, and opening therefore
// goes by serial or location instead.
std::vector<D2xxDriver::Entry> D2xxDriver::listed(const D2xxFunctions& ft) {
    std::vector<Entry> out;
    std::uint32_t count = 0;
    if (ft.FT_CreateDeviceInfoList(&count) != 0) return out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t flags = 0;
        std::uint32_t type = 0;
        std::uint32_t id = 0;
        std::uint32_t location = 0;
        char serial[kD2xxSerialBytes] = {};
        char description[kD2xxDescriptionBytes] = {};
        D2xxHandle unused = nullptr;
        if (ft.FT_GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description,
                                      &unused) != 0) {
            continue;
        }
        Entry e;
        e.description = textOf(description, sizeof description);
        e.serial = textOf(serial, sizeof serial);
        e.location = location;
        e.type = type;
        // The driver reads no strings from a device another program holds
        // open; one this program holds keeps them (but not its location).
        e.inUse = (flags & kD2xxFlagOpened) != 0 && e.serial.empty() && e.description.empty();
        out.push_back(std::move(e));
    }
    return out;
}

// Builds the interface list from a fresh `listed` call and does not touch `entries_`.
std::vector<AttachedInterface> D2xxDriver::attached(const D2xxFunctions& functions) {
    std::vector<AttachedInterface> out;
    for (const Entry& e : listed(functions)) {
        // One line per chip: its channel A, or a channel whose strings
        // cannot be read because another program holds it.
        const bool channelA = e.description.ends_with(" A");
        // Single-channel types are dropped, and so is any free channel whose description does not
        // end in " A".
        if (!isDualChannel(e.type) || !(channelA || e.inUse)) continue;
        AttachedInterface i;
        i.address = d2xxLocationText(e.location);
        i.description = e.description;
        i.serial = e.serial;
        i.inUse = e.inUse;
        out.push_back(std::move(i));
    }
    return out;
}

// Replaces `entries_` on each call. With `onlyAt_` "0x2231" only entries at location 0x2231 stay,
// plus entries at location 0 while a handle is held. Text that does not parse empties the list.
void D2xxDriver::enumerate() {
    entries_ = listed(ft());
    if (onlyAt_.empty()) return;
    const auto wanted = d2xxLocationFrom(onlyAt_);
    // A device open when the list is made has no location: while this
    // driver holds one, that is the one it chose.
    const bool holding = handle_ != nullptr;
    std::erase_if(entries_, [&](const Entry& e) {
        return !wanted || (e.location != *wanted && !(holding && e.location == 0));
    });
}

// Always answers Ok; the count is that of the filtered list and may be zero.
UsbStatus D2xxDriver::deviceCount(int& count) {
    enumerate();
    count = static_cast<int>(entries_.size());
    return UsbStatus::Ok;
}

// Reads the list left by the last `enumerate`. An entry held by another program reports
// InterfaceBusy because its strings are empty.
UsbStatus D2xxDriver::description(int index, std::string& text) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.inUse) return UsbStatus::InterfaceBusy;
    text = e.description;
    return UsbStatus::Ok;
}

UsbStatus D2xxDriver::serialNumber(int index, std::string& text) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.inUse) return UsbStatus::InterfaceBusy;
    text = e.serial;
    return UsbStatus::Ok;
}

// `close` runs before `enumerate`, so `holding` is false there and entries at location 0 are
// dropped when filtering by place.
UsbStatus D2xxDriver::openBySerial(const std::string& serial) {
    close();
    // Listed afresh: a list made while this program held the device lacks
    // its location.
    enumerate();
    const auto same = [&](const Entry& e) { return !e.inUse && e.serial == serial; };
    const auto first = std::find_if(entries_.begin(), entries_.end(), same);
    // When no free entry matches, a held entry may still be the wanted one, since its serial
    // cannot be read; this case reports busy instead of not found.
    if (first == entries_.end()) {
        const bool busy =
            std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.inUse; });
        return busy ? UsbStatus::InterfaceBusy : UsbStatus::DeviceNotFound;
    }
    // Every programmer has the same serial number: with several attached,
    // or one chosen by its place, the driver is told which by its location.
    const bool byLocation =
        !onlyAt_.empty() || std::count_if(entries_.begin(), entries_.end(), same) > 1;
    return openEntry(*first, byLocation);
}

// The index refers to the list of the last `enumerate`, for example from `deviceCount`; the device
// is listed here only when that list is empty.
UsbStatus D2xxDriver::openByIndex(int index) {
    close();
    if (entries_.empty()) enumerate();
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.inUse) return UsbStatus::InterfaceBusy;
    // Whatever its strings say (an EEPROM cut short gives it no serial
    // number): by where it is plugged in.
    return openEntry(e, e.location != 0);
}

// The serial is copied because FT_OpenEx takes a non-const pointer. The location is passed as the
// pointer value itself, as open-by-location requires.
UsbStatus D2xxDriver::openEntry(const Entry& entry, bool byLocation) {
    const D2xxFunctions& f = ft();
    D2xxHandle handle = nullptr;
    std::string serial = entry.serial;
    const D2xxStatus opened =
        byLocation
            ? f.FT_OpenEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry.location)),
                          kD2xxOpenByLocation, &handle)
            : f.FT_OpenEx(serial.data(), kD2xxOpenBySerialNumber, &handle);
    // A zero status that still gives no handle is reported as DeviceNotOpened rather than Ok.
    if (opened != 0 || handle == nullptr) {
        const UsbStatus st = statusOf(opened);
        return st == UsbStatus::Ok ? UsbStatus::DeviceNotOpened : st;
    }
    handle_ = handle;
    // Any type other than the 2232H is treated as the older 2232D chip.
    chip_ = entry.type == kD2xxDevice2232H ? FtdiChip::Ft2232h : FtdiChip::Ft2232d;
    channel_.clear();
    // Each open starts from the default timeout, so a value passed to `setTimeout` before opening
    // does not carry over.
    timeoutMs_ = FtdiChannel::kDefaultTimeoutMs;
    channel_.setTimeout(timeoutMs_);
    // A clean start: the chip reset, the driver's requests as large as it
    // allows, both queues empty, the waits limited.
    D2xxStatus st = f.FT_ResetDevice(handle_);
    if (st == 0) st = f.FT_SetUSBParameters(handle_, kTransferBytes, kTransferBytes);
    if (st == 0) st = f.FT_Purge(handle_, kD2xxPurgeRx | kD2xxPurgeTx);
    if (st == 0) st = applyTimeouts();
    // On a failed step the handle is closed again, so a half-prepared device is never left open.
    if (st != 0) {
        close();
        return statusOf(st);
    }
    return UsbStatus::Ok;
}

// Reads and writes get the same limit.
D2xxStatus D2xxDriver::applyTimeouts() {
    const std::uint32_t ms = clampedMs(timeoutMs_);
    return ft().FT_SetTimeouts(handle_, ms, ms);
}

// Answers Ok when nothing is open. The handle is cleared even when FT_Close fails, so later calls
// see no device.
UsbStatus D2xxDriver::close() {
    if (handle_ == nullptr) return UsbStatus::Ok;
    const D2xxStatus st = ft().FT_Close(handle_);
    handle_ = nullptr;
    return statusOf(st);
}

UsbStatus D2xxDriver::setLatencyTimer(std::uint8_t ms) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    // A latency of 0 is sent as 1.
    return statusOf(ft().FT_SetLatencyTimer(handle_, ms == 0 ? 1 : ms));
}

// If the mode cannot be set, that status is returned without synchronising.
UsbStatus D2xxDriver::setBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    const UsbStatus st = statusOf(ft().FT_SetBitMode(handle_, mask, mode));
    if (st != UsbStatus::Ok || mode != kModeMpsse) return st;
    const UsbStatus synced = channel_.synchronise();
    // Reads go to the driver's queue from here on: nothing the step
    // collected after the echo belongs to a command.
    channel_.clear();
    return synced;
}

// Zero or a negative value selects the default. It goes to the channel at once and to the driver
// only while a handle is open.
void D2xxDriver::setTimeout(std::int64_t ms) {
    timeoutMs_ = ms > 0 ? ms : FtdiChannel::kDefaultTimeoutMs;
    channel_.setTimeout(timeoutMs_);
    if (handle_ != nullptr) applyTimeouts();
}

// Loops until all bytes are accepted. `written` counts the accepted bytes even when an error stops
// the loop.
UsbStatus D2xxDriver::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    while (written < data.size()) {
        const auto part =
            static_cast<std::uint32_t>(std::min<std::size_t>(data.size() - written, UINT32_MAX));
        std::uint32_t took = 0;
        const D2xxStatus st =
            ft().FT_Write(handle_, const_cast<std::uint8_t*>(data.data() + written), part, &took);
        written += took;
        if (st != 0) return statusOf(st);
        // The driver gave up within its write timeout.
        if (took == 0) return UsbStatus::IoError;
    }
    return UsbStatus::Ok;
}

// Succeeds only when the buffer is filled. On a short read `got` still tells how many bytes
// arrived.
UsbStatus D2xxDriver::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    while (got < buffer.size()) {
        const auto part =
            static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size() - got, UINT32_MAX));
        std::uint32_t took = 0;
        const D2xxStatus st = ft().FT_Read(handle_, buffer.data() + got, part, &took);
        got += took;
        if (st != 0) return statusOf(st);
        // FT_Read returns short only when its read timeout ran out.
        if (took < part) return UsbStatus::IoError;
    }
    return UsbStatus::Ok;
}

UsbStatus D2xxDriver::queueStatus(std::size_t& waiting) {
    waiting = 0;
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    std::uint32_t n = 0;
    const UsbStatus st = statusOf(ft().FT_GetQueueStatus(handle_, &n));
    waiting = n;
    return st;
}

UsbStatus D2xxDriver::cyclePort() {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return statusOf(ft().FT_CyclePort(handle_));
}

// This call and the three after it need an open handle and then leave the work to `channel_`.
UsbStatus D2xxDriver::readProductId(std::uint16_t& productId) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return channel_.readProductId(productId);
}

UsbStatus D2xxDriver::programProductId(std::uint16_t productId) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return channel_.programProductId(productId);
}

UsbStatus D2xxDriver::readEepromImage(EepromImage& image) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return channel_.readEepromImage(image);
}

UsbStatus D2xxDriver::finishProductIdChange() {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return channel_.finishProductIdChange();
}

// Makes a single FT_Write with no retry; `taken` may be less than the data size, and the caller
// must send the rest.
UsbStatus D2xxDriver::writeSome(std::span<const std::uint8_t> data, std::size_t& taken) {
    taken = 0;
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    std::uint32_t took = 0;
    const D2xxStatus st = ft().FT_Write(handle_, const_cast<std::uint8_t*>(data.data()),
                                        static_cast<std::uint32_t>(data.size()), &took);
    taken = took;
    return statusOf(st);
}

// Returns Ok with `got` 0 when nothing is queued. With 10 bytes queued and a 4-byte buffer it
// reads 4 and leaves 6 in the queue.
UsbStatus D2xxDriver::readSome(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    // Only what is queued already, so that collecting answers never waits.
    std::uint32_t queued = 0;
    D2xxStatus st = ft().FT_GetQueueStatus(handle_, &queued);
    if (st != 0 || queued == 0) return statusOf(st);
    std::uint32_t took = 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(queued, buffer.size()));
    st = ft().FT_Read(handle_, buffer.data(), n, &took);
    got = took;
    return statusOf(st);
}

// Empties both queues, dropping unread answers and unsent commands.
UsbStatus D2xxDriver::purge() {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return statusOf(ft().FT_Purge(handle_, kD2xxPurgeRx | kD2xxPurgeTx));
}

// `address` is the EEPROM word offset, not a byte offset; the same holds for `writeEepromWord`.
UsbStatus D2xxDriver::readEepromWord(std::uint8_t address, std::uint16_t& value) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return statusOf(ft().FT_ReadEE(handle_, address, &value));
}

UsbStatus D2xxDriver::writeEepromWord(std::uint8_t address, std::uint16_t value) {
    if (handle_ == nullptr) return UsbStatus::InvalidHandle;
    return statusOf(ft().FT_WriteEE(handle_, address, value));
}

// Uses the steady clock, so only the difference between two readings means anything.
std::int64_t D2xxDriver::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace drumlo::link
