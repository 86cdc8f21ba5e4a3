// Feeds arbitrary files to the firmware file reader: deciphering under the
// firmware key text, the version tag check and the record checks, all of
// which happen before the programmer's chip is touched.

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "files/file_loader.h"
#include "firmware/firmware_updater.h"
#include "link/link_rig.h"

using namespace drumlo;

namespace {

struct Rig : testing::LinkRig {
    // The seeds are firmware files of version C1.
    Rig() : LinkRig("single-v2") { id.requiredFirmwareVersion = 0xC1; }
    firmware::FirmwareUpdater updater{prog};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    static const std::string file = "/tmp/drumlo-fuzz-fw-" + std::to_string(getpid()) + ".upd";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string lines;
    try {
        if (!rig.updater.loadUpdateFile(file, lines)) return 0;
        files::MemoryImage image(firmware::FirmwareUpdater::kImageSize);
        files::FileLoader::loadFromString(image, files::TextLines(std::move(lines)),
                                          files::Dialect::Auto);
    } catch (const link::ProgrammerError&) {
        // Refused with the message the update would show.
    } catch (const files::FileLoadError&) {
        // A record that cannot be read or does not add up.
    }
    return 0;
}
