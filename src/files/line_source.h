#pragma once
// Sources of text lines for the hex readers: a text held in memory, or a file
// read in chunks so that a large file never has to fit in memory at once.
// CR LF, LF and CR each end a line; a final line without an ending counts.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_lines.h"

namespace drumlo::files {

class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next line, valid until the following call; false at the end.
    virtual bool next(std::string_view& line) = 0;
    // Starts again from the first line.
    virtual void rewind() = 0;
    // Zero-based number of the line next() returned last.
    std::size_t lineIndex() const { return index_ - 1; }
    // The file the lines come from; empty for a text held in memory.
    virtual const std::string& name() const {
        static const std::string kNone;
        return kNone;
    }

  protected:
    std::size_t index_ = 0;
};

class TextLinesSource : public LineSource {
  public:
    explicit TextLinesSource(const TextLines& lines) : lines_(lines) {}
    bool next(std::string_view& line) override {
        if (index_ >= lines_.size()) return false;
        line = lines_[index_++];
        return true;
    }
    void rewind() override { index_ = 0; }

  private:
    const TextLines& lines_;
};

class FileLineSource : public LineSource {
  public:
    // No record of any dialect comes near this length. A line this long or
    // longer is handed on as a short line that no dialect accepts, so such a
    // file is simply not a hex file, and memory stays bounded.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Throws FileLoadError when the file cannot be opened, is not a regular
    // file, or is UTF-16 text. A UTF-8 byte-order mark is skipped.
    explicit FileLineSource(const std::string& fileName);
    bool next(std::string_view& line) override;
    void rewind() override;
    const std::string& name() const override { return fileName_; }

  private:
    bool fill();  // reads more after compacting; false at the end of the file

    std::string fileName_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool skipping_ = false;      // inside an over-long line
    bool holdsStart_ = true;     // the buffer still begins at the file's first byte
    std::size_t textStart_ = 0;  // bytes before the text: a byte-order mark
};

}  // namespace drumlo::files
