#include "link/libftdi_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "link/ftdi_library.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

constexpr int kVendor = 0x0403;
constexpr int kDualProduct = 0x6010;
constexpr int kOlderProduct = 0x6001;
// One bulk write waits this long for the chip to take bytes before the
// channel collects answers and offers the rest again.
constexpr unsigned int kWriteSliceTimeoutMs = 5;
constexpr unsigned int kControlTimeoutMs = 1000;
// Vendor requests to the device, as libftdi's FTDI_DEVICE_*_REQTYPE spell them.
constexpr std::uint8_t kVendorRequestIn = static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                          static_cast<int>(LIBUSB_RECIPIENT_DEVICE) |
                                          static_cast<int>(LIBUSB_ENDPOINT_IN);
constexpr std::uint8_t kVendorRequestOut = static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                           static_cast<int>(LIBUSB_RECIPIENT_DEVICE) |
                                           static_cast<int>(LIBUSB_ENDPOINT_OUT);
constexpr std::uint8_t kModeMpsse = 2;

// libftdi's open codes that mean the interface is held by someone else
// (configuration or claim refused) or that permission was refused.
constexpr int kOpenConfigRefused = -3;
constexpr int kOpenClaimRefused = -5;
constexpr int kOpenPermissionRefused = -8;

// What a direct libusb_open says about a device libftdi could not open.
UsbStatus openFailureCause(libusb_device* dev) {
    libusb_device_handle* probe = nullptr;
    const int rc = ftdiLibrary().libusb_open(dev, &probe);
    if (rc == 0) {
        ftdiLibrary().libusb_close(probe);
        return UsbStatus::DeviceNotOpened;
    }
    if (rc == LIBUSB_ERROR_ACCESS) return UsbStatus::NoPermission;
    if (rc == LIBUSB_ERROR_NO_DEVICE || rc == LIBUSB_ERROR_NOT_FOUND) {
        return UsbStatus::DeviceNotFound;
    }
    if (rc == LIBUSB_ERROR_BUSY) return UsbStatus::InterfaceBusy;
    return UsbStatus::DeviceNotOpened;
}

struct FtdiList {
    ftdi_device_list* head = nullptr;
    ~FtdiList() {
        if (head != nullptr) ftdiLibrary().ftdi_list_free(&head);
    }
};

// "BUS-PORT.PORT...", as the kernel names USB devices in sysfs.
std::string usbLocation(libusb_device* dev) {
    std::uint8_t ports[8] = {};
    const int depth =
        ftdiLibrary().libusb_get_port_numbers(dev, ports, static_cast<int>(sizeof ports));
    std::string text = std::to_string(ftdiLibrary().libusb_get_bus_number(dev));
    for (int i = 0; i < depth; ++i) {
        text += i == 0 ? '-' : '.';
        text += std::to_string(ports[i]);
    }
    return text;
}

}  // namespace

void LibFtdiDriver::ContextDeleter::operator()(ftdi_context* c) const {
    ftdiLibrary().ftdi_usb_close(c);
    ftdiLibrary().ftdi_free(c);
}

std::string ftdiLibraryVersion() {
    try {
        const ftdi_version_info info = ftdiLibrary().ftdi_get_library_version();
        return info.version_str != nullptr ? std::string(info.version_str) : std::string();
    } catch (const ProgrammerError& e) {
        return e.what();
    }
}

LibFtdiDriver::LibFtdiDriver(std::string onlyAt) : onlyAt_(std::move(onlyAt)) {}

std::vector<AttachedInterface> LibFtdiDriver::attached() {
    LibFtdiDriver all;
    all.enumerate();
    std::vector<AttachedInterface> out;
    for (const Entry& e : all.entries_) {
        if (e.channel != 1) continue;
        out.push_back({e.location, e.description, e.serial, e.accessDenied});
    }
    return out;
}
LibFtdiDriver::~LibFtdiDriver() = default;

