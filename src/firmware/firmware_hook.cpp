#include "firmware/firmware_hook.h"

#include "firmware/firmware_updater.h"
#include "wholeunit/key_text.h"

namespace drumlo::firmware {

std::function<void(storage::OperationRunner&, const std::string&)> firmwareUpdateHook(
    UpdateParts parts) {
    return [parts](storage::OperationRunner& runner, const std::string& file) {
        FirmwareUpdater upd(parts.usb, parts.pacer, parts.prompt, parts.identity, parts.environment);
        upd.takeStateFrom(parts.identified);
        upd.lockavr = parts.lockavr;
        upd.firmwareKeyText = wholeunit::readKeyTexts(parts.environment.settingsFolder).firmware;
        upd.onProgress = [&runner](std::int32_t c, std::int32_t m) {
            runner.updateProgress(c, m);
        };
        // The runner shows the status messages of the session's link.
        upd.onStatus = parts.identified.onStatus;
        upd.onCanClose = [&runner] { runner.canClose = true; };
        // Catalogue entries use the original platform's folder separator.
        std::string path = file;
        for (auto& c : path) {
            if (c == '\\') c = '/';
        }
        try {
            upd.update(path);
        } catch (...) {
            // The update's link is closed on every way out; the error passes.
            upd.close(false);
            parts.lockavr = upd.lockavr;
            throw;
        }
        upd.close(false);
        parts.lockavr = upd.lockavr;
    };
}

}  // namespace drumlo::firmware
