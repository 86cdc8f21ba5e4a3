/*
 * Builds the fixed table of board kinds and finds kinds by name. make derives most fields from a
 * few facts. The signature fixes the microcontroller flash and page sizes, the DataFlash page size
 * fixes addressing and write style, and maker and device id 1F AA mark the first keyfob.
 */
#include "sim/programmer_kinds.h"

namespace drumlo::sim {

namespace {

// Microcontrollers: ATmega8515 in the first and second handhelds and the
// first keyfob, ATmega162 in version 3 handhelds, ATmega328PB in the version 3
// keyfob, ATmega128 in the portable.
constexpr std::uint8_t kMega8515[3] = {0x1E, 0x93, 0x06};
constexpr std::uint8_t kMega162[3] = {0x1E, 0x94, 0x04};
constexpr std::uint8_t kMega328pb[3] = {0x1E, 0x95, 0x16};
constexpr std::uint8_t kMega128[3] = {0x1E, 0x97, 0x02};

BoardKind make(const char* name, const std::uint8_t (&sig)[3], std::uint8_t maker,
               std::uint8_t device, std::uint8_t variant, std::uint8_t fw, std::uint32_t pageBytes,
               std::uint32_t storageBytes, std::uint8_t density, int polls) {
    BoardKind k{};
    k.name = name;
    for (int i = 0; i < 3; ++i) k.signature[i] = sig[i];
    const bool mega128 = sig[2] == 0x02;
    const bool mega8515 = sig[2] == 0x06;
    // Third signature byte 0x02 gives 128 KB flash with 256-byte pages and 0x06 gives 8 KB with
    // 64-byte pages. 0x04 gives 16 KB and any other byte gives 32 KB, both with 128-byte pages.
    k.avrFlashBytes = mega128 ? 0x20000 : mega8515 ? 0x2000 : sig[2] == 0x04 ? 0x4000 : 0x8000;
    k.avrPageBytes = mega128 ? 256 : mega8515 ? 64 : 128;
    k.flashMaker = maker;
    k.flashDevice = device;
    k.variant = variant;
    k.firmwareVersion = fw;
    k.pageBytes = pageBytes;
    k.pageAndOffsetAddress = pageBytes == 264;
    // Example: 0x84000 bytes of 264-byte pages is 2048 pages.
    k.pages = storageBytes / pageBytes;
    k.halfPageWrites = pageBytes == 512;
    k.keyfobEeprom = maker == 0x1F && device == 0xAA;
    k.densityBits = density;
    k.chipErasePolls = polls;
    return k;
}

}  // namespace

// The table is built on the first call and then shared; it is const, so the pointers findKind
// returns stay valid.
const std::vector<BoardKind>& allKinds() {
    // AT45 density bits: 021 0x14, 041 0x1C, 161 0x2C, 321 0x34, 642 0x3C.
    static const std::vector<BoardKind> kKinds{
        make("single-v1", kMega8515, 0x1F, 0x23, 0, 0xC1, 264, 0x42000, 0x14, 2),
        make("single-v2", kMega8515, 0x1F, 0x24, 0, 0xC1, 264, 0x84000, 0x1C, 2),
        make("single-v3", kMega162, 0x1F, 0x24, 0, 0xB7, 264, 0x84000, 0x1C, 2),
        make("8way-v1", kMega8515, 0x1F, 0x26, 0, 0xC1, 512, 0x200000, 0x2C, 3),
        make("8way-v2", kMega8515, 0x1F, 0x27, 0, 0xC1, 512, 0x400000, 0x34, 4),
        make("8way-v3", kMega162, 0x1F, 0x27, 0, 0xB7, 512, 0x400000, 0x34, 4),
        make("keyfob", kMega8515, 0x1F, 0xAA, 0, 0x13, 256, 0x10000, 0x0C, 1),
        make("keyfob-v3", kMega328pb, 0x1F, 0x23, 6, 0x20, 264, 0x42000, 0x14, 2),
        make("portable", kMega128, 0x1F, 0x28, 12, 0x82, 256, 0x800000, 0x3C, 40),
        make("portable-v3", kMega128, 0x1F, 0x38, 13, 0x82, 256, 0x800000, 0x3C, 40),
    };
    return kKinds;
}

const BoardKind* findKind(std::string_view name) {
    for (const auto& k : allKinds()) {
        if (k.name == name) return &k;
    }
    // An unknown name gives nullptr.
    return nullptr;
}

}  // namespace drumlo::sim
