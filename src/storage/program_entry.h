#pragma once
// ProgramEntry: one program as stored in a programmer slot, and
// ProgramList, the programs read from a programmer in slot order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/slot_header.h"

namespace drumlo::storage {

// Which text a search compares with.
inline constexpr std::int32_t kFindFileName = 1;
inline constexpr std::int32_t kFindDescription = 2;
// File name first, then the description.
inline constexpr std::int32_t kFindAny = 3;

class ProgramEntry {
  public:
    ProgramEntry(std::int32_t firstPage, std::int32_t nextPage, std::int32_t pageCount,
                 std::string displayText, std::string fileName, std::string device,
                 const SlotHeader& header);

    // First DataFlash page of the slot (where its header is).
    std::int32_t firstPage() const { return firstPage_; }
    void setFirstPage(std::int32_t v) { firstPage_ = v; }
    // DataFlash page of the next header in the chain.
    std::int32_t nextPage() const { return nextPage_; }
    void setNextPage(std::int32_t v) { nextPage_ = v; }
    // Length of the program in DataFlash pages.
    std::int32_t pageCount() const { return pageCount_; }
    void setPageCount(std::int32_t v) { pageCount_ = v; }
    const std::string& displayText() const { return displayText_; }
    void setDisplayText(std::string v) { displayText_ = std::move(v); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string v) { fileName_ = std::move(v); }
    const std::string& device() const { return device_; }
    void setDevice(std::string v) { device_ = std::move(v); }
    const SlotHeader& header() const { return header_; }
    void setHeader(const SlotHeader& v) { header_ = v; }

    // s against the file name (section 1) or the description (any other
    // section); whole text unless partial, ignoring case unless matchcase.
    bool find(std::string_view s, std::int32_t section, bool partial, bool matchcase) const;

    // A slot left by Delete: its description reads "Empty".
    bool isEmptySlot() const { return displayText_.find("Empty") != std::string::npos; }

  private:
    std::int32_t firstPage_;
    std::int32_t nextPage_;
    std::int32_t pageCount_;
    std::string displayText_;
    std::string fileName_;
    std::string device_;
    SlotHeader header_;
};

class ProgramList {
  public:
    ProgramList() = default;
    ProgramList(const ProgramList&) = delete;
    ProgramList& operator=(const ProgramList&) = delete;
    ProgramList(ProgramList&&) = default;
    ProgramList& operator=(ProgramList&&) = default;

    // Appends; answers the index.
    std::int32_t add(std::unique_ptr<ProgramEntry> entry);
    // Inserts before index (index == count appends).
    void insert(std::int32_t index, std::unique_ptr<ProgramEntry> entry);
    // Frees the entry at index.
    void erase(std::int32_t index);
    // Frees the entry if it is in the list; answers its former index or -1.
    std::int32_t remove(const ProgramEntry* entry);
    std::int32_t indexOf(const ProgramEntry* entry) const;
    void clear();

    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    // Throws std::out_of_range for an index outside the list.
    ProgramEntry& operator[](std::int32_t index);
    const ProgramEntry& operator[](std::int32_t index) const;
    ProgramEntry& last() { return (*this)[count() - 1]; }
    const ProgramEntry& last() const { return (*this)[count() - 1]; }

    // Searches from startValue, downward (towards higher indexes) or upward;
    // answers the index of the first match or -1. Section 1 compares file
    // names (folders of s ignored), 3 file names and then descriptions, any
    // other the descriptions.
    std::int32_t find(std::string_view s, std::int32_t section, std::int32_t startValue,
                      bool partial, bool matchcase, bool down) const;

    // Index of the current entry; 0 after every read of the list.
    std::int32_t currentIndex = 0;
    // Why the last read stopped before the chain's proper end (a damaged
    // header or a next-slot address that cannot be right); empty when the
    // chain read cleanly. Nothing may be written behind such a chain.
    std::string chainFault;

  private:
    std::vector<std::unique_ptr<ProgramEntry>> items_;
};

}  // namespace drumlo::storage
