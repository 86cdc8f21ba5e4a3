// Feeds arbitrary Intel HEX text to the ELF/MPLAB section splitter, as the
// import of an MPLAB file (or avr-objcopy's output) reaches it, for an ISP,
// an Xmega and a UPDI device: every failure must end as a reported import
// error, never a crash.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "program/elf_import.h"
#include "support/setup_window.h"

using namespace drumlo;

namespace {

struct Window {
    Window(int family, const char* device) : w(kEightWayV2) {
        w.setup.selectFamily(family);
        w.setup.selectDevice(device);
    }
    program::SetupWindow w;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string folder = "/tmp/drumlo-fuzz-elf-" + std::to_string(getpid()) + "/";
    static const bool made = std::filesystem::create_directories(folder);
    (void)made;
    const std::string file = folder + "mplab.hex";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    static const char* const kDevices[][2] = {
        {"0", "ATmega328/A/P/PA"}, {"3", "ATxmega128A1"}, {"4", "ATmega4809"}};
    const auto& choice = kDevices[data[0] % 3];
    Window window(std::stoi(choice[0]), choice[1]);
    window.w.data.elfFile = file;
    program::ElfImportPlaces places;
    places.dataFolder = folder;
    program::importElfFile(window.w.setup, places, true);
    return 0;
}
