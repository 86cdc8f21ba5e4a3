// Feeds arbitrary text to the hex readers. Whatever loads must write out again
// in every format that can hold it and read back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/file_loader.h"

using namespace drumlo::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextLines lines(std::string(reinterpret_cast<const char*>(data), size));
    const int type = static_cast<int>(FileLoader::detectDialect("", &lines));
    MemoryImage image(0x10400);  // just past 64 KB, so address records are exercised
    int rc = -1;
    try {
        rc = FileLoader::loadFromString(image, lines, Dialect::Auto);
    } catch (const RecordChecksumError&) {
        if (type <= 0) std::abort();  // only a detected dialect verifies its records
        return 0;
    }
    if (type <= 0 && rc != -1) std::abort();
    if (rc != 0) return 0;

    for (SaveFormat format : {SaveFormat::Intel, SaveFormat::Motorola, SaveFormat::ExtTektronix,
                              SaveFormat::Tektronix, SaveFormat::Generic8}) {
        std::string text;
        try {
            text = FileLoader::formatText(image, format);
        } catch (const FileLoadError&) {
            continue;  // data above what a 16-bit address format can hold
        }
        if (text.empty()) continue;  // an erased image in the 8-bit line format has no lines
        MemoryImage back(image.size());
        if (FileLoader::loadFromString(back, TextLines(std::move(text)), Dialect::Auto) != 0) {
            std::abort();
        }
        for (std::uint32_t a = 0; a < image.size(); ++a) {
            if (back.bytes()[a] != image.bytes()[a]) std::abort();
        }
    }
    return 0;
}
