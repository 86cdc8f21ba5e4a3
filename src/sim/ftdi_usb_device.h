#pragma once
// An FTDI interface chip as the USB bus sees it, for the modelled USB library:
// the descriptors it reads from its EEPROM when plugged in (a damaged image
// gives the chip's defaults), its vendor requests, and its bulk endpoints
// with the timing of real hardware:
//  - bulk OUT takes whole packets while the command buffer has room; a chip
//    whose answer buffer is full stops executing, so a write can time out
//    with part of it taken;
//  - bulk IN is polled once per USB frame (1 ms at full speed, 125 us at high
//    speed); every packet starts with two modem-status bytes; data shorter
//    than a packet waits for the latency timer or a Send Immediate, and an
//    idle chip answers with the status bytes alone when the timer runs out;
//  - the MPSSE engine clocks each byte at the divisor in use.
// Channel A runs the MPSSE engine of a VirtualFt2232 (and the programmer board
// behind it); channel B and an FT232R are serial ports with nothing attached.
// Nothing here knows the USB library's API, so a model of another driver
// interface can sit on the same chip.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/model_clock.h"
#include "sim/usb_model_device.h"
#include "sim/virtual_ft2232.h"

namespace drumlo::sim {

// How the device sits on the bus and what is wrong with it.
struct FtdiUsbOptions {
    // Where it is plugged in: bus and the port path to it (empty: not yet
    // placed; ModelledInterface gives it a free place).
    std::uint8_t bus = 1;
    std::vector<std::uint8_t> ports;
    std::uint8_t address = 2;
    bool fullSpeed = false;          // an FT2232H behind a full-speed hub
    bool kernelDriverBound = false;  // ftdi_sio took the interfaces at plug-in
    bool kernelDriverStuck = false;  // ... and cannot be detached
    bool accessDenied = false;       // the system refuses to open it (no udev rule)
    bool busy = false;               // another program has claimed channel A
    bool silent = false;             // the MPSSE engine never answers
    int unplugAtBulk = 0;            // the Nth bulk transfer finds the cable pulled
    int cancelAtBulk = 0;            // the Nth bulk transfer is cancelled part way
    int cutAtEepromWrite = 0;        // the cable is pulled as the Nth EEPROM write is sent
    int flipInByte = 0;              // every Nth byte to the host arrives with bit 0 flipped
};

class FtdiUsbDevice : public UsbModelDevice {
  public:
    static constexpr std::uint8_t kStatus0 = 0x32;
    static constexpr std::uint8_t kStatus1 = 0x60;

    // A dual-channel chip whose channel A is `core`.
    FtdiUsbDevice(VirtualFt2232& core, ModelClock& clock, FtdiUsbOptions options);
    // An FT232R: one serial channel, product ID 0x6001.
    FtdiUsbDevice(ModelClock& clock, FtdiUsbOptions options);

    // The cable is plugged in: the chip reads its EEPROM and starts afresh.
    void plugIn();
    void unplug() { present_ = false; }

    bool present() const override { return present_; }
    UsbDeviceFacts facts() const override;
    bool stringDescriptor(std::uint8_t index, std::string& text) const override;
    UsbOutcome open() override;
    bool kernelDriverActive(int interfaceNumber) const override;
    UsbOutcome detachKernelDriver(int interfaceNumber) override;
    UsbOutcome claim(int interfaceNumber) override;
    void release(int interfaceNumber) override;
    UsbOutcome control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, unsigned char* data, int length, int& transferred,
                       unsigned timeoutMs) override;
    UsbOutcome bulk(std::uint8_t endpoint, unsigned char* data, int length, int& transferred,
                    unsigned timeoutMs) override;

    ModelClock& clock() { return clock_; }
    FtdiUsbOptions& options() { return options_; }
    bool highSpeed() const;
    std::uint8_t latencyMs(int channel) const { return channels_[channel].latencyMs; }
    // Transfers served since plug-in.
    int bulkTransfers() const { return bulkCount_; }
    int controlTransfers() const { return controlCount_; }

  private:
    struct Channel {
        std::uint8_t latencyMs = 16;
        double lastInUs = 0;  // when the last packet went to the host
        bool flushPending = false;
    };

    double frameUs() const { return highSpeed() ? 125.0 : 1000.0; }
    std::size_t packetBytes() const { return highSpeed() ? 512 : 64; }
    double packetUs(std::size_t bytes) const;
    double nextFrame(double us) const;
    bool runsMpsse(int channel) const;
    // Lets the engine execute what it could have by `us`.
    void advanceEngine(double us);
    std::size_t answersReady(int channel) const;
    void putPacket(int channel, unsigned char* to, std::size_t dataBytes);
    UsbOutcome bulkOut(int channel, unsigned char* data, int length, int& transferred,
                       double deadline, bool cancel);
    UsbOutcome bulkIn(int channel, unsigned char* data, int length, int& transferred,
                      double deadline, bool cancel);
    UsbOutcome eepromRequest(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             unsigned char* data, int length, int& transferred);
    void readDescriptors();

    VirtualFt2232* core_;  // null for an FT232R
    ModelClock& clock_;
    FtdiUsbOptions options_;
    bool present_ = true;
    std::array<Channel, 2> channels_{};
    std::array<bool, 2> kernelDriver_{};
    std::array<bool, 2> claimed_{};
    double engineUs_ = 0;
    std::uint64_t seenImmediates_ = 0;
    int bulkCount_ = 0;
    int controlCount_ = 0;
    int eepromWrites_ = 0;
    std::uint64_t inBytes_ = 0;
    // Descriptors as read at plug-in.
    UsbDeviceFacts facts_;
    std::array<std::string, 4> strings_;
};

}  // namespace drumlo::sim
