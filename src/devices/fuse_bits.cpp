/*
 * Converts fuse and lock values between hex text, bit text and bytes, and turns a command template
 * plus a hex value into instruction bytes. Bit texts are written most significant bit first, so
 * character 0 is bit 7 in byteToBitText, bitTextToByte and maskFuses. Bad input is reported with
 * an empty string or an empty optional rather than an exception, and the bit helpers ignore
 * positions outside 0..7. A constant legend maps each bit-pattern letter to a fuse name and
 * description, and findFuseLetter searches it linearly.
 */
#include "devices/fuse_bits.h"

#include <array>

#include "common/hex_digit.h"

namespace drumlo::devices {

namespace {

// Indexing with a value from 0 to 15 gives one upper-case digit, so outputs are upper case even
// when the inputs are lower case.
constexpr char kHex[] = "0123456789ABCDEF";

constexpr std::string_view kClock = "Startup Timer & Clock Settings Fuse";
constexpr std::string_view kLock = "Lock Bit.";
constexpr std::string_view kBod = "BrownOut detector trigger-level";
constexpr std::string_view kWdPer = "Watchdog Timeout Period";
constexpr std::string_view kWdWin = "Watchdog Window Timeout Period";

// findFuseLetter returns the first entry with a given letter, so a letter listed twice would hide
// its later entry.
constexpr std::array<FuseLetter, 70> kLegend = {{
    {'A', "CKSEL0", kClock},
    {'B', "CKSEL1", kClock},
    {'C', "CKSEL2", kClock},
    {'D', "RSTDISBL",
     "Used to select pin 1 function as either I/O or RESET.  Note: Setting Reset pin to I/O "
     "will disable further low voltage programming"},
    {'F', "CKSEL3", kClock},
    {'G', "OCDEN", "Enable On-Chip Debugging"},
    {'H', "BODEN", "BrownOut detector enable"},
    {'I', "BODLEVEL", kBod},
    {'J', "INTCAP",
     "When the INTCAP fuse is programmed, internal load capacitors with typical values 50 pF "
     "are connected between XTAL1/XTAL2 and ground."},
    {'K', "SPIEN", "Used to enable disable the In-System Programming capability."},
    {'L', "RCEN", "Use the internal RC oscillator"},
    {'M', "FSTRT", "Fast start-up"},
    {'N', "BOOTRST", "Select reset vector"},
    {'O', "BOOTSZ0", "Select boot size"},
    {'P', "BOOTSZ1", "Select boot size"},
    {'Q', "EESAVE", "EEPROM memory is preserved through the Chip Erase"},
    {'R', "SUT0", "Select start-up time"},
    {'S', "SUT1", "Select start-up time"},
    {'T', "LB1", kLock},
    {'U', "LB2", kLock},
    {'V', "LB3", kLock},
    {'W', "LB4", kLock},
    {'X', "LB5", kLock},
    {'Y', "LB6", kLock},
    {'Z', "JTAGEN", "Enable JTAG"},
    {'!', "CKOPT", "Oscillator options"},
    {'$', "M103C", "ATmega103 compatibility mode"},
    {'+', "WDTON", "Watchdog Timer always on"},
    {'a', "S8515C", "AT90S4414/8515 compatibility mode"},
    {'b', "S8535C", "AT90S4434/8535 compatibility mode"},
    {'c', "PLLCK", "Use PLL for internal clock"},
    {'d', "M161C", "ATmega161 compatibility mode"},
    {'e', "CKDIV8", "Divide Clock by 8"},
    {'f', "CKOUT", "Clock output"},
    {'g', "BODLEVEL0", kBod},
    {'h', "BODLEVEL1", kBod},
    {'i', "BODLEVEL2", kBod},
    {'j', "SPMEN", "Self-programming enable"},
    {'k', "DWEN", "debugWIRE enable"},
    {'l', "PSC2RB", "PSC2 reset behaviour"},
    {'m', "PSC1RB", "PSC1 reset behaviour"},
    {'n', "PSC0RB", "PSC0 reset behaviour"},
    {'o', "PSCRV", "PSCOUT reset value"},
    {'p', "HWBE", "Hardware boot enable"},
    {'r', "PCCRB", "PSC reset behaviour"},
    {'s', "PCCRVA", "PSCOUTnA reset value"},
    {'t', "PCCRVB", "PSCOUTnB reset value"},
    {'u', "BODPD1", "BOD operation in power-down mode"},
    {'v', "BODPD0", "BOD operation in power-down mode"},
    {'w', "BODACT1", "BOD operation in active mode"},
    {'x', "BODACT0", "BOD operation in active mode"},
    {'y', "ULPOSCSEL2", "ULP oscillator frequency"},
    {'z', "ULPOSCSEL1", "ULP oscillator frequency"},
    {'%', "ULPOSCSEL0", "ULP oscillator frequency"},
    {'(', "TOSCSEL", "32.768 kHz timer oscillator pin selection"},
    {')', "DVDSON", "Voltage spike detector enable"},
    {'*', "WDLOCK", "Watchdog Timer lock"},
    {'/', "BLBAT1", "Boot lock bits, application table section"},
    {'-', "BLBAT0", "Boot lock bits, application table section"},
    {'9', "WDPER3", kWdPer},
    {'8', "WDPER2", kWdPer},
    {'7', "WDPER1", kWdPer},
    {'6', "WDPER0", kWdPer},
    {'5', "WDWPER3", kWdWin},
    {'4', "WDWPER2", kWdWin},
    {'3', "WDWPER1", kWdWin},
    {'2', "WDWPER0", kWdWin},
    {'[', "FDACT5", "Fault detection action on timer 5"},
    {']', "FDACT4", "Fault detection action on timer 4"},
    {'^', "CFD", "Disable Clock Failure Detection"},
}};

}  // namespace

std::string hexToBitText(std::string_view hex) {
    std::string out;
    // Each hex digit becomes four bit characters, for example "A" becomes "1010".
    out.reserve(hex.size() * 4);
    for (char c : hex) {
        const int d = hexDigitValue(c);
        // One bad digit discards everything built so far: "EG" gives "".
        if (d < 0) return {};
        for (int b = 3; b >= 0; --b) out += ((d >> b) & 1) ? '1' : '0';
    }
    return out;
}

std::string bitTextToHex(std::string_view bits) {
    for (char c : bits) {
        if (c != '0' && c != '1') return {};
    }
    // Leading zeros bring the length up to a multiple of 4, so "101" becomes "0101" and then "5";
    // an empty input gives an empty output.
    std::string padded(bits.size() % 4 == 0 ? 0 : 4 - bits.size() % 4, '0');
    padded += bits;
    std::string out;
    for (std::size_t i = 0; i < padded.size(); i += 4) {
        int d = 0;
        // Each group of four characters, read left to right, forms one hex digit.
        for (std::size_t j = 0; j < 4; ++j) d = (d << 1) | (padded[i + j] == '1' ? 1 : 0);
        out += kHex[d];
    }
    return out;
}

std::string byteToBitText(std::uint8_t value) {
    // The text starts as all zeros, and only the set bits are written over.
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i) {
        if (bitIsSet(7 - i, value)) out[static_cast<std::size_t>(i)] = '1';
    }
    return out;
}

