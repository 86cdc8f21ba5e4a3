// Feeds arbitrary files to the PRG reader, plain or enciphered (password
// "fuzz"), for every programmer type. Whatever it accepts must fit the
// programmer: never more pages than the storage has.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cipher/key_text.h"
#include "common/programmer_type.h"
#include "storage/slot_header.h"
#include "wholeunit/prg_file.h"

using namespace drumlo;

namespace {

const std::string& scratchFile() {
    static const std::string name = "/tmp/drumlo-fuzz-prg-" + std::to_string(getpid()) + ".prg";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto type = programmerTypeFromCode(data[0] % 7);
    if (!type) return 0;
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const auto& traits = traitsOf(*type);
    wholeunit::PrgTarget target;
    target.type = *type;
    target.thirdVersion = (data[0] & 0x80) != 0 && *type == ProgrammerType::Portable;
    target.dataFlashSize = traits.dataFlashSize;
    target.slotSize = traits.slotSize;
    target.pageSize = traits.pageSize;
    target.portableConversion = [&traits](files::MemoryImage& image) {
        return storage::convertPortablePageUnits(image, true,
                                                 static_cast<std::uint32_t>(traits.slotSize));
    };
    forms::PasswordDialogModel window;
    const forms::PasswordWindowHost host = [](forms::PasswordDialogModel& w) {
        w.setPassword("fuzz");
        w.password = "fuzz";
        return forms::DialogResult::Ok;
    };
    try {
        const auto loaded =
            wholeunit::readPrgFile(scratchFile(), target, window, host, cipher::kDefaultPrgKeyText);
        if (loaded && loaded->pagesToWrite > traits.dataFlashSize / traits.pageSize) std::abort();
    } catch (const wholeunit::PrgFileError&) {
        // A refusal with its message is the expected answer to most inputs.
    }
    return 0;
}
