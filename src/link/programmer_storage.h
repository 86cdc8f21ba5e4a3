#pragma once
// ProgrammerStorage: the transfers to and from the programmer's own storage
// through its firmware: DataFlash pages and erases, and the first keyfob's
// internal EEPROM that holds its program header.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "files/memory_image.h"
#include "link/link_options.h"
#include "link/mpsse_link.h"
#include "link/programmer_identity.h"

namespace drumlo::link {

// The part of a stored program that a whole-program write needs: where it
// goes, how many pages it has and, for the first-version keyfob, the header
// that lives in the internal EEPROM.
struct SlotWrite {
    std::int32_t firstPage = 0;  // first DataFlash page
    std::int32_t pageCount = 1;  // length in pages
    std::array<std::uint8_t, 240> header{};
};

class ProgrammerStorage {
  public:
    ProgrammerStorage(MpsseLink& link, const ProgrammerIdentity& identity,
                      const LinkOptions& options, const LinkEnvironment& environment)
        : link_(link), id_(identity), options_(options), env_(environment) {}
    ProgrammerStorage(const ProgrammerStorage&) = delete;
    ProgrammerStorage& operator=(const ProgrammerStorage&) = delete;

    // Writes entry.pageCount pages of image from page entry.firstPage on
    // (and the keyfob's header). Every failure closes the link and raises
    // ProgrammerError. On the first keyfob the EEPROM header reads as no
    // program until the pages are written and read back whole.
    bool writeSlot(const files::MemoryImage& image, const SlotWrite& entry);
    // One page of image from offset; false when the programmer reports a
    // failed write. Blank pages are skipped unless the options or the chip
    // ask for them.
    bool writePage(const files::MemoryImage& image, std::int32_t page, std::uint16_t length,
                   std::uint32_t offset);
    // One 8-way page, sent as two halves.
    bool writePageInHalves(const files::MemoryImage& image, std::int32_t page,
                           std::uint16_t halfLength, std::uint32_t offset);
    // Reads `count` bytes of page `page` into readBuffer, which the caller
    // creates with the size it needs. part 2 reads the page's second half;
    // with readAll the bytes go to the page's place in the buffer (part 1
    // and 2 for the halves, any other part as an extra offset).
    bool readBlock(std::int32_t page, std::int32_t count, std::int32_t part);
    bool erasePage(std::int32_t address);
    // Erases every page, eight at a time.
    bool eraseBlocks();
    // The firmware's own erase of the whole chip, polled until ready.
    bool chipErase();
    bool readInternalEeprom(std::int32_t count);
    bool writeInternalEeprom(std::span<const std::uint8_t> header, std::int32_t count);
    // The first keyfob's EEPROM header holds 0 in byte 2 only for a program,
    // as the erased EEPROM of a keyfob without one reads 0xFF there. Marking
    // it as no program (which also unbalances a header that balanced) comes
    // before any other byte of a program is written; writing a header puts
    // its byte 2 in last. Both raise ProgrammerError "Error Writing EEPROM".
    void markKeyfobHeaderEmpty();
    void writeKeyfobHeader(std::span<const std::uint8_t> header);
    // Reads `pages` pages from firstPage on back, a page at a time, and
    // compares them with image from offset 0; false at the first difference
    // or failed read.
    bool pagesMatch(const files::MemoryImage& image, std::int32_t firstPage, std::int32_t pages);
    // Reads `count` bytes of the firmware's debug record into an Intel HEX
    // file; the link must be open.
    bool readDebugRecord(std::int32_t count, const std::string& fileName);

    // Storage address of a DataFlash page for the identified type.
    std::int32_t storageAddress(std::int32_t page) const;
    // A page of only 0xFF and 0x3F bytes.
    bool pageIsBlank(const files::MemoryImage& image, std::uint32_t from) const;

    // Where reads land; the caller sizes it.
    std::unique_ptr<files::MemoryImage> readBuffer;
    bool readAll = false;
    // Progress (current, max) and the status line of the running transfer.
    std::function<void(std::int32_t, std::int32_t)> onProgress;
    std::function<void(const std::string&)> onStatus;

    // Reports progress of a transfer made of several of these calls.
    void reportProgress(std::int32_t current, std::int32_t max);

  private:
    void saveReadError();
    void writeEepromByte(std::uint8_t address, std::uint8_t value);

    MpsseLink& link_;
    const ProgrammerIdentity& id_;
    const LinkOptions& options_;
    const LinkEnvironment& env_;
};

}  // namespace drumlo::link
