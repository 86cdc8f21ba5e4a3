#pragma once
// SlotHeader: the 240 bytes at the start of every slot, the contract with the
// programmer's firmware. It names the device to expect, the fuses, options and
// speeds to use, where the slot's data lie and how long they are, and carries
// two checksums. Bytes 59 to 165 follow one of two layouts: the classic one of
// the ISP family and JTAG on non-Xmega devices, and the extended one of Xmega,
// TPI and UPDI programs, told apart by bit 6 of the option flags.
//
// Every field has a named accessor; nobody outside this file needs to know an
// offset. Units that depend on the programmer type (bytes or DataFlash pages)
// are the caller's to choose; the accessors store the numbers as given.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drumlo::files {
class MemoryImage;
}

namespace drumlo::storage {

// Option flags, byte 131 (both layouts).
namespace option_flags {
inline constexpr std::uint8_t kSkipEepromFF = 1u << 0;
// Classic: the device is ATmega103. Extended: erase EEPROM separately.
inline constexpr std::uint8_t kMega103OrSeparateEepromErase = 1u << 1;
inline constexpr std::uint8_t kMatchDeviceId = 1u << 2;
inline constexpr std::uint8_t kCountLimit = 1u << 3;
// Locks the programmer; on a first-version keyfob it marks a program written
// by an older loader instead.
inline constexpr std::uint8_t kLockProgrammer = 1u << 4;
inline constexpr std::uint8_t kAlwaysSet = 1u << 5;
inline constexpr std::uint8_t kExtendedLayout = 1u << 6;
inline constexpr std::uint8_t kUserRow = 1u << 7;  // extended layout only
}  // namespace option_flags

// Interface flags, byte 132.
namespace interface_flags {
inline constexpr std::uint8_t kJtag = 1u << 0;
inline constexpr std::uint8_t kUpdi = 1u << 1;  // extended layout
// Classic: JTAG with the device's Jtag2561 mark. Extended: TPI, or Jtag2561.
inline constexpr std::uint8_t kTpiOrJtag2561 = 1u << 2;
inline constexpr std::uint8_t kFromElf = 1u << 3;
inline constexpr std::uint8_t kSecondSignature = 1u << 4;   // classic
inline constexpr std::uint8_t kSkipEepromVerify = 1u << 5;  // extended
inline constexpr std::uint8_t kLargeFlash = 1u << 6;        // classic: flash > 128 KiB
inline constexpr std::uint8_t kResetPulseOffDelay = 1u << 7;
}  // namespace interface_flags

// Classic program flags, byte 100.
namespace classic_flags {
inline constexpr std::uint8_t kAt90s1200 = 1u << 0;
inline constexpr std::uint8_t kFusesFirst = 1u << 1;
inline constexpr std::uint8_t kNoEepromFile = 1u << 2;
inline constexpr std::uint8_t kEepromFile = 1u << 4;
inline constexpr std::uint8_t kAt90Style = 1u << 5;
inline constexpr std::uint8_t kEepromOnly = 1u << 6;
// Never set by this loader; a set bit reads as flash verification off.
inline constexpr std::uint8_t kNoFlashVerify = 1u << 7;
}  // namespace classic_flags

// Extended program flags, byte 133.
namespace extended_flags {
inline constexpr std::uint8_t kFusesFirst = 1u << 0;
inline constexpr std::uint8_t kPulse12V = 1u << 1;
inline constexpr std::uint8_t kMegaUpdi = 1u << 2;
inline constexpr std::uint8_t kAlwaysSet = 1u << 3;
inline constexpr std::uint8_t kAvrDx = 1u << 4;
inline constexpr std::uint8_t kNoTpiHighVoltage = 1u << 5;
inline constexpr std::uint8_t kESeries = 1u << 6;
inline constexpr std::uint8_t kNeeds12V = 1u << 7;
}  // namespace extended_flags

// Serial-number flags, byte 230; 0xFF means no serial number.
namespace serial_flags {
inline constexpr std::uint8_t kNotUsed = 1u << 0;  // clear: a serial number is written
inline constexpr std::uint8_t kLsbFirst = 1u << 1;
inline constexpr std::uint8_t kUserRow = 1u << 2;  // UPDI: into the user row
inline constexpr std::uint8_t kAlwaysSet = 0xF8;
}  // namespace serial_flags

// Row flags, byte 165 (extended layout); both bits are active low.
namespace row_flags {
inline constexpr std::uint8_t kNotEb = 1u << 0;
inline constexpr std::uint8_t kNoBootRow = 1u << 1;
}  // namespace row_flags

// Programmer type codes as byte 158 records them; 7 is a program built for a
// third-version portable and never the code of a connected programmer.
inline constexpr std::uint8_t kPortableV3HeaderType = 7;

// Two's complement of the 8-bit sum: the byte that makes bytes + it add up to
// 0 modulo 256.
std::uint8_t balancingByte(std::span<const std::uint8_t> bytes);

// The display text of a program: the slot number as three digits, a space
// and the description, cut to the 32 characters the header holds.
std::string slotDisplayText(int slotNumber, std::string_view description);

class SlotHeader {
  public:
    static constexpr std::size_t kSize = 240;
    // Display text as written (32) and as read back (33, byte 38 included).
    static constexpr std::size_t kDisplayWidth = 32;
    static constexpr std::size_t kDisplayReadWidth = 33;
    static constexpr std::size_t kFileNameWidth = 20;
    static constexpr std::size_t kEepromFileNameWidth = 12;
    static constexpr std::size_t kClassicDeviceNameWidth = 12;
    static constexpr std::size_t kExtendedDeviceNameWidth = 14;
    static constexpr std::size_t kUserRowFileNameWidth = 14;
    // Count limit meaning "unlimited".
    static constexpr std::uint16_t kNoCountLimit = 0xFFFF;

