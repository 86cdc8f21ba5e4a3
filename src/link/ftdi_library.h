#pragma once
// The functions the USB backend uses from libftdi1 and the libusb it runs on,
// bound when a programmer is first looked for. The members carry the
// libraries' own names and the types their headers declare.

#include <ftdi.h>
#include <libusb.h>

#include <string>

namespace drumlo::link {

struct FtdiLibrary {
    decltype(&::ftdi_new) ftdi_new = nullptr;
    decltype(&::ftdi_free) ftdi_free = nullptr;
    decltype(&::ftdi_get_library_version) ftdi_get_library_version = nullptr;
    decltype(&::ftdi_set_interface) ftdi_set_interface = nullptr;
    decltype(&::ftdi_usb_find_all) ftdi_usb_find_all = nullptr;
    decltype(&::ftdi_list_free) ftdi_list_free = nullptr;
    decltype(&::ftdi_usb_get_strings) ftdi_usb_get_strings = nullptr;
    decltype(&::ftdi_usb_open_dev) ftdi_usb_open_dev = nullptr;
    decltype(&::ftdi_usb_close) ftdi_usb_close = nullptr;
    decltype(&::ftdi_usb_reset) ftdi_usb_reset = nullptr;
    decltype(&::ftdi_set_latency_timer) ftdi_set_latency_timer = nullptr;
    decltype(&::ftdi_set_bitmode) ftdi_set_bitmode = nullptr;
    decltype(&::ftdi_tciflush) ftdi_tciflush = nullptr;
    decltype(&::ftdi_tcoflush) ftdi_tcoflush = nullptr;
    decltype(&::libusb_init) libusb_init = nullptr;
    decltype(&::libusb_exit) libusb_exit = nullptr;
    decltype(&::libusb_get_device_list) libusb_get_device_list = nullptr;
    decltype(&::libusb_free_device_list) libusb_free_device_list = nullptr;
    decltype(&::libusb_get_device_descriptor) libusb_get_device_descriptor = nullptr;
    decltype(&::libusb_get_string_descriptor_ascii) libusb_get_string_descriptor_ascii = nullptr;
    decltype(&::libusb_kernel_driver_active) libusb_kernel_driver_active = nullptr;
    decltype(&::libusb_open) libusb_open = nullptr;
    decltype(&::libusb_close) libusb_close = nullptr;
    decltype(&::libusb_get_bus_number) libusb_get_bus_number = nullptr;
    decltype(&::libusb_get_device_address) libusb_get_device_address = nullptr;
    decltype(&::libusb_get_port_numbers) libusb_get_port_numbers = nullptr;
    decltype(&::libusb_bulk_transfer) libusb_bulk_transfer = nullptr;
    decltype(&::libusb_control_transfer) libusb_control_transfer = nullptr;
};

// Binds libftdi. With `libusbPath`, that library is loaded first with its
// functions serving every library loaded after it, so libftdi's own libusb
// calls go to it too (a model of the USB hardware, for tests); its libusb
// functions in the table are taken from it. Without, the system's libusb.
// Throws ProgrammerError, naming the library and the reason, when a library
// cannot be loaded. Each library is loaded once per process.
FtdiLibrary bindFtdiLibrary(const std::string& libusbPath);

// The table the program uses, bound on the first call. useLibusbFrom, called
// before that, names the libusb to bind it to; calling it afterwards with
// another one throws ProgrammerError, since libftdi stays bound to the
// first for the life of the process.
const FtdiLibrary& ftdiLibrary();
void useLibusbFrom(const std::string& libusbPath);

}  // namespace drumlo::link
