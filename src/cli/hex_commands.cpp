/*
 * Registers "hex info" and "hex convert". Both read their input into a MemoryImage of --size bytes
 * (16M by default, at most 1G) through readInput, which tries dialect detection first and falls
 * back to raw binary. With --from-binary, detection is skipped and the input is always read as raw
 * binary. info counts the bytes that are not 0xFF, finds their lowest and highest address, and
 * takes a CRC over the used range. convert first asks convertBinaryFile to copy a raw binary input
 * straight to the output. Only when that reports neither Done nor TooLarge does it load the image
 * and write it with writeFile. Loader errors are rethrown as CommandFailed carrying the file name.
 */
#include "cli/hex_commands.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <memory>

#include "cli/cli_support.h"
#include "files/file_io.h"
#include "files/file_loader.h"

namespace drumlo::cli {

namespace {

using files::FileLoader;
using files::MemoryImage;

// Both limits fit in 32 bits, so the casts in imageSize keep the value.
constexpr std::uint64_t kDefaultImageSize = 16u * 1024 * 1024;
constexpr std::uint64_t kMaxImageSize = 1024u * 1024 * 1024;

struct ImageOptions {
    std::string sizeText;
    bool fromBinary = false;
};

void addImageOptions(CLI::App& cmd, ImageOptions& opts) {
    cmd.add_option("--size", opts.sizeText,
                   "Image size in bytes (decimal, 0x hex, or with K/M suffix); default 16M")
        ->type_name("BYTES");
    cmd.add_flag("--from-binary", opts.fromBinary,
                 "Read the input as raw binary even if it looks like a hex file");
}

// No --size gives the default. A text parseByteSize cannot read, zero, or more than 1G raises a
// CLI11 ValidationError.
std::uint32_t imageSize(const ImageOptions& opts) {
    if (opts.sizeText.empty()) return static_cast<std::uint32_t>(kDefaultImageSize);
    const auto size = parseByteSize(opts.sizeText);
    if (!size) throw CLI::ValidationError("--size", "not a byte size: " + opts.sizeText);
    if (*size == 0 || *size > kMaxImageSize) {
        throw CLI::ValidationError("--size", "must be between 1 byte and 1G");
    }
    return static_cast<std::uint32_t>(*size);
}

// The display text of a dialect without its file-dialog filter.
std::string dialectName(files::Dialect id) {
    // Cuts the text from " |" to the end, so "Name | filter" becomes "Name"; text without " |" is
    // returned unchanged.
    std::string text = FileLoader::dialectName(id);
    if (const auto bar = text.find(" |"); bar != std::string::npos) text.erase(bar);
    return text;
}

// Reads any supported input into the image: a detected hex dialect, else raw
// binary. Answers the dialect it was read as.
std::string tooLarge(const std::string& fileName, std::uint32_t imageSize) {
    // The overflow message for binary input, naming the file's own size next to the image size so
    // the user can choose a --size.
    return fileName + ": address beyond the image (the file is " +
           std::to_string(files::fileSizeOf(fileName)) + " bytes, the image " +
           std::to_string(imageSize) + " bytes; see --size)";
}

// type starts as Auto, and loadFileDetected sets it. A positive value means a dialect was
// recognised; in that case a nonzero rc means data fell outside the image. Otherwise the file is
// read again as raw binary, where a nonzero result is an overflow too. Loader exceptions become
// CommandFailed.
files::Dialect readInput(const std::string& fileName, MemoryImage& image, bool forceBinary) {
    try {
        if (!forceBinary) {
            auto type = files::Dialect::Auto;
            const int rc = FileLoader::loadFileDetected(fileName, image, type);
            if (static_cast<int>(type) > 0) {
                if (rc != 0) {
                    throw CommandFailed(fileName + ": address beyond the image (" +
                                        dialectName(type) + " data does not fit in " +
                                        std::to_string(image.size()) + " bytes; see --size)");
                }
                return type;
            }
        }
        if (FileLoader::loadBinary(fileName, image) != 0) {
            throw CommandFailed(tooLarge(fileName, image.size()));
        }
        return files::Dialect::Binary;
    } catch (const files::FileLoadError& e) {
        throw CommandFailed(e.what());
    }
}

// -1 in lowest and highest means no byte differs from 0xFF.
struct Summary {
    std::uint64_t programmed = 0;
    std::int64_t lowest = -1;
    std::int64_t highest = -1;
};

// Counts the bytes that are not 0xFF. lowest is set on the first such byte and highest on the
// last. Example: FF 12 FF 34 gives programmed 2, lowest 1, highest 3.
Summary summarize(const MemoryImage& image) {
    Summary s;
    const auto bytes = image.bytes();
    for (std::size_t a = 0; a < bytes.size(); ++a) {
        if (bytes[a] == 0xFF) continue;
        ++s.programmed;
        if (s.lowest < 0) s.lowest = static_cast<std::int64_t>(a);
        s.highest = static_cast<std::int64_t>(a);
    }
    return s;
}

void runInfo(const std::string& fileName, const ImageOptions& opts, bool json) {
    MemoryImage image(imageSize(opts));
    const files::Dialect type = readInput(fileName, image, opts.fromBinary);
    const Summary s = summarize(image);
    // used counts bytes from address 0 to the last byte that is not 0xFF. The CRC covers addresses
    // 0 to used-1, and an image with no used bytes reports 0.
    const std::int64_t used = image.lastActualLocation();
    const std::uint16_t crc =
        used > 0 ? image.crc16(0, static_cast<std::uint32_t>(used - 1)) : std::uint16_t{0};

    if (json) {
        JsonWriter w;
        w.beginObject();
        w.key("file").value(fileName);
        w.key("format")
            .beginObject()
            .key("id")
            .value(static_cast<int>(type))
            .key("name")
            .value(dialectName(type))
            .endObject();
        w.key("imageSize").value(image.size());
        w.key("usedBytes").value(used);
        w.key("programmedBytes").value(s.programmed);
        w.key("lowest");
        // Absent addresses print as JSON null rather than -1.
        s.lowest < 0 ? w.null() : w.value(s.lowest);
        w.key("highest");
        s.highest < 0 ? w.null() : w.value(s.highest);
        w.key("crc16").value(crc);
        w.endObject();
        std::cout << w.str() << '\n';
        return;
    }
    std::cout << "file:             " << fileName << '\n'
              << "format:           " << static_cast<int>(type) << " (" << dialectName(type)
              << ")\n"
              << "image size:       " << image.size() << " bytes\n"
              << "used:             " << used
              << " bytes (0x000000 up to the last byte that is not 0xFF)\n"
              << "programmed bytes: " << s.programmed << " (bytes that differ from 0xFF)\n";
    if (s.lowest >= 0) {
        std::cout << "lowest address:   " << hexAddress(static_cast<std::uint64_t>(s.lowest))
                  << '\n'
                  << "highest address:  " << hexAddress(static_cast<std::uint64_t>(s.highest))
                  << '\n';
    } else {
        std::cout << "lowest address:   -\n"
                  << "highest address:  -\n";
    }
    // Eight characters hold "0x", four hex digits and the terminator.
    char crcText[8];
    std::snprintf(crcText, sizeof crcText, "0x%04X", crc);
    std::cout << "crc16:            " << crcText << " (CRC-16/ARC over the used bytes)\n";
}

// Keys are the --to spellings. Because a std::map is ordered, the names listed for IsMember come
// out alphabetically.
const std::map<std::string, files::SaveFormat>& outputFormats() {
    static const std::map<std::string, files::SaveFormat> kFormats = {
        {"intel", files::SaveFormat::Intel},         {"motorola", files::SaveFormat::Motorola},
        {"exttek", files::SaveFormat::ExtTektronix}, {"tek", files::SaveFormat::Tektronix},
        {"gen8", files::SaveFormat::Generic8},       {"bst", files::SaveFormat::Bst},
        {"binary", files::SaveFormat::Binary},
    };
    return kFormats;
}

void runConvert(const std::string& in, const std::string& out, const std::string& to,
                const ImageOptions& opts) {
    // at() would throw for an unknown name; --to is restricted to these keys by IsMember.
    const files::SaveFormat format = outputFormats().at(to);
    // Raw binary into a row format goes straight from file to file.
    try {
        // The detection flag is !fromBinary. Done means the output is already written. TooLarge is
        // reported like an oversized binary input. Any other result falls through to the general
        // path below.
        const auto done =
            FileLoader::convertBinaryFile(in, imageSize(opts), !opts.fromBinary, out, format);
        if (done == files::BinaryConversion::TooLarge)
            throw CommandFailed(tooLarge(in, imageSize(opts)));
        if (done == files::BinaryConversion::Done) return;
    } catch (const files::FileLoadError& e) {
        // The output's errors name it; the input's say which file they are about.
        throw CommandFailed(e.fileName() == out ? out + ": " + e.what() : std::string(e.what()));
    }
    // General path: load the whole image, then write it in the chosen format.
    MemoryImage image(imageSize(opts));
    readInput(in, image, opts.fromBinary);
    try {
        FileLoader::writeFile(out, image, format);
    } catch (const files::FileLoadError& e) {
        throw CommandFailed(out + ": " + e.what());
    }
}

}  // namespace

// One of info or convert must be given. Each command's arguments live in a shared_ptr captured by
// its callback, so they outlive this function.
void addHexCommands(CLI::App& app) {
    CLI::App* hex = app.add_subcommand("hex", "Inspect and convert hex and binary files");
    hex->require_subcommand(1);

    struct InfoArgs {
        std::string file;
        ImageOptions image;
        bool json = false;
    };
    auto info = std::make_shared<InfoArgs>();
    CLI::App* infoCmd = hex->add_subcommand(
        "info",
        "Detect the dialect of FILE and summarise its contents: bytes used, bytes that differ "
        "from 0xFF, their lowest and highest address, and the CRC-16 of the used range");
    infoCmd->add_option("FILE", info->file, "Hex or binary file")->required();
    addImageOptions(*infoCmd, info->image);
    infoCmd->add_flag("--json", info->json, "Print the summary as JSON");
    infoCmd->callback([info] { runInfo(info->file, info->image, info->json); });

    struct ConvertArgs {
        std::string in, out, to;
        ImageOptions image;
    };
    auto conv = std::make_shared<ConvertArgs>();
    CLI::App* convCmd = hex->add_subcommand(
        "convert",
        "Read IN in whatever hex dialect it is (raw binary when none fits) and write OUT in "
        "another form. Unused bytes of a binary output are 0xFF");
    convCmd->add_option("IN", conv->in, "Input file")->required();
    convCmd->add_option("OUT", conv->out, "Output file (replaced only when complete)")->required();
    std::vector<std::string> names;
    for (const auto& [name, id] : outputFormats()) names.push_back(name);
    convCmd->add_option("--to", conv->to, "Output format")->required()->check(CLI::IsMember(names));
    addImageOptions(*convCmd, conv->image);
    convCmd->callback([conv] { runConvert(conv->in, conv->out, conv->to, conv->image); });
}

}  // namespace drumlo::cli
