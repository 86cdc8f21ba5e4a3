// Feeds arbitrary files to the firmware file reader: deciphering under the
// firmware key text, the version tag check and the strict reading of every
// record, all of which happen before the programmer's chip is touched. A
// file the reader takes must give an image the update could program. The
// same bytes also go straight to the record reader as deciphered text, so
// that mutations reach it without the cipher in the way (the corpus holds
// both forms).

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/memory_image.h"
#include "firmware/firmware_file.h"
#include "firmware/firmware_updater.h"
#include "link/link_rig.h"

using namespace drumlo;

namespace {

struct Rig : testing::LinkRig {
    // The seeds are firmware files of version C1.
    Rig() : LinkRig("single-v2") { id.requiredFirmwareVersion = 0xC1; }
    firmware::FirmwareUpdater updater{prog};
};

// Nothing of an image the reader took may lie beyond the chip's flash.
void checkInsideFlash(const files::MemoryImage& image, std::uint32_t flash) {
    static const std::vector<std::uint8_t> erased(firmware::FirmwareUpdater::kImageSize, 0xFF);
    const auto beyond = image.bytes().subspan(flash);
    if (std::memcmp(beyond.data(), erased.data(), beyond.size()) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    {
        static files::MemoryImage plain(firmware::FirmwareUpdater::kImageSize);
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        try {
            firmware::readFirmwareRecords(text.substr(std::min<std::size_t>(2, size)), 0x2000,
                                          plain);
            checkInsideFlash(plain, 0x2000);
        } catch (const firmware::FirmwareFileError&) {
            // Refused, with the line and the reason.
        }
    }
    static const std::string file = "/tmp/drumlo-fuzz-fw-" + std::to_string(getpid()) + ".upd";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        checkInsideFlash(rig.updater.readUpdateFile(file),
                         static_cast<std::uint32_t>(rig.updater.flashSize));
    } catch (const link::ProgrammerError&) {
        // Refused with the message the update would show.
    }
    return 0;
}
