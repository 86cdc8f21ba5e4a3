/*
 * Gives names and member lists to the bit sets of device_sets.h; each members() walks the bit
 * positions upward and collects the set ones, so results come out in enum order. The two name
 * tables are indexed by enum value and must stay in the same order as their enums, with sizes tied
 * to kInterfaceCount and kDeviceFlagCount. toBytes splits the 64-bit flag word into six bytes,
 * lowest byte first.
 */
#include "devices/device_sets.h"

namespace drumlo::devices {

namespace {

// Entry i names Interface value i; with fewer initializers than the count, the trailing entries
// would be empty string_views.
constexpr std::array<std::string_view, kInterfaceCount> kSupportNames = {
    "ka_jtag", "ka_isp", "ka_eisp", "ka_ispupd", "ka_usbavr",   "ka_usb2uart",
    "ka_ISPU", "ka_tdi", "ka_pdi",  "ka_updi",   "ka_updi_avr",
};

constexpr std::array<std::string_view, kDeviceFlagCount> kFlagNames = {
    "do_poll",        "do_readfuses",
    "do_writefuses",  "do_readlock",
    "do_writelock",   "do_sckfix",
    "do_calibration", "do_lowvoltageerase",
    "do_pagewrite",   "do_extfuses",
    "do_nopollpage",  "do_highfuses",
    "do_fusebyte4",   "do_extendedaddress",
    "do_jtagbytefix", "do_calbytes",
    "do_89Sold",      "do_89Snew",
    "do_m16fusefix",  "do_eepagewrite",
    "do_waitready",   "do_AT90",
    "do_xmega",       "do_extfuses2",
    "do_extfuses3",   "do_fuse6",
    "do_userId512",   "do_updi",
    "do_crcsrc",      "do_toutdis",
    "do_nofuse4",     "do_rstPinCfg1",
    "do_megaUpdi",    "do_rstPinCfg2",
    "do_avr",         "do_series1",
    "do_series2",     "do_mvsyscfg",
    "do_updiPinCfg",  "do_OSCHFFRQ",
    "do_user64",      "do_needs12v",
    "do_bootsave",    "do_eseries",
    "do_eb",
};

}  // namespace

std::vector<Interface> InterfaceSet::members() const {
    std::vector<Interface> out;
    for (int i = 0; i < kInterfaceCount; ++i) {
        const auto m = static_cast<Interface>(i);
        if (has(m)) out.push_back(m);
    }
    return out;
}

std::string_view interfaceName(Interface m) {
    const auto i = static_cast<std::size_t>(m);
    // A value past the table, which casting any byte to Interface can produce, gives an empty name
    // instead of reading out of bounds.
    return i < kSupportNames.size() ? kSupportNames[i] : std::string_view{};
}

std::array<std::uint8_t, 6> DeviceFlags::toBytes() const {
    std::array<std::uint8_t, 6> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Byte i takes bits 8i to 8i+7; for example flag Eb, bit 44, lands in byte 5, bit 4.
        out[i] = static_cast<std::uint8_t>(bits_ >> (8 * i));
    }
    return out;
}

std::vector<DeviceFlag> DeviceFlags::members() const {
    std::vector<DeviceFlag> out;
    for (int i = 0; i < kDeviceFlagCount; ++i) {
        const auto f = static_cast<DeviceFlag>(i);
        if (has(f)) out.push_back(f);
    }
    return out;
}

std::string_view deviceFlagName(DeviceFlag f) {
    const auto i = static_cast<std::size_t>(f);
    return i < kFlagNames.size() ? kFlagNames[i] : std::string_view{};
}

std::vector<std::uint8_t> NoPollValues::values() const {
    std::vector<std::uint8_t> out;
    // All 256 byte values are tested, so values() comes out ascending: a set built from {128, 127}
    // gives 127, 128.
    for (int v = 0; v < 256; ++v) {
        if (bits_.test(static_cast<std::size_t>(v))) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace drumlo::devices
