#include "wholeunit/prg_file.h"

#include <algorithm>
#include <cctype>

#include "cipher/aes_ctr.h"
#include "cipher/key_text.h"
#include "cipher/prg_text.h"
#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/text_lines.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "wholeunit/sealed_prg.h"

namespace drumlo::wholeunit {

namespace {

// Type codes a PRG file's first header may carry: the programmer types and
// the code of a third-version portable.
constexpr std::uint8_t kHighestTypeCode = storage::kPortableV3HeaderType;

[[noreturn]] void closing(const std::exception& e) {
    throw PrgFileError(std::string(e.what()) + "\r\rClosing... ");
}

void checkFits(const files::MemoryImage& image, const PrgTarget& target, LoadedPrg& loaded,
               const std::string& fileName) {
    const ProgrammerType t = target.type;
    const std::uint8_t c = image.at(kTypeByte);
    if (c > kHighestTypeCode) {
        throw PrgFileError(
            "This Programmer file was created with different software version\r\rCan not load "
            "it... ");
    }
    if (!((c == storage::kPortableV3HeaderType && target.isPortableV3()) ||
          c == programmerTypeCode(t))) {
        throw PrgFileError(
            "This Programmer file (PRG) was created with a different programmer type\r\rCan not "
            "load it... ");
    }
    if (isHandheld(t) || t == ProgrammerType::KeyfobV3) {
        const auto blocks = static_cast<std::uint8_t>(
            ((target.pageSize > 0 ? target.slotSize / target.pageSize : 0) >> 8) & 0xFF);
        if (image.at(4) != blocks) {
            std::string middle;
            if (target.pageSize == 264) {
                middle = blocks == 8
                             ? "This programmer (Xmega or V3) has 512KB slots. PRG file has 256KB "
                               "slots."
                             : "This programmer has 256KB slots. PRG file has 512KB slots.";
            }
            throw PrgFileError("PRG file from different size programmer. \r" + middle + "\r" +
                               "Cannot load this file.");
        }
    }
    // Every header is checked as the file holds it, before the portable's
    // conversion rebalances them: a damaged chain would load as a
    // programmer with programs lost or half there.
    const std::string fault =
        prgChainFault(image, t, target.dataFlashSize, target.slotSize, target.pageSize);
    if (!fault.empty()) {
        throw PrgFileError("Error in Programmer (PRG) file\r" + fileName + ": " + fault +
                           "\rQuitting");
    }
    if (t == ProgrammerType::Portable) {
        if (target.isPortableV3()) {
            loaded.markWasPortableV3 = true;
        } else if (!target.portableConversion || !target.portableConversion(loaded.image)) {
            throw PrgFileError("File is not correct for portable programmer");
        }
    }
}

}  // namespace

std::string prgChainFault(const files::MemoryImage& image, ProgrammerType type,
                          std::int32_t dataFlashSize, std::int32_t slotSize,
                          std::int32_t pageSize) {
    const std::uint32_t unit = type == ProgrammerType::Portable
                                   ? storage::portableImagePageBytes(image)
                                   : static_cast<std::uint32_t>(std::max(pageSize, 0));
    return storage::imageChainFault(
        image.bytes(), unit,
        storage::chainBoundsOf(type, dataFlashSize, slotSize, static_cast<std::int32_t>(unit)));
}

bool endsWithEndRecord(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\x1A' || c == '\0';
    };
    std::size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) --end;
    constexpr std::string_view kEndRecord = ":00000001FF";
    if (end < kEndRecord.size()) return false;
    const std::string_view last = text.substr(end - kEndRecord.size(), kEndRecord.size());
    return std::equal(last.begin(), last.end(), kEndRecord.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
}

std::uint32_t headerChecksumByte(const files::MemoryImage& image, std::uint32_t headerStart) {
    return headerStart + ((image.at(headerStart + kSerialFlagsByte) & 0x01) ? 237 : 233);
}

void applyLockTarget(files::MemoryImage& image, std::uint32_t headerStart) {
    const std::uint32_t flags = headerStart + kFlagsByte;
    const std::uint32_t sum = headerChecksumByte(image, headerStart);
    image.set(flags, static_cast<std::uint8_t>(image.at(flags) | kLockBit));
    image.set(sum, static_cast<std::uint8_t>(image.at(sum) - kLockBit));
}

std::uint32_t slotHeaderOffset(ProgrammerType programmerType, std::int32_t slotSize,
                               std::int32_t slot) {
    // The first keyfob has one slot, its header in the EEPROM part of the image.
    if (programmerType == ProgrammerType::Keyfob) return 0;
    return static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(slotSize);
}

void writePrgFile(const std::string& fileName, const files::MemoryImage& image,
                  const std::optional<std::string>& password, std::string_view keyText,
                  bool sealed) {
    std::string text = files::FileLoader::formatText(image, files::SaveFormat::Intel);
    if (password) {
        std::string enciphered = sealed ? sealPrgText(text, *password)
                                        : cipher::encryptPrgText(text, *password, keyText);
        std::fill(text.begin(), text.end(), '\0');
        text = std::move(enciphered);
    }
    files::writeFileAtomically(fileName, text);
}

std::optional<std::string> plainPrgText(const std::string& fileText, std::string_view password,
                                        std::string_view keyText) {
    if (isSealedText(fileText)) return unsealPrgText(fileText, password);
    if (!cipher::isEncryptedText(fileText)) return fileText;
    auto plain = cipher::decryptPrgText(fileText, password, keyText);
    if (!plain) return std::nullopt;
    return cipher::trimDecryptedPrg(*plain);
}

