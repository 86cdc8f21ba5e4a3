#include "files/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "files/file_loader.h"

namespace drumlo::files {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string reason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

FilePtr openOrThrow(const std::string& fileName, const char* mode, const char* what) {
    errno = 0;
    FilePtr f(std::fopen(fileName.c_str(), mode));
    if (!f) throw EFileLoader(std::string(what) + " \"" + fileName + "\": " + reason(errno));
    return f;
}

}  // namespace

std::uint64_t fileSizeOf(const std::string& fileName) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) throw EFileLoader("Cannot open file \"" + fileName + "\": " + ec.message());
    return size;
}

std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes) {
    FilePtr f = openOrThrow(fileName, "rb", "Cannot open file");
    std::string content;
    char buf[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        if (got > 0) {
            if (content.size() + got > maxBytes) {
                throw EFileLoader("File \"" + fileName + "\" is too large (more than " +
                                  std::to_string(maxBytes) + " bytes)");
            }
            content.append(buf, got);
        }
        if (got < sizeof buf) {
            if (std::ferror(f.get())) {
                throw EFileLoader("Cannot read file \"" + fileName + "\": " + reason(errno));
            }
            break;
        }
    }
    return content;
}

void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content) {
    std::random_device rd;
    const std::string tmp = fileName + ".tmp" + std::to_string(rd() % 1000000u);
    {
        FilePtr f = openOrThrow(tmp, "wb", "Cannot create file");
        const bool ok = content.empty() ||
                        std::fwrite(content.data(), 1, content.size(), f.get()) == content.size();
        const int err = errno;
        const bool closed = std::fclose(f.release()) == 0;
        if (!ok || !closed) {
            std::remove(tmp.c_str());
            throw EFileLoader("Cannot write file \"" + fileName + "\": " + reason(err));
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, fileName, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw EFileLoader("Cannot write file \"" + fileName + "\": " + ec.message());
    }
}

void writeFileAtomically(const std::string& fileName, std::string_view content) {
    writeFileAtomically(fileName, std::span<const std::uint8_t>(
                                      reinterpret_cast<const std::uint8_t*>(content.data()),
                                      content.size()));
}

}  // namespace drumlo::files
