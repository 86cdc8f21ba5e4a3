#include "wholeunit/prg_file.h"

#include <algorithm>
#include <cctype>

#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/text_lines.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "wholeunit/aes_ctr.h"
#include "wholeunit/key_text.h"
#include "wholeunit/prg_text.h"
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
        std::string enciphered =
            sealed ? sealPrgText(text, *password) : encryptPrgText(text, *password, keyText);
        std::fill(text.begin(), text.end(), '\0');
        text = std::move(enciphered);
    }
    files::writeFileAtomically(fileName, text);
}

std::optional<std::string> plainPrgText(const std::string& fileText, std::string_view password,
                                        std::string_view keyText) {
    if (isSealedText(fileText)) return unsealPrgText(fileText, password);
    if (!isEncryptedText(fileText)) return fileText;
    auto plain = decryptPrgText(fileText, password, keyText);
    if (!plain) return std::nullopt;
    return trimDecryptedPrg(*plain);
}

std::optional<LoadedPrg> readPrgFile(const std::string& fileName, const PrgTarget& target,
                                     forms::PasswordDialogModel& window, const forms::PasswordWindowHost& host,
                                     std::string_view keyText) {
    // Without an identified programmer there is no geometry to load into;
    // say so before anything else can fail on it.
    if (!isKnown(target.type) || target.dataFlashSize <= 0 || target.pageSize <= 0) {
        throw PrgFileError(
            "Unknown Programmer Type.\r\rUse Read Button before loading programmer... ");
    }
    LoadedPrg loaded;
    std::string text;
    try {
        text = files::readWholeFile(fileName, kMaxPrgFileBytes);
    } catch (const std::exception& e) {
        closing(e);
    }

    loaded.sealed = isSealedText(text);
    loaded.encrypted = isEncryptedText(text);
    if (loaded.sealed) {
        window.prepareLoad();
        if (!host || host(window) != forms::DialogResult::Ok) return std::nullopt;
        std::optional<std::string> plain;
        try {
            plain = unsealPrgText(text, window.password);
        } catch (const CipherError& e) {
            throw PrgFileError("Error in Programmer (PRG) file\r" + fileName + ": " + e.what() +
                               "\rQuitting");
        }
        // The tag covers every byte: a wrong password and a changed file
        // look the same, and neither may load.
        if (!plain) {
            throw PrgFileError(
                "File failed to Decrypt - Please Check Password\r(or the sealed file " + fileName +
                " was changed)");
        }
        text = std::move(*plain);
    } else if (loaded.encrypted) {
        window.prepareLoad();
        if (!host || host(window) != forms::DialogResult::Ok) return std::nullopt;
        std::optional<std::string> plain;
        try {
            plain = decryptPrgText(text, window.password, keyText);
        } catch (const std::exception& e) {
            closing(e);
        }
        if (!plain) throw PrgFileError("File failed to Decrypt - Please Check Password");
        text = trimDecryptedPrg(*plain);
    }

    const auto size = static_cast<std::uint32_t>(target.dataFlashSize) + kHeaderBytes;
    files::MemoryImage temp;
    try {
        temp.setSize(size);
        temp.clear();
        const bool whole = endsWithEndRecord(text);
        const files::TextLines lines{std::move(text)};
        if (files::FileLoader::loadFromString(temp, lines, files::Dialect::Auto) == -1) {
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

    const bool keyfob = target.type == ProgrammerType::Keyfob;
    if (keyfob) {
        // The checks read the EEPROM header at the start of the file image.
        loaded.image.setSize(size);
        loaded.image.clear();
        checkFits(temp, target, loaded, fileName);
        std::array<std::uint8_t, kHeaderBytes> header{};
        std::copy_n(temp.bytes().begin(), kHeaderBytes, header.begin());
        loaded.eepromHeader = header;
        std::copy(temp.bytes().begin() + kHeaderBytes, temp.bytes().end(),
                  loaded.image.bytes().begin());
        loaded.image.resetAfterBulkWrite(size - kHeaderBytes);
    } else {
        loaded.image = std::move(temp);
        checkFits(loaded.image, target, loaded, fileName);
    }

    // Never more pages than the DataFlash has: data in the image's last 240
    // bytes would otherwise address pages beyond the chip.
    const auto lastPage =
        static_cast<std::int32_t>(loaded.image.lastUsedLocation() / target.pageSize);
    loaded.pagesToWrite = std::min(lastPage + 1, target.dataFlashSize / target.pageSize);
    return loaded;
}

}  // namespace drumlo::wholeunit
