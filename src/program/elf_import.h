#pragma once
// Import of one build output that carries everything: an ELF file of the AVR
// GNU tool chain (converted to Intel HEX by avr-objcopy) or an MPLAB Intel HEX
// file with fuse sections. The text is split by section into temporary hex
// files in the data folder (flash, EEPROM, user row, boot row); fuse and lock
// values go into ProgramConfig and the signature is checked against the device.

#include <optional>
#include <string>

#include "prompt/user_prompt.h"

namespace drumlo::forms {
class ProgramSetup;
}  // namespace drumlo::forms

namespace drumlo::program {

// Where the import finds its converter and puts its files.
struct ElfImportPlaces {
    // The data folder, with or without a trailing separator.
    std::string dataFolder;
    // The program's own folder, searched for the converter before the PATH.
    std::string programFolder;
};

// Names of the files written into the data folder.
inline constexpr const char* kElfHexName = "elf.hex";
inline constexpr const char* kFlashSectionName = "kf_flash.hex";
inline constexpr const char* kEepromSectionName = "kf_eeprom.hex";
inline constexpr const char* kUserSectionName = "kf_user.hex";
inline constexpr const char* kBootSectionName = "kf_boot.hex";

// The converter's full path: the program's folder first, then the PATH;
// empty when it is found in neither.
std::optional<std::string> findObjcopy(const std::string& programFolder);

// True when the text holds a fuse, lock, EEPROM, user-row or signature
// section marker. A file that cannot be read is reported and answers false.
bool hasFuseSections(const std::string& fileName, UserPrompt& prompt);

// Imports ProgramConfig::elfFilename of the setup: an ELF file to convert first
// (isHex false) or an Intel HEX file to split directly. Every failure is
// reported through the setup's prompt; answers true on success.
bool importElfFile(forms::ProgramSetup& setup, const ElfImportPlaces& places, bool isHex);

// The ELF field's "Browse" after a file was chosen: the file becomes the
// program's ELF file and is imported (as HEX when its extension is ".hex").
bool elfFileChosen(forms::ProgramSetup& setup, const ElfImportPlaces& places,
                   const std::string& path);

// Stored settings (the settings file, a profile) that name an ELF or MPLAB
// HEX file import it again, as MPLAB HEX when the file's name contains "hex"
// in any case. Answers true when none is named (the ELF field is emptied) or
// the import succeeded; false after the message otherwise.
bool reimportRecordedElf(forms::ProgramSetup& setup, const ElfImportPlaces& places);

// The flash field's "Browse" after a file was chosen: an MPLAB file with fuse
// sections is imported like an ELF file, any other file becomes the flash
// file. Answers false only when such an import failed.
bool flashFileChosen(forms::ProgramSetup& setup, const ElfImportPlaces& places,
                     const std::string& path);

}  // namespace drumlo::program
