// libdrumlo_usb_model.so: the libusb-1.0 functions libftdi and drumlo call,
// served by modelled devices instead of the USB hardware. Loaded with global
// symbol binding before libftdi, it is the libusb that an unmodified libftdi
// then runs on. The devices are plugged in by the program that loaded it
// (drumlo_usb_model_plug), which keeps them.
//
// Only this file's libusb and drumlo_usb_model functions are exported.

#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sim/usb_model_device.h"

// C linkage and default visibility keep libusb's unmangled names, so libftdi's libusb references
// resolve to these definitions.
#define DRUMLO_EXPORT extern "C" __attribute__((visibility("default")))

using drumlo::sim::UsbModelDevice;
using drumlo::sim::UsbOutcome;

// The model keeps no per-context state; everything lives in the Registry, and the field only gives
// the struct a size.
struct libusb_context {
    int unused = 0;
};

// A node made by libusb_get_device_list. refs starts at 1 for the list's own reference, and
// unrefLocked deletes the node and removes it from Registry::devices when refs reaches zero.
struct libusb_device {
    int refs = 1;
    UsbModelDevice* model = nullptr;  // null once unplugged
};

// A handle holds one reference on its node, taken in libusb_open and dropped in libusb_close.
struct libusb_device_handle {
    libusb_device* device = nullptr;
    // Only interfaces 0 to 7 are ever recorded.
    unsigned claimed = 0;  // one bit per interface
};

namespace {

// Everything the library holds, behind one lock: libftdi may be used from
// several threads, one device each.
struct Registry {
    std::mutex lock;
    // Scanned by libusb_get_device_list; it has no duplicates because plug checks before adding.
    std::vector<UsbModelDevice*> plugged;
    std::vector<libusb_device*> devices;  // every libusb_device handed out
    // Incremented by every Call.
    unsigned long calls = 0;
};

Registry& registry() {
    // Built on first use, whichever exported function the loader or libftdi calls first.
    static Registry r;
    return r;
}

// Ok maps to LIBUSB_SUCCESS (0), so functions that return errorOf directly report success as 0;
// the final return covers values outside the enumerators.
int errorOf(UsbOutcome outcome) {
    switch (outcome) {
        case UsbOutcome::Ok:
            return LIBUSB_SUCCESS;
        case UsbOutcome::Timeout:
            return LIBUSB_ERROR_TIMEOUT;
        case UsbOutcome::Stall:
            return LIBUSB_ERROR_PIPE;
        case UsbOutcome::NoDevice:
            return LIBUSB_ERROR_NO_DEVICE;
        case UsbOutcome::Access:
            return LIBUSB_ERROR_ACCESS;
        case UsbOutcome::Busy:
            return LIBUSB_ERROR_BUSY;
        case UsbOutcome::NotFound:
            return LIBUSB_ERROR_NOT_FOUND;
        case UsbOutcome::Overflow:
            return LIBUSB_ERROR_OVERFLOW;
        case UsbOutcome::Failed:
            return LIBUSB_ERROR_IO;
    }
    return LIBUSB_ERROR_OTHER;
}

// The device behind a node, if it is still plugged in.
UsbModelDevice* live(libusb_device* dev) {
    // A node is dead when unplug has cleared its model or the model reports itself absent; either
    // way callers get null and answer LIBUSB_ERROR_NO_DEVICE.
    return dev != nullptr && dev->model != nullptr && dev->model->present() ? dev->model : nullptr;
}

UsbModelDevice* live(libusb_device_handle* handle) {
    return handle != nullptr ? live(handle->device) : nullptr;
}

// The configuration descriptor and what hangs from it, freed as one block.
struct ConfigBlock {
    // Room for two interfaces of two endpoints each; libusb_get_config_descriptor clamps the
    // interface count to 2 to stay inside these arrays.
    libusb_config_descriptor config{};
    libusb_interface interfaces[2]{};
    libusb_interface_descriptor settings[2]{};
    libusb_endpoint_descriptor endpoints[4]{};
};

}  // namespace

// Plugging the same device twice keeps one entry; the device is neither copied nor owned.
DRUMLO_EXPORT void drumlo_usb_model_plug(UsbModelDevice* device) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    if (std::find(r.plugged.begin(), r.plugged.end(), device) == r.plugged.end()) {
        r.plugged.push_back(device);
    }
}

DRUMLO_EXPORT void drumlo_usb_model_unplug(UsbModelDevice* device) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    // After this, device lists made later no longer contain the device.
    r.plugged.erase(std::remove(r.plugged.begin(), r.plugged.end(), device), r.plugged.end());
    // Lists and handles still held see a device that has gone.
    for (libusb_device* d : r.devices) {
        // Nodes are not deleted here; they live until their last unref, with a null model.
        if (d->model == device) d->model = nullptr;
    }
}

