/*
 * Each UsbDriver call is answered from public fields that a test sets before acting and inspects
 * afterwards: devices serves counting and listing, openStatus and mpsseStatus decide the open and
 * the switch to MPSSE, and answers feeds reads byte by byte. Every call except write and read is
 * logged as text in calls, in call order, so a test can compare the whole sequence. writes keeps
 * each buffer whole, and reads keeps each requested size.
 */
#pragma once
// A UsbDriver that records what the host sends and answers reads from a
// script (0xFF once the script runs out): for checking byte streams and the
// discovery rules without any programmer model.

#include <deque>
#include <string>
#include <vector>

#include "link/usb_driver.h"

namespace drumlo::testing {

struct RecordingDriver : link::UsbDriver {
    struct Device {
        std::string description;
        std::string serial;
        link::UsbStatus status = link::UsbStatus::Ok;
    };
    // By default there are two channels of one chip: A with serial ZOQA and B with ZOQB.
    std::vector<Device> devices{{"Dual RS232 A", "ZOQA"}, {"Dual RS232 B", "ZOQB"}};
    link::UsbStatus openStatus = link::UsbStatus::Ok;
    link::UsbStatus mpsseStatus = link::UsbStatus::Ok;  // answer to entering MPSSE
    std::deque<std::uint8_t> answers;
    std::uint16_t pid = 0x6010;

    std::vector<std::string> calls;                 // everything but write/read
    std::vector<std::vector<std::uint8_t>> writes;  // each write
    std::vector<std::size_t> reads;                 // size of each read
    std::string opened;

    link::UsbStatus deviceCount(int& count) override {
        count = static_cast<int>(devices.size());
        return link::UsbStatus::Ok;
    }
    link::UsbStatus description(int index, std::string& text) override {
        // An index past the list gives DeviceNotFound. Otherwise the text is filled and the
        // entry's own status is returned, so a single entry can fail listing, for example with
        // NoPermission.
        if (index >= static_cast<int>(devices.size())) return link::UsbStatus::DeviceNotFound;
        text = devices[static_cast<std::size_t>(index)].description;
        return devices[static_cast<std::size_t>(index)].status;
    }
    link::UsbStatus serialNumber(int index, std::string& text) override {
        if (index >= static_cast<int>(devices.size())) return link::UsbStatus::DeviceNotFound;
        text = devices[static_cast<std::size_t>(index)].serial;
        return devices[static_cast<std::size_t>(index)].status;
    }
    link::UsbStatus openBySerial(const std::string& serial) override {
        calls.push_back("open " + serial);
        // opened only changes when openStatus is Ok, so a refused open leaves the earlier value.
        if (openStatus == link::UsbStatus::Ok) opened = serial;
        return openStatus;
    }
    link::UsbStatus close() override {
        calls.push_back("close");
        return link::UsbStatus::Ok;
    }
    link::UsbStatus setLatencyTimer(std::uint8_t ms) override {
        calls.push_back("latency " + std::to_string(ms));
        return link::UsbStatus::Ok;
    }
    link::UsbStatus setBitMode(std::uint8_t mask, std::uint8_t mode) override {
        calls.push_back("bitmode " + std::to_string(mask) + " " + std::to_string(mode));
        // Only mode 2 returns mpsseStatus. Mask 0x3B with mode 2 is logged as "bitmode 59 2".
        return mode == 2 ? mpsseStatus : link::UsbStatus::Ok;
    }
    link::UsbStatus write(std::span<const std::uint8_t> data, std::size_t& written) override {
        writes.emplace_back(data.begin(), data.end());
        written = data.size();
        return link::UsbStatus::Ok;
    }
    link::UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& got) override {
        reads.push_back(buffer.size());
        for (auto& b : buffer) {
            // Each byte takes the next scripted answer, or 0xFF once the script is empty. got
            // always reports the full buffer and the status is always Ok.
            b = answers.empty() ? 0xFF : answers.front();
            if (!answers.empty()) answers.pop_front();
        }
        got = buffer.size();
        return link::UsbStatus::Ok;
    }
    link::UsbStatus queueStatus(std::size_t& waiting) override {
        calls.push_back("queue");
        // Never reports any bytes waiting.
        waiting = 0;
        return link::UsbStatus::Ok;
    }
    link::UsbStatus cyclePort() override {
        calls.push_back("cycle");
        return link::UsbStatus::Ok;
    }
    link::UsbStatus readProductId(std::uint16_t& productId) override {
        productId = pid;
        return link::UsbStatus::Ok;
    }
    link::UsbStatus programProductId(std::uint16_t productId) override {
        calls.push_back("program pid " + std::to_string(productId));
        // Updates pid, so a later readProductId returns the last value programmed here.
        pid = productId;
        return link::UsbStatus::Ok;
    }
};

}  // namespace drumlo::testing
