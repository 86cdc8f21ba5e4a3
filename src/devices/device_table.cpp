#include "devices/device_table.h"

#include <array>
#include <memory>
#include <vector>

#include "devices/device_list.h"

namespace drumlo::devices {

namespace {

constexpr FuseRow F(std::string_view setupWrite, std::string_view setupRead,
                    std::string_view commandWrite, std::string_view commandRead,
                    std::string_view defaultWrite) {
    return {true, setupWrite, setupRead, commandWrite, commandRead, defaultWrite};
}

// A record that carries a fuse byte with no texts.
constexpr FuseRow kEmptyFuse{true, {}, {}, {}, {}, {}};

#include "devices/device_rows.inc"

template <class T>
std::optional<T> fuse(const FuseRow& r) {
    if (!r.present) return std::nullopt;
    return T(std::string(r.setupWrite), std::string(r.setupRead), std::string(r.commandWrite),
             std::string(r.commandRead), std::string(r.defaultWrite));
}

TDeviceOptions makeOptions(const OptionRow& r) {
    return TDeviceOptions(r.support, r.flags, fuse<TFuseOptions>(r.fuses),
                          fuse<TLockBits>(r.lockBits), fuse<TExtFuses>(r.extFuses),
                          fuse<THighFuses>(r.highFuses),
                          TTimings(r.erase, r.flash, r.eeprom, r.pageWrite), std::nullopt,
                          fuse<TExtFuses2>(r.extFuses2), fuse<TExtFuses3>(r.extFuses3));
}

TNoPoll noPoll(NoPollSet s) {
    switch (s) {
        case NoPollSet::classic:
            return TNoPoll{127, 128};
        case NoPollSet::mega103:
            return TNoPoll{127, 128, 255};
        case NoPollSet::none:
            break;
    }
    return {};
}

}  // namespace

std::span<const DeviceRow> deviceRows() {
    return kDeviceRows;
}

void RegisterDeviceList(TDeviceList& list) {
    for (const DeviceRow& row : kDeviceRows) {
        std::vector<TDeviceOptions> options;
        for (int i = 0; i < row.recordCount; ++i) options.push_back(makeOptions(row.records[i]));
        list.AddDevice(std::make_unique<TDevice>(std::string(row.name), row.programmerId,
                                                 row.support, row.calBytes, row.flashSize,
                                                 row.bootSize, row.eepromSize, std::move(options)));
        TDevice& d = list.Last();
        if (row.signature2.empty()) {
            d.AddSignatures({row.signature1});
        } else {
            d.AddSignatures({row.signature1, row.signature2});
        }
        // The no-poll set belongs to the record the device's own interfaces select.
        for (int i = 0; i < row.recordCount; ++i) {
            if (row.records[i].noPoll != NoPollSet::none) {
                d.OptionRecord(static_cast<std::size_t>(i)).NoPoll = noPoll(row.records[i].noPoll);
            }
        }
        d.setPageSize(row.pageSize);
        d.setEEPageSize(row.eePageSize);
        d.setJtag2561(row.jtag2561);
        d.setBootSizeLines(std::string(row.bootSizeLines));
        d.setClockSourceLines(std::string(row.clockSourceLines));
        d.setBODlevellines(std::string(row.bodLevelLines));
        d.setULPfrequencylines(std::string(row.ulpFrequencyLines));
        d.setWatchdogPeriodLines(std::string(row.watchdogPeriodLines));
        d.SetFusesForm(row.page);
    }
}

}  // namespace drumlo::devices