    using Bytes = std::array<std::uint8_t, kSize>;

    // Every byte 0xFF, as a header starts before any field is written.
    SlotHeader();
    explicit SlotHeader(const Bytes& bytes) : b_(bytes) {}
    // The first 240 bytes; throws std::invalid_argument when fewer are given.
    static SlotHeader fromBytes(std::span<const std::uint8_t> bytes);

    // The header a deleted slot keeps: chain and size as before, "Empty" as
    // its text, the red-flash repeat count, everything else 0xFF, balanced.
    static SlotHeader emptySlot(std::uint16_t nextSlotAddress, std::uint16_t slotPages,
                                std::uint8_t redFlashRepeats);

    const Bytes& bytes() const { return b_; }
    bool operator==(const SlotHeader&) const = default;

    // --- Fields of both layouts ---
    // DataFlash page of the next slot's header (0xFFFF on one-slot types).
    std::uint16_t nextSlotAddress() const { return get16(0); }
    void setNextSlotAddress(std::uint16_t page) { put16(0, page); }
    // Byte 2 is 0 in a program; anything else ends the chain.
    bool isProgram() const { return b_[2] == 0; }
    std::uint8_t chainMarker() const { return b_[2]; }
    void setChainMarker(std::uint8_t v) { b_[2] = v; }
    std::uint16_t slotPages() const { return get16(3); }
    void setSlotPages(std::uint16_t pages) { put16(3, pages); }
    // 0 in a program header, 0xFF in an empty-slot header.
    std::uint8_t slotMarker() const { return b_[5]; }
    void setSlotMarker(std::uint8_t v) { b_[5] = v; }
    // Raw display text, bytes 6 to 38 (33 characters, byte 38 never written).
    std::string displayText() const { return text(6, kDisplayReadWidth); }
    // Writes bytes 6 to 37: cut to 32 characters, space padded.
    void setDisplayText(std::string_view s) { putText(6, kDisplayWidth, s); }
    std::string sourceFileName() const { return text(39, kFileNameWidth); }
    void setSourceFileName(std::string_view s) { putText(39, kFileNameWidth, s); }
    std::string eepromFileName() const { return text(71, kEepromFileNameWidth); }
    void setEepromFileName(std::string_view s) { putText(71, kEepromFileNameWidth, s); }
    std::uint8_t redFlashRepeats() const { return b_[83]; }
    void setRedFlashRepeats(std::uint8_t n) { b_[83] = n; }
    std::array<std::uint8_t, 3> signature() const { return {b_[84], b_[85], b_[86]}; }
    void setSignature(const std::array<std::uint8_t, 3>& sig);
    // Six upper-case hex digits ("1E9502").
    std::string signatureText() const;
    // Bytes for Keyfob and Portable, device pages otherwise.
    std::uint32_t flashLength() const { return get24(87); }
    void setFlashLength(std::uint32_t n) { put24(87, n); }
    // EEPROM pages when eepromPageSize() is not 0xFF, bytes otherwise.
    std::uint16_t eepromLength() const { return get16(90); }
    void setEepromLength(std::uint16_t n) { put16(90, n); }
    std::uint8_t lockBits() const { return b_[92]; }
    void setLockBits(std::uint8_t v) { b_[92] = v; }
    // Bytes (24 bits) on the one-slot types SingleV1, SingleV2, Keyfob and
    // KeyfobV3; DataFlash pages (16 bits, byte 98 = 0) on EightWayV1,
    // EightWayV2 and Portable.
    std::uint32_t eepromOffset() const { return get24(96); }
    void setEepromOffset(std::uint32_t v) { put24(96, v); }
    std::uint8_t optionFlags() const { return b_[131]; }
    void setOptionFlags(std::uint8_t v) { b_[131] = v; }
    bool hasOption(std::uint8_t flag) const { return (b_[131] & flag) != 0; }
    std::uint8_t interfaceFlags() const { return b_[132]; }
    void setInterfaceFlags(std::uint8_t v) { b_[132] = v; }
    bool hasInterface(std::uint8_t flag) const { return (b_[132] & flag) != 0; }
    std::uint8_t supplyVoltage() const { return b_[141]; }
    void setSupplyVoltage(std::uint8_t v) { b_[141] = v; }
    std::uint8_t flashChecksum() const { return b_[142]; }
    void setFlashChecksum(std::uint8_t v) { b_[142] = v; }
    // Balances the flash data as stored in the slot.
    void setFlashChecksumFor(std::span<const std::uint8_t> flashData) {
        b_[142] = balancingByte(flashData);
    }
    std::uint8_t firmwareVersion() const { return b_[157]; }
    void setFirmwareVersion(std::uint8_t v) { b_[157] = v; }
    std::uint8_t programmerType() const { return b_[158]; }
    void setProgrammerType(std::uint8_t v) { b_[158] = v; }
    std::uint8_t eepromPageSize() const { return b_[159]; }
    void setEepromPageSize(std::uint8_t v) { b_[159] = v; }
    std::uint8_t userRowMarker() const { return b_[160]; }
    void setUserRowMarker(std::uint8_t v) { b_[160] = v; }
    std::uint8_t bootRowMarker() const { return b_[161]; }
    void setBootRowMarker(std::uint8_t v) { b_[161] = v; }
    // Bytes (24 bits) on SingleV2 and KeyfobV3, DataFlash pages (16 bits)
    // otherwise.
    std::uint32_t bootRowOffset() const { return get24(162); }
    void setBootRowOffset(std::uint32_t v) { put24(162, v); }

