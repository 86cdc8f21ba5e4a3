#pragma once
// TProgramEntry: one program as stored in a programmer slot, and
// TProgramEntryList, the programs read from a programmer in slot order.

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

class TProgramEntry {
  public:
    TProgramEntry(std::int32_t aAddr, std::int32_t anextAddr, std::int32_t aSize,
                  std::string aDisplayStr, std::string afilename, std::string adevice,
                  const THeader& aheader);

    // First DataFlash page of the slot (where its header is).
    std::int32_t thisaddr() const { return fthisaddr; }
    void SetThisAddr(std::int32_t v) { fthisaddr = v; }
    // DataFlash page of the next header in the chain.
    std::int32_t nextAddr() const { return fnextAddr; }
    void setNextAddr(std::int32_t v) { fnextAddr = v; }
    // Length of the program in DataFlash pages.
    std::int32_t blockSize() const { return fblockSize; }
    void setBlockSize(std::int32_t v) { fblockSize = v; }
    const std::string& displayStr() const { return fdisplayStr; }
    void setDisplayStr(std::string v) { fdisplayStr = std::move(v); }
    const std::string& filename() const { return ffilename; }
    void setFilename(std::string v) { ffilename = std::move(v); }
    const std::string& device() const { return fdevice; }
    void setDevice(std::string v) { fdevice = std::move(v); }
    const THeader& header() const { return fheader; }
    void setHeader(const THeader& v) { fheader = v; }

    // s against the file name (section 1) or the description (any other
    // section); whole text unless partial, ignoring case unless matchcase.
    bool find(std::string_view s, std::int32_t section, bool partial, bool matchcase) const;

    // A slot left by Delete: its description reads "Empty".
    bool isEmptySlot() const { return fdisplayStr.find("Empty") != std::string::npos; }

  private:
    std::int32_t fthisaddr;
    std::int32_t fnextAddr;
    std::int32_t fblockSize;
    std::string fdisplayStr;
    std::string ffilename;
    std::string fdevice;
    THeader fheader;
};

class TProgramEntryList {
  public:
    TProgramEntryList() = default;
    TProgramEntryList(const TProgramEntryList&) = delete;
    TProgramEntryList& operator=(const TProgramEntryList&) = delete;
    TProgramEntryList(TProgramEntryList&&) = default;
    TProgramEntryList& operator=(TProgramEntryList&&) = default;

    // Appends; answers the index.
    std::int32_t Add(std::unique_ptr<TProgramEntry> entry);
    // Inserts before index (index == count appends).
    void Insert(std::int32_t index, std::unique_ptr<TProgramEntry> entry);
    // Frees the entry at index.
    void Delete(std::int32_t index);
    // Frees the entry if it is in the list; answers its former index or -1.
    std::int32_t Remove(const TProgramEntry* entry);
    std::int32_t IndexOf(const TProgramEntry* entry) const;
    void Clear();

    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    // Throws std::out_of_range for an index outside the list.
    TProgramEntry& operator[](std::int32_t index);
    const TProgramEntry& operator[](std::int32_t index) const;
    TProgramEntry& last() { return (*this)[count() - 1]; }
    const TProgramEntry& last() const { return (*this)[count() - 1]; }

    // Searches from startValue, downward (towards higher indexes) or upward;
    // answers the index of the first match or -1. Section 1 compares file
    // names (folders of s ignored), 3 file names and then descriptions, any
    // other the descriptions.
    std::int32_t find(std::string_view s, std::int32_t section, std::int32_t startValue,
                      bool partial, bool matchcase, bool down) const;

    // Index of the current entry; 0 after every read of the list.
    std::int32_t ItemsIndex = 0;

  private:
    std::vector<std::unique_ptr<TProgramEntry>> items_;
};

}  // namespace drumlo::storage
