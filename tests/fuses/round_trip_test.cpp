// Every device of the table: each byte set up with its default and read back
// gives the default with the pattern's fixed bits applied.

#include <gtest/gtest.h>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"
#include "fuses/fuse_editor.h"
#include "support/scripted_prompt.h"

namespace drumlo::fuses {
namespace {

using devices::Interface;

// The default as the page gives it back: fixed digits forced, SPIEN programmed.
std::string expectedValue(std::string_view pattern, std::string_view defaults) {
    // Starts from the default bit text and overrides it position by position, stopping at the
    // shorter of pattern and defaults.
    std::string out(defaults);
    for (std::size_t i = 0; i < out.size() && i < pattern.size(); ++i) {
        // Pattern digits 0 and 1 are fixed bits and win over the default; other pattern characters
        // keep the default digit.
        if (pattern[i] == '0' || pattern[i] == '1') out[i] = pattern[i];
        // K positions read back as 0 whatever the default, for example pattern K1 followed by
        // other characters over defaults 10111111 gives 01111111.
        if (pattern[i] == 'K') out[i] = '0';
    }
    // Turned into hex text so it compares directly with fuseText.
    return devices::bitTextToHex(out);
}

TEST(FuseRoundTrip, EveryDeviceReadsBackItsDefaults) {
    const auto& list = devices::deviceList();
    int checked = 0;
    for (int i = 0; i < list.count(); ++i) {
        const auto& device = list.at(i);
        // Each interface the device supports is checked on its own, because options are looked up
        // per interface.
        for (Interface hw : {devices::Interface::Eisp, devices::Interface::Jtag,
                             devices::Interface::Tpi, devices::Interface::Pdi}) {
            if (!device.interfaces().has(hw)) continue;
            const auto* options = device.options(devices::InterfaceSet{hw});
            // Interfaces without options, and option sets flagged Updi, are skipped.
            if (options == nullptr || options->flags.has(devices::DeviceFlag::Updi)) continue;
            SCOPED_TRACE(device.name() + " on " + std::string(devices::interfaceName(hw)));
            ProgramConfig data;
            testing::ScriptedPrompt prompt;
            // Fresh config and prompt for every device and interface, so no state carries over
            // between pairs.
            FuseEditor holder(data, prompt);
            // deviceChanged sets the page up for the device, and copyPageValues then writes the
            // page into data, which is what the checks read.
            holder.deviceChanged(device, hw);
            const ProgramConfig before = data;
            holder.copyPageValues();
            struct Byte {
                FuseByte b;
                // A reference into data, so each check sees the value copyPageValues stored.
                const FuseValue& value;
            };
            for (const Byte& byte :
                 {Byte{FuseByte::Low, data.lowFuse}, Byte{FuseByte::High, data.highFuse},
                  Byte{FuseByte::Ext, data.extFuse}, Byte{FuseByte::Ext2, data.extFuse2},
                  Byte{FuseByte::Ext3, data.extFuse3}}) {
                if (!holder.hasByte(byte.b)) continue;
                const auto& pattern = holder.pattern(byte.b);
                ASSERT_EQ(pattern.size(), 8u);
                const std::string& defaults =
                    byte.b == FuseByte::Low    ? options->fuses->defaultWrite
                    : byte.b == FuseByte::High ? options->highFuses->defaultWrite
                    : byte.b == FuseByte::Ext  ? options->extFuses->defaultWrite
                    : byte.b == FuseByte::Ext2 ? options->extFuses2->defaultWrite
                                               : options->extFuses3->defaultWrite;
                // Ext3 is compared with its plain default, with no pattern applied.
                const std::string expected = byte.b == FuseByte::Ext3
                                                 ? devices::bitTextToHex(defaults)
                                                 : expectedValue(pattern, defaults);
                EXPECT_EQ(fuseText(byte.value), expected)
                    << "byte " << static_cast<int>(byte.b) << " pattern " << pattern;
            }
            if (options->lockBits) {
                // Lock bits take their pattern from setupWrite instead of a page pattern.
                EXPECT_EQ(fuseText(data.lockBits), expectedValue(options->lockBits->setupWrite,
                                                                 options->lockBits->defaultWrite))
                    << "lock pattern " << options->lockBits->setupWrite;
            }
            ++checked;
        }
    }
    // Guards against the loops skipping everything: more than 150 device and interface pairs must
    // be checked.
    EXPECT_GT(checked, 150);
}

}  // namespace
}  // namespace drumlo::fuses
