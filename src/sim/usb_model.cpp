/*
 * Loads the modelled libusb from beside the running program, points libftdi's libusb calls at it,
 * and keeps one process-wide instance through which devices are plugged into and unplugged from
 * the modelled bus. The constructor binds the model's plug, unplug and call-counter functions,
 * then creates a throwaway ftdi context to check that the counter moved.
 */
#include "sim/usb_model.h"

#include <filesystem>
#include <system_error>

#include "common/shared_library.h"
#include "link/link_errors.h"

namespace drumlo::sim {

std::string usbModelPath() {
    std::error_code ec;
    // When /proc/self/exe cannot be read, the current directory is taken as the program's folder.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto folder = ec ? std::filesystem::current_path() : self.parent_path();
    return (folder / UsbModel::kFileName).string();
}

UsbModel::UsbModel() {
    const std::string path = usbModelPath();
    if (!std::filesystem::exists(path)) {
        throw link::ProgrammerError("The USB model " + path +
                                    " is not there (it is built with the tests, not installed)");
    }
    link::useLibusbFrom(path);
    library_ = link::ftdiLibrary();
    // The handle is a function-local static, so it is opened once per process and lives as long as
    // the pointers bound from it.
    try {
        // Already loaded by the binding: this only finds its own functions.
        static const common::SharedLibrary kModel(path, common::SharedLibrary::Scope::Global);
        kModel.bind(plug_, "drumlo_usb_model_plug");
        kModel.bind(unplug_, "drumlo_usb_model_unplug");
        kModel.bind(calls_, "drumlo_usb_model_calls");
    } catch (const common::LibraryError& e) {
        throw link::ProgrammerError(e.what());
    }
    // libftdi must call the model, not a libusb it found by itself: a new
    // context initialises libusb through libftdi's own reference.
    const unsigned long before = calls_();
    ftdi_context* probe = library_.ftdi_new();
    const bool reached = calls_() != before;
    // The probe context is freed before the verdict, so a failed check leaves no context behind.
    if (probe != nullptr) library_.ftdi_free(probe);
    if (!reached) {
        throw link::ProgrammerError(
            "libftdi does not run on the USB model: it was loaded with "
            "the system's libusb before the model");
    }
}

UsbModel& UsbModel::instance() {
    // A constructor that throws leaves the static unbuilt, so a later call tries the whole load
    // again.
    static UsbModel model;
    return model;
}

void UsbModel::plug(UsbModelDevice& device) {
    plug_(&device);
}

void UsbModel::unplug(UsbModelDevice& device) {
    unplug_(&device);
}

}  // namespace drumlo::sim
