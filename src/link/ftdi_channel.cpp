#include "link/ftdi_channel.h"

#include <algorithm>
#include <array>
#include <vector>

namespace drumlo::link {

namespace {

// Writes go out in slices of this size; it is also the largest bulk
// transfer that stays one request on every host.
constexpr std::size_t kSlice = 4096;

constexpr std::uint8_t kBadCommand = 0xAA;
constexpr std::uint8_t kBadCommandEcho = 0xFA;
constexpr std::uint8_t kSendImmediate = 0x87;
// Bytes that may come before the echo: leftovers of the bit-mode change.
constexpr int kSyncSlack = 64;
// FT2232H only: divide-by-5 on (12 MHz base), adaptive clocking off,
// three-phase clocking off.
constexpr std::array<std::uint8_t, 3> kHighSpeedClockState{0x8B, 0x97, 0x8D};

}  // namespace

UsbStatus FtdiChannel::drain() {
    std::array<std::uint8_t, kSlice> chunk{};
    std::size_t n = 0;
    const UsbStatus st = port_.readSome(chunk, n);
    answers_.insert(answers_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    return st;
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
        if (taken == slice.size()) continue;
        // The chip stopped taking commands: its answer buffer is full.
        // Collecting what it has lets it go on.
        st = drain();
        if (st != UsbStatus::Ok) return st;
        if (pastDeadline(deadline)) return UsbStatus::IoError;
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
    waiting = answers_.size();
    return UsbStatus::Ok;
}

UsbStatus FtdiChannel::synchronise() {
    answers_.clear();
    UsbStatus st = port_.purge();
    if (st != UsbStatus::Ok) return st;
    const std::int64_t normal = timeoutMs_;
    timeoutMs_ = kSyncTimeoutMs;
    const std::int64_t deadline = port_.nowMs() + kSyncTimeoutMs;
    std::size_t written = 0;
    const std::array<std::uint8_t, 2> probe{kBadCommand, kSendImmediate};
    st = write(probe, written);
    std::uint8_t previous = 0;
    bool echoed = false;
    for (int i = 0; st == UsbStatus::Ok && i < kSyncSlack + 2 && !echoed; ++i) {
        std::uint8_t b = 0;
        std::size_t got = 0;
        st = read(std::span<std::uint8_t>(&b, 1), got);
        echoed = st == UsbStatus::Ok && previous == kBadCommandEcho && b == kBadCommand;
        previous = b;
        if (!echoed && pastDeadline(deadline)) st = UsbStatus::IoError;
    }
    timeoutMs_ = normal;
    if (st != UsbStatus::Ok) return st;
    if (!echoed) return UsbStatus::OtherError;
    if (port_.chip() != FtdiChip::Ft2232h) return UsbStatus::Ok;
    return write(kHighSpeedClockState, written);
}

UsbStatus FtdiChannel::readProductId(std::uint16_t& productId) {
    return port_.readEepromWord(EepromImage::kProductWord, productId) == UsbStatus::Ok
               ? UsbStatus::Ok
               : UsbStatus::EepromReadFailed;
}

UsbStatus FtdiChannel::readEepromImage(EepromImage& image) {
    std::vector<std::uint16_t> words(EepromImage::kWordsRead);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (port_.readEepromWord(static_cast<std::uint8_t>(i), words[i]) != UsbStatus::Ok) {
            return UsbStatus::EepromReadFailed;
        }
    }
    image = judgeEeprom(std::move(words));
    return UsbStatus::Ok;
}

namespace {

// Writes word 2 and the checksum (in that order, as a change always does),
// then reads both back.
UsbStatus writeProductPair(FtdiPort& port, std::uint16_t product, std::uint8_t checksumAddress,
                           std::uint16_t checksum) {
    std::uint16_t productBack = 0;
    std::uint16_t checksumBack = 0;
    if (port.writeEepromWord(EepromImage::kProductWord, product) == UsbStatus::Ok &&
        port.writeEepromWord(checksumAddress, checksum) == UsbStatus::Ok &&
        port.readEepromWord(EepromImage::kProductWord, productBack) == UsbStatus::Ok &&
        port.readEepromWord(checksumAddress, checksumBack) == UsbStatus::Ok &&
        productBack == product && checksumBack == checksum) {
        return UsbStatus::Ok;
    }
    return UsbStatus::EepromWriteFailed;
}

std::uint16_t checksumWith(std::vector<std::uint16_t> words, std::size_t size,
                           std::uint16_t product) {
    words[EepromImage::kProductWord] = product;
    return ftdiEepromChecksum(std::span<const std::uint16_t>(words.data(), size - 1));
}

}  // namespace

UsbStatus FtdiChannel::programProductId(std::uint16_t productId) {
    EepromImage image;
    if (readEepromImage(image) != UsbStatus::Ok) return UsbStatus::EepromReadFailed;
    // The size comes from the checksum, not from a guess: writing the
    // checksum of a 128-word part into a 93C46 would land on word 63.
    if (!image.changeable(port_.chip()) || !knownProductId(productId)) {
        return UsbStatus::EepromNotRecognised;
    }
    if (image.productId() == productId) return UsbStatus::Ok;
    const std::size_t size = image.size;
    const auto checksumAddress = static_cast<std::uint8_t>(size - 1);
    const std::uint16_t oldProduct = image.productId();
    const std::uint16_t oldChecksum = image.words[size - 1];
    if (writeProductPair(port_, productId, checksumAddress,
                         checksumWith(image.words, size, productId)) == UsbStatus::Ok) {
        return UsbStatus::Ok;
    }
    // Put the old pair back so the interface keeps a valid image (and with
    // it its serial number) if the chip still takes writes.
    writeProductPair(port_, oldProduct, checksumAddress, oldChecksum);
    return UsbStatus::EepromWriteFailed;
}

UsbStatus FtdiChannel::finishProductIdChange() {
    EepromImage image;
    if (readEepromImage(image) != UsbStatus::Ok) return UsbStatus::EepromReadFailed;
    if (!image.cutShort) return UsbStatus::EepromNotRecognised;
    const std::size_t size = image.cutShortSize;
    const auto checksumAddress = static_cast<std::uint8_t>(size - 1);
    const std::uint16_t checksum = checksumWith(image.words, size, image.productId());
    std::uint16_t back = 0;
    if (port_.writeEepromWord(checksumAddress, checksum) != UsbStatus::Ok ||
        port_.readEepromWord(checksumAddress, back) != UsbStatus::Ok || back != checksum) {
        return UsbStatus::EepromWriteFailed;
    }
    return UsbStatus::Ok;
}

}  // namespace drumlo::link
