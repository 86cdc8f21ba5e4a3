// Feeds arbitrary text to the hex readers. Whatever loads must write out again
// in every format that can hold it and read back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/file_loader.h"

using namespace drumlo::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextLines lines(std::string(reinterpret_cast<const char*>(data), size));
    const int type = TFileLoader::GetFileType("", &lines);
    THexList image(0x10400);  // just past 64 KB, so address records are exercised
    const int rc = TFileLoader::LoadFromString(image, lines, 0);
    if (type <= 0 && rc != -1) std::abort();
    if (rc != 0) return 0;

    for (int saveId :
         {save_intel, save_motorola, save_ext_tektronix, save_tektronix, save_generic_8}) {
        std::string text;
        try {
            text = TFileLoader::FormatText(image, saveId);
        } catch (const EFileLoader&) {
            continue;  // data above what a 16-bit address format can hold
        }
        if (text.empty()) continue;  // an erased image in the 8-bit line format has no lines
        THexList back(image.Size());
        if (TFileLoader::LoadFromString(back, TextLines(std::move(text)), 0) != 0) std::abort();
        for (std::uint32_t a = 0; a < image.Size(); ++a) {
            if (back.HexData()[a] != image.HexData()[a]) std::abort();
        }
    }
    return 0;
}
