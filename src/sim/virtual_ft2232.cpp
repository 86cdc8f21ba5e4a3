/*
 * Models a dual-channel interface chip in front of a ProgrammerBoard. Writes feed the MPSSE engine
 * only as far as the command buffer has room, reads drain its answer queue and let it run on, and
 * an in-memory EEPROM image holds the IDs and USB strings under a rolling checksum. Modelled time
 * advances only through empty polls (the latency timer) and the engine's wire time. A stray-byte
 * fault is armed by setBitMode and survives exactly one answer purge.
 */
#include "sim/virtual_ft2232.h"

#include <algorithm>

#include "sim/programmer_board.h"

namespace drumlo::sim {

using link::FtdiChip;
using link::UsbStatus;

namespace {

// Buffer sizes of one channel (FT2232D and FT2232H datasheets).
constexpr std::size_t kDCommandBuffer = 384;
constexpr std::size_t kDAnswerBuffer = 128;
constexpr std::size_t kHBuffer = 4096;

// What the virtual chip leaves behind a purge when told to show a stray byte.
constexpr std::uint8_t kStray = 0x31;

}  // namespace

VirtualFt2232::VirtualFt2232(FtdiChip chip, std::size_t eepromWords, std::uint16_t productId,
                             ProgrammerBoard& board)
    : chip_(chip), engine_(board), eeprom_(eepromWords, 0) {
    // The engine's answer limit is the chip's answer buffer: 128 bytes on a D, 4096 on an H.
    engine_.setAnswerLimit(answerBufferBytes());
    engine_.setHighSpeed(chip == FtdiChip::Ft2232h);
    // The image the vendor's configuration tool writes for a dual-channel
    // interface: vendor, product, release, power, then the strings.
    eeprom_[1] = 0x0403;
    eeprom_[kProductWord] = productId;
    eeprom_[3] = chip == FtdiChip::Ft2232h ? 0x0700 : 0x0500;
    eeprom_[4] = 0x3280;  // bus powered, 100 mA
    // Words 1 to 4 are set before the strings so that the checksum writeStrings renews covers
    // them.
    writeStrings("FTDI", "Dual RS232", "ZOQ");
}

void VirtualFt2232::writeStrings(std::string_view manufacturer, std::string_view product,
                                 std::string_view serial) {
    constexpr std::size_t kFirstString = 0x1A;
    // The string area runs to the checksum word of a 64-word part.
    for (std::size_t w = kManufacturerSlot / 2; w < 63 && w < eeprom_.size(); ++w) {
        // Clears the three slot words (7 to 9) and words 13 to 62, leaving 10 to 12 as they were
        // and word 63 for the checksum; on a 128-word part the loop still stops at 62.
        if (w >= kFirstString / 2 || w <= kSerialSlot / 2) eeprom_[w] = 0;
    }
    std::size_t at = kFirstString;
    // Each string is placed right after the previous one, so one left out moves the later ones up;
    // its slot stays zero, which readString reads as absent.
    if (!manufacturer.empty()) putString(kManufacturerSlot, at, manufacturer);
    if (!product.empty()) putString(kProductSlot, at, product);
    if (!serial.empty()) putString(kSerialSlot, at, serial);
    renewChecksum();
}

bool VirtualFt2232::readString(std::size_t slotByte, std::string& text) const {
    auto byteAt = [this](std::size_t byte) -> std::uint8_t {
        // The word index wraps on the image size, as the chip's mirrored addresses do.
        const std::uint16_t w = eeprom_[(byte / 2) % eeprom_.size()];
        return static_cast<std::uint8_t>((byte & 1) != 0 ? w >> 8 : w & 0xFF);
    };
    const std::size_t at = byteAt(slotByte) & 0x7F;
    const std::size_t length = byteAt(slotByte + 1);
    text.clear();
    // A string counts only if its slot points somewhere nonzero and the target repeats the slot's
    // length and starts with descriptor type 3, the USB string descriptor header.
    if (at == 0 || length < 2 || byteAt(at) != length || byteAt(at + 1) != 0x03) return false;
    // Characters take two bytes each and only the low byte is kept: for "ZOQ" the length is 8 and
    // i runs 2, 4, 6.
    for (std::size_t i = 2; i + 1 < length; i += 2)
        text.push_back(static_cast<char>(byteAt(at + i)));
    return true;
}

void VirtualFt2232::putString(std::size_t slotByte, std::size_t& at, std::string_view text) {
    auto setByte = [this](std::size_t byte, std::uint8_t v) {
        auto& w = eeprom_[byte / 2];
        w = (byte & 1) != 0 ? static_cast<std::uint16_t>((w & 0x00FF) | (v << 8))
                            : static_cast<std::uint16_t>((w & 0xFF00) | v);
    };
    // The length includes the two header bytes: "FTDI" gives 2 + 8 = 10.
    const auto length = static_cast<std::uint8_t>(2 + 2 * text.size());
    // The pointer byte carries 0x80 on top of the byte offset, which readString masks off: the
    // first string at 0x1A is stored as 0x9A.
    setByte(slotByte, static_cast<std::uint8_t>(0x80 | at));
    setByte(slotByte + 1, length);
    setByte(at, length);
    setByte(at + 1, 0x03);
    for (std::size_t i = 0; i < text.size(); ++i) {
        setByte(at + 2 + 2 * i, static_cast<std::uint8_t>(text[i]));
        setByte(at + 3 + 2 * i, 0);
    }
    // After "FTDI" (10 bytes) from 0x1A, the next string starts at 0x24.
    at += length;
}

void VirtualFt2232::renewChecksum() {
    std::uint16_t checksum = 0xAAAA;
    // Every word but the last is XORed in, then the sum is rotated left by one bit; the result
    // goes in the last word, 63 or 127 by part size.
    for (std::size_t i = 0; i + 1 < eeprom_.size(); ++i) {
        checksum = static_cast<std::uint16_t>(checksum ^ eeprom_[i]);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    eeprom_.back() = checksum;
}

void VirtualFt2232::setProductId(std::uint16_t productId) {
    eeprom_[kProductWord] = productId;
    renewChecksum();
}

std::size_t VirtualFt2232::commandBufferBytes() const {
    return chip_ == FtdiChip::Ft2232h ? kHBuffer : kDCommandBuffer;
}

std::size_t VirtualFt2232::answerBufferBytes() const {
    return chip_ == FtdiChip::Ft2232h ? kHBuffer : kDAnswerBuffer;
}

void VirtualFt2232::reset() {
    engine_.setBitMode(0);
    engine_.purge();
    // Clearing the flag keeps a stray byte armed before the plug-in from appearing after it.
    strayPending_ = false;
}

void VirtualFt2232::setBitMode(std::uint8_t mode) {
    engine_.setBitMode(mode);
    // The stray byte is on its way when MPSSE starts and lands after a purge
    // that follows at once; only reading up to a known echo gets past it.
    strayPending_ = faults.strayByte && engine_.mpsse();
    // The byte is queued now and queued again by the next purgeAnswers, so a purge right after
    // entering MPSSE still leaves it waiting.
    if (strayPending_) engine_.rx().push_back(kStray);
}

UsbStatus VirtualFt2232::writeSome(std::span<const std::uint8_t> data, std::size_t& taken) {
    taken = 0;
    if (!engine_.mpsse()) {
        // Outside MPSSE the bytes go out as serial data.
        taken = data.size();
        return UsbStatus::Ok;
    }
    // Bytes go in only while the command buffer has room; the engine may execute some during
    // write, so the loop can take more than one batch. taken can end short of data.size() with
    // status Ok, and the caller sends the rest later.
    while (taken < data.size()) {
        const std::size_t room = commandBufferBytes() - engine_.pendingBytes();
        if (room == 0) break;
        const std::size_t n = std::min(room, data.size() - taken);
        engine_.write(data.subspan(taken, n));
        taken += n;
    }
    return UsbStatus::Ok;
}

UsbStatus VirtualFt2232::readSome(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    auto& rx = engine_.rx();
    while (got < buffer.size() && !rx.empty()) {
        // After each batch the engine runs again, so commands held back by a full answer buffer
        // can add answers within the same call.
        while (got < buffer.size() && !rx.empty()) {
            buffer[got++] = rx.front();
            rx.pop_front();
        }
        engine_.run();  // room in the answer buffer lets the chip go on
    }
    // Only an empty read costs a latency period; a read that got bytes adds no idle time.
    if (got == 0) idleMs_ += latency_;
    return UsbStatus::Ok;
}

UsbStatus VirtualFt2232::purge() {
    purgeCommands();
    purgeAnswers();
    return UsbStatus::Ok;
}

void VirtualFt2232::purgeCommands() {
    engine_.purgeCommands();
}

void VirtualFt2232::purgeAnswers() {
    engine_.purgeAnswers();
    if (strayPending_) engine_.rx().push_back(kStray);
    strayPending_ = false;
}

UsbStatus VirtualFt2232::readEepromWord(std::uint8_t address, std::uint16_t& value) {
    // On a 64-word part, address 70 reads word 6.
    value = eeprom_[address % eeprom_.size()];
    return UsbStatus::Ok;
}

UsbStatus VirtualFt2232::writeEepromWord(std::uint8_t address, std::uint16_t value) {
    // Writes land as given, with no checksum renewal, so a host changing a word writes the
    // checksum word itself.
    if (faults.productIdWriteFails) return UsbStatus::EepromWriteFailed;
    eeprom_[address % eeprom_.size()] = value;
    return UsbStatus::Ok;
}

std::int64_t VirtualFt2232::nowMs() {
    // Two empty polls at 16 ms and 2500 microseconds of wire time give 32 + 2.5, truncated to 34.
    return static_cast<std::int64_t>(idleMs_ + engine_.wireMicroseconds() / 1000.0);
}

}  // namespace drumlo::sim
