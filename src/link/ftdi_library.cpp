/*
 * Loads libftdi and, when one is named, a replacement libusb through common::SharedLibrary, and
 * binds the functions the USB backend calls into an FtdiLibrary table. A process-wide map keeps
 * each library loaded under its name, so later binds reuse it. useLibusbFrom records the libusb
 * path under choiceLock; bindChosen reads that path and marks the table bound under the same lock,
 * and after that only the same path is accepted. Load failures reach callers as ProgrammerError.
 */
#include "link/ftdi_library.h"

#include <map>
#include <memory>
#include <mutex>

#include "common/shared_library.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

using common::SharedLibrary;

// Libraries stay loaded for the life of the program, as the functions bound
// from them do.
const SharedLibrary& loaded(const std::string& name, SharedLibrary::Scope scope) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<SharedLibrary>> libraries;
    const std::lock_guard<std::mutex> guard(lock);
    // operator[] inserts an empty pointer for a new name, so the library is created only on its
    // first request; a later request for the same name gets the existing one, whatever scope it
    // asks for.
    auto& slot = libraries[name];
    if (!slot) slot = std::make_unique<SharedLibrary>(name, scope);
    return *slot;
}

std::mutex& choiceLock() {
    static std::mutex lock;
    return lock;
}
std::string& chosenLibusb() {
    static std::string path;
    return path;
}
bool& tableBound() {
    static bool bound = false;
    return bound;
}

FtdiLibrary bindChosen() {
    std::string path;
    {
        const std::lock_guard<std::mutex> guard(choiceLock());
        path = chosenLibusb();
        // Set under the lock before binding starts, so from here on useLibusbFrom refuses any
        // other path, even if the bind below throws.
        tableBound() = true;
    }
    // Runs outside the lock, so loading the libraries does not hold up useLibusbFrom callers.
    return bindFtdiLibrary(path);
}

}  // namespace

FtdiLibrary bindFtdiLibrary(const std::string& libusbPath) {
    try {
        // The replacement libusb first, so that libftdi's references to
        // libusb resolve to it when libftdi is loaded.
        const SharedLibrary* usb =
            libusbPath.empty() ? nullptr : &loaded(libusbPath, SharedLibrary::Scope::Global);
        const SharedLibrary& ftdi = loaded(DRUMLO_LIBFTDI_SONAME, SharedLibrary::Scope::Local);
        // Without a replacement, libusb's functions are found through
        // libftdi, which depends on it.
        const SharedLibrary& usbFunctions = usb != nullptr ? *usb : ftdi;
        FtdiLibrary f;
// The first group is resolved from libftdi itself.
#define DRUMLO_BIND(name) ftdi.bind(f.name, #name)
        DRUMLO_BIND(ftdi_new);
        DRUMLO_BIND(ftdi_free);
        DRUMLO_BIND(ftdi_get_library_version);
        DRUMLO_BIND(ftdi_set_interface);
        DRUMLO_BIND(ftdi_usb_find_all);
        DRUMLO_BIND(ftdi_list_free);
        DRUMLO_BIND(ftdi_usb_get_strings);
        DRUMLO_BIND(ftdi_usb_open_dev);
        DRUMLO_BIND(ftdi_usb_close);
        DRUMLO_BIND(ftdi_usb_reset);
        DRUMLO_BIND(ftdi_set_latency_timer);
        DRUMLO_BIND(ftdi_set_bitmode);
        DRUMLO_BIND(ftdi_tciflush);
        DRUMLO_BIND(ftdi_tcoflush);
#undef DRUMLO_BIND
// The libusb group comes from the replacement when a path was given, otherwise through libftdi.
#define DRUMLO_BIND(name) usbFunctions.bind(f.name, #name)
        DRUMLO_BIND(libusb_init);
        DRUMLO_BIND(libusb_exit);
        DRUMLO_BIND(libusb_get_device_list);
        DRUMLO_BIND(libusb_free_device_list);
        DRUMLO_BIND(libusb_get_device_descriptor);
        DRUMLO_BIND(libusb_get_string_descriptor_ascii);
        DRUMLO_BIND(libusb_kernel_driver_active);
        DRUMLO_BIND(libusb_open);
        DRUMLO_BIND(libusb_close);
        DRUMLO_BIND(libusb_get_bus_number);
        DRUMLO_BIND(libusb_get_device_address);
        DRUMLO_BIND(libusb_get_port_numbers);
        DRUMLO_BIND(libusb_bulk_transfer);
        DRUMLO_BIND(libusb_control_transfer);
#undef DRUMLO_BIND
        return f;
    } catch (const common::LibraryError& e) {
        throw ProgrammerError(e.what());
    }
}

const FtdiLibrary& ftdiLibrary() {
    return common::boundOnce<ProgrammerError>(&bindChosen);
}

void useLibusbFrom(const std::string& libusbPath) {
    const std::lock_guard<std::mutex> guard(choiceLock());
    // Repeating the path already chosen is accepted, so only a different path fails once the table
    // is bound.
    if (tableBound() && chosenLibusb() != libusbPath) {
        throw ProgrammerError(
            "libftdi is already bound to " +
            (chosenLibusb().empty() ? std::string("the system's libusb") : chosenLibusb()));
    }
    chosenLibusb() = libusbPath;
}

}  // namespace drumlo::link
