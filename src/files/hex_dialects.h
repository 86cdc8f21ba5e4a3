#pragma once
// The dialect readers and writers behind TFileLoader.
//
// Detectors answer the file-type id of their dialect or 0. Loaders store the
// bytes of text their detector accepted; a byte beyond the image raises the
// image's out-of-range error and a record that cannot be read raises
// EFileLoader. Writers append the whole file text to `out`.

#include <cstdint>
#include <span>
#include <string>

#include "files/hex_list.h"
#include "files/text_lines.h"

namespace drumlo::files::dialects {

int detectIntel(const TextLines& lines);
int detectMotorola(const TextLines& lines);
int detectExtTektronix(const TextLines& lines);
int detectTektronix(const TextLines& lines);
int detectGeneric(const TextLines& lines);
int detectBst(const TextLines& lines);

void loadIntel(THexList& data, const TextLines& lines);
void loadMotorola(THexList& data, const TextLines& lines);
void loadExtTektronix(THexList& data, const TextLines& lines);
void loadTektronix(THexList& data, const TextLines& lines);
void loadGeneric16(THexList& data, const TextLines& lines);
void loadGeneric8(THexList& data, const TextLines& lines);
void loadBst(THexList& data, const TextLines& lines);

void writeIntel(const THexList& data, std::string& out);
void writeMotorola(const THexList& data, std::string& out);
void writeExtTektronix(const THexList& data, std::string& out);
void writeTektronix(const THexList& data, std::string& out);
void writeGeneric8(const THexList& data, std::string& out);
void writeBst(const THexList& data, std::string& out);

// Stores a byte at an address computed wider than the image's 32 bits, so a
// record can never wrap around to low addresses.
void storeAt(THexList& data, std::uint64_t address, std::uint8_t value);

[[noreturn]] void malformed(std::size_t lineIndex);

// Number of 16-byte rows the row writers cover: up to the row of
// LastUsedLocation, but never past the image.
std::uint32_t rowCount(const THexList& data);

// The bytes a row writer puts into the record of row r: from the row's first
// address up to its last byte that is not 0xFF. Empty when there is none.
std::span<const std::uint8_t> rowBytes(const THexList& data, std::uint32_t r);

}  // namespace drumlo::files::dialects
