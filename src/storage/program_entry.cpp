/*
 * Each ProgramEntry holds one program's slot position, texts and header, and ProgramList owns the
 * entries in slot order. Lookups by index throw std::out_of_range outside the list. Lookups by
 * pointer compare addresses and answer -1 when absent. ProgramList::find steps from a start index
 * in either direction and asks each entry's find to compare one of its texts.
 */
#include "storage/program_entry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace drumlo::storage {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // The byte goes through unsigned char because std::toupper is undefined for negative char
    // values other than EOF.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Names stored in programs come from Windows and Linux alike.
std::string_view fileNamePart(std::string_view s) {
    // Either separator counts, so "C:\progs\kick.hex" and "progs/kick.hex" both give "kick.hex"; a
    // name with no separator comes back whole.
    const auto slash = s.find_last_of("/\\");
    return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

}  // namespace

ProgramEntry::ProgramEntry(std::int32_t aAddr, std::int32_t anextAddr, std::int32_t aSize,
                           std::string aDisplayStr, std::string afilename, std::string adevice,
                           const SlotHeader& aheader)
    : firstPage_(aAddr),
      nextPage_(anextAddr),
      pageCount_(aSize),
      displayText_(std::move(aDisplayStr)),
      fileName_(std::move(afilename)),
      device_(std::move(adevice)),
      header_(aheader) {}

bool ProgramEntry::find(std::string_view s, std::int32_t section, bool partial,
                        bool matchcase) const {
    std::string_view text = section == kFindFileName ? fileName_ : displayText_;
    // Stored texts are padded with spaces to their field width; a whole-text
    // match compares what was written, not the padding.
    if (!partial) text = text.substr(0, text.find_last_not_of(' ') + 1);
    if (matchcase) {
        return partial ? text.find(s) != std::string::npos : text == s;
    }
    const std::string t = upper(text);
    const std::string u = upper(s);
    return partial ? t.find(u) != std::string::npos : t == u;
}

std::int32_t ProgramList::add(std::unique_ptr<ProgramEntry> entry) {
    if (!entry) throw std::invalid_argument("no program entry to add");
    items_.push_back(std::move(entry));
    return count() - 1;
}

void ProgramList::insert(std::int32_t index, std::unique_ptr<ProgramEntry> entry) {
    if (!entry) throw std::invalid_argument("no program entry to insert");
    if (index < 0 || index > count()) throw std::out_of_range("program list index out of range");
    items_.insert(items_.begin() + index, std::move(entry));
}

void ProgramList::erase(std::int32_t index) {
    if (index < 0 || index >= count()) throw std::out_of_range("program list index out of range");
    items_.erase(items_.begin() + index);
}

std::int32_t ProgramList::remove(const ProgramEntry* entry) {
    const std::int32_t index = indexOf(entry);
    if (index >= 0) erase(index);
    return index;
}

std::int32_t ProgramList::indexOf(const ProgramEntry* entry) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [entry](const auto& p) { return p.get() == entry; });
    return it == items_.end() ? -1 : static_cast<std::int32_t>(it - items_.begin());
}

void ProgramList::clear() {
    items_.clear();
    // The fault text belongs to the read that filled the list, so it is cleared with the entries;
    // currentIndex is left as it was.
    chainFault.clear();
}

ProgramEntry& ProgramList::operator[](std::int32_t index) {
    if (index < 0 || index >= count()) throw std::out_of_range("program list index out of range");
    return *items_[static_cast<std::size_t>(index)];
}

const ProgramEntry& ProgramList::operator[](std::int32_t index) const {
    if (index < 0 || index >= count()) throw std::out_of_range("program list index out of range");
    return *items_[static_cast<std::size_t>(index)];
}

std::int32_t ProgramList::find(std::string_view s, std::int32_t section, std::int32_t startValue,
                               bool partial, bool matchcase, bool down) const {
    // Only a file-name search drops the folders from s; kFindAny compares s as given with both
    // texts.
    const std::string_view name = section == kFindFileName ? fileNamePart(s) : s;
    // The bounds test stops either direction at the list's ends, and a startValue outside
    // 0..count()-1 answers -1 at once. Example: five entries, startValue 3, down false checks 3,
    // 2, 1, 0.
    for (std::int32_t i = startValue; i < count() && i > -1; i += down ? 1 : -1) {
        const ProgramEntry& e = (*this)[i];
        bool found = false;
        if (section == kFindAny) {
            found = e.find(s, kFindFileName, partial, matchcase) ||
                    e.find(s, kFindDescription, partial, matchcase);
        } else {
            found = e.find(name, section, partial, matchcase);
        }
        if (found) return i;
    }
    return -1;
}

}  // namespace drumlo::storage
