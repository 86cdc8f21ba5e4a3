/*
 * Builds a SetupWindow for one programmer kind, plus an upload context over its setup, a program
 * list and that kind's standard target. The context's data folder sits in a scratch directory. A
 * test picks a family and a device, then writes flash and EEPROM contents into that directory as
 * Intel HEX fixtures. It then calls add(), which runs addProgram on the context. The accessors
 * read the header bytes and the slot image that the upload left in the context.
 */
#pragma once
// A program being built as the main window builds it, with fixture files in
// a scratch folder and the upload's context around it. Without a writer an
// upload stops after the slot image, which is what the layout tests read.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "files/file_loader.h"
#include "files/memory_image.h"
#include "program/slot_management.h"
#include "program/upload.h"
#include "storage/program_entry.h"
#include "support/setup_window.h"
#include "support/temp_dir.h"

namespace drumlo::program {

struct UploadBench {
    // dir, w and list are declared before ctx, so they are built first. That lets ctx take w.setup
    // and list, and lets the body use dir.file.
    explicit UploadBench(ProgrammerKind kind) : w(kind), ctx(w.setup, list, standardTarget(kind)) {
        ctx.dataFolder = dir.file("data");
        w.data.firmwareVersionText = "$C1";
        w.setup.filesBox.descriptionField.text = "Blink";
    }

    void family(Family f) {
        const int i = w.setup.familyIndex(f);
        // A negative index means the family is not offered. The failed ASSERT returns from this
        // helper only, not from the calling test.
        ASSERT_GE(i, 0);
        w.setup.selectFamily(i);
    }
    void device(const std::string& name) { ASSERT_TRUE(w.setup.selectDevice(name)) << name; }

    // An Intel HEX file holding `bytes` at their addresses.
    std::string hexFile(const std::string& name,
                        const std::map<std::uint32_t, std::vector<std::uint8_t>>& bytes) {
        // The image is at least 16 bytes long. Otherwise it ends at the last byte given, e.g.
        // {0x20: {1, 2, 3}} gives an end of 0x23.
        std::uint32_t end = 16;
        for (const auto& [at, run] : bytes) end = std::max<std::uint32_t>(end, at + run.size());
        files::MemoryImage image(end);
        for (const auto& [at, run] : bytes) {
            for (std::size_t i = 0; i < run.size(); ++i) {
                image.set(at + static_cast<std::uint32_t>(i), run[i]);
            }
        }
        const std::string path = dir.file(name);
        files::FileLoader::writeFile(path, image, files::SaveFormat::Intel);
        return path;
    }
    void flash(const std::map<std::uint32_t, std::vector<std::uint8_t>>& bytes) {
        w.setup.setFlashFile(hexFile("flash.hex", bytes));
    }
    void eeprom(const std::map<std::uint32_t, std::vector<std::uint8_t>>& bytes) {
        w.setup.setEepromFile(hexFile("eeprom.hex", bytes));
    }

    UploadResult add() { return addProgram(ctx); }
    // i must lie within the header's bytes, and in bytes() from + n must not pass their end.
    std::uint8_t at(std::size_t i) const { return ctx.header.bytes()[i]; }
    std::vector<std::uint8_t> bytes(std::size_t from, std::size_t n) const {
        const auto& b = ctx.header.bytes();
        return {b.begin() + static_cast<std::ptrdiff_t>(from),
                b.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }
    std::vector<std::uint8_t> image(std::uint32_t from, std::uint32_t n) const {
        std::vector<std::uint8_t> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(ctx.slotImage.at(from + i));
        return v;
    }
    const std::vector<std::string> texts() const { return w.prompt.texts(); }

    drumlo::testing::TempDir dir;
    SetupWindow w;
    storage::ProgramList list;
    UploadContext ctx;
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace drumlo::program
