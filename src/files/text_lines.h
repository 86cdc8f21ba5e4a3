#pragma once
// TextLines: a text split into lines the way the hex readers see it. CR LF,
// LF and CR each end a line; a final line without an ending still counts.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drumlo::files {

class TextLines {
  public:
    TextLines() = default;
    explicit TextLines(std::string text);

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
    }

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset, length
};

}  // namespace drumlo::files