    // --- Serial number and count limit ---
    std::uint8_t serialLength() const { return b_[229]; }
    void setSerialLength(std::uint8_t n) { b_[229] = n; }
    std::uint8_t serialFlags() const { return b_[230]; }
    void setSerialFlags(std::uint8_t v) { b_[230] = v; }
    // A serial number is written into each chip (bit 0 of byte 230 clear).
    bool usesSerialNumber() const { return (b_[230] & serial_flags::kNotUsed) == 0; }
    // Bytes 231 and 232 as stored: a little-endian EEPROM address, or in the
    // UPDI family page number (231) and offset in the page (232).
    std::array<std::uint8_t, 2> serialLocation() const { return {b_[231], b_[232]}; }
    void setSerialLocation(std::uint8_t first, std::uint8_t second) {
        b_[231] = first;
        b_[232] = second;
    }
    // Bytes 234 to 237 in the order bit 1 of byte 230 names.
    std::uint32_t serialStart() const;
    void setSerialStart(std::uint32_t v);
    // Big-endian; kNoCountLimit when unlimited.
    std::uint16_t countLimit() const {
        return static_cast<std::uint16_t>((b_[238] << 8) | b_[239]);
    }
    void setCountLimit(std::uint16_t n) {
        b_[238] = static_cast<std::uint8_t>(n >> 8);
        b_[239] = static_cast<std::uint8_t>(n & 0xFF);
    }