void LibFtdiDriver::enumerate() {
    entries_.clear();
    std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> ctx(ftdiLibrary().ftdi_new(),
                                                               ftdiLibrary().ftdi_free);
    if (!ctx) return;
    for (const int product : {kDualProduct, kOlderProduct}) {
        FtdiList list;
        if (ftdiLibrary().ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0) continue;
        for (auto* node = list.head; node != nullptr; node = node->next) {
            Entry base;
            base.busNumber = ftdiLibrary().libusb_get_bus_number(node->dev);
            base.deviceAddress = ftdiLibrary().libusb_get_device_address(node->dev);
            base.location = usbLocation(node->dev);
            if (!onlyAt_.empty() && base.location != onlyAt_) continue;
            libusb_device_handle* probe = nullptr;
            const int rc = ftdiLibrary().libusb_open(node->dev, &probe);
            if (rc == LIBUSB_ERROR_ACCESS) {
                base.accessDenied = true;
            } else if (rc == 0) {
                ftdiLibrary().libusb_close(probe);
                char manufacturer[128] = {};
                char desc[128] = {};
                char serial[128] = {};
                if (ftdiLibrary().ftdi_usb_get_strings(ctx.get(), node->dev, manufacturer,
                                                       sizeof manufacturer, desc, sizeof desc,
                                                       serial, sizeof serial) == 0) {
                    base.description = desc;
                    base.serial = serial;
                }
            }
            // The vendor driver lists each channel of a dual chip on its own.
            for (int channel = 1; channel <= 2; ++channel) {
                Entry e = base;
                e.channel = channel;
                const char letter = channel == 1 ? 'A' : 'B';
                if (!e.accessDenied) {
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
    close();
    if (entries_.empty()) enumerate();
    bool denied = false;
    for (const auto& e : entries_) {
        if (e.accessDenied) denied = true;
        if (e.accessDenied || e.serial != serial) continue;
        std::unique_ptr<ftdi_context, ContextDeleter> ctx(ftdiLibrary().ftdi_new());
        if (!ctx) return UsbStatus::OtherError;
        if (ftdiLibrary().ftdi_set_interface(ctx.get(),
                                             e.channel == 1 ? INTERFACE_A : INTERFACE_B) != 0) {
            return UsbStatus::OtherError;
        }
        // Find the same physical device again by bus position.
        for (const int product : {kDualProduct, kOlderProduct}) {
            FtdiList list;
            if (ftdiLibrary().ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0)
                continue;
            for (auto* node = list.head; node != nullptr; node = node->next) {
                if (ftdiLibrary().libusb_get_bus_number(node->dev) != e.busNumber ||
                    ftdiLibrary().libusb_get_device_address(node->dev) != e.deviceAddress) {
                    continue;
                }
                const int rc = ftdiLibrary().ftdi_usb_open_dev(ctx.get(), node->dev);
                if (rc == kOpenPermissionRefused) return UsbStatus::NoPermission;
                if (rc == kOpenClaimRefused || rc == kOpenConfigRefused) {
                    return UsbStatus::InterfaceBusy;
                }
                if (rc != 0) return openFailureCause(node->dev);
                handle_ = std::move(ctx);
                channel_.clear();
                setTimeout(FtdiChannel::kDefaultTimeoutMs);
                return UsbStatus::Ok;
            }
        }
        return UsbStatus::DeviceNotFound;
    }
    return denied ? UsbStatus::NoPermission : UsbStatus::DeviceNotFound;
}

UsbStatus LibFtdiDriver::close() {
    handle_.reset();
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::setLatencyTimer(std::uint8_t ms) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return ftdiLibrary().ftdi_set_latency_timer(handle_.get(), ms == 0 ? 1 : ms) == 0
               ? UsbStatus::Ok
               : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::setBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (!handle_) return UsbStatus::InvalidHandle;
    if (ftdiLibrary().ftdi_set_bitmode(handle_.get(), mask, mode) != 0) return UsbStatus::IoError;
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
    return ftdiLibrary().ftdi_usb_reset(handle_.get()) == 0 ? UsbStatus::Ok : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readProductId(std::uint16_t& productId) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.readProductId(productId);
}

UsbStatus LibFtdiDriver::programProductId(std::uint16_t productId) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return channel_.programProductId(productId);
}

FtdiChip LibFtdiDriver::chip() const {
    return handle_ && handle_->type == TYPE_2232H ? FtdiChip::Ft2232h : FtdiChip::Ft2232d;
}

UsbStatus LibFtdiDriver::writeSome(std::span<const std::uint8_t> data, std::size_t& taken) {
    taken = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    // A short bulk transfer: when the chip stops taking bytes (its buffers
    // are full of answers nobody read yet) it times out with the count it
    // did take, and the channel goes to collect answers.
    int transferred = 0;
    const int rc = ftdiLibrary().libusb_bulk_transfer(
        handle_->usb_dev, handle_->in_ep, const_cast<unsigned char*>(data.data()),
        static_cast<int>(data.size()), &transferred, kWriteSliceTimeoutMs);
    taken = static_cast<std::size_t>(std::max(transferred, 0));
    if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT) return UsbStatus::Ok;
    return rc == LIBUSB_ERROR_NO_DEVICE ? UsbStatus::DeviceNotFound : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readSome(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    // The chip answers every poll within its latency timer, with status
    // bytes only when it has nothing, so this returns what is ready.
    const int rc =
        ftdiLibrary().ftdi_read_data(handle_.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (rc < 0) return UsbStatus::IoError;
    got = static_cast<std::size_t>(rc);
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::purge() {
    if (!handle_) return UsbStatus::InvalidHandle;
    return ftdiLibrary().ftdi_tciflush(handle_.get()) == 0 &&
                   ftdiLibrary().ftdi_tcoflush(handle_.get()) == 0
               ? UsbStatus::Ok
               : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readEepromWord(std::uint8_t address, std::uint16_t& value) {
    if (!handle_) return UsbStatus::InvalidHandle;
    std::uint8_t bytes[2] = {};
    const int rc = ftdiLibrary().libusb_control_transfer(handle_->usb_dev, kVendorRequestIn,
                                                         SIO_READ_EEPROM_REQUEST, 0, address, bytes,
                                                         2, kControlTimeoutMs);
    if (rc != 2) return UsbStatus::EepromReadFailed;
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::writeEepromWord(std::uint8_t address, std::uint16_t value) {
    if (!handle_) return UsbStatus::InvalidHandle;
    const int rc = ftdiLibrary().libusb_control_transfer(handle_->usb_dev, kVendorRequestOut,
                                                         SIO_WRITE_EEPROM_REQUEST, value, address,
                                                         nullptr, 0, kControlTimeoutMs);
    return rc == 0 ? UsbStatus::Ok : UsbStatus::EepromWriteFailed;
}

std::int64_t LibFtdiDriver::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace drumlo::link
