#include "firmware/firmware_hook.h"

#include "firmware/firmware_updater.h"
#include "wholeunit/key_text.h"

namespace drumlo::firmware {

std::function<void(storage::OperationRunner&, const std::string&)> firmwareUpdateHook(
    UpdateParts parts) {
    return [parts](storage::OperationRunner& runner, const std::string& file) {
        link::Programmer& programmer = parts.programmer;
        FirmwareUpdater upd(programmer);
        upd.lockChip = parts.lockChip;
        upd.firmwareKeyText =
            wholeunit::readKeyTexts(programmer.environment().settingsFolder).firmware;
        upd.onProgress = [&runner](std::int32_t c, std::int32_t m) {
            runner.updateProgress(c, m);
        };
        // The runner shows the status messages of the session's transfers.
        upd.onStatus = programmer.storage().onStatus;
        upd.onCanClose = [&runner] { runner.canClose = true; };
        // Catalogue entries use the original platform's folder separator.
        std::string path = file;
        for (auto& c : path) {
            if (c == '\\') c = '/';
        }
        try {
            upd.update(path);
        } catch (...) {
            // The link is closed on every way out; the error passes.
            programmer.close(false);
            parts.lockChip = upd.lockChip;
            throw;
        }
        programmer.close(false);
        parts.lockChip = upd.lockChip;
    };
}

}  // namespace drumlo::firmware