    // --- Header checksum ---
    // 233 when a serial number is used (covering 0..232), else 237 (0..236).
    std::size_t checksumOffset() const { return usesSerialNumber() ? 233 : 237; }
    std::uint8_t checksum() const { return b_[checksumOffset()]; }
    // Writes the checksum for the current serial-number flag.
    void recalcChecksum();
    bool checksumValid() const;

    // --- Layout ---
    bool isExtended() const { return hasOption(option_flags::kExtendedLayout); }
    // The device name of whichever layout the header uses.
    std::string deviceName() const;
    // Number of fuse bytes to program, byte 102 in both layouts.
    std::uint8_t fuseCount() const { return b_[102]; }
    void setFuseCount(std::uint8_t n) { b_[102] = n; }

    // --- Classic layout ---
    enum class Fuse : std::uint8_t { Low = 0, High = 1, Extended = 2 };
    std::string classicDeviceName() const { return text(59, kClassicDeviceNameWidth); }
    void setClassicDeviceName(std::string_view s) { putText(59, kClassicDeviceNameWidth, s); }
    std::uint8_t speedCode() const { return b_[99]; }
    void setSpeedCode(std::uint8_t v) { b_[99] = v; }
    std::uint8_t classicProgramFlags() const { return b_[100]; }
    void setClassicProgramFlags(std::uint8_t v) { b_[100] = v; }
    std::uint8_t pageSizeCode() const { return b_[101]; }
    void setPageSizeCode(std::uint8_t v) { b_[101] = v; }
    std::array<std::uint8_t, 4> fuseWriteInstruction(Fuse f) const;
    void setFuseWriteInstruction(Fuse f, const std::array<std::uint8_t, 4>& ins);
    std::uint8_t fuseValue(Fuse f) const { return b_[116 + static_cast<std::size_t>(f)]; }
    void setFuseValue(Fuse f, std::uint8_t v) { b_[116 + static_cast<std::size_t>(f)] = v; }
    // Three instruction bytes and the expected value.
    std::array<std::uint8_t, 4> fuseReadInstruction(Fuse f) const;
    void setFuseReadInstruction(Fuse f, const std::array<std::uint8_t, 4>& ins);
    std::uint8_t lowFuseVerifyMask() const { return b_[133]; }
    void setLowFuseVerifyMask(std::uint8_t v) { b_[133] = v; }
    std::uint8_t eraseTime() const { return b_[136]; }
    void setEraseTime(std::uint8_t v) { b_[136] = v; }
    std::uint8_t flashWriteTime() const { return b_[137]; }
    // Writes both copies of the flash write time (bytes 137 and 139).
    void setFlashWriteTime(std::uint8_t v) {
        b_[137] = v;
        b_[139] = v;
    }
    std::uint8_t eepromWriteTime() const { return b_[138]; }
    void setEepromWriteTime(std::uint8_t v) { b_[138] = v; }
    std::array<std::uint8_t, 3> secondSignature() const { return {b_[143], b_[144], b_[145]}; }
    void setSecondSignature(const std::array<std::uint8_t, 3>& sig);
    std::uint8_t devicePageSizeLow() const { return b_[146]; }
    void setDevicePageSizeLow(std::uint8_t v) { b_[146] = v; }

