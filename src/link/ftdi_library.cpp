#include "link/ftdi_library.h"

#include "common/shared_library.h"
#include "link/link_errors.h"

namespace drumlo::link {

namespace {

FtdiLibrary load() {
    // Kept for the life of the program, as the functions bound from it are.
    // libusb comes with libftdi; its functions are found through it.
    static const common::SharedLibrary kLibrary(DRUMLO_LIBFTDI_SONAME);
    FtdiLibrary f;
#define DRUMLO_BIND(name) kLibrary.bind(f.name, #name)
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
    DRUMLO_BIND(ftdi_read_data);
    DRUMLO_BIND(ftdi_tciflush);
    DRUMLO_BIND(ftdi_tcoflush);
    DRUMLO_BIND(libusb_open);
    DRUMLO_BIND(libusb_close);
    DRUMLO_BIND(libusb_get_bus_number);
    DRUMLO_BIND(libusb_get_device_address);
    DRUMLO_BIND(libusb_get_port_numbers);
    DRUMLO_BIND(libusb_bulk_transfer);
    DRUMLO_BIND(libusb_control_transfer);
#undef DRUMLO_BIND
    return f;
}

}  // namespace

const FtdiLibrary& ftdiLibrary() {
    return common::boundOnce<ProgrammerError>(&load);
}

}  // namespace drumlo::link
