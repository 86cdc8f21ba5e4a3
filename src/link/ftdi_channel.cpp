#include "link/ftdi_channel.h"

#include <algorithm>
#include <array>
#include <vector>

namespace drumlo::link {

namespace {

// Writes go out in slices of this size, each followed by collecting the
// answers it produced; it is also the largest bulk transfer that stays one
// request on every host.
constexpr std::size_t kSlice = 4096;

constexpr std::uint8_t kBadCommand = 0xAA;
constexpr std::uint8_t kBadCommandEcho = 0xFA;
// Bytes that may come before the echo: leftovers of the bit-mode change.
constexpr int kSyncSlack = 64;
// FT2232H only: divide-by-5 on (12 MHz base), adaptive clocking off,
// three-phase clocking off.
constexpr std::array<std::uint8_t, 3> kHighSpeedClockState{0x8B, 0x97, 0x8D};

constexpr std::uint16_t kFtdiVendor = 0x0403;
constexpr std::uint8_t kVendorWord = 1;
constexpr std::uint8_t kProductWord = 2;
constexpr std::uint8_t kReleaseWord = 3;
constexpr std::size_t kLargestEeprom = 128;
constexpr std::size_t kSmallEeprom = 64;

bool knownProductId(std::uint16_t id) {
    return id == 0x6001 || id == 0x6010;
}

// High byte of the device release the chip reports: 0x05 FT2232C/D, 0x07
// FT2232H.
std::uint8_t releaseOf(FtdiChip chip) {
    return chip == FtdiChip::Ft2232h ? 0x07 : 0x05;
}

bool checksumValid(const std::vector<std::uint16_t>& words, std::size_t size) {
    return ftdiEepromChecksum(std::span<const std::uint16_t>(words.data(), size - 1)) ==
           words[size - 1];
}

bool mirrored(const std::vector<std::uint16_t>& words) {
    return std::equal(words.begin(), words.begin() + kSmallEeprom, words.begin() + kSmallEeprom);
}

}  // namespace

std::uint16_t ftdiEepromChecksum(std::span<const std::uint16_t> wordsBeforeChecksum) {
    std::uint16_t checksum = 0xAAAA;
    for (const std::uint16_t word : wordsBeforeChecksum) {
        checksum = static_cast<std::uint16_t>(checksum ^ word);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

UsbStatus FtdiChannel::drain(std::size_t& got) {
    got = 0;
    std::array<std::uint8_t, kSlice> chunk{};
    for (;;) {
        std::size_t n = 0;
        const UsbStatus st = port_.readSome(chunk, n);
        if (st != UsbStatus::Ok) return st;
        if (n == 0) return UsbStatus::Ok;
        answers_.insert(answers_.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(n));
        got += n;
    }
}

UsbStatus FtdiChannel::write(std::span<const std::uint8_t> data, std::size_t& written) {
    written = 0;
    const std::int64_t deadline = port_.nowMs() + timeoutMs_;
    while (written < data.size()) {
        const auto slice = data.subspan(written, std::min(kSlice, data.size() - written));
        std::size_t taken = 0;
        UsbStatus st = port_.writeSome(slice, taken);
        if (st != UsbStatus::Ok) return st;
        written += taken;
        std::size_t collected = 0;
        st = drain(collected);
        if (st != UsbStatus::Ok) return st;
        if (written < data.size() && pastDeadline(deadline)) return UsbStatus::IoError;
    }
    return UsbStatus::Ok;
}

UsbStatus FtdiChannel::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    const std::int64_t deadline = port_.nowMs() + timeoutMs_;
    for (;;) {
        while (got < buffer.size() && !answers_.empty()) {
            buffer[got++] = answers_.front();
            answers_.pop_front();
        }
        if (got == buffer.size()) return UsbStatus::Ok;
        std::size_t n = 0;
        const UsbStatus st = port_.readSome(buffer.subspan(got), n);
        if (st != UsbStatus::Ok) return st;
        got += n;
        if (got < buffer.size() && pastDeadline(deadline)) return UsbStatus::IoError;
    }
}

UsbStatus FtdiChannel::queued(std::size_t& waiting) {
    std::size_t collected = 0;
    const UsbStatus st = drain(collected);
    waiting = answers_.size();
    return st;
}

UsbStatus FtdiChannel::synchronise() {
    answers_.clear();
    UsbStatus st = port_.purge();
    if (st != UsbStatus::Ok) return st;
    std::size_t written = 0;
    const std::array<std::uint8_t, 1> probe{kBadCommand};
    st = write(probe, written);
    if (st != UsbStatus::Ok) return st;
    std::uint8_t previous = 0;
    for (int i = 0; i < kSyncSlack + 2; ++i) {
        std::uint8_t b = 0;
        std::size_t got = 0;
        st = read(std::span<std::uint8_t>(&b, 1), got);
        if (st != UsbStatus::Ok) return st;
        if (previous == kBadCommandEcho && b == kBadCommand) {
            if (port_.chip() != FtdiChip::Ft2232h) return UsbStatus::Ok;
            return write(kHighSpeedClockState, written);
        }
        previous = b;
    }
    return UsbStatus::OtherError;
}

UsbStatus FtdiChannel::readProductId(std::uint16_t& productId) {
    return port_.readEepromWord(kProductWord, productId) == UsbStatus::Ok
               ? UsbStatus::Ok
               : UsbStatus::EepromReadFailed;
}

UsbStatus FtdiChannel::programProductId(std::uint16_t productId) {
    std::vector<std::uint16_t> words(kLargestEeprom);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (port_.readEepromWord(static_cast<std::uint8_t>(i), words[i]) != UsbStatus::Ok) {
            return UsbStatus::EepromReadFailed;
        }
    }
    // The size comes from the checksum, not from a guess: writing the
    // checksum of a 128-word part into a 93C46 would land on word 63.
    const bool small = checksumValid(words, kSmallEeprom);
    const bool large = checksumValid(words, kLargestEeprom);
    if (small == large || (large && mirrored(words))) return UsbStatus::EepromNotRecognised;
    const std::size_t size = small ? kSmallEeprom : kLargestEeprom;
    if (words[kVendorWord] != kFtdiVendor || !knownProductId(words[kProductWord]) ||
        !knownProductId(productId) || (words[kReleaseWord] >> 8) != releaseOf(port_.chip())) {
        return UsbStatus::EepromNotRecognised;
    }
    if (words[kProductWord] == productId) return UsbStatus::Ok;

    const std::uint16_t oldProduct = words[kProductWord];
    const std::uint16_t oldChecksum = words[size - 1];
    words[kProductWord] = productId;
    const std::uint16_t checksum =
        ftdiEepromChecksum(std::span<const std::uint16_t>(words.data(), size - 1));
    const auto checksumAddress = static_cast<std::uint8_t>(size - 1);
    std::uint16_t product = 0;
    std::uint16_t stored = 0;
    if (port_.writeEepromWord(kProductWord, productId) == UsbStatus::Ok &&
        port_.writeEepromWord(checksumAddress, checksum) == UsbStatus::Ok &&
        port_.readEepromWord(kProductWord, product) == UsbStatus::Ok &&
        port_.readEepromWord(checksumAddress, stored) == UsbStatus::Ok && product == productId &&
        stored == checksum) {
        return UsbStatus::Ok;
    }
    // Put the old pair back so the interface keeps a valid image (and with
    // it its serial number) if the chip still takes writes.
    port_.writeEepromWord(kProductWord, oldProduct);
    port_.writeEepromWord(checksumAddress, oldChecksum);
    return UsbStatus::EepromWriteFailed;
}

}  // namespace drumlo::link
