#pragma once
// Where the hex writers put their text: collected in memory, or passed on to
// a file in chunks so that writing a large image needs little memory.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace drumlo::files {

class TextSink {
  public:
    virtual ~TextSink() = default;

    void push_back(char c) {
        *claim(1) = c;
        ++used_;
    }
    TextSink& operator+=(std::string_view s) {
        std::memcpy(claim(s.size()), s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    // Room for n more characters, to be written directly and then handed
    // back with advance().
    char* claim(std::size_t n) {
        if (used_ + n > store_.size()) store_.resize(std::max(2 * store_.size(), used_ + n));
        return store_.data() + used_;
    }
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - store_.data()); }

    std::size_t size() const { return used_; }
    std::string_view text() const { return {store_.data(), used_}; }

    // Ends a line with CR LF and hands full chunks on.
    void endLine() {
        *this += "\r\n";
        if (used_ >= kChunk) flush();
    }
    virtual void flush() {}

    // The collected text, leaving the sink empty.
    std::string take() {
        store_.resize(used_);
        used_ = 0;
        return std::move(store_);
    }

  protected:
    void discard() { used_ = 0; }
    static constexpr std::size_t kChunk = 256 * 1024;  // small enough to stay in cache

  private:
    std::string store_;
    std::size_t used_ = 0;
};

}  // namespace drumlo::files
