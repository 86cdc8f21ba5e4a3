#pragma once
// The small set types of the device database: programming interfaces, device
// flags and the no-poll byte values. Member n of a set is bit n, as the slot
// header and the settings files store them.

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace drumlo::devices {

// Programming interfaces, in their fixed bit order.
enum TProgrammerSupportMember : std::uint8_t {
    ka_jtag = 0,
    ka_isp,
    ka_eisp,
    ka_ispupd,
    ka_usbavr,
    ka_usb2uart,
    ka_ISPU,
    ka_tdi,
    ka_pdi,
    ka_updi,
    ka_updi_avr,
};
inline constexpr int kProgrammerSupportCount = 11;

// A set of interfaces held in a 16-bit value (member n is bit n).
class TProgrammerSupport {
  public:
    constexpr TProgrammerSupport() = default;
    constexpr TProgrammerSupport(std::initializer_list<TProgrammerSupportMember> members) {
        for (auto m : members) bits_ = static_cast<std::uint16_t>(bits_ | (1u << m));
    }
    static constexpr TProgrammerSupport fromBits(std::uint16_t bits) {
        TProgrammerSupport s;
        s.bits_ = static_cast<std::uint16_t>(bits & ((1u << kProgrammerSupportCount) - 1));
        return s;
    }
    constexpr std::uint16_t bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has(TProgrammerSupportMember m) const { return (bits_ >> m) & 1u; }
    // Every member of `other` is in this set.
    constexpr bool contains(TProgrammerSupport other) const {
        return (bits_ & other.bits_) == other.bits_;
    }
    // At least one member in common.
    constexpr bool intersects(TProgrammerSupport other) const { return (bits_ & other.bits_) != 0; }
    constexpr TProgrammerSupport operator|(TProgrammerSupport o) const {
        return fromBits(static_cast<std::uint16_t>(bits_ | o.bits_));
    }
    constexpr bool operator==(const TProgrammerSupport&) const = default;
    std::vector<TProgrammerSupportMember> members() const;

  private:
    std::uint16_t bits_ = 0;
};

// The name of an interface member as written in the code ("ka_eisp").
std::string_view programmerSupportName(TProgrammerSupportMember m);

// Device flags, in their fixed bit order (45 members).
enum TDeviceFlag : std::uint8_t {
    do_poll = 0,
    do_readfuses,
    do_writefuses,
    do_readlock,
    do_writelock,
    do_sckfix,
    do_calibration,
    do_lowvoltageerase,
    do_pagewrite,
    do_extfuses,
    do_nopollpage,
    do_highfuses,
    do_fusebyte4,
    do_extendedaddress,
    do_jtagbytefix,
    do_calbytes,
    do_89Sold,
    do_89Snew,
    do_m16fusefix,
    do_eepagewrite,
    do_waitready,
    do_AT90,
    do_xmega,
    do_extfuses2,
    do_extfuses3,
    do_fuse6,
    do_userId512,
    do_updi,
    do_crcsrc,
    do_toutdis,
    do_nofuse4,
    do_rstPinCfg1,
    do_megaUpdi,
    do_rstPinCfg2,
    do_avr,
    do_series1,
    do_series2,
    do_mvsyscfg,
    do_updiPinCfg,
    do_OSCHFFRQ,
    do_user64,
    do_needs12v,
    do_bootsave,
    do_eseries,
    do_eb,
};
inline constexpr int kDeviceFlagCount = 45;

// A set of device flags; stored in six bytes, member n in bit n mod 8 of byte n div 8.
class TDeviceFlags {
  public:
    constexpr TDeviceFlags() = default;
    constexpr TDeviceFlags(std::initializer_list<TDeviceFlag> flags) {
        for (auto f : flags) bits_ |= std::uint64_t{1} << f;
    }
    static constexpr TDeviceFlags fromBits(std::uint64_t bits) {
        TDeviceFlags s;
        s.bits_ = bits & ((std::uint64_t{1} << kDeviceFlagCount) - 1);
        return s;
    }
    constexpr std::uint64_t bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has(TDeviceFlag f) const { return (bits_ >> f) & 1u; }
    constexpr bool intersects(TDeviceFlags o) const { return (bits_ & o.bits_) != 0; }
    constexpr TDeviceFlags operator|(TDeviceFlags o) const { return fromBits(bits_ | o.bits_); }
    constexpr TDeviceFlags without(TDeviceFlags o) const { return fromBits(bits_ & ~o.bits_); }
    constexpr bool operator==(const TDeviceFlags&) const = default;
    std::array<std::uint8_t, 6> toBytes() const;
    std::vector<TDeviceFlag> members() const;

  private:
    std::uint64_t bits_ = 0;
};

// The name of a flag as written in the code ("do_extfuses").
std::string_view deviceFlagName(TDeviceFlag f);

// Data byte values for which write-completion polling cannot be used.
class TNoPoll {
  public:
    TNoPoll() = default;
    TNoPoll(std::initializer_list<std::uint8_t> values) {
        for (auto v : values) bits_.set(v);
    }
    bool has(std::uint8_t v) const { return bits_.test(v); }
    bool empty() const { return bits_.none(); }
    std::vector<std::uint8_t> values() const;
    bool operator==(const TNoPoll&) const = default;

  private:
    std::bitset<256> bits_;
};

}  // namespace drumlo::devices