// How many libusb calls this library has served: the proof that libftdi
// runs on it and not on the system's libusb.
DRUMLO_EXPORT unsigned long drumlo_usb_model_calls() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    return r.calls;
}

namespace {

// Every exported call counts and holds the lock.
struct Call {
    // Members initialise in declaration order, so r is bound before guard locks it, and the count
    // is taken under the lock. The lock is held until the function returns. std::mutex is not
    // recursive, so an exported function must not call another exported one; libusb_close
    // therefore uses unrefLocked rather than libusb_unref_device.
    Registry& r = registry();
    std::lock_guard<std::mutex> guard{r.lock};
    Call() { ++r.calls; }
};

}  // namespace

DRUMLO_EXPORT int libusb_init(libusb_context** ctx) {
    Call call;
    // A null ctx is accepted and gets no object.
    if (ctx != nullptr) *ctx = new libusb_context;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT void libusb_exit(libusb_context* ctx) {
    Call call;
    delete ctx;
}

// Makes a fresh node for each plugged device that reports itself present, so two lists give two
// distinct nodes for one device. With 3 plugged and 1 absent, it makes 2 nodes in an array of 3
// pointers and returns 2.
DRUMLO_EXPORT ssize_t libusb_get_device_list(libusb_context* /*ctx*/, libusb_device*** list) {
    Call call;
    std::vector<UsbModelDevice*> present;
    for (UsbModelDevice* d : call.r.plugged) {
        if (d->present()) present.push_back(d);
    }
    // The extra zeroed slot is the null terminator libusb_free_device_list walks to.
    auto** out = static_cast<libusb_device**>(std::calloc(present.size() + 1, sizeof(void*)));
    if (out == nullptr) return LIBUSB_ERROR_NO_MEM;
    for (std::size_t i = 0; i < present.size(); ++i) {
        auto* node = new libusb_device;
        node->model = present[i];
        // Recorded so that unplug can reach the node.
        call.r.devices.push_back(node);
        out[i] = node;
    }
    *list = out;
    return static_cast<ssize_t>(present.size());
}

namespace {

// The caller must hold the registry lock, which Call provides. A null node is ignored.
void unrefLocked(Registry& r, libusb_device* dev) {
    if (dev == nullptr || --dev->refs > 0) return;
    r.devices.erase(std::remove(r.devices.begin(), r.devices.end(), dev), r.devices.end());
    delete dev;
}

}  // namespace

DRUMLO_EXPORT void libusb_free_device_list(libusb_device** list, int unrefDevices) {
    Call call;
    if (list == nullptr) return;
    // With refs 1 from the list plus 1 from libusb_open, freeing with unref leaves 1, and
    // libusb_close then deletes the node.
    if (unrefDevices != 0) {
        for (libusb_device** d = list; *d != nullptr; ++d) unrefLocked(call.r, *d);
    }
    std::free(list);
}

DRUMLO_EXPORT libusb_device* libusb_ref_device(libusb_device* dev) {
    Call call;
    ++dev->refs;
    return dev;
}

DRUMLO_EXPORT void libusb_unref_device(libusb_device* dev) {
    Call call;
    unrefLocked(call.r, dev);
}

// Checks only that the model is set, not present(), so an absent but still plugged device answers.
DRUMLO_EXPORT int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
    Call call;
    if (dev == nullptr || dev->model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const auto f = dev->model->facts();
    *desc = {};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    // BCD for USB 2.0.
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = f.control0Packet;
    desc->idVendor = f.vendor;
    desc->idProduct = f.product;
    desc->bcdDevice = f.release;
    desc->iManufacturer = f.manufacturerIndex;
    desc->iProduct = f.productIndex;
    desc->iSerialNumber = f.serialIndex;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT int libusb_get_config_descriptor(libusb_device* dev, uint8_t index,
                                               libusb_config_descriptor** config) {
    Call call;
    if (dev == nullptr || dev->model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    // Only index 0 exists, matching bNumConfigurations = 1.
    if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
    const auto f = dev->model->facts();
    auto* block = new ConfigBlock;
    const int count = std::min<int>(f.interfaces, 2);
    block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    block->config.bDescriptorType = LIBUSB_DT_CONFIG;
    // With two interfaces this is 9 + 2 × (9 + 2 × 7) = 55 bytes.
    block->config.wTotalLength = static_cast<uint16_t>(
        LIBUSB_DT_CONFIG_SIZE + count * (LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE));
    block->config.bNumInterfaces = static_cast<uint8_t>(count);
    block->config.bConfigurationValue = 1;
    // Bit 7 is the bit USB requires set; MaxPower is in 2 mA units, so 50 is 100 mA.
    block->config.bmAttributes = 0x80;
    block->config.MaxPower = 50;
    block->config.interface = block->interfaces;
    for (int i = 0; i < count; ++i) {
        libusb_interface_descriptor& s = block->settings[i];
        s.bLength = LIBUSB_DT_INTERFACE_SIZE;
        s.bDescriptorType = LIBUSB_DT_INTERFACE;
        s.bInterfaceNumber = static_cast<uint8_t>(i);
        s.bNumEndpoints = 2;
        // 0xFF is the vendor-specific class.
        s.bInterfaceClass = 0xFF;
        s.bInterfaceSubClass = 0xFF;
        s.bInterfaceProtocol = 0xFF;
        s.iInterface = f.productIndex;
        s.endpoint = &block->endpoints[2 * i];
        for (int e = 0; e < 2; ++e) {
            libusb_endpoint_descriptor& ep = block->endpoints[2 * i + e];
            ep.bLength = LIBUSB_DT_ENDPOINT_SIZE;
            ep.bDescriptorType = LIBUSB_DT_ENDPOINT;
            // Interface i gets IN 0x81+2i and OUT 0x02+2i: 0x81/0x02 and 0x83/0x04.
            // libusb_bulk_transfer maps these back through (number − 1) / 2.
            ep.bEndpointAddress = static_cast<uint8_t>(e == 0 ? (0x81 + 2 * i) : (0x02 + 2 * i));
            ep.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
            ep.wMaxPacketSize = f.bulkPacket;
        }
        block->interfaces[i].altsetting = &block->settings[i];
        block->interfaces[i].num_altsetting = 1;
    }
    *config = &block->config;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT void libusb_free_config_descriptor(libusb_config_descriptor* config) {
    Call call;
    // The descriptor is the first member of its block.
    delete reinterpret_cast<ConfigBlock*>(config);
}

DRUMLO_EXPORT uint8_t libusb_get_bus_number(libusb_device* dev) {
    Call call;
    // 0 for a null or unplugged node.
    return dev != nullptr && dev->model != nullptr ? dev->model->facts().bus : 0;
}

DRUMLO_EXPORT uint8_t libusb_get_device_address(libusb_device* dev) {
    Call call;
    return dev != nullptr && dev->model != nullptr ? dev->model->facts().address : 0;
}

DRUMLO_EXPORT int libusb_get_port_numbers(libusb_device* dev, uint8_t* ports, int length) {
    Call call;
    if (dev == nullptr || dev->model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const auto f = dev->model->facts();
    // Returns the number of port numbers written.
    if (length < f.portCount) return LIBUSB_ERROR_OVERFLOW;
    std::copy(f.ports, f.ports + f.portCount, ports);
    return f.portCount;
}

// The model may refuse the open, with its outcome mapped through errorOf. On success the handle
// takes its own reference, so the node outlives the freed device list.
DRUMLO_EXPORT int libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    Call call;
    UsbModelDevice* model = live(dev);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const UsbOutcome outcome = model->open();
    if (outcome != UsbOutcome::Ok) return errorOf(outcome);
    ++dev->refs;
    *handle = new libusb_device_handle;
    (*handle)->device = dev;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT void libusb_close(libusb_device_handle* handle) {
    Call call;
    if (handle == nullptr) return;
    // Interfaces are released in the model only while it is live; after unplug only the node's
    // reference is dropped.
    if (UsbModelDevice* model = live(handle)) {
        for (int i = 0; i < 2; ++i) {
            if ((handle->claimed & (1u << i)) != 0) model->release(i);
        }
    }
    unrefLocked(call.r, handle->device);
    delete handle;
}

DRUMLO_EXPORT int libusb_get_configuration(libusb_device_handle* handle, int* config) {
    Call call;
    if (live(handle) == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT int libusb_set_configuration(libusb_device_handle* handle, int config) {
    Call call;
    if (live(handle) == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    // -1, which libusb uses for the unconfigured state, is accepted too; neither value changes
    // anything.
    return config == 1 || config == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

DRUMLO_EXPORT int libusb_claim_interface(libusb_device_handle* handle, int number) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const UsbOutcome outcome = model->claim(number);
    // The model decides; the bit is set only after it agrees.
    if (outcome == UsbOutcome::Ok && number >= 0 && number < 8) handle->claimed |= 1u << number;
    return errorOf(outcome);
}

DRUMLO_EXPORT int libusb_release_interface(libusb_device_handle* handle, int number) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    // An interface this handle did not claim is refused before the model hears of it.
    if (number < 0 || number >= 8 || (handle->claimed & (1u << number)) == 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    handle->claimed &= ~(1u << number);
    model->release(number);
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT int libusb_kernel_driver_active(libusb_device_handle* handle, int number) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    return model->kernelDriverActive(number) ? 1 : 0;
}

DRUMLO_EXPORT int libusb_detach_kernel_driver(libusb_device_handle* handle, int number) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const UsbOutcome outcome = model->detachKernelDriver(number);
    // Unlike errorOf, Failed is reported here as LIBUSB_ERROR_OTHER.
    return outcome == UsbOutcome::Failed ? LIBUSB_ERROR_OTHER : errorOf(outcome);
}

DRUMLO_EXPORT int libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle,
                                                       int /*enable*/) {
    Call call;
    return live(handle) != nullptr ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

DRUMLO_EXPORT int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                     unsigned char* data, int length) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    // Index 0 is USB's language-ID table, not a string.
    if (index == 0) return LIBUSB_ERROR_INVALID_PARAM;
    std::string text;
    if (!model->stringDescriptor(index, text)) return LIBUSB_ERROR_PIPE;
    // The lookup comes first, so an unknown index reports LIBUSB_ERROR_PIPE even when length is 0.
    if (length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    // The text is truncated to leave room for the terminator: 10 characters into length 8 copy 7,
    // set data[7] = 0 and return 7.
    const int n = std::min(static_cast<int>(text.size()), length - 1);
    std::memcpy(data, text.data(), static_cast<std::size_t>(n));
    data[n] = 0;
    return n;
}

DRUMLO_EXPORT int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                          uint8_t request, uint16_t value, uint16_t index,
                                          unsigned char* data, uint16_t length,
                                          unsigned int timeout) {
    Call call;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    int transferred = 0;
    const UsbOutcome outcome =
        model->control(requestType, request, value, index, data, length, transferred, timeout);
    // The model's byte count on success, otherwise a negative libusb error.
    return outcome == UsbOutcome::Ok ? transferred : errorOf(outcome);
}

DRUMLO_EXPORT int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                       unsigned char* data, int length, int* transferred,
                                       unsigned int timeout) {
    Call call;
    // Zeroed first, so early returns report nothing moved.
    if (transferred != nullptr) *transferred = 0;
    UsbModelDevice* model = live(handle);
    if (model == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    const int number = endpoint & 0x7F;
    // The direction bit is stripped and the number mapped to its interface: 0x83 → 3 → interface
    // 1. The transfer needs that interface claimed by this handle.
    if ((handle->claimed & (1u << ((number - 1) / 2))) == 0) return LIBUSB_ERROR_NOT_FOUND;
    int moved = 0;
    const UsbOutcome outcome = model->bulk(endpoint, data, length, moved, timeout);
    // Set even on error, so a timeout can report partial data.
    if (transferred != nullptr) *transferred = moved;
    return errorOf(outcome);
}

// libftdi's streaming and asynchronous calls link against these; drumlo
// uses only the synchronous transfers above, so nothing is ever submitted.
DRUMLO_EXPORT libusb_transfer* libusb_alloc_transfer(int isoPackets) {
    Call call;
    // Room for the iso packet descriptors follows the struct; a negative count is treated as 0,
    // and calloc zeroes everything.
    const std::size_t bytes =
        sizeof(libusb_transfer) +
        sizeof(libusb_iso_packet_descriptor) * static_cast<std::size_t>(std::max(isoPackets, 0));
    return static_cast<libusb_transfer*>(std::calloc(1, bytes));
}

DRUMLO_EXPORT void libusb_free_transfer(libusb_transfer* transfer) {
    Call call;
    std::free(transfer);
}

DRUMLO_EXPORT int libusb_submit_transfer(libusb_transfer* /*transfer*/) {
    Call call;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

DRUMLO_EXPORT int libusb_cancel_transfer(libusb_transfer* /*transfer*/) {
    Call call;
    // Nothing is ever submitted, so there is nothing to cancel.
    return LIBUSB_ERROR_NOT_FOUND;
}

DRUMLO_EXPORT int libusb_handle_events_timeout(libusb_context* /*ctx*/, timeval* /*tv*/) {
    Call call;
    return LIBUSB_SUCCESS;
}

DRUMLO_EXPORT int libusb_handle_events_timeout_completed(libusb_context* /*ctx*/, timeval* /*tv*/,
                                                         int* completed) {
    Call call;
    // Reporting completion lets a caller that loops until done stop at once.
    if (completed != nullptr) *completed = 1;
    return LIBUSB_SUCCESS;
}
