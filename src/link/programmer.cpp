#include "link/programmer.h"

namespace drumlo::link {

Programmer::Programmer(UsbDriver& usb, Pacer& pacer, UserPrompt& prompt,
                       ProgrammerIdentity& identity, LinkEnvironment environment)
    : prompt_(prompt),
      id_(identity),
      env_(std::move(environment)),
      link_(usb, pacer, prompt),
      productId_(usb, prompt),
      storage_(link_, id_, options, env_) {}

void Programmer::identify() {
    Identification(link_, productId_, prompt_, env_, options).run(id_);
}

bool Programmer::readDebugRecord(std::int32_t count, const std::string& fileName) {
    try {
        if (!isOpen()) identify();
    } catch (const std::exception&) {
        // Any failure to reach the programmer simply means no record.
        close(false);
        return false;
    }
    bool ok = false;
    try {
        ok = storage_.readDebugRecord(count, fileName);
    } catch (...) {
        // Close the link on the way out whatever failed, then let it pass.
        close(false);
        throw;
    }
    close(false);
    return ok;
}

}  // namespace drumlo::link