std::uint8_t bitTextToByte(std::string_view bits) {
    unsigned v = 0;
    // Masking to 0xFF at each step keeps only the last eight characters, so "111100000" gives
    // 0xE0.
    for (char c : bits) v = ((v << 1) | (c == '1' ? 1u : 0u)) & 0xFFu;
    return static_cast<std::uint8_t>(v);
}

bool bitIsSet(int bit, std::uint8_t value) {
    // Positions outside 0..7 report false instead of shifting out of range.
    return bit >= 0 && bit <= 7 && ((value >> bit) & 1u) != 0;
}

std::uint8_t setBit(std::uint8_t value, int bit) {
    // Out-of-range positions leave the value unchanged.
    if (bit < 0 || bit > 7) return value;
    return static_cast<std::uint8_t>(value | (1u << bit));
}

std::uint8_t clearBit(std::uint8_t value, int bit) {
    if (bit < 0 || bit > 7) return value;
    return static_cast<std::uint8_t>(value & ~(1u << bit));
}

std::uint8_t maskFuses(std::uint8_t value, std::string_view pattern) {
    // Only the first eight characters count, and any character other than '1' leaves its bit
    // alone, so masking never clears a bit: 0x62 masked with "10000001" gives 0xE3.
    for (std::size_t pos = 0; pos < 8 && pos < pattern.size(); ++pos) {
        if (pattern[pos] == '1') value = setBit(value, 7 - static_cast<int>(pos));
    }
    return value;
}

std::optional<std::string> fillCommand(std::string_view commandTemplate,
                                       std::string_view hexValue) {
    // Everything is checked before building, so a partial result is never returned for a bad
    // value.
    if (commandTemplate.size() != 8 || hexValue.size() != 2 || hexDigitValue(hexValue[0]) < 0 ||
        hexDigitValue(hexValue[1]) < 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < 8; i += 2) {
        const std::string_view pair = commandTemplate.substr(i, 2);
        if (pair == "??") {
            out += kHex[hexDigitValue(hexValue[0])];
            out += kHex[hexDigitValue(hexValue[1])];
        } else if (pair == "XX") {
            out += "00";
        } else if (hexDigitValue(pair[0]) >= 0 && hexDigitValue(pair[1]) >= 0) {
            out += kHex[hexDigitValue(pair[0])];
            out += kHex[hexDigitValue(pair[1])];
        } else {
            // Any other pair, such as "X1" or "a?", rejects the whole template.
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::array<std::uint8_t, 4>> commandBytes(std::string_view commandTemplate,
                                                        std::string_view hexValue) {
    // On success fillCommand yields eight upper-case hex digits, so the conversion below needs no
    // further checks.
    const auto text = fillCommand(commandTemplate, hexValue);
    if (!text) return std::nullopt;
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // Two characters make each byte, high digit first: "ACA0005F" gives 0xAC, 0xA0, 0x00,
        // 0x5F.
        out[i] = static_cast<std::uint8_t>(hexDigitValue((*text)[2 * i]) * 16 +
                                           hexDigitValue((*text)[2 * i + 1]));
    }
    return out;
}

std::span<const FuseLetter> fuseLetters() {
    return kLegend;
}

const FuseLetter* findFuseLetter(char letter) {
    for (const auto& info : kLegend) {
        // The pointer refers to the static table, so it stays valid for the whole run.
        if (info.letter == letter) return &info;
    }
    return nullptr;
}

}  // namespace drumlo::devices
