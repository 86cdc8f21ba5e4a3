#pragma once
// Identification of the attached programmer: the ISP signature of its
// microcontroller, the firmware handshake, the DataFlash chip and geometry,
// and the firmware version it runs against the one this loader requires.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_options.h"
#include "link/mpsse_link.h"
#include "link/product_id.h"
#include "link/programmer_identity.h"

namespace drumlo::link {

// Reads the three signature bytes of the programmer's microcontroller at the
// slow clock, then returns to clockChoice.
std::string readSignature(MpsseLink& link, std::int32_t clockChoice);

// Puts the programmer's microcontroller into serial programming mode and
// answers its signature; holds it in reset afterwards unless keepRunning.
// Raises ProgrammerError when it does not answer.
std::string enterIspMode(MpsseLink& link, std::int32_t clockChoice, bool keepRunning = false);

class Identification {
  public:
    Identification(MpsseLink& link, ProductIdUpkeep& upkeep, UserPrompt& prompt,
                   const LinkEnvironment& environment, LinkOptions& options)
        : link_(link), upkeep_(upkeep), prompt_(prompt), env_(environment), options_(options) {}

    // Identifies the programmer into id. The identity is written as far as
    // it was learnt even when the programmer needs a firmware update
    // (FirmwareUpdateNeeded) or cannot be used (ProgrammerError): the update
    // needs to know what it updates. The link is left open.
    void run(ProgrammerIdentity& id);

  private:
    void reopen();
    void askForUpdate(ProgrammerIdentity& id);
    void handshake(ProgrammerIdentity& id, bool& gotStar);
    void refuseUnanswered(ProgrammerIdentity& id);
    void readGeometry(ProgrammerIdentity& id, std::uint8_t manufacturer, std::uint8_t density);
    std::uint8_t readFirmwareVersion(ProgrammerIdentity& id);
    void binaryPageCheck(std::uint8_t argument);
    std::uint8_t variantQuery();

    MpsseLink& link_;
    ProductIdUpkeep& upkeep_;
    UserPrompt& prompt_;
    const LinkEnvironment& env_;
    LinkOptions& options_;
};

// The firmware catalogue: from progsetting.ini in the settings folder, the
// firmware file and version that belong to the identified programmer, the
// hardware version text and the window caption. Answers false for a type
// the catalogue has no entry for.
bool chooseFirmware(ProgrammerIdentity& id, const LinkEnvironment& environment, UserPrompt& prompt);

// A firmware version as the catalogue writes it: "$C1" (hexadecimal) or "193"
// (decimal); only the low byte counts. Empty when the text is neither.
std::optional<std::uint8_t> parseVersionByte(std::string_view text);

}  // namespace drumlo::link
