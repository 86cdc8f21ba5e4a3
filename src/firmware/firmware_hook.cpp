#include "firmware/firmware_hook.h"

#include "cipher/key_text.h"
#include "firmware/firmware_updater.h"

namespace drumlo::firmware {

std::function<void(storage::OperationRunner&, const std::string&)> firmwareUpdateHook(
    UpdateParts parts) {
    return [parts](storage::OperationRunner& runner, const std::string& file) {
        link::Programmer& programmer = parts.programmer;
        FirmwareUpdater upd(programmer);
        upd.lockChip = parts.lockChip;
        upd.firmwareKeyText =
            cipher::readKeyTexts(programmer.environment().settingsFolder).firmware;
        upd.onProgress = [&runner](std::int32_t c, std::int32_t m) { runner.updateProgress(c, m); };
        // The runner shows the status messages of the session's transfers;
        // the last one waits until the programmer answers again.
        const auto show = programmer.storage().onStatus;
        bool completed = false;
        upd.onStatus = [show, &completed](const std::string& s) {
            if (s == kUpdateCompleted) {
                completed = true;
            } else if (show) {
                show(s);
            }
        };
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
        parts.lockChip = upd.lockChip;
        // The programmer now runs the new firmware, or it is not updated.
        try {
            programmer.identify();
        } catch (const std::exception& e) {
            programmer.close(false);
            throw link::ProgrammerError(
                std::string("The programmer did not come back after the update: ") + e.what());
        }
        // Left open, identified, for the list read that follows an update.
        if (completed && show) show(kUpdateCompleted);
    };
}

}  // namespace drumlo::firmware
