#pragma once
// One option record of a device: the interfaces it applies to, its flags and
// timings, and the templates of each fuse and lock byte.

#include <cstdint>
#include <optional>
#include <string>

#include "devices/device_sets.h"

namespace drumlo::devices {

// Waits in milliseconds.
class TTimings {
  public:
    TTimings(std::uint8_t AErase, std::uint8_t AFlash, std::uint8_t AEEPROM,
             std::uint8_t APageWrite)
        : Erase(AErase), PageWrite(APageWrite), EEPROM(AEEPROM), Flash(AFlash) {}
    std::uint8_t Erase;
    std::uint8_t PageWrite;
    std::uint8_t EEPROM;
    std::uint8_t Flash;
};

class TVoltages {
  public:
    TVoltages(std::uint8_t AMin, std::uint8_t AMax, std::uint8_t AErase)
        : Min(AMin), Max(AMax), Erase(AErase) {}
    std::uint8_t Min;
    std::uint8_t Max;
    std::uint8_t Erase;
};

// The five texts that describe one fuse or lock byte: its bit pattern as
// written and as read back, the instructions that write and read it, and the
// factory default. For UPDI devices the low-fuse record carries default fuse
// values in hex instead.
class TFuseOptions {
  public:
    // Note the argument order: it differs from the field order.
    TFuseOptions(std::string AFuseSetupWrite, std::string AFuseSetupRead,
                 std::string AFuseCommandWrite, std::string AFuseCommandRead,
                 std::string AFuseDefaultWrite)
        : FuseCommandWrite(std::move(AFuseCommandWrite)),
          FuseCommandRead(std::move(AFuseCommandRead)),
          FuseSetupRead(std::move(AFuseSetupRead)),
          FuseSetupWrite(std::move(AFuseSetupWrite)),
          FuseDefaultWrite(std::move(AFuseDefaultWrite)) {}
    std::string FuseCommandWrite;
    std::string FuseCommandRead;
    std::string FuseSetupRead;
    std::string FuseSetupWrite;
    std::string FuseDefaultWrite;
};

// The byte a record describes is told by its class only.
class TExtFuses : public TFuseOptions {
  public:
    using TFuseOptions::TFuseOptions;
};
class THighFuses : public TFuseOptions {
  public:
    using TFuseOptions::TFuseOptions;
};
class TLockBits : public TFuseOptions {
  public:
    using TFuseOptions::TFuseOptions;
};
class TExtFuses2 : public TFuseOptions {
  public:
    using TFuseOptions::TFuseOptions;
};
class TExtFuses3 : public TFuseOptions {
  public:
    using TFuseOptions::TFuseOptions;
};

class TDeviceOptions {
  public:
    TDeviceOptions(TProgrammerSupport AProgrammerSupport, TDeviceFlags AFlags,
                   std::optional<TFuseOptions> AFuses, std::optional<TLockBits> ALockBits,
                   std::optional<TExtFuses> AExtFuses, std::optional<THighFuses> AHighFuses,
                   TTimings ATimings, std::optional<TVoltages> AVoltages,
                   std::optional<TExtFuses2> Aextfuses2, std::optional<TExtFuses3> Aextfuses3)
        : ProgrammerSupport(AProgrammerSupport),
          Timings(ATimings),
          Fuses(std::move(AFuses)),
          LockBits(std::move(ALockBits)),
          ExtFuses(std::move(AExtFuses)),
          HighFuses(std::move(AHighFuses)),
          flags(AFlags),
          Voltages(AVoltages),
          extfuses2(std::move(Aextfuses2)),
          extfuses3(std::move(Aextfuses3)) {}

    TProgrammerSupport ProgrammerSupport;
    TTimings Timings;
    std::optional<TFuseOptions> Fuses;
    std::optional<TLockBits> LockBits;
    std::optional<TExtFuses> ExtFuses;
    std::optional<THighFuses> HighFuses;
    TDeviceFlags flags;
    std::optional<TVoltages> Voltages;
    TNoPoll NoPoll;
    std::optional<TExtFuses2> extfuses2;
    std::optional<TExtFuses3> extfuses3;
};

}  // namespace drumlo::devices
