/*
 * Ties three things together: a device's per-interface fuse records, the fuse and lock values held
 * in the program settings, and a device-specific fuse page. loadDevice builds the page for a
 * device and interface. loadFuseValues, loadDefaults and setDefaultFuseValues push values into the
 * page. copyPageValues and storeFuseEdit carry page or dialog values back to the settings. The
 * page reports every change through the changed callback to updateSummary, which stays silent
 * until finishedLoading_ is set. Most page-touching methods dereference page_, so loadDevice must
 * run before them.
 */
#include "fuses/fuse_editor.h"

#include "devices/fuse_bits.h"
#include "fuses/updi_fuse_editor.h"

namespace drumlo::fuses {

using devices::bitTextToHex;
using devices::byteToBitText;
using devices::DeviceFlag;
using devices::hexToBitText;

namespace {

// Setup order of the bytes when values are loaded.
constexpr FuseByte kLoadOrder[] = {FuseByte::Low, FuseByte::High, FuseByte::Ext, FuseByte::Ext2,
                                   FuseByte::Ext3};

// Only hasByte calls this, and hasByte answers for Lock before reaching it, so the WriteLock
// result for Lock is never consulted.
DeviceFlag flagOf(FuseByte b) {
    switch (b) {
        case FuseByte::Low:
            return devices::DeviceFlag::WriteFuses;
        case FuseByte::High:
            return devices::DeviceFlag::HighFuses;
        case FuseByte::Ext:
            return devices::DeviceFlag::ExtFuses;
        case FuseByte::Ext2:
            return devices::DeviceFlag::ExtFuses2;
        case FuseByte::Ext3:
            return devices::DeviceFlag::ExtFuses3;
        case FuseByte::Lock:
            break;
    }
    return devices::DeviceFlag::WriteLock;
}

}  // namespace

FuseEditor::FuseEditor(ProgramConfig& data, UserPrompt& prompt) : data_(data), prompt_(prompt) {}

// Null before loadDevice; the record depends on both the device and the interface chosen in the
// main window.
const devices::DeviceOptions* FuseEditor::options() const {
    if (device_ == nullptr) return nullptr;
    return device_->options(devices::InterfaceSet{hardware_});
}

// Each byte maps to its own optional in the record. An empty optional gives nullptr, so callers
// must check, or first pass hasByte, before reading defaultWrite or setupWrite.
const devices::FuseTexts* FuseEditor::record(FuseByte b) const {
    const auto* o = options();
    if (o == nullptr) return nullptr;
    switch (b) {
        case FuseByte::Low:
            return o->fuses ? &*o->fuses : nullptr;
        case FuseByte::High:
            return o->highFuses ? &*o->highFuses : nullptr;
        case FuseByte::Ext:
            return o->extFuses ? &*o->extFuses : nullptr;
        case FuseByte::Ext2:
            return o->extFuses2 ? &*o->extFuses2 : nullptr;
        case FuseByte::Ext3:
            return o->extFuses3 ? &*o->extFuses3 : nullptr;
        case FuseByte::Lock:
            return o->lockBits ? &*o->lockBits : nullptr;
    }
    return nullptr;
}

// A fuse byte counts as present only when the device flag is set and a text record exists. The
// lock byte needs only its record. loadDefaults and setDefaultFuseValues dereference record(b) on
// the strength of this.
bool FuseEditor::hasByte(FuseByte b) const {
    const auto* o = options();
    if (o == nullptr) return false;
    if (b == FuseByte::Lock) return o->lockBits.has_value();
    return o->flags.has(flagOf(b)) && record(b) != nullptr;
}

std::string FuseEditor::pattern(FuseByte b) const {
    const auto* r = record(b);
    // Without a lock record the lock still gets kBaseLockPattern "11111UT1", so the page's mode
    // list keeps its T and U positions. A fuse byte without a record gives "", which the page's
    // requireByteTexts would reject.
    if (b == FuseByte::Lock && r == nullptr) return std::string(kBaseLockPattern);
    return r == nullptr ? std::string() : r->setupWrite;
}

// Every enumerator has a field; the trailing nullptr only covers values outside the enum.
FuseValue* FuseEditor::dataField(FuseByte b) const {
    switch (b) {
        case FuseByte::Low:
            return &data_.lowFuse;
        case FuseByte::High:
            return &data_.highFuse;
        case FuseByte::Ext:
            return &data_.extFuse;
        case FuseByte::Ext2:
            return &data_.extFuse2;
        case FuseByte::Ext3:
            return &data_.extFuse3;
        case FuseByte::Lock:
            return &data_.lockBits;
    }
    return nullptr;
}

// Requires a page. The base FusePage throws logic_error for the fuse setters it lacks, so callers
// guard every fuse byte with hasByte.
void FuseEditor::setupByte(FuseByte b, std::string_view p, std::string_view bits) {
    auto& page = *page_;
    switch (b) {
        case FuseByte::Low:
            page.setupLowFuse(p, bits);
            break;
        case FuseByte::High:
            page.setupHighFuse(p, bits);
            break;
        case FuseByte::Ext:
            page.setupExtFuse(p, bits);
            break;
        case FuseByte::Ext2:
            page.setupExtFuse2(p, bits);
            break;
        case FuseByte::Ext3:
            page.setupExtFuse3(p, bits);
            break;
        case FuseByte::Lock:
            page.setupLockBits(p, bits);
            break;
    }
}

std::string FuseEditor::pageValue(FuseByte b) const {
    auto& page = *page_;
    switch (b) {
        case FuseByte::Low:
            return page.lowFuseBits();
        case FuseByte::High:
            return page.highFuseBits();
        case FuseByte::Ext:
            return page.extFuseBits();
        case FuseByte::Ext2:
            return page.extFuse2Bits();
        case FuseByte::Ext3:
            return page.extFuse3Bits();
        case FuseByte::Lock:
            // The page keeps the lock as a byte, so it is turned into an eight-character bit text
            // to match the other bytes.
            return byteToBitText(page.lockBits());
    }
    return {};
}

void FuseEditor::loadDevice(const devices::Device& adevice, devices::Interface theHardware) {
    // The old page is dropped before the new device and interface are recorded.
    page_.reset();
    device_ = &adevice;
    hardware_ = theHardware;
    // JTAG asks the device whether it is an Xmega. PDI always counts as Xmega. Any other interface
    // is Xmega-free, and TPI is set only for the TPI interface.
    if (theHardware == devices::Interface::Jtag) {
        isJtag = true;
        isTpi = false;
        isXmega = adevice.hasFlag(devices::InterfaceSet{theHardware},
                                  devices::DeviceFlags{devices::DeviceFlag::Xmega});
    } else if (theHardware == devices::Interface::Pdi) {
        isXmega = true;
        isJtag = false;
        isTpi = false;
    } else {
        isXmega = false;
        isJtag = false;
        isTpi = theHardware == devices::Interface::Tpi;
    }
    PageContext context;
    context.isXmega = isXmega;
    context.isTpi = isTpi;
    context.family = familyOfInterface(theHardware);
    context.prompt = &prompt_;
    // Every control change on the page rebuilds the summary; updateSummary ignores these calls
    // until loading has finished.
    context.changed = [this] { updateSummary(); };
    // The page class comes from the device's fusePage kind. LockBitsOnly gives the base page,
    // which has only the lock list.
    page_ = makeFusePage(adevice.fusePage(), std::move(context));
    page_->setupBootSizeLines(adevice.bootSizeLines());
    page_->setupClockSourceLines(adevice.clockSourceLines());
    page_->setupBodLevelLines(adevice.bodLevelLines());
    page_->setupUlpFrequencyLines(adevice.ulpFrequencyLines());
    page_->setupStartUpTimes(adevice.name());
    // The base page throws here, so only Xmega devices, whose pages provide watchdog lines, reach
    // this call.
    if (isXmega) page_->setupWatchdogPeriodLines(adevice.watchdogPeriodLines());
}

void FuseEditor::loadFuseValues() {
    if (!page_) return;
    // Cleared while bytes are set one by one, so the page's change callbacks cannot build a
    // summary from half-loaded values. This method never calls updateSummary itself; callers such
    // as storeFuseEdit do that afterwards.
    finishedLoading_ = false;
    auto valueOf = [this](FuseByte b) {
        std::string bits = hexToBitText(fuseText(*dataField(b)));
        if (bits.size() != 8) {
            // Not a two-digit hex value (an empty or damaged setting): the
            // page starts from the device's default instead.
            const auto* r = record(b);
            // The fallback is the record's default if it has eight characters, and otherwise the
            // all-ones kBaseLockValue, even for fuse bytes.
            bits = r != nullptr && r->defaultWrite.size() == 8 ? r->defaultWrite
                                                               : std::string(kBaseLockValue);
        }
        return bits;
    };
    // Fuse bytes go in kLoadOrder (Low, High, Ext, Ext2, Ext3), and the lock is set last.
    for (FuseByte b : kLoadOrder) {
        if (hasByte(b)) setupByte(b, pattern(b), valueOf(b));
    }
    if (hasByte(FuseByte::Lock))
        setupByte(FuseByte::Lock, pattern(FuseByte::Lock), valueOf(FuseByte::Lock));
    finishedLoading_ = true;
}

void FuseEditor::loadDefaults() {
    if (!page_) return;
    // Each default is written to the page and read back. The settings therefore get what the
    // page's controls make of the default, not the raw record text.
    for (FuseByte b :
         {FuseByte::Low, FuseByte::Ext, FuseByte::Ext2, FuseByte::Ext3, FuseByte::High}) {
        if (!hasByte(b)) continue;
        // record(b) is non-null here because hasByte passed.
        setupByte(b, pattern(b), record(b)->defaultWrite);
        *dataField(b) = fuseFromText(bitTextToHex(pageValue(b)));
    }
    // The lock is always set. Without a record it gets the all-ones value on the base pattern.
    const auto* lock = record(FuseByte::Lock);
    setupByte(FuseByte::Lock, pattern(FuseByte::Lock),
              lock != nullptr ? lock->defaultWrite : std::string(kBaseLockValue));
    data_.lockBits = page_->lockBits();
    // This only has an effect if an earlier loadFuseValues left finishedLoading_ set, because this
    // method does not touch the flag.
    updateSummary();
}

void FuseEditor::updateSummary() {
    if (!finishedLoading_ || !page_) return;
    // Each part reads "<name><bits> (0x<hex>" plus the separator, whose leading ')' closes the
    // bracket and whose spaces pad the columns. An absent byte contributes an empty string.
    auto part = [this](FuseByte b, const char* name, const char* separator) {
        if (!hasByte(b)) return std::string();
        const std::string bits = pageValue(b);
        return name + bits + " (0x" + bitTextToHex(bits) + separator;
    };
    // The lock part is shown on every device, with or without a lock record.
    const std::uint8_t lock = page_->lockBits();
    const std::string lockPart = byteToBitText(lock) + " (0x" + hexByte(lock) + ")";
    if (!isXmega) {
        summaryLine1.caption = part(FuseByte::Low, "Low Fuses: ", ")           ") +
                               part(FuseByte::High, "High Fuses: ", ") ");
        summaryLine2.caption = part(FuseByte::Ext, "Ext Fuses: ", ")        ") +
                               part(FuseByte::Ext2, "Ext2 Fuses: ", ")        ") +
                               "    Lock Bits: " + lockPart;
    } else {
        const bool fuse6 = device_ != nullptr &&
                           device_->hasFlag(devices::InterfaceSet{hardware_},
                                            devices::DeviceFlags{devices::DeviceFlag::Fuse6});
        // The Xmega numbering is Ext3 as FuseByte 6 or 0 (by the Fuse6 flag), Ext2 as 1, Low as 2,
        // High as 4 and Ext as 5. This matches the dialog labels in prepareFuseEdit.
        summaryLine1.caption =
            part(FuseByte::Ext3, fuse6 ? "FuseByte 6: " : "FuseByte 0: ", ")  ") +
            part(FuseByte::Ext2, "FuseByte 1: ", ")  ") +
            part(FuseByte::Low, "FuseByte 2: ", ")  ");
        summaryLine2.caption = part(FuseByte::High, "FuseByte 4: ", ")  ") +
                               part(FuseByte::Ext, "FuseByte 5: ", ")  ") +
                               "  Lock Bits: " + lockPart;
    }
}

std::uint8_t FuseEditor::maskFuses(std::string_view s, std::uint8_t fuse) {
    // Argument order is swapped: the library takes the byte first and the pattern second.
    return devices::maskFuses(fuse, s);
}

void FuseEditor::arrangeRawFuseRows() {
    auto& f = rawFuseDialog;
    // Rows follow the Xmega byte order, so Ext3 (FUSEBYTE0/6) is on top and the lock is at the
    // bottom.
    f.row(FuseByte::Ext3).row = 1;
    f.row(FuseByte::Ext2).row = 2;
    f.row(FuseByte::Low).row = 3;
    f.row(FuseByte::High).row = 4;
    f.row(FuseByte::Ext).row = 5;
    f.row(FuseByte::Lock).row = 6;
}

RawFuseDialogModel& FuseEditor::prepareFuseEdit(bool binary) {
    auto& f = rawFuseDialog;
    f.binary = binary;
    arrangeRawFuseRows();
    const bool fuse6 =
        device_ != nullptr && device_->hasFlag(devices::InterfaceSet{hardware_},
                                               devices::DeviceFlags{devices::DeviceFlag::Fuse6});
    if (isXmega) {
        f.row(FuseByte::Low).label.caption = "FUSEBYTE2";
        f.row(FuseByte::High).label.caption = "FUSEBYTE4";
        f.row(FuseByte::Ext).label.caption = "FUSEBYTE5";
        f.row(FuseByte::Ext2).label.caption = "FUSEBYTE1";
        f.row(FuseByte::Ext3).label.caption = fuse6 ? "FUSEBYTE6" : "FUSEBYTE0";
    } else {
        f.row(FuseByte::Low).label.caption = "Low Fuse";
        f.row(FuseByte::High).label.caption = "High Fuse";
        f.row(FuseByte::Ext).label.caption = binary ? "Extended Fuse" : "Ext Fuse";
        f.row(FuseByte::Ext2).label.caption.clear();
        f.row(FuseByte::Ext3).label.caption.clear();
    }
    if (binary) {
        f.caption = "Edit Fuses in Binary";
        f.note.caption =
            isXmega ? "If a Fuse is less than 8 digits, leading zeros will be added. Unimplemented "
                      "fuses will be set to 1."
                    : "If a Fuse is less than 8 digits, leading zeros will be added. Unimplemented "
                      "fuses will be set to 1. SPIEN (Serial Enable) will be cleared to 0 to "
                      "enable ISP.";
    } else {
        f.caption = "Edit Fuses in Hex";
        f.note.caption = isXmega ? "Unimplemented fuses will be reset to 1 when form is closed."
                                 : "Unimplemented fuses will be set to 1 when form is closed. "
                                   "SPIEN (Serial Enable) will be cleared to 0 to enable ISP.";
    }
    // The Ext2 and Ext3 rows appear only on Xmega devices; elsewhere they stay hidden whether or
    // not the device has those bytes.
    for (FuseByte b : {FuseByte::Ext3, FuseByte::Ext2, FuseByte::Low, FuseByte::High, FuseByte::Ext,
                       FuseByte::Lock}) {
        auto& r = f.row(b);
        const bool extraRow = b == FuseByte::Ext2 || b == FuseByte::Ext3;
        const bool shown = !extraRow || isXmega;
        r.binaryField.visible = shown && binary;
        r.hexField.visible = shown && !binary;
        r.label.visible = shown;
        // The lock row is always enabled, since a lock value is always stored.
        const bool present = b == FuseByte::Lock || hasByte(b);
        r.binaryField.enabled = r.hexField.enabled = present;
        if (b == FuseByte::Ext3) {
            // The third extended byte's label is hidden rather than disabled.
            r.label.enabled = true;
            if (!present) r.label.visible = false;
        } else {
            r.label.enabled = present;
        }
        // Absent bytes, or a missing page, leave the fields with whatever they held from an
        // earlier edit.
        if (!present || !page_) continue;
        // Both fields get the same value, so the two views agree.
        const std::int32_t value = devices::bitTextToByte(pageValue(b));
        r.binaryField.setValue(value);
        r.hexField.setValue(value);
    }
    return f;
}

void FuseEditor::storeFuseEdit() {
    auto& f = rawFuseDialog;
    for (FuseByte b :
         {FuseByte::Low, FuseByte::High, FuseByte::Ext, FuseByte::Ext2, FuseByte::Ext3}) {
        if (!hasByte(b)) continue;
        // Only the low eight bits of the entry count; for example 0x1F3 becomes 0xF3.
        auto value = static_cast<std::uint8_t>(f.field(b).value() & 0xFF);
        // The third extended byte is kept exactly as entered.
        if (b != FuseByte::Ext3) value = maskFuses(pattern(b), value);
        *dataField(b) = value;
    }
    // The lock is stored even without a lock record, masked by the base pattern in that case.
    const auto lock = static_cast<std::uint8_t>(f.field(FuseByte::Lock).value() & 0xFF);
    data_.lockBits = maskFuses(pattern(FuseByte::Lock), lock);
    // Pushes the stored values back into the page so its controls match, then rebuilds the
    // summary.
    loadFuseValues();
    updateSummary();
}

bool FuseEditor::editFuses(bool binary, const std::function<bool(RawFuseDialogModel&)>& showModal) {
    if (!page_) return false;
    auto& f = prepareFuseEdit(binary);
    // An empty callback or a false answer (cancel) leaves the settings untouched and returns
    // false.
    if (!showModal || !showModal(f)) return false;
    storeFuseEdit();
    return true;
}

void FuseEditor::copyPageValues() {
    if (!page_) return;
    // This is the reverse of loadFuseValues for present bytes. The lock byte is always copied.
    for (FuseByte b : kLoadOrder) {
        if (hasByte(b)) *dataField(b) = fuseFromText(bitTextToHex(pageValue(b)));
    }
    data_.lockBits = page_->lockBits();
}

void FuseEditor::editFromMainWindow(const std::function<void(FuseEditor&)>& runModal) {
    if (device_ == nullptr) return;
    caption = device_->name() + " Fuses and Lockbits";
    // Reset so that only a Close (1) made during runModal copies the page values; Cancel (2) or no
    // action leaves the settings alone.
    result = 0;
    open();
    if (runModal) runModal(*this);
    if (result == 1) copyPageValues();
}

void FuseEditor::setDefaultFuseValues() {
    if (device_ == nullptr) return;
    if (device_->hasFlag(devices::InterfaceSet{hardware_},
                         devices::DeviceFlags{devices::DeviceFlag::Updi})) {
        setUpdiDefaults(data_, *device_);
        return;
    }
    for (FuseByte b : {FuseByte::Low, FuseByte::High, FuseByte::Ext, FuseByte::Lock, FuseByte::Ext2,
                       FuseByte::Ext3}) {
        // The lock is always written, falling back to kBaseLockValue. Other bytes are written only
        // when present.
        if (b == FuseByte::Lock) {
            const auto* r = record(b);
            *dataField(b) = fuseFromText(
                bitTextToHex(r != nullptr ? r->defaultWrite : std::string(kBaseLockValue)));
        } else if (hasByte(b)) {
            *dataField(b) = fuseFromText(bitTextToHex(record(b)->defaultWrite));
        }
    }
    // Does nothing when no page exists yet.
    loadFuseValues();
}

void FuseEditor::deviceChanged(const devices::Device& adevice, devices::Interface theHardware) {
    // Device identity is compared by name. A new device records its name, builds the page and
    // takes defaults. The same device rebuilds the page and reloads the stored values. loadDevice
    // comes first in both branches, because the later calls read device_ and page_.
    if (adevice.name() != data_.deviceName) {
        data_.deviceName = adevice.name();
        loadDevice(adevice, theHardware);
        setDefaultFuseValues();
    } else {
        loadDevice(adevice, theHardware);
        loadFuseValues();
    }
}

}  // namespace drumlo::fuses
