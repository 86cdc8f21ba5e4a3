/*
 * Drives FTDI chips through libftdi and libusb calls reached via lib(). enumerate() lists the
 * vendor's devices by USB location into entries_, one entry per channel. openBySerial and
 * openByIndex pick an entry, and openEntry finds the same device again by location and keeps its
 * context in handle_. write, read, queueStatus and the product-id calls pass to channel_, while
 * writeSome and readSome do raw bulk transfers themselves. readSome strips packet status bytes and
 * keeps surplus bytes in spill_ for the next call. EEPROM words go through vendor control
 * requests.
 */
#include "link/libftdi_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "link/link_errors.h"

namespace drumlo::link {

namespace {

// The vendor and the two product ids that enumerate and openEntry search, in this order.
constexpr int kVendor = 0x0403;
constexpr int kDualProduct = 0x6010;
constexpr int kOlderProduct = 0x6001;
// Device releases of the dual-channel chips: FT2232C/D and FT2232H.
constexpr std::uint16_t kReleaseFt2232d = 0x0500;
constexpr std::uint16_t kReleaseFt2232h = 0x0700;
// One bulk write waits this long for the chip to take bytes before the
// channel collects answers and offers the rest again.
constexpr unsigned int kWriteSliceTimeoutMs = 5;
// Used only by the EEPROM word transfers, independent of setTimeout.
constexpr unsigned int kControlTimeoutMs = 1000;
// The largest bulk read that stays one request on every host.
constexpr std::size_t kLargestRead = 16384;
// Vendor requests to the device, as libftdi's FTDI_DEVICE_*_REQTYPE spell them.
constexpr std::uint8_t kVendorRequestIn = static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                          static_cast<int>(LIBUSB_RECIPIENT_DEVICE) |
                                          static_cast<int>(LIBUSB_ENDPOINT_IN);
constexpr std::uint8_t kVendorRequestOut = static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                           static_cast<int>(LIBUSB_RECIPIENT_DEVICE) |
                                           static_cast<int>(LIBUSB_ENDPOINT_OUT);
// The bit mode for which setBitMode also synchronises channel_.
constexpr std::uint8_t kModeMpsse = 2;
// Every packet from the chip starts with two modem-status bytes.
constexpr std::size_t kStatusBytes = 2;

// libftdi's open codes that mean the interface is held by someone else
// (configuration or claim refused) or that permission was refused.
constexpr int kOpenConfigRefused = -3;
constexpr int kOpenClaimRefused = -5;
constexpr int kOpenPermissionRefused = -8;

// What a direct libusb_open says about a device libftdi could not open.
UsbStatus openFailureCause(const FtdiLibrary& lib, libusb_device* dev) {
    libusb_device_handle* probe = nullptr;
    const int rc = lib.libusb_open(dev, &probe);
    // If a plain open succeeds, the cause was not access or absence. The probe is closed at once
    // so nothing stays held.
    if (rc == 0) {
        lib.libusb_close(probe);
        return UsbStatus::DeviceNotOpened;
    }
    if (rc == LIBUSB_ERROR_ACCESS) return UsbStatus::NoPermission;
    if (rc == LIBUSB_ERROR_NO_DEVICE || rc == LIBUSB_ERROR_NOT_FOUND) {
        return UsbStatus::DeviceNotFound;
    }
    if (rc == LIBUSB_ERROR_BUSY) return UsbStatus::InterfaceBusy;
    // Any other libusb error folds into DeviceNotOpened.
    return UsbStatus::DeviceNotOpened;
}

// Frees the list from ftdi_usb_find_all whenever the scope ends, including the early returns and
// continues inside the search loops.
struct FtdiList {
    const FtdiLibrary& lib;
    ftdi_device_list* head = nullptr;
    ~FtdiList() {
        if (head != nullptr) lib.ftdi_list_free(&head);
    }
};

// "BUS-PORT.PORT...", as the kernel names USB devices in sysfs.
std::string usbLocation(const FtdiLibrary& lib, libusb_device* dev) {
    std::uint8_t ports[8] = {};
    // A negative depth (error) skips the loop and leaves only the bus number. Bus 1 with ports 2
    // then 3 gives "1-2.3".
    const int depth = lib.libusb_get_port_numbers(dev, ports, static_cast<int>(sizeof ports));
    std::string text = std::to_string(lib.libusb_get_bus_number(dev));
    for (int i = 0; i < depth; ++i) {
        text += i == 0 ? '-' : '.';
        text += std::to_string(ports[i]);
    }
    return text;
}

// One of the device's strings through libftdi, read on its own so that a
// missing one (no manufacturer, no serial) leaves the others.
std::string deviceString(const FtdiLibrary& lib, ftdi_context* ctx, libusb_device* dev, int which) {
    char text[128] = {};
    // which 0 fills the description and which 1 the serial; any other value asks for neither. A
    // failing call answers "", not a partial buffer.
    const int rc = lib.ftdi_usb_get_strings(ctx, dev, nullptr, 0, which == 0 ? text : nullptr,
                                            which == 0 ? static_cast<int>(sizeof text) : 0,
                                            which == 1 ? text : nullptr,
                                            which == 1 ? static_cast<int>(sizeof text) : 0);
    return rc == 0 ? std::string(text) : std::string();
}

}  // namespace

void LibFtdiDriver::ContextDeleter::operator()(ftdi_context* c) const {
    // Runs for every non-null Context: the close comes first, then the free.
    library->ftdi_usb_close(c);
    library->ftdi_free(c);
}

std::string ftdiLibraryVersion() {
    // A ProgrammerError thrown while reaching the library is returned as its message instead of a
    // version text.
    try {
        const ftdi_version_info info = ftdiLibrary().ftdi_get_library_version();
        return info.version_str != nullptr ? std::string(info.version_str) : std::string();
    } catch (const ProgrammerError& e) {
        return e.what();
    }
}

LibFtdiDriver::LibFtdiDriver(FtdiLibraryRef library, std::string onlyAt, ClockMs clock)
    : library_(std::move(library)),
      onlyAt_(std::move(onlyAt)),
      clock_(std::move(clock)),
      handle_(nullptr, {nullptr}) {}

// Enumerates with a temporary driver and keeps only channel 1 of two-channel chips, so each such
// chip appears once with its channel-A description and serial.
std::vector<AttachedInterface> LibFtdiDriver::attached(FtdiLibraryRef library) {
    LibFtdiDriver all(std::move(library));
    all.enumerate();
    std::vector<AttachedInterface> out;
    for (const Entry& e : all.entries_) {
        if (e.channel != 1 || e.channels != 2) continue;
        out.push_back({e.location, e.description, e.serial, e.accessDenied});
    }
    return out;
}

LibFtdiDriver::~LibFtdiDriver() = default;

void LibFtdiDriver::enumerate() {
    // Cleared first so each call reflects only what is plugged in now. If ftdi_new fails, the list
    // stays empty. The context is never opened; it serves only the searches and the string reads.
    entries_.clear();
    Context ctx(lib().ftdi_new(), {&lib()});
    if (!ctx) return;
    for (const int product : {kDualProduct, kOlderProduct}) {
        FtdiList list{lib()};
        // Zero devices or an error skips that product id.
        if (lib().ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0) continue;
        for (auto* node = list.head; node != nullptr; node = node->next) {
            Entry base;
            base.location = usbLocation(lib(), node->dev);
            // The onlyAt_ filter applies before any open is tried.
            if (!onlyAt_.empty() && base.location != onlyAt_) continue;
            // The device descriptor needs no open: it tells the dual-channel
            // chips from the one-channel ones (0x6001 is also the FT232R's).
            libusb_device_descriptor desc{};
            if (lib().libusb_get_device_descriptor(node->dev, &desc) == 0 &&
                (desc.bcdDevice == kReleaseFt2232d || desc.bcdDevice == kReleaseFt2232h)) {
                base.channels = 2;
            }
            libusb_device_handle* probe = nullptr;
            // Access denied marks the entry. Any other open failure keeps the entry, but with an
            // empty description and serial.
            const int rc = lib().libusb_open(node->dev, &probe);
            if (rc == LIBUSB_ERROR_ACCESS) {
                base.accessDenied = true;
            } else if (rc == 0) {
                lib().libusb_close(probe);
                base.description = deviceString(lib(), ctx.get(), node->dev, 0);
                base.serial = deviceString(lib(), ctx.get(), node->dev, 1);
            }
            // The vendor driver lists each channel of a dual chip on its own,
            // with the channel's letter; a one-channel chip as it is.
            for (int channel = 1; channel <= base.channels; ++channel) {
                Entry e = base;
                e.channel = channel;
                // With description "X" and serial "S1", channel 1 becomes "X A"/"S1A" and channel
                // 2 "X B"/"S1B". An empty serial stays empty.
                if (!e.accessDenied && base.channels == 2) {
                    const char letter = channel == 1 ? 'A' : 'B';
                    e.description += ' ';
                    e.description += letter;
                    if (!e.serial.empty()) e.serial += letter;
                }
                entries_.push_back(e);
            }
        }
    }
}

UsbStatus LibFtdiDriver::deviceCount(int& count) {
    // Always re-enumerates, so the indexes used by description, serialNumber and openByIndex refer
    // to this latest listing. Always answers Ok, with count 0 if ftdi_new failed.
    enumerate();
    count = static_cast<int>(entries_.size());
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::description(int index, std::string& text) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const auto& e = entries_[static_cast<std::size_t>(index)];
    if (e.accessDenied) return UsbStatus::NoPermission;
    text = e.description;
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::serialNumber(int index, std::string& text) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const auto& e = entries_[static_cast<std::size_t>(index)];
    if (e.accessDenied) return UsbStatus::NoPermission;
    text = e.serial;
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::openBySerial(const std::string& serial) {
    // Closes first, so a failed open leaves nothing open. It lists only when there is no listing
    // yet.
    close();
    if (entries_.empty()) enumerate();
    bool denied = false;
    for (const auto& e : entries_) {
        if (e.accessDenied) denied = true;
        if (e.accessDenied || e.serial != serial) continue;
        return openEntry(e);
    }
    // A denied entry might be the wanted one, since its serial was unreadable, so NoPermission is
    // reported only when nothing else matched.
    return denied ? UsbStatus::NoPermission : UsbStatus::DeviceNotFound;
}

UsbStatus LibFtdiDriver::openByIndex(int index) {
    close();
    if (entries_.empty()) enumerate();
    if (index < 0 || index >= static_cast<int>(entries_.size())) return UsbStatus::DeviceNotFound;
    const auto& e = entries_[static_cast<std::size_t>(index)];
    return e.accessDenied ? UsbStatus::NoPermission : openEntry(e);
}

UsbStatus LibFtdiDriver::openEntry(const Entry& e) {
    Context ctx(lib().ftdi_new(), {&lib()});
    if (!ctx) return UsbStatus::OtherError;
    // The channel is chosen on the fresh context before ftdi_usb_open_dev opens the device.
    if (lib().ftdi_set_interface(ctx.get(), e.channel == 1 ? INTERFACE_A : INTERFACE_B) != 0) {
        return UsbStatus::OtherError;
    }
    // Find the same physical device again by where it is plugged in.
    for (const int product : {kDualProduct, kOlderProduct}) {
        FtdiList list{lib()};
        if (lib().ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0) continue;
        for (auto* node = list.head; node != nullptr; node = node->next) {
            if (usbLocation(lib(), node->dev) != e.location) continue;
            const int rc = lib().ftdi_usb_open_dev(ctx.get(), node->dev);
            // libftdi's codes for permission and busy are mapped directly. Other failures are
            // probed with libusb_open to name their cause.
            if (rc == kOpenPermissionRefused) return UsbStatus::NoPermission;
            if (rc == kOpenClaimRefused || rc == kOpenConfigRefused) {
                return UsbStatus::InterfaceBusy;
            }
            if (rc != 0) return openFailureCause(lib(), node->dev);
            // Resets channel_ and any spilled bytes left by a previous device. It then applies the
            // default timeout, which replaces any timeout set earlier and now reaches libftdi's
            // fields because handle_ is set.
            handle_ = std::move(ctx);
            openAddress_ = e.location;
            channel_.clear();
            spill_.clear();
            spillAt_ = 0;
            setTimeout(FtdiChannel::kDefaultTimeoutMs);
            return UsbStatus::Ok;
        }
    }
    // Reached when the device is gone between the listing and the open.
    return UsbStatus::DeviceNotFound;
}

UsbStatus LibFtdiDriver::close() {
    // Resetting runs ContextDeleter, which closes and frees the context.
    handle_.reset();
    openAddress_.clear();
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::setLatencyTimer(std::uint8_t ms) {
    if (!handle_) return UsbStatus::InvalidHandle;
    // A latency of 0 is raised to 1 ms.
    return lib().ftdi_set_latency_timer(handle_.get(), ms == 0 ? 1 : ms) == 0 ? UsbStatus::Ok
                                                                              : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::setBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (!handle_) return UsbStatus::InvalidHandle;
    if (lib().ftdi_set_bitmode(handle_.get(), mask, mode) != 0) return UsbStatus::IoError;
    // Only entering MPSSE also synchronises channel_, and its status is what this answers.
    return mode == kModeMpsse ? channel_.synchronise() : UsbStatus::Ok;
}

void LibFtdiDriver::setTimeout(std::int64_t ms) {
    channel_.setTimeout(ms);
    if (!handle_) return;
    // libftdi's own waits (control requests, reads) follow the same limit.
    const int limit = static_cast<int>(std::min<std::int64_t>(channel_.timeout(), INT32_MAX));
    handle_->usb_read_timeout = limit;
    handle_->usb_write_timeout = limit;
}

UsbStatus LibFtdiDriver::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.write(data, written);
}

UsbStatus LibFtdiDriver::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.read(buffer, got);
}

UsbStatus LibFtdiDriver::queueStatus(std::size_t& waiting) {
    waiting = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.queued(waiting);
}

UsbStatus LibFtdiDriver::cyclePort() {
    if (!handle_) return UsbStatus::InvalidHandle;
    return lib().ftdi_usb_reset(handle_.get()) == 0 ? UsbStatus::Ok : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readProductId(std::uint16_t& productId) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.readProductId(productId);
}

UsbStatus LibFtdiDriver::programProductId(std::uint16_t productId) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.programProductId(productId);
}