    // --- Extended layout ---
    std::array<std::uint8_t, 6> fuseBytes() const;
    void setFuseBytes(const std::array<std::uint8_t, 6>& fuses);
    std::uint8_t deviceEepromPageSize() const { return b_[65]; }
    void setDeviceEepromPageSize(std::uint8_t v) { b_[65] = v; }
    std::uint16_t devicePageSize() const { return get16(66); }
    void setDevicePageSize(std::uint16_t v) { put16(66, v); }
    // Bytes (24 bits) on SingleV2, DataFlash pages (16 bits) otherwise.
    std::uint32_t xmegaBootOffset() const { return get24(68); }
    void setXmegaBootOffset(std::uint32_t v) { put24(68, v); }
    // Bytes (24 bits) on SingleV2 and KeyfobV3, DataFlash pages (16 bits)
    // otherwise.
    std::uint32_t userRowOffset() const { return get24(93); }
    void setUserRowOffset(std::uint32_t v) { put24(93, v); }
    std::uint16_t flashPages() const { return get16(99); }
    void setFlashPages(std::uint16_t n) { put16(99, n); }
    std::uint8_t eepromPages() const { return b_[101]; }
    void setEepromPages(std::uint8_t n) { b_[101] = n; }
    std::uint8_t xmegaBootPages() const { return b_[103]; }
    void setXmegaBootPages(std::uint8_t n) { b_[103] = n; }
    // The application and boot section checksums as the loader has always
    // stored them: each written as a 4-byte big-endian number, the second
    // over the last byte of the first and the device name over the last byte
    // of the second. What remains is 0, the upper 16 bits of the application
    // checksum, 0, the upper 16 bits of the boot checksum (bytes 104..109).
    void setXmegaSectionChecksums(std::uint32_t application, std::uint32_t boot);
    std::array<std::uint8_t, 6> xmegaSectionChecksumBytes() const;
    std::string extendedDeviceName() const { return text(110, kExtendedDeviceNameWidth); }
    void setExtendedDeviceName(std::string_view s) { putText(110, kExtendedDeviceNameWidth, s); }
    std::uint8_t extendedProgramFlags() const { return b_[133]; }
    void setExtendedProgramFlags(std::uint8_t v) { b_[133] = v; }
    std::uint8_t interfaceClock() const { return b_[134]; }
    void setInterfaceClock(std::uint8_t v) { b_[134] = v; }
    // PDI address of the boot section (0x800000 + flash size).
    std::uint32_t bootSectionAddress() const { return get24(135); }
    void setBootSectionAddress(std::uint32_t v) { put24(135, v); }
    // UPDI FUSE6..FUSE8; byte 138 is FUSEBYTE6 on an Xmega with six fuses.
    std::array<std::uint8_t, 3> upperFuseBytes() const { return {b_[138], b_[139], b_[140]}; }
    void setUpperFuseBytes(const std::array<std::uint8_t, 3>& fuses);
    std::string userRowFileName() const { return text(143, kUserRowFileNameWidth); }
    void setUserRowFileName(std::string_view s) { putText(143, kUserRowFileNameWidth, s); }
    std::uint8_t rowFlags() const { return b_[165]; }
    void setRowFlags(std::uint8_t v) { b_[165] = v; }

  private:
    std::uint16_t get16(std::size_t at) const {
        return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8));
    }
    void put16(std::size_t at, std::uint16_t v) {
        b_[at] = static_cast<std::uint8_t>(v & 0xFF);
        b_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::uint32_t get24(std::size_t at) const {
        return static_cast<std::uint32_t>(b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16));
    }
    void put24(std::size_t at, std::uint32_t v) {
        b_[at] = static_cast<std::uint8_t>(v & 0xFF);
        b_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        b_[at + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    }
    std::string text(std::size_t at, std::size_t width) const;
    void putText(std::size_t at, std::size_t width, std::string_view s);

    Bytes b_;
};

// Recomputes the checksum of the header at headerAddress inside a
// whole-programmer image, by that header's own serial-number flag.
void recalcChecksum(files::MemoryImage& image, std::uint32_t headerAddress);

// Converts the next-slot addresses of a whole-programmer image to the page
// unit a portable programmer needs: 258 -> 1032 when isAt45db641 is set,
// 1032 -> 258 when it is clear, every header rebalanced. slotSizeBytes is the
// portable's slot size. False (image untouched) when the first next-slot
// address is neither 258 nor 1032.
bool convertPortablePageUnits(files::MemoryImage& image, bool isAt45db641,
                              std::uint32_t slotSizeBytes);
// Bytes one page of a portable image's next-slot addresses stands for: 1024
// when its first next-slot address is 258, else 256.
std::uint32_t portableImagePageBytes(const files::MemoryImage& image);

// 24-bit checksum of a flash range taken as little-endian words, as the
// Xmega programs store per section.
std::uint32_t xmegaSectionChecksum(std::span<const std::uint8_t> flash);

}  // namespace drumlo::storage
