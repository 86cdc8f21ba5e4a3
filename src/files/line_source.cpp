#include "files/line_source.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/text_encoding.h"

namespace drumlo::files {

namespace {

constexpr std::size_t kChunk = 256 * 1024;  // small enough to stay in cache
constexpr std::string_view kOverlongLine = "\x01";

}  // namespace

FileLineSource::FileLineSource(const std::string& fileName)
    : fileName_(fileName),
      file_(nullptr, &std::fclose),
      buf_(std::make_unique_for_overwrite<char[]>(kChunk + kMaxLine)),
      capacity_(kChunk + kMaxLine) {
    file_ = openRegularFile(fileName);
    fill();
    const auto start = textStartOf(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(buf_.get()), end_));
    if (start == TextStart::Utf16) refuseUtf16(fileName);
    if (start == TextStart::Utf8Bom) textStart_ = kUtf8BomBytes;
    pos_ = textStart_;
}

void FileLineSource::rewind() {
    index_ = 0;
    skipping_ = false;
    // Walks that stop early (most detectors give up on the first line) need
    // not read the start of the file again.
    if (!holdsStart_) {
        std::rewind(file_.get());
        pos_ = 0;
        end_ = 0;
        eof_ = false;
        fill();
        holdsStart_ = true;
    }
    pos_ = textStart_;
}

bool FileLineSource::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        holdsStart_ = false;
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    const std::size_t want = capacity_ - end_;
    const std::size_t got = std::fread(buf_.get() + end_, 1, want, file_.get());
    end_ += got;
    if (got < want) {
        if (std::ferror(file_.get())) {
            throw FileLoadError("Cannot read file \"" + fileName_ + "\": " + std::strerror(errno));
        }
        eof_ = true;
    }
    return got > 0;
}

bool FileLineSource::next(std::string_view& line) {
    for (;;) {
        const char* data = buf_.get();
        // The first CR or LF: look for LF, then for a CR before it.
        const void* lf = std::memchr(data + pos_, '\n', end_ - pos_);
        const std::size_t lfAt =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end_;
        const void* cr = std::memchr(data + pos_, '\r', lfAt - pos_);
        const std::size_t i =
            cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : lfAt;
        // A CR as the last byte read may be the first half of CR LF.
        const bool complete = i < end_ && (data[i] == '\n' || i + 1 < end_ || eof_);
        if (complete) {
            std::size_t next = i + 1;
            if (data[i] == '\r' && next < end_ && data[next] == '\n') ++next;
            const std::size_t start = pos_;
            pos_ = next;
            ++index_;
            if (skipping_ || i - start >= kMaxLine) {
                skipping_ = false;
                line = kOverlongLine;
            } else {
                line = std::string_view(data + start, i - start);
            }
            return true;
        }
        const bool sawEnding = i < end_;
        if (end_ - pos_ >= kMaxLine) {
            // Drop the buffered part of an over-long line and keep looking for its end.
            skipping_ = true;
            holdsStart_ = false;
            pos_ = (i < end_) ? i : end_;  // keep a trailing CR
        }
        if (!fill()) {
            if (sawEnding) continue;  // a lone CR at the very end: now known complete
            if (pos_ < end_ || skipping_) {
                line = skipping_ ? kOverlongLine : std::string_view(buf_.get() + pos_, end_ - pos_);
                skipping_ = false;
                pos_ = end_;
                ++index_;
                return true;
            }
            return false;
        }
    }
}

}  // namespace drumlo::files
