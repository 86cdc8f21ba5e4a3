#pragma once
// PRG files: the whole-programmer image they hold, writing it plain or
// enciphered, and reading it back with every check that decides whether the
// file fits the connected programmer.
//
// The image is DataFlashSize + 240 bytes. Byte i is DataFlash byte i, except
// on the first keyfob (ProgrammerType::Keyfob), whose program header lives in the
// microcontroller's EEPROM: there bytes 0-239 are that header and DataFlash
// byte i is image byte 240 + i. Either way the first slot header starts at 0.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/programmer_type.h"
#include "files/memory_image.h"
#include "forms/password_dialog_model.h"

namespace drumlo::wholeunit {

inline constexpr std::uint32_t kHeaderBytes = 240;
inline constexpr std::uint32_t kFlagsByte = 131;
inline constexpr std::uint8_t kLockBit = 0x10;
inline constexpr std::uint32_t kTypeByte = 158;
inline constexpr std::uint32_t kSerialFlagsByte = 230;
inline constexpr std::uint64_t kMaxPrgFileBytes = std::uint64_t{256} << 20;

// A PRG file that cannot be read or does not fit; the message is the text
// for the error box. Nothing has been written to the programmer.
class PrgFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The checksum byte of a header: 237 without a serial number, 233 with one.
// Whether a plain PRG text ends with the Intel HEX end record (trailing
// blanks and line ends aside).
bool endsWithEndRecord(std::string_view text);

std::uint32_t headerChecksumByte(const files::MemoryImage& image, std::uint32_t headerStart);

// Lock Target: sets the programmer-lock flag in the header at headerStart and
// lowers its checksum byte by the same 16, so the header sum is unchanged.
void applyLockTarget(files::MemoryImage& image, std::uint32_t headerStart);

// Image offset of the header of slot `slot` (0-based).
std::uint32_t slotHeaderOffset(ProgrammerType programmerType, std::int32_t slotSize,
                               std::int32_t slot);

// Writes the image as a PRG file: plain Intel HEX, or, when password is set,
// enciphered under it and keyText. The text is built and enciphered in memory
// and the file written through a temporary name, so no plain copy of an
// enciphered file ever reaches the disk and a failure leaves any earlier file
// untouched. Throws cipher::CipherError, cipher::KeyTextError or files::FileLoadError.
// With `sealed`, a password makes a sealed PRG (scrypt and AES-256-GCM, see
// sealed_prg.h) instead of the compatible enciphered form.
void writePrgFile(const std::string& fileName, const files::MemoryImage& image,
                  const std::optional<std::string>& password, std::string_view keyText,
                  bool sealed = false);

// The connected programmer as the checks see it.
struct PrgTarget : ProgrammerKind {
    std::int32_t dataFlashSize = 0;
    std::int32_t slotSize = 0;
    std::int32_t pageSize = 0;
    // The portable programmer's image check and address-unit conversion,
    // run on the image for a portable that is not a third version; false
    // refuses it.
    std::function<bool(files::MemoryImage&)> portableConversion;
};

// A file read for loading.
struct LoadedPrg {
    files::MemoryImage image;  // what the DataFlash receives, from address 0
    std::optional<std::array<std::uint8_t, kHeaderBytes>> eepromHeader;  // first keyfob only
    std::int32_t pagesToWrite = 0;
    bool encrypted = false;
    bool sealed = false;
    // The file was accepted because the portable is a third version: the
    // identity's last kind is to be marked as one.
    bool markWasPortableV3 = false;
};

// Checks the chain of programs a PRG image holds for a programmer of `type`
// with that storage, as a list read checks a programmer's: each header must
// balance and name a next slot that can be right. Answers the fault, naming
// the slot, or an empty text.
std::string prgChainFault(const files::MemoryImage& image, ProgrammerType type,
                          std::int32_t dataFlashSize, std::int32_t slotSize, std::int32_t pageSize);

// Reads a PRG file for the target. For an enciphered file the password
// window is shown in its load form through host; empty when it was not
// closed with OK. Throws PrgFileError with the message to show, also for a
// file whose chain of programs is damaged.
std::optional<LoadedPrg> readPrgFile(const std::string& fileName, const PrgTarget& target,
                                     forms::PasswordDialogModel& window,
                                     const forms::PasswordWindowHost& host,
                                     std::string_view keyText);

// The plain text of a PRG file: the file itself, or deciphered with password
// and trimmed, or unsealed. Empty when the password is wrong (or a sealed
// file was changed).
std::optional<std::string> plainPrgText(const std::string& fileText, std::string_view password,
                                        std::string_view keyText);

}  // namespace drumlo::wholeunit
