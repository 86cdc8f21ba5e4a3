#pragma once
// Reading what a programmer holds: the chain of slot headers, parsed one by
// one into the program list, and the state the list shows (empty, full,
// locked).

#include <cstdint>

#include <span>
#include <string>
#include "common/programmer_type.h"
#include "devices/family.h"

#include "storage/program_entry.h"

namespace drumlo::link {
class Programmer;
struct ProgrammerIdentity;
}  // namespace drumlo::link

namespace drumlo::storage {

inline constexpr std::int32_t kHeaderParsed = 1;
inline constexpr std::int32_t kEndOfChain = -2;

// A stored text as the list shows it: every byte outside '-', '.', digits,
// '@', 'A'-']', '_' and 'a'-'}' becomes a space.
std::string filterStoredText(std::string_view raw);

// Parses one header read from the programmer and appends its program to
// list. page is the page the header was read from and becomes the next
// header's page (bytes 0-1). slotCounter is the number of headers read before
// this one. A UPDI program switches family (the program settings' family) to
// UPDI before its device name is looked up. Answers kHeaderParsed, or
// kEndOfChain when the header is not a program (byte 2 not 0) or the
// programmer has no slot left for it.
std::int32_t parseSlotHeader(std::span<const std::uint8_t> headerBytes, std::int32_t slotCounter,
                             std::int32_t& page, std::int32_t numSlots, Family& family,
                             ProgramList& list);

// Reads the program list of the identified programmer over the open link into
// myList: the keyfob's EEPROM header, the one header of a single-slot type,
// up to eight headers of an 8-way, the whole chain of a portable. Answers 1;
// raises link::ProgrammerError "Error reading EEPROM", "Error reading
// Programmer Page N" or "Communication Failure". After a failure the list
// holds the programs read before it.
std::int32_t readProgramList(link::Programmer& prog, ProgramList& myList, Family& family);

// Checks a header read from the DataFlash before it is listed: its checksum
// must balance and, when the chain goes on, its next-slot address must lie
// behind its own slot, inside the storage (totalPages pages) and, where the
// programmer has fixed slots (fixedSlotPages > 0), on a slot boundary.
// Answers the reason it cannot be trusted, naming slotNumber, or an empty
// text. `stored`: the header was read from a programmer, where a wrong
// checksum means a write that was cut short.
std::string chainFaultOf(const SlotHeader& header, std::int32_t slotNumber, std::int32_t thisPage,
                         std::int32_t totalPages, std::int32_t fixedSlotPages, bool chainGoesOn,
                         bool stored = true);

// How far a chain of headers may run in one kind of programmer. Pages count
// the chain's own address unit.
struct ChainBounds {
    std::int32_t slotCount = 0;       // programs the programmer holds
    std::int32_t headerLimit = -1;    // headers a list read takes; -1: the chain decides
    std::int32_t totalPages = 0;      // pages of storage
    std::int32_t fixedSlotPages = 0;  // the 8-way's slot in pages; 0 where the chain decides
};
// For a programmer of `type` with that storage, whose chain addresses count
// units of unitBytes.
ChainBounds chainBoundsOf(ProgrammerType type, std::int32_t dataFlashSize, std::int32_t slotSize,
                          std::int32_t unitBytes);

// The check a list read makes of the header it read as the
// (headersRead + 1)th, from `page`, before listing it: empty when it may be
// listed or is not a program.
std::string chainStepFault(const SlotHeader& header, std::int32_t headersRead, std::int32_t page,
                           const ChainBounds& bounds, bool stored = true);

// Walks the chain of headers an image holds (page p's header at byte
// p * unitBytes) the way a list read walks a programmer's, and answers the
// first fault it meets, naming the slot, or an empty text.
std::string imageChainFault(std::span<const std::uint8_t> image, std::uint32_t unitBytes,
                            const ChainBounds& bounds);

// Refusal of a command that would write into or behind a damaged chain.
// The first keyfob (`type`) has no erase: a new program replaces its
// damaged one.
std::string damagedChainRefusal(const ProgramList& list,
                                ProgrammerType type = ProgrammerType::Unknown);

// What the list view says about a freshly read list.
struct ListState {
    bool empty = true;
    // Multi-slot only: no slot left for a new program.
    bool full = false;
    // The programmer refuses further loads until it is erased.
    bool locked = false;
    // First-version keyfob whose program carries the lock bit: it was
    // written by an older loader and should be reloaded.
    bool oldKeyfobProgram = false;
};
ListState listState(const ProgramList& list, const link::ProgrammerIdentity& id);

// Whether a listed program carries the lock bit (empty slots never do).
bool entryLocked(const ProgramEntry& entry, ProgrammerType programmerType);

inline constexpr const char* kKeyfobOldSoftwareWarning =
    "Programmer loaded with old software version.\rWe recommend that you reload the keyfob\rto "
    "avoid possible programming errors.";
inline constexpr const char* kLockedWarning =
    "Programmer is Locked\rUse Erase Button to Clear Lock";

}  // namespace drumlo::storage