UsbStatus LibFtdiDriver::readEepromImage(EepromImage& image) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.readEepromImage(image);
}

UsbStatus LibFtdiDriver::finishProductIdChange() {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.finishProductIdChange();
}

FtdiChip LibFtdiDriver::chip() const {
    // The chip type is known only while a device is open; with none open this answers Ft2232d.
    return handle_ && handle_->type == TYPE_2232H ? FtdiChip::Ft2232h : FtdiChip::Ft2232d;
}

UsbStatus LibFtdiDriver::writeSome(std::span<const std::uint8_t> data, std::size_t& taken) {
    taken = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    // A short bulk transfer: when the chip stops taking bytes (its buffers
    // are full of answers nobody read yet) it times out with the count it
    // did take, and the channel goes to collect answers. libftdi's own
    // write would drop that count.
    int transferred = 0;
    // libftdi's in_ep field holds the endpoint written to, and out_ep the one read from.
    const int rc = lib().libusb_bulk_transfer(
        handle_->usb_dev, static_cast<unsigned char>(handle_->in_ep),
        const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), &transferred,
        kWriteSliceTimeoutMs);
    taken = static_cast<std::size_t>(std::max(transferred, 0));
    // A timeout is a success with a partial count, so the caller must offer the remaining bytes
    // again.
    if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT) return UsbStatus::Ok;
    return rc == LIBUSB_ERROR_NO_DEVICE ? UsbStatus::DeviceNotFound : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readSome(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    if (spillAt_ < spill_.size()) {
        got = std::min(buffer.size(), spill_.size() - spillAt_);
        std::copy_n(spill_.begin() + static_cast<std::ptrdiff_t>(spillAt_), got, buffer.begin());
        spillAt_ += got;
        return UsbStatus::Ok;
    }
    // Exactly the packets that carry what is asked for: a transfer ends
    // when they are in, or at the chip's first short packet (a Send
    // Immediate or the latency timer), never waiting for one that is not
    // needed. libftdi's reader asks for 4 KB and so always waits for the
    // short packet.
    const std::size_t packet =
        handle_->max_packet_size > kStatusBytes ? handle_->max_packet_size : 64;
    const std::size_t perPacket = packet - kStatusBytes;
    // With 512-byte packets, 510 data bytes fit in each. A 1000-byte buffer asks for 2 packets
    // (1024 bytes). The request is at least 1 packet, even for an empty buffer, and at most
    // 16384/512 = 32 packets.
    const std::size_t packets = std::clamp<std::size_t>((buffer.size() + perPacket - 1) / perPacket,
                                                        1, kLargestRead / packet);
    packets_.resize(packets * packet);
    int transferred = 0;
    const int rc =
        lib().libusb_bulk_transfer(handle_->usb_dev, static_cast<unsigned char>(handle_->out_ep),
                                   packets_.data(), static_cast<int>(packets_.size()), &transferred,
                                   static_cast<unsigned int>(handle_->usb_read_timeout));
    if (rc == LIBUSB_ERROR_NO_DEVICE) return UsbStatus::DeviceNotFound;
    // A timeout answers Ok with whatever arrived, possibly nothing.
    if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) return UsbStatus::IoError;
    // spill_ is refilled only after it has been fully drained above, so no unread byte is lost
    // here.
    spill_.clear();
    spillAt_ = 0;
    const auto total = static_cast<std::size_t>(std::max(transferred, 0));
    // Drops the first two bytes of each packet, and min handles a short last packet. Bytes beyond
    // the buffer, up to one packet's worth from rounding, are kept for the next call.
    for (std::size_t at = 0; at < total; at += packet) {
        const std::size_t end = std::min(at + packet, total);
        for (std::size_t i = at + kStatusBytes; i < end; ++i) {
            if (got < buffer.size()) {
                buffer[got++] = packets_[i];
            } else {
                spill_.push_back(packets_[i]);
            }
        }
    }
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::purge() {
    if (!handle_) return UsbStatus::InvalidHandle;
    // Spilled bytes are dropped along with the chip's buffers.
    spill_.clear();
    spillAt_ = 0;
    return lib().ftdi_tciflush(handle_.get()) == 0 && lib().ftdi_tcoflush(handle_.get()) == 0
               ? UsbStatus::Ok
               : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readEepromWord(std::uint8_t address, std::uint16_t& value) {
    if (!handle_) return UsbStatus::InvalidHandle;
    std::uint8_t bytes[2] = {};
    const int rc =
        lib().libusb_control_transfer(handle_->usb_dev, kVendorRequestIn, SIO_READ_EEPROM_REQUEST,
                                      0, address, bytes, 2, kControlTimeoutMs);
    if (rc != 2) return UsbStatus::EepromReadFailed;
    // The word arrives low byte first; the address travels as the request's index.
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::writeEepromWord(std::uint8_t address, std::uint16_t value) {
    if (!handle_) return UsbStatus::InvalidHandle;
    const int rc =
        lib().libusb_control_transfer(handle_->usb_dev, kVendorRequestOut, SIO_WRITE_EEPROM_REQUEST,
                                      value, address, nullptr, 0, kControlTimeoutMs);
    // An out transfer without data reports success as 0 bytes.
    return rc == 0 ? UsbStatus::Ok : UsbStatus::EepromWriteFailed;
}

std::int64_t LibFtdiDriver::nowMs() {
    // An injected clock, when given, replaces the steady clock.
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace drumlo::link
