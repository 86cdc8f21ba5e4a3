#include "files/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "files/file_loader.h"
#include "platform/file_access.h"
#include "platform/utf8_path.h"

namespace drumlo::files {

namespace {

std::string reason(int err) {
    return err != 0 ? std::strerror(err) : "unknown error";
}

}  // namespace

std::uint64_t fileSizeOf(const std::string& fileName) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::pathFromUtf8(fileName), ec);
    if (ec) throw FileLoadError("Cannot open file \"" + fileName + "\": " + ec.message());
    return size;
}

std::string readWholeFile(const std::string& fileName, std::uint64_t maxBytes) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(platform::openFile(fileName, "rb"),
                                                      &std::fclose);
    if (!f) throw FileLoadError("Cannot open file \"" + fileName + "\": " + reason(errno));
    std::string content;
    std::error_code ec;
    const auto expected = std::filesystem::file_size(platform::pathFromUtf8(fileName), ec);
    if (!ec && expected <= maxBytes) content.reserve(static_cast<std::size_t>(expected));
    char buf[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
        if (content.size() + got > maxBytes) {
            throw FileLoadError("File \"" + fileName + "\" is too large (more than " +
                                std::to_string(maxBytes) + " bytes)");
        }
        content.append(buf, got);
        if (got < sizeof buf) {
            if (std::ferror(f.get())) {
                throw FileLoadError("Cannot read file \"" + fileName + "\": " + reason(errno));
            }
            break;
        }
    }
    return content;
}

AtomicFileWriter::AtomicFileWriter(std::string fileName)
    : fileName_(std::move(fileName)), file_(nullptr, &std::fclose) {
    std::random_device rd;
    tmpName_ = fileName_ + ".tmp" + std::to_string(rd() % 1000000u);
    errno = 0;
    file_.reset(platform::openFile(tmpName_, "wb"));
    if (!file_) {
        throw FileLoadError("Cannot create file \"" + fileName_ + "\": " + reason(errno),
                            fileName_);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (file_) {
        file_.reset();
        platform::removeFile(tmpName_);
    }
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + reason(errno), fileName_);
    }
}

void AtomicFileWriter::write(std::string_view text) {
    write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size()));
}

void AtomicFileWriter::commit() {
    errno = 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed) {
        const int err = errno;
        platform::removeFile(tmpName_);
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + reason(err), fileName_);
    }
    std::error_code ec;
    platform::replaceFile(tmpName_, fileName_, ec);
    if (ec) {
        platform::removeFile(tmpName_);
        throw FileLoadError("Cannot write file \"" + fileName_ + "\": " + ec.message(), fileName_);
    }
}

void writeFileAtomically(const std::string& fileName, std::span<const std::uint8_t> content) {
    AtomicFileWriter w(fileName);
    w.write(content);
    w.commit();
}

void writeFileAtomically(const std::string& fileName, std::string_view content) {
    AtomicFileWriter w(fileName);
    w.write(content);
    w.commit();
}

}  // namespace drumlo::files
