#pragma once
// One option record of a device: the interfaces it applies to, its flags and
// timings, and the templates of each fuse and lock byte.

#include <cstdint>
#include <optional>
#include <string>

#include "devices/device_sets.h"

namespace drumlo::devices {

// Waits in milliseconds.
class Timings {
  public:
    Timings(std::uint8_t erase, std::uint8_t flash, std::uint8_t eeprom, std::uint8_t pageWrite)
        : erase(erase), pageWrite(pageWrite), eeprom(eeprom), flash(flash) {}
    std::uint8_t erase;
    std::uint8_t pageWrite;
    std::uint8_t eeprom;
    std::uint8_t flash;
};

class Voltages {
  public:
    Voltages(std::uint8_t min, std::uint8_t max, std::uint8_t erase)
        : min(min), max(max), erase(erase) {}
    std::uint8_t min;
    std::uint8_t max;
    std::uint8_t erase;
};

// The five texts that describe one fuse or lock byte: its bit pattern as
// written and as read back, the instructions that write and read it, and the
// factory default. For UPDI devices the low-fuse record carries default fuse
// values in hex instead.
class FuseTexts {
  public:
    // Note the argument order: it differs from the field order.
    FuseTexts(std::string fuseSetupWrite, std::string fuseSetupRead, std::string fuseCommandWrite,
              std::string fuseCommandRead, std::string fuseDefaultWrite)
        : commandWrite(std::move(fuseCommandWrite)),
          commandRead(std::move(fuseCommandRead)),
          setupRead(std::move(fuseSetupRead)),
          setupWrite(std::move(fuseSetupWrite)),
          defaultWrite(std::move(fuseDefaultWrite)) {}
    std::string commandWrite;
    std::string commandRead;
    std::string setupRead;
    std::string setupWrite;
    std::string defaultWrite;
};

class DeviceOptions {
  public:
    DeviceOptions(InterfaceSet interfaces, DeviceFlags flags, std::optional<FuseTexts> fuses,
                  std::optional<FuseTexts> lockBits, std::optional<FuseTexts> extFuses,
                  std::optional<FuseTexts> highFuses, Timings timings,
                  std::optional<Voltages> voltages, std::optional<FuseTexts> extFuses2,
                  std::optional<FuseTexts> extFuses3)
        : interfaces(interfaces),
          timings(timings),
          fuses(std::move(fuses)),
          lockBits(std::move(lockBits)),
          extFuses(std::move(extFuses)),
          highFuses(std::move(highFuses)),
          flags(flags),
          voltages(voltages),
          extFuses2(std::move(extFuses2)),
          extFuses3(std::move(extFuses3)) {}

    InterfaceSet interfaces;
    Timings timings;
    std::optional<FuseTexts> fuses;
    std::optional<FuseTexts> lockBits;
    std::optional<FuseTexts> extFuses;
    std::optional<FuseTexts> highFuses;
    DeviceFlags flags;
    std::optional<Voltages> voltages;
    NoPollValues noPoll;
    std::optional<FuseTexts> extFuses2;
    std::optional<FuseTexts> extFuses3;
};

}  // namespace drumlo::devices
