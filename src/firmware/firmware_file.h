#pragma once
// The records of a deciphered firmware file, read strictly. An update erases
// the programmer's microcontroller before it programs the new firmware, so a
// file is taken only when all of it can be programmed: every line a whole
// Intel HEX record whose checksum holds, every byte inside the chip's flash,
// and the records running unbroken to the end record.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "files/memory_image.h"

namespace drumlo::firmware {

// A firmware file that is damaged, cut short or not for this chip. The
// message says where (a line of the deciphered text) and what is wrong.
class FirmwareFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the deciphered text of a firmware file, its version tag removed, into
// `image` (cleared first; at least flashSize bytes). Lines end in CR LF, LF or
// CR, and empty lines are skipped. Records of type 00 (data), 02 and 04 (the
// segment and linear address) and 03 and 05 (a start address, which flash
// programming has no use for) may come before the end record (01); after it
// only the cipher's padding spaces and line ends may follow. The image is
// complete when that end record is reached and the data covers address 0,
// where the microcontroller starts: a file cut anywhere loses its end record,
// and one changed character breaks a record or its checksum.
void readFirmwareRecords(std::string_view text, std::uint32_t flashSize, files::MemoryImage& image);

}  // namespace drumlo::firmware
