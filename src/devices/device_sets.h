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
enum class Interface : std::uint8_t {
    Jtag = 0,
    Isp,
    Eisp,
    IspUpdate,
    UsbAvr,
    UsbToUart,
    IspU,
    Tpi,
    Pdi,
    Updi,
    UpdiAvr,
};
inline constexpr int kInterfaceCount = 11;

// A set of interfaces held in a 16-bit value (member n is bit n).
class InterfaceSet {
  public:
    constexpr InterfaceSet() = default;
    constexpr InterfaceSet(std::initializer_list<Interface> members) {
        for (auto m : members)
            bits_ = static_cast<std::uint16_t>(bits_ | (1u << static_cast<unsigned>(m)));
    }
    static constexpr InterfaceSet fromBits(std::uint16_t bits) {
        InterfaceSet s;
        s.bits_ = static_cast<std::uint16_t>(bits & ((1u << kInterfaceCount) - 1));
        return s;
    }
    constexpr std::uint16_t bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has(Interface m) const { return (bits_ >> static_cast<unsigned>(m)) & 1u; }
    // Every member of `other` is in this set.
    constexpr bool contains(InterfaceSet other) const {
        return (bits_ & other.bits_) == other.bits_;
    }
    // At least one member in common.
    constexpr bool intersects(InterfaceSet other) const { return (bits_ & other.bits_) != 0; }
    constexpr InterfaceSet operator|(InterfaceSet o) const {
        return fromBits(static_cast<std::uint16_t>(bits_ | o.bits_));
    }
    constexpr bool operator==(const InterfaceSet&) const = default;
    std::vector<Interface> members() const;

  private:
    std::uint16_t bits_ = 0;
};

// The name of an interface member as the device listings show it ("ka_eisp").
std::string_view interfaceName(Interface m);

// Device flags, in their fixed bit order (45 members).
enum class DeviceFlag : std::uint8_t {
    Poll = 0,
    ReadFuses,
    WriteFuses,
    ReadLock,
    WriteLock,
    SckFix,
    Calibration,
    LowVoltageErase,
    PageWrite,
    ExtFuses,
    NoPollPage,
    HighFuses,
    FuseByte4,
    ExtendedAddress,
    JtagByteFix,
    CalBytes,
    At89SOld,
    At89SNew,
    M16FuseFix,
    EepromPageWrite,
    WaitReady,
    At90,
    Xmega,
    ExtFuses2,
    ExtFuses3,
    Fuse6,
    UserRow512,
    Updi,
    CrcSource,
    TimeOutDisable,
    NoFuse4,
    ResetPinConfig1,
    MegaUpdi,
    ResetPinConfig2,
    AvrDx,
    Series1,
    Series2,
    MvioConfig,
    UpdiPinConfig,
    OscHfFrequency,
    UserRow64,
    Needs12V,
    BootSave,
    ESeries,
    Eb,
};
inline constexpr int kDeviceFlagCount = 45;

// A set of device flags; stored in six bytes, member n in bit n mod 8 of byte n div 8.
class DeviceFlags {
  public:
    constexpr DeviceFlags() = default;
    constexpr DeviceFlags(std::initializer_list<DeviceFlag> flags) {
        for (auto f : flags) bits_ |= std::uint64_t{1} << static_cast<unsigned>(f);
    }
    static constexpr DeviceFlags fromBits(std::uint64_t bits) {
        DeviceFlags s;
        s.bits_ = bits & ((std::uint64_t{1} << kDeviceFlagCount) - 1);
        return s;
    }
    constexpr std::uint64_t bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has(DeviceFlag f) const { return (bits_ >> static_cast<unsigned>(f)) & 1u; }
    constexpr bool intersects(DeviceFlags o) const { return (bits_ & o.bits_) != 0; }
    constexpr DeviceFlags operator|(DeviceFlags o) const { return fromBits(bits_ | o.bits_); }
    constexpr DeviceFlags without(DeviceFlags o) const { return fromBits(bits_ & ~o.bits_); }
    constexpr bool operator==(const DeviceFlags&) const = default;
    std::array<std::uint8_t, 6> toBytes() const;
    std::vector<DeviceFlag> members() const;

  private:
    std::uint64_t bits_ = 0;
};

// The name of a flag as the device listings show it ("do_extfuses").
std::string_view deviceFlagName(DeviceFlag f);

// Data byte values for which write-completion polling cannot be used.
class NoPollValues {
  public:
    NoPollValues() = default;
    NoPollValues(std::initializer_list<std::uint8_t> values) {
        for (auto v : values) bits_.set(v);
    }
    bool has(std::uint8_t v) const { return bits_.test(v); }
    bool empty() const { return bits_.none(); }
    std::vector<std::uint8_t> values() const;
    bool operator==(const NoPollValues&) const = default;

  private:
    std::bitset<256> bits_;
};

}  // namespace drumlo::devices
