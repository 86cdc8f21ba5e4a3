#include "link/libftdi_driver.h"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <thread>

namespace drumlo::link {

namespace {

constexpr int kVendor = 0x0403;
constexpr int kDualProduct = 0x6010;
constexpr int kOlderProduct = 0x6001;
constexpr int kEepromBytes = 256;  // the largest EEPROM libftdi handles
// A blocking read gives up when the chip has sent nothing for this long;
// the vendor driver's default read time-out is infinite, which would hang
// the program on a pulled cable.
constexpr auto kReadTimeout = std::chrono::seconds(5);

struct FtdiList {
    ftdi_device_list* head = nullptr;
    ~FtdiList() {
        if (head != nullptr) ftdi_list_free(&head);
    }
};

}  // namespace

void LibFtdiDriver::ContextDeleter::operator()(ftdi_context* c) const {
    ftdi_usb_close(c);
    ftdi_free(c);
}

std::string ftdiLibraryVersion() {
    const ftdi_version_info info = ftdi_get_library_version();
    return info.version_str != nullptr ? std::string(info.version_str) : std::string();
}

LibFtdiDriver::LibFtdiDriver() = default;
LibFtdiDriver::~LibFtdiDriver() = default;

void LibFtdiDriver::enumerate() {
    entries_.clear();
    std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> ctx(ftdi_new(), ftdi_free);
    if (!ctx) return;
    for (const int product : {kDualProduct, kOlderProduct}) {
        FtdiList list;
        if (ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0) continue;
        for (auto* node = list.head; node != nullptr; node = node->next) {
            Entry base;
            base.busNumber = libusb_get_bus_number(node->dev);
            base.deviceAddress = libusb_get_device_address(node->dev);
            libusb_device_handle* probe = nullptr;
            const int rc = libusb_open(node->dev, &probe);
            if (rc == LIBUSB_ERROR_ACCESS) {
                base.accessDenied = true;
            } else if (rc == 0) {
                libusb_close(probe);
                char manufacturer[128] = {};
                char desc[128] = {};
                char serial[128] = {};
                if (ftdi_usb_get_strings(ctx.get(), node->dev, manufacturer, sizeof manufacturer,
                                         desc, sizeof desc, serial, sizeof serial) == 0) {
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
        std::unique_ptr<ftdi_context, ContextDeleter> ctx(ftdi_new());
        if (!ctx) return UsbStatus::OtherError;
        if (ftdi_set_interface(ctx.get(), e.channel == 1 ? INTERFACE_A : INTERFACE_B) != 0) {
            return UsbStatus::OtherError;
        }
        // Find the same physical device again by bus position.
        for (const int product : {kDualProduct, kOlderProduct}) {
            FtdiList list;
            if (ftdi_usb_find_all(ctx.get(), &list.head, kVendor, product) <= 0) continue;
            for (auto* node = list.head; node != nullptr; node = node->next) {
                if (libusb_get_bus_number(node->dev) != e.busNumber ||
                    libusb_get_device_address(node->dev) != e.deviceAddress) {
                    continue;
                }
                const int rc = ftdi_usb_open_dev(ctx.get(), node->dev);
                if (rc != 0) {
                    return rc == -4 || rc == -8 ? UsbStatus::NoPermission
                                                : UsbStatus::DeviceNotOpened;
                }
                ctx->usb_read_timeout = 5000;
                ctx->usb_write_timeout = 5000;
                handle_ = std::move(ctx);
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
    return ftdi_set_latency_timer(handle_.get(), ms == 0 ? 1 : ms) == 0 ? UsbStatus::Ok
                                                                        : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::setBitMode(std::uint8_t mask, std::uint8_t mode) {
    if (!handle_) return UsbStatus::InvalidHandle;
    return ftdi_set_bitmode(handle_.get(), mask, mode) == 0 ? UsbStatus::Ok : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    while (written < data.size()) {
        const int rc = ftdi_write_data(handle_.get(), data.data() + written,
                                       static_cast<int>(data.size() - written));
        if (rc < 0) return UsbStatus::IoError;
        written += static_cast<std::size_t>(rc);
    }
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    auto lastProgress = std::chrono::steady_clock::now();
    while (got < buffer.size()) {
        const int rc = ftdi_read_data(handle_.get(), buffer.data() + got,
                                      static_cast<int>(buffer.size() - got));
        if (rc < 0) return UsbStatus::IoError;
        if (rc > 0) {
            got += static_cast<std::size_t>(rc);
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > kReadTimeout) {
            return UsbStatus::IoError;
        } else {
            std::this_thread::yield();
        }
    }
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::queueStatus(std::size_t& waiting) {
    // libftdi reads ahead into its own buffer; what is left there is what the
    // vendor driver would report as queued.
    waiting = 0;
    if (!handle_) return UsbStatus::InvalidHandle;
    waiting = handle_->readbuffer_remaining;
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::cyclePort() {
    if (!handle_) return UsbStatus::InvalidHandle;
    return ftdi_usb_reset(handle_.get()) == 0 ? UsbStatus::Ok : UsbStatus::IoError;
}

UsbStatus LibFtdiDriver::readEeprom(std::vector<unsigned char>& image, int& words) {
    if (!handle_) return UsbStatus::InvalidHandle;
    if (ftdi_read_eeprom(handle_.get()) != 0) return UsbStatus::EepromReadFailed;
    ftdi_eeprom_decode(handle_.get(), 0);
    int size = 0;
    if (ftdi_get_eeprom_value(handle_.get(), CHIP_SIZE, &size) != 0 || size <= 0) size = 128;
    image.assign(kEepromBytes, 0);
    if (ftdi_get_eeprom_buf(handle_.get(), image.data(), kEepromBytes) != 0) {
        return UsbStatus::EepromReadFailed;
    }
    words = size / 2;
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::readProductId(std::uint16_t& productId) {
    std::vector<unsigned char> image;
    int words = 0;
    const UsbStatus st = readEeprom(image, words);
    if (st != UsbStatus::Ok) return st;
    productId = static_cast<std::uint16_t>(image[4] | (image[5] << 8));
    return UsbStatus::Ok;
}

UsbStatus LibFtdiDriver::programProductId(std::uint16_t productId) {
    std::vector<unsigned char> image;
    int words = 0;
    const UsbStatus st = readEeprom(image, words);
    if (st != UsbStatus::Ok) return st;
    // Patch the one word in the raw image and renew the checksum, so every
    // other field stays byte for byte as it was.
    image[4] = static_cast<unsigned char>(productId & 0xFF);
    image[5] = static_cast<unsigned char>(productId >> 8);
    std::uint16_t checksum = 0xAAAA;
    for (int i = 0; i < words - 1; ++i) {
        const auto word = static_cast<std::uint16_t>(image[2 * i] | (image[2 * i + 1] << 8));
        checksum = static_cast<std::uint16_t>(checksum ^ word);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    image[2 * (words - 1)] = static_cast<unsigned char>(checksum & 0xFF);
    image[2 * (words - 1) + 1] = static_cast<unsigned char>(checksum >> 8);
    if (ftdi_set_eeprom_buf(handle_.get(), image.data(), kEepromBytes) != 0 ||
        ftdi_write_eeprom(handle_.get()) != 0) {
        return UsbStatus::EepromWriteFailed;
    }
    return UsbStatus::Ok;
}

}  // namespace drumlo::link
