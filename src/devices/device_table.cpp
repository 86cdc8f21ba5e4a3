/*
 * Turns the constant device rows into Device objects in the shared list, in row order. Each row's
 * option records become DeviceOptions, and a fuse row's texts are copied into owned strings only
 * when it is marked present. After adding a device, registerDevices reaches it through list.last()
 * to set its signatures, the no-poll values of each record, page sizes, text lines, fuse page and
 * header quirk. deviceRows() gives read-only access to the same rows.
 */
#include "devices/device_table.h"

#include <array>
#include <memory>
#include <vector>

#include "devices/device_list.h"

namespace drumlo::devices {

namespace {

constexpr FuseRow fuseRow(std::string_view setupWrite, std::string_view setupRead,
                          std::string_view commandWrite, std::string_view commandRead,
                          std::string_view defaultWrite) {
    // present is always true here, so a record built with fuseRow yields a FuseTexts even when
    // every text is empty.
    return {true, setupWrite, setupRead, commandWrite, commandRead, defaultWrite};
}

// A record that carries a fuse byte with no texts.
constexpr FuseRow kEmptyFuse{true, {}, {}, {}, {}, {}};

#include "devices/device_rows.inc"

// A row with present false gives no FuseTexts; the arguments follow the FuseTexts constructor
// order, which differs from its field order.
template <class T>
std::optional<T> fuse(const FuseRow& r) {
    if (!r.present) return std::nullopt;
    return T(std::string(r.setupWrite), std::string(r.setupRead), std::string(r.commandWrite),
             std::string(r.commandRead), std::string(r.defaultWrite));
}

DeviceOptions makeOptions(const OptionRow& r) {
    // Voltages are always left empty. The row's timings are passed as erase, flash, eeprom,
    // pageWrite, the Timings constructor order.
    return DeviceOptions(r.support, r.flags, fuse<FuseTexts>(r.fuses), fuse<FuseTexts>(r.lockBits),
                         fuse<FuseTexts>(r.extFuses), fuse<FuseTexts>(r.highFuses),
                         Timings(r.erase, r.flash, r.eeprom, r.pageWrite), std::nullopt,
                         fuse<FuseTexts>(r.extFuses2), fuse<FuseTexts>(r.extFuses3));
}

// None, and any value not listed, give an empty set.
NoPollValues noPoll(NoPollSet s) {
    switch (s) {
        case NoPollSet::Classic:
            return NoPollValues{127, 128};
        case NoPollSet::Mega103:
            return NoPollValues{127, 128, 255};
        case NoPollSet::None:
            break;
    }
    return {};
}

}  // namespace

std::span<const DeviceRow> deviceRows() {
    return kDeviceRows;
}

void registerDevices(DeviceList& list) {
    for (const DeviceRow& row : kDeviceRows) {
        std::vector<DeviceOptions> options;
        // Only the first recordCount entries of the fixed records array are read.
        for (int i = 0; i < row.recordCount; ++i) options.push_back(makeOptions(row.records[i]));
        list.addDevice(std::make_unique<Device>(std::string(row.name), row.programmerId,
                                                row.support, row.calBytes, row.flashSize,
                                                row.bootSize, row.eepromSize, std::move(options)));
        // last() is the device added on the line above, because nothing else is appended in
        // between.
        Device& d = list.last();
        // An empty second signature means the device has only one.
        if (row.signature2.empty()) {
            d.addSignatures({row.signature1});
        } else {
            d.addSignatures({row.signature1, row.signature2});
        }
        // The no-poll set belongs to the record the device's own interfaces select.
        for (int i = 0; i < row.recordCount; ++i) {
            // Records without a no-poll set keep the empty NoPollValues default.
            if (row.records[i].noPoll != NoPollSet::None) {
                d.optionRecord(static_cast<std::size_t>(i)).noPoll = noPoll(row.records[i].noPoll);
            }
        }
        d.setPageSize(row.pageSize);
        d.setEepromPageSize(row.eePageSize);
        d.setJtag2561(row.jtag2561);
        d.setBootSizeLines(std::string(row.bootSizeLines));
        d.setClockSourceLines(std::string(row.clockSourceLines));
        d.setBodLevelLines(std::string(row.bodLevelLines));
        d.setUlpFrequencyLines(std::string(row.ulpFrequencyLines));
        d.setWatchdogPeriodLines(std::string(row.watchdogPeriodLines));
        d.setFusePage(row.page);
        d.setHeaderQuirk(row.quirk);
    }
}

}  // namespace drumlo::devices
