#pragma once
// Programmer: the attached programmer as the rest of the program sees it.
// It puts the link's units together (the MPSSE byte link, identification,
// the storage transfers and the USB product-ID upkeep) around the identity
// the session owns, with the window's choices as one options value.

#include <cstdint>
#include <string>

#include "link/identification.h"
#include "link/link_errors.h"
#include "link/link_options.h"
#include "link/mpsse_link.h"
#include "link/product_id.h"
#include "link/programmer_identity.h"
#include "link/programmer_storage.h"

namespace drumlo::link {

class Programmer {
  public:
    Programmer(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt, ProgrammerIdentity& identity,
               LinkEnvironment environment);
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    // Identifies the attached programmer (see Identification::run) and
    // leaves the link open.
    void identify();
    void close(bool cyclePower = false) { link_.close(cyclePower); }
    bool isOpen() const { return link_.isOpen(); }
    // Opens the link without identifying; for the service commands.
    void open() { link_.open(options.clockChoice, &productId_); }

    // The service command: offers to move the interface's product ID back
    // to the old one, then closes the link.
    void restoreProductId() {
        productId_.restore();
        close(false);
    }

    // The firmware's debug record into an Intel HEX file: identifies first
    // when the link is closed, and closes it afterwards. False when the
    // programmer cannot be reached or the record does not end well.
    bool readDebugRecord(std::int32_t count, const std::string& fileName);

    MpsseLink& link() { return link_; }
    ProgrammerStorage& storage() { return storage_; }
    ProductIdUpkeep& productId() { return productId_; }
    ProgrammerIdentity& identity() { return id_; }
    const ProgrammerIdentity& identity() const { return id_; }
    const LinkEnvironment& environment() const { return env_; }
    UserPrompt& prompt() { return prompt_; }
    Pacer& pacer() { return link_.pacer(); }

    LinkOptions options;

  private:
    UserPrompt& prompt_;
    ProgrammerIdentity& id_;
    LinkEnvironment env_;
    MpsseLink link_;
    ProductIdUpkeep productId_;
    ProgrammerStorage storage_;
};

}  // namespace drumlo::link