namespace {

std::string readPrgText(const std::string& fileName) {
    try {
        return files::readWholeFile(fileName, kMaxPrgFileBytes);
    } catch (const std::exception& e) {
        closing(e);
    }
}

// The plain text of a sealed file. The tag covers every byte: a wrong
// password and a changed file look the same, and neither may load.
std::string unsealedText(const std::string& text, const std::string& fileName,
                         const std::string& password) {
    std::optional<std::string> plain;
    try {
        plain = unsealPrgText(text, password);
    } catch (const cipher::CipherError& e) {
        throw PrgFileError("Error in Programmer (PRG) file\r" + fileName + ": " + e.what() +
                           "\rQuitting");
    }
    if (!plain) {
        throw PrgFileError("File failed to Decrypt - Please Check Password\r(or the sealed file " +
                           fileName + " was changed)");
    }
    return std::move(*plain);
}

std::string decryptedText(const std::string& text, const std::string& password,
                          std::string_view keyText) {
    std::optional<std::string> plain;
    try {
        plain = cipher::decryptPrgText(text, password, keyText);
    } catch (const std::exception& e) {
        closing(e);
    }
    if (!plain) throw PrgFileError("File failed to Decrypt - Please Check Password");
    return cipher::trimDecryptedPrg(*plain);
}

// The file's Intel HEX text, deciphered with the password the window asks
// for when the file is enciphered; empty when the user cancels.
std::optional<std::string> plainText(std::string text, const std::string& fileName,
                                     LoadedPrg& loaded, forms::PasswordDialogModel& window,
                                     const forms::PasswordWindowHost& host,
                                     std::string_view keyText) {
    loaded.sealed = isSealedText(text);
    loaded.encrypted = cipher::isEncryptedText(text);
    if (!loaded.sealed && !loaded.encrypted) return text;
    window.prepareLoad();
    if (!host || host(window) != forms::DialogResult::Ok) return std::nullopt;
    if (loaded.sealed) return unsealedText(text, fileName, window.password);
    return decryptedText(text, window.password, keyText);
}

// The text as a memory image of `size` bytes.
files::MemoryImage prgImage(std::string text, std::uint32_t size, const std::string& fileName) {
    files::MemoryImage image;
    try {
        image.setSize(size);
        image.clear();
        const bool whole = endsWithEndRecord(text);
        const files::TextLines lines{std::move(text)};
        if (files::FileLoader::loadFromString(image, lines, files::Dialect::Auto) == -1) {
            throw PrgFileError(
                "Error in Programmer (PRG) file\rMay be created on different programmer "
                "type\rQuitting");
        }
        // A copy is whole only when its end record is there: a file cut
        // short would otherwise load as a programmer with programs missing.
        if (!whole) {
            throw PrgFileError("Error in Programmer (PRG) file\r" + fileName +
                               ": the file ends before its end record (it is cut short)\rQuitting");
        }
    } catch (const PrgFileError&) {
        throw;
    } catch (const files::RecordChecksumError& e) {
        throw PrgFileError("Error in Programmer (PRG) file\r" + fileName + ": " + e.what() +
                           "\rQuitting");
    } catch (const std::exception& e) {
        closing(e);
    }
    return image;
}

// The file image checked against the programmer and placed as it loads:
// the first keyfob's image starts with its EEPROM header, which is kept apart.
void placeImage(files::MemoryImage file, const PrgTarget& target, LoadedPrg& loaded,
                const std::string& fileName) {
    if (target.type != ProgrammerType::Keyfob) {
        loaded.image = std::move(file);
        checkFits(loaded.image, target, loaded, fileName);
        return;
    }
    const std::uint32_t size = file.size();
    loaded.image.setSize(size);
    loaded.image.clear();
    // The checks read the EEPROM header at the start of the file image.
    checkFits(file, target, loaded, fileName);
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::copy_n(file.bytes().begin(), kHeaderBytes, header.begin());
    loaded.eepromHeader = header;
    std::copy(file.bytes().begin() + kHeaderBytes, file.bytes().end(),
              loaded.image.bytes().begin());
    loaded.image.resetAfterBulkWrite(size - kHeaderBytes);
}

}  // namespace

std::optional<LoadedPrg> readPrgFile(const std::string& fileName, const PrgTarget& target,
                                     forms::PasswordDialogModel& window,
                                     const forms::PasswordWindowHost& host,
                                     std::string_view keyText) {
    // Without an identified programmer there is no geometry to load into;
    // say so before anything else can fail on it.
    if (!isKnown(target.type) || target.dataFlashSize <= 0 || target.pageSize <= 0) {
        throw PrgFileError(
            "Unknown Programmer Type.\r\rUse Read Button before loading programmer... ");
    }
    LoadedPrg loaded;
    std::optional<std::string> text =
        plainText(readPrgText(fileName), fileName, loaded, window, host, keyText);
    if (!text) return std::nullopt;
    const auto size = static_cast<std::uint32_t>(target.dataFlashSize) + kHeaderBytes;
    placeImage(prgImage(std::move(*text), size, fileName), target, loaded, fileName);
    // Never more pages than the DataFlash has: data in the image's last 240
    // bytes would otherwise address pages beyond the chip.
    const auto lastPage =
        static_cast<std::int32_t>(loaded.image.lastUsedLocation() / target.pageSize);
    loaded.pagesToWrite = std::min(lastPage + 1, target.dataFlashSize / target.pageSize);
    return loaded;
}

}  // namespace drumlo::wholeunit
