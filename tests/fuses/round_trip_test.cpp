// Every device of the table: each byte set up with its default and read back
// gives the default with the pattern's fixed bits applied.

#include <gtest/gtest.h>

#include "devices/device_list.h"
#include "devices/fuse_bits.h"
#include "fuses/form_holder.h"

namespace drumlo::fuses {
namespace {

using devices::TProgrammerSupportMember;

// The default as the page gives it back: fixed digits forced, SPIEN programmed.
std::string expectedValue(std::string_view pattern, std::string_view defaults) {
    std::string out(defaults);
    for (std::size_t i = 0; i < out.size() && i < pattern.size(); ++i) {
        if (pattern[i] == '0' || pattern[i] == '1') out[i] = pattern[i];
        if (pattern[i] == 'K') out[i] = '0';
    }
    return devices::BinTextToHex(out);
}

TEST(FuseRoundTrip, EveryDeviceReadsBackItsDefaults) {
    const auto& list = devices::DeviceList();
    int checked = 0;
    for (int i = 0; i < list.NumDevices(); ++i) {
        const auto& device = list.GetDevice(i);
        for (TProgrammerSupportMember hw :
             {devices::ka_eisp, devices::ka_jtag, devices::ka_tdi, devices::ka_pdi}) {
            if (!device.ProgrammerSupport().has(hw)) continue;
            const auto* options = device.Options(devices::TProgrammerSupport{hw});
            if (options == nullptr || options->flags.has(devices::do_updi)) continue;
            SCOPED_TRACE(device.DeviceName() + " on " +
                         std::string(devices::programmerSupportName(hw)));
            program::TData data;
            link::ScriptedPrompt prompt;
            TFormHolder holder(data, prompt);
            holder.deviceChanged(device, hw);
            const program::TData before = data;
            holder.copyPageValues();
            struct Byte {
                TFuseByte b;
                const std::string& value;
            };
            for (const Byte& byte :
                 {Byte{TFuseByte::low, data.lowfuse}, Byte{TFuseByte::high, data.highfuse},
                  Byte{TFuseByte::ext, data.extfuse}, Byte{TFuseByte::ext2, data.extfuse2},
                  Byte{TFuseByte::ext3, data.extfuse3}}) {
                if (!holder.hasByte(byte.b)) continue;
                const auto& pattern = holder.pattern(byte.b);
                ASSERT_EQ(pattern.size(), 8u);
                const std::string& defaults =
                    byte.b == TFuseByte::low    ? options->Fuses->FuseDefaultWrite
                    : byte.b == TFuseByte::high ? options->HighFuses->FuseDefaultWrite
                    : byte.b == TFuseByte::ext  ? options->ExtFuses->FuseDefaultWrite
                    : byte.b == TFuseByte::ext2 ? options->extfuses2->FuseDefaultWrite
                                                : options->extfuses3->FuseDefaultWrite;
                const std::string expected = byte.b == TFuseByte::ext3
                                                 ? devices::BinTextToHex(defaults)
                                                 : expectedValue(pattern, defaults);
                EXPECT_EQ(byte.value, expected)
                    << "byte " << static_cast<int>(byte.b) << " pattern " << pattern;
            }
            if (options->LockBits) {
                EXPECT_EQ(data.lockbits, expectedValue(options->LockBits->FuseSetupWrite,
                                                       options->LockBits->FuseDefaultWrite))
                    << "lock pattern " << options->LockBits->FuseSetupWrite;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 150);
}

}  // namespace
}  // namespace drumlo::fuses
