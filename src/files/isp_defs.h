#pragma once
// The programmer/ISP error raised by the memory image and the code that
// programs devices. It carries a hardware name and a hint besides the message
// so a caller can show where and what to check.

#include <stdexcept>
#include <string>

namespace drumlo::ispdefs {

class EISPException : public std::runtime_error {
  public:
    explicit EISPException(const std::string& msg, std::string hardwareName = {},
                           std::string hint = {})
        : std::runtime_error(msg),
          Hardwarename(std::move(hardwareName)),
          Hintmsg(std::move(hint)) {}

    std::string Hardwarename;
    std::string Hintmsg;
};

}  // namespace drumlo::ispdefs
