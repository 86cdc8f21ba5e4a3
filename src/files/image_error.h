#pragma once
// The error of a memory image: an address outside it. It carries a hardware
// name and a hint besides the message, so a caller can show where and what
// to check.

#include <stdexcept>
#include <string>

namespace drumlo::files {

class ImageError : public std::runtime_error {
  public:
    explicit ImageError(const std::string& msg, std::string hardwareName = {},
                        std::string hint = {})
        : std::runtime_error(msg), hardwareName(std::move(hardwareName)), hint(std::move(hint)) {}

    std::string hardwareName;
    std::string hint;
};

}  // namespace drumlo::files
