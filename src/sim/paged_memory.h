#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace drumlo::sim {

// Flash-like memory that reads 0xFF where nothing was written. Pages are
// allocated on their first write, so a large, mostly blank DataFlash costs
// nothing until it is used: the virtual programmer is built at every start
// of the desktop program, and filling megabytes with 0xFF up front showed in
// its start-up time.
class PagedMemory {
  public:
    PagedMemory(std::size_t pages, std::size_t pageBytes) : pageBytes_(pageBytes), pages_(pages) {}

    std::size_t size() const { return pages_.size() * pageBytes_; }
    std::size_t pageCount() const { return pages_.size(); }
    std::size_t pageBytes() const { return pageBytes_; }

    std::uint8_t read(std::size_t at) const {
        const auto& p = pages_[at / pageBytes_];
        return p ? p[at % pageBytes_] : std::uint8_t{0xFF};
    }
    void write(std::size_t at, std::uint8_t value) {
        writablePage(at / pageBytes_)[at % pageBytes_] = value;
    }
    void write(std::size_t at, const std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) write(at + i, data[i]);
    }
    std::uint8_t operator[](std::size_t at) const { return read(at); }
    // Writable byte; allocates its page.
    std::uint8_t& operator[](std::size_t at) {
        return writablePage(at / pageBytes_)[at % pageBytes_];
    }

    // Every byte, blank pages included.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(size(), 0xFF);
        for (std::size_t p = 0; p < pages_.size(); ++p) {
            if (pages_[p])
                std::copy_n(pages_[p].get(), pageBytes_,
                            out.begin() + static_cast<std::ptrdiff_t>(p * pageBytes_));
        }
        return out;
    }
    void fill(std::uint8_t value) {
        for (std::size_t p = 0; p < pages_.size(); ++p)
            std::fill_n(writablePage(p), pageBytes_, value);
    }

    // The page's bytes, or nullptr while it is blank.
    const std::uint8_t* page(std::size_t index) const { return pages_[index].get(); }
    std::uint8_t* writablePage(std::size_t index) {
        auto& p = pages_[index];
        if (!p) {
            p = std::make_unique<std::uint8_t[]>(pageBytes_);
            std::fill_n(p.get(), pageBytes_, std::uint8_t{0xFF});
        }
        return p.get();
    }

    void erasePage(std::size_t index) { pages_[index].reset(); }
    void erase() {
        for (auto& p : pages_) p.reset();
    }

  private:
    std::size_t pageBytes_;
    std::vector<std::unique_ptr<std::uint8_t[]>> pages_;
};

}  // namespace drumlo::sim
