/*
 * Reads deciphered Intel HEX text one line at a time with lineAt. Any trailing run of the cipher's
 * padding spaces is cut off, and decodeRecord checks each record's shape and checksum. Data
 * records go through storeData to linearBase * 65536 + segmentBase * 16 + offset, and records of
 * type 02 and 04 replace those bases for later records. The only normal exit is the end record,
 * and only after checkTail finds nothing but spaces and line ends after it and some data has
 * landed at address 0. Every other problem throws through refuse, with the line number.
 */
#include "firmware/firmware_file.h"

#include <array>
#include <cstdio>
#include <string>

#include "files/hex_text.h"

namespace drumlo::firmware {

namespace {

// The count byte can be at most 255, plus the count, the two offset bytes, the type and the
// checksum.
constexpr std::size_t kMaxRecordBytes = 255 + 5;

[[noreturn]] void refuse(std::size_t line, const std::string& what) {
    throw FirmwareFileError("line " + std::to_string(line) + ": " + what);
}

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    // Zero-padded upper-case hex to the given width, e.g. hex(0x1A, 5) gives "0001A".
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// A character that cannot stand in a record, shown so that it can be found.
std::string shown(char c) {
    const auto b = static_cast<unsigned char>(c);
    // Space and control bytes are shown as hex, so an invisible character still shows up in the
    // message.
    if (b > 0x20 && b < 0x7F) return std::string("'") + c + "'";
    return "byte 0x" + hex(b, 2);
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The record bytes of one line (count, offset, type, data, checksum), checked.
void decodeRecord(std::string_view line, std::size_t number,
                  std::array<std::uint8_t, kMaxRecordBytes>& rec) {
    if (line.front() != ':')
        refuse(number, shown(line.front()) + " where a record starts with ':'");
    const std::string_view digits = line.substr(1);
    for (const char c : digits) {
        if (files::hextext::digit(c) == files::hextext::kNotHex) {
            refuse(number, shown(c) + " in a record, where only hex digits belong");
        }
    }
    const std::size_t bytes = digits.size() / 2;
    // The size bound is tested before decodePairs writes into rec, so a long line cannot run past
    // the array. Example: count 0x10 needs 21 bytes, or 42 digits.
    if (digits.size() % 2 != 0 || bytes < 5 || bytes > kMaxRecordBytes ||
        !files::hextext::decodePairs(digits, rec.data()) || bytes != rec[0] + 5u) {
        refuse(number, "not a whole record (cut short or run together)");
    }
    unsigned sum = 0;
    for (std::size_t k = 0; k + 1 < bytes; ++k) sum += rec[k];
    // All bytes including the checksum must add up to 0 modulo 256. Example: 02 00 00 04 sums to
    // 6, so the checksum is 0xFA.
    const auto expected = static_cast<std::uint8_t>(-sum);
    if (expected != rec[bytes - 1]) {
        refuse(number, "record checksum is " + hex(rec[bytes - 1], 2) + ", its bytes give " +
                           hex(expected, 2));
    }
}

// What follows the end record, from line `number` on: the cipher's padding
// and line ends only.
void checkTail(std::string_view rest, std::size_t number) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // An LF, or a CR not followed by LF, moves to the next line, so CR LF counts once at its
        // LF.
        if (c == '\n' || (c == '\r' && (i + 1 == rest.size() || rest[i + 1] != '\n'))) {
            ++number;
        } else if (c != '\r' && c != ' ') {
            refuse(number, shown(c) + " after the end record");
        }
    }
}

// The line that starts at `at`, moving `at` past its ending (CR LF counts once).
std::string_view lineAt(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    const std::string_view line = text.substr(at, end - at);
    std::size_t next = end;
    if (next < text.size()) {
        next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    }
    at = next;
    return line;
}

// A data record's bytes, which must lie within the programmer's flash.
void storeData(const std::array<std::uint8_t, kMaxRecordBytes>& rec, std::uint64_t address,
               std::uint32_t flashSize, std::size_t number, files::MemoryImage& image) {
    const std::size_t count = rec[0];
    // The address is 64-bit, so address + count cannot wrap. Example: with a flash of 0x2000, 16
    // bytes at 0x1FF8 reach 0x2008 and are refused.
    if (address + count > flashSize) {
        refuse(number, "data at 0x" + hex(address, 5) + " lies beyond the " +
                           std::to_string(flashSize) + " bytes of the programmer's flash");
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The data starts at rec[4], after the count, the two offset bytes and the type.
        image.set(static_cast<std::uint32_t>(address + i), rec[4 + i]);
    }
}

}  // namespace

void readFirmwareRecords(std::string_view text, std::uint32_t flashSize,
                         files::MemoryImage& image) {
    image.clear();
    std::array<std::uint8_t, kMaxRecordBytes> rec{};
    std::uint64_t segmentBase = 0;
    std::uint64_t linearBase = 0;
    bool startCovered = false;
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view line = lineAt(text, at);
        ++number;
        if (line.empty()) continue;
        // The padding spaces of the cipher follow the last record on its line.
        const std::size_t padding = line.find(' ');
        // npos keeps the whole line; otherwise the record is everything before the first space.
        const std::string_view record = line.substr(0, padding);
        if (padding != std::string_view::npos &&
            line.find_first_not_of(' ', padding) != std::string_view::npos) {
            refuse(number, "a space inside a record");
        }
        if (record.empty()) refuse(number, "a space where a record starts");
        decodeRecord(record, number, rec);
        const std::uint8_t type = rec[3];
        const std::size_t count = rec[0];
        if (type != 1 && padding != std::string_view::npos) {
            // Padding after a record that is not the end record: the end
            // record is missing, unless more records follow.
            if (text.find_first_not_of(" \r\n", at) == std::string_view::npos) break;
            refuse(number, "spaces after a record, where only the end record may be padded");
        }
        switch (type) {
            case 0: {
                const std::uint64_t offset = (std::uint64_t{rec[1]} << 8) | rec[2];
                // Example: a linear base of 1, a segment base of 0 and an offset of 0x0010 give
                // 0x10010.
                const std::uint64_t address = linearBase * 65536 + segmentBase * 16 + offset;
                storeData(rec, address, flashSize, number, image);
                startCovered = startCovered || (address == 0 && count > 0);
                break;
            }
            case 1:
                // The end: padding on its own line and after it, nothing else.
                checkTail(line.substr(record.size()), number);
                // The rest of the text starts on the line after the end record.
                checkTail(text.substr(at), number + 1);
                if (!startCovered) {
                    throw FirmwareFileError(
                        "the image holds nothing at address 0, where the microcontroller "
                        "starts");
                }
                return;
            case 2:
            case 4:
                if (count != 2)
                    refuse(number,
                           "an address record of " + std::to_string(count) + " bytes instead of 2");
                (type == 2 ? segmentBase : linearBase) = (std::uint64_t{rec[4]} << 8) | rec[5];
                break;
            case 3:
            case 5:
                if (count != 4)
                    refuse(number, "a start address record of " + std::to_string(count) +
                                       " bytes instead of 4");
                break;
            default:
                refuse(number, "record type " + hex(type, 2) + " is no Intel HEX record");
        }
    }
    throw FirmwareFileError("the file ends before its end record (it is cut short)");
}

}  // namespace drumlo::firmware
