/*
 * Connects the hex fuse and lock strings of the program settings to a device-specific fuse page
 * and to the raw binary/hex dialog. loadscreen must run first: it records the device and interface
 * and builds the page. loadFuseValues, loadDefaults and setDefaultFuseValues then fill the page,
 * and copyPageValues and storeFuseEdit write values back. Each byte goes through TFuseByte
 * switches that pick its record, settings string and page accessor. ffinishedloading is shared
 * with the page's change callback.
 */
#include "fuses/form_holder.h"

#include "devices/fuse_bits.h"
#include "fuses/updi_fuses_form.h"

namespace drumlo::fuses {

using devices::BinTextToHex;
using devices::byteToBitText;
using devices::HexToBinText;
using devices::TDeviceFlag;

namespace {

// Setup order of the bytes when values are loaded.
constexpr TFuseByte kLoadOrder[] = {TFuseByte::low, TFuseByte::high, TFuseByte::ext,
                                    TFuseByte::ext2, TFuseByte::ext3};

// Gives the device flag that marks a fuse byte as present. The lock case falls through to
// do_writelock, but hasByte never asks for it, since it tests the lock record directly.
TDeviceFlag flagOf(TFuseByte b) {
    switch (b) {
        case TFuseByte::low:
            return devices::do_writefuses;
        case TFuseByte::high:
            return devices::do_highfuses;
        case TFuseByte::ext:
            return devices::do_extfuses;
        case TFuseByte::ext2:
            return devices::do_extfuses2;
        case TFuseByte::ext3:
            return devices::do_extfuses3;
        case TFuseByte::lock:
            break;
    }
    return devices::do_writelock;
}

}  // namespace

TFormHolder::TFormHolder(program::TData& data, link::UserPrompt& prompt)
    : data_(data), prompt_(prompt) {}

// The record depends on the interface stored by loadscreen as well as the device; with no device
// there is none.
const devices::TDeviceOptions* TFormHolder::options() const {
    if (device_ == nullptr) return nullptr;
    return device_->Options(devices::TProgrammerSupport{hardware_});
}

const devices::TFuseOptions* TFormHolder::record(TFuseByte b) const {
    const auto* o = options();
    if (o == nullptr) return nullptr;
    switch (b) {
        case TFuseByte::low:
            return o->Fuses ? &*o->Fuses : nullptr;
        case TFuseByte::high:
            return o->HighFuses ? &*o->HighFuses : nullptr;
        case TFuseByte::ext:
            return o->ExtFuses ? &*o->ExtFuses : nullptr;
        case TFuseByte::ext2:
            return o->extfuses2 ? &*o->extfuses2 : nullptr;
        case TFuseByte::ext3:
            return o->extfuses3 ? &*o->extfuses3 : nullptr;
        case TFuseByte::lock:
            return o->LockBits ? &*o->LockBits : nullptr;
    }
    return nullptr;
}

// A fuse byte needs both its device flag and its record; the lock byte only needs a lock record.
bool TFormHolder::hasByte(TFuseByte b) const {
    const auto* o = options();
    if (o == nullptr) return false;
    if (b == TFuseByte::lock) return o->LockBits.has_value();
    return o->flags.has(flagOf(b)) && record(b) != nullptr;
}

std::string TFormHolder::pattern(TFuseByte b) const {
    const auto* r = record(b);
    if (b == TFuseByte::lock && r == nullptr) return std::string(kBaseLockPattern);
    return r == nullptr ? std::string() : r->FuseSetupWrite;
}

// Though const, this hands out a writable pointer into the settings; every TFuseByte has a field,
// so callers dereference unchecked.
std::string* TFormHolder::dataField(TFuseByte b) const {
    switch (b) {
        case TFuseByte::low:
            return &data_.lowfuse;
        case TFuseByte::high:
            return &data_.highfuse;
        case TFuseByte::ext:
            return &data_.extfuse;
        case TFuseByte::ext2:
            return &data_.extfuse2;
        case TFuseByte::ext3:
            return &data_.extfuse3;
        case TFuseByte::lock:
            return &data_.lockbits;
    }
    return nullptr;
}

void TFormHolder::setupByte(TFuseByte b, std::string_view p, std::string_view bits) {
    auto& page = *FFuseForm;
    switch (b) {
        case TFuseByte::low:
            page.SetupFuses(p, bits);
            break;
        case TFuseByte::high:
            page.SetupHighFuses(p, bits);
            break;
        case TFuseByte::ext:
            page.SetupExtFuses(p, bits);
            break;
        case TFuseByte::ext2:
            page.SetupExtFuses2(p, bits);
            break;
        case TFuseByte::ext3:
            page.SetupExtFuses3(p, bits);
            break;
        case TFuseByte::lock:
            page.SetupLockBits(p, bits);
            break;
    }
}

// The page returns the lock as a byte, so it is turned into bit text to match the fuse getters;
// callers must have a page.
std::string TFormHolder::pageValue(TFuseByte b) const {
    auto& page = *FFuseForm;
    switch (b) {
        case TFuseByte::low:
            return page.GetFuses();
        case TFuseByte::high:
            return page.GetHighFuses();
        case TFuseByte::ext:
            return page.GetExtFuses();
        case TFuseByte::ext2:
            return page.GetExtFuses2();
        case TFuseByte::ext3:
            return page.GetExtFuses3();
        case TFuseByte::lock:
            return byteToBitText(page.GetLockBits());
    }
    return {};
}

void TFormHolder::loadscreen(const devices::TDevice& adevice,
                             devices::TProgrammerSupportMember theHardware) {
    FFuseForm.reset();
    device_ = &adevice;
    hardware_ = theHardware;
    // JTAG counts as Xmega only when the device says so, PDI always does, and of the other
    // interfaces only TDI sets isTDI.
    if (theHardware == devices::ka_jtag) {
        isJtag = true;
        isTDI = false;
        isXmega = adevice.IsFlag(devices::TProgrammerSupport{theHardware},
                                 devices::TDeviceFlags{devices::do_xmega});
    } else if (theHardware == devices::ka_pdi) {
        isXmega = true;
        isJtag = false;
        isTDI = false;
    } else {
        isXmega = false;
        isJtag = false;
        isTDI = theHardware == devices::ka_tdi;
    }
    TPageContext context;
    context.isXmega = isXmega;
    context.isTDI = isTDI;
    context.family = familyOfInterface(theHardware);
    context.prompt = &prompt_;
    // The page calls this on each change; updateFuseLabel ignores those calls while
    // ffinishedloading is false.
    context.changed = [this] { updateFuseLabel(); };
    FFuseForm = GetNewForm(adevice.FusesForm(), std::move(context));
    FFuseForm->SetupBootStrings(adevice.BootSizeLines());
    FFuseForm->SetupClockSourceStrings(adevice.ClockSourceLines());
    FFuseForm->SetupBODlevelstrings(adevice.BODlevellines());
    FFuseForm->SetupULPfrequencystrings(adevice.ULPfrequencylines());
    FFuseForm->setupSut(adevice.DeviceName());
    if (isXmega) FFuseForm->SetupWatchdogPeriodLines(adevice.WatchdogPeriodLines());
}

void TFormHolder::loadFuseValues() {
    if (!FFuseForm) return;
    // Held false while the bytes are set up, so change callbacks from the page do not rebuild the
    // summary from a half-filled page.
    ffinishedloading = false;
    auto valueOf = [this](TFuseByte b) {
        std::string bits = HexToBinText(*dataField(b));
        if (bits.size() != 8) {
            // Not a two-digit hex value (an empty or damaged setting): the
            // page starts from the device's default instead.
            const auto* r = record(b);
            // The default counts only if it is itself eight characters; otherwise the all-ones
            // kBaseLockValue is used, for fuse bytes as well as the lock.
            bits = r != nullptr && r->FuseDefaultWrite.size() == 8 ? r->FuseDefaultWrite
                                                                   : std::string(kBaseLockValue);
        }
        return bits;
    };
    // Fuse bytes go in kLoadOrder and the lock byte last; bytes the device lacks are skipped and
    // their page controls get no setup call.
    for (TFuseByte b : kLoadOrder) {
        if (hasByte(b)) setupByte(b, pattern(b), valueOf(b));
    }
    if (hasByte(TFuseByte::lock))
        setupByte(TFuseByte::lock, pattern(TFuseByte::lock), valueOf(TFuseByte::lock));
    ffinishedloading = true;
}

void TFormHolder::loadDefaults() {
    if (!FFuseForm) return;
    for (TFuseByte b :
         {TFuseByte::low, TFuseByte::ext, TFuseByte::ext2, TFuseByte::ext3, TFuseByte::high}) {
        if (!hasByte(b)) continue;
        // hasByte guarantees a record here. The settings then take the page's value back, so they
        // hold what the page shows.
        setupByte(b, pattern(b), record(b)->FuseDefaultWrite);
        *dataField(b) = BinTextToHex(pageValue(b));
    }
    // The lock byte is always set up, with the base pattern and all-ones value when the device has
    // no lock record.
    const auto* lock = record(TFuseByte::lock);
    setupByte(TFuseByte::lock, pattern(TFuseByte::lock),
              lock != nullptr ? lock->FuseDefaultWrite : std::string(kBaseLockValue));
    data_.lockbits = hexByte(FFuseForm->GetLockBits());
    // Only refreshes if an earlier loadFuseValues left ffinishedloading true; this method never
    // sets it.
    updateFuseLabel();
}

void TFormHolder::updateFuseLabel() {
    if (!ffinishedloading || !FFuseForm) return;
    // Builds one summary piece, empty for a missing byte. Example: low bits 11100010 give "Low
    // Fuses: 11100010 (0x", that value's hex, then the separator.
    auto part = [this](TFuseByte b, const char* name, const char* separator) {
        if (!hasByte(b)) return std::string();
        const std::string bits = pageValue(b);
        return name + bits + " (0x" + BinTextToHex(bits) + separator;
    };
    const std::uint8_t lock = FFuseForm->GetLockBits();
    const std::string lockPart = byteToBitText(lock) + " (0x" + hexByte(lock) + ")";
    if (!isXmega) {
        Label1.caption = part(TFuseByte::low, "Low Fuses: ", ")           ") +
                         part(TFuseByte::high, "High Fuses: ", ") ");
        Label2.caption = part(TFuseByte::ext, "Ext Fuses: ", ")        ") +
                         part(TFuseByte::ext2, "Ext2 Fuses: ", ")        ") +
                         "    Lock Bits: " + lockPart;
    } else {
        // Xmega maps ext3, ext2 and low to fuse bytes 0 (or 6 when do_fuse6 is set), 1 and 2, and
        // high and ext to 4 and 5; no label uses 3.
        const bool fuse6 =
            device_ != nullptr && device_->IsFlag(devices::TProgrammerSupport{hardware_},
                                                  devices::TDeviceFlags{devices::do_fuse6});
        Label1.caption = part(TFuseByte::ext3, fuse6 ? "FuseByte 6: " : "FuseByte 0: ", ")  ") +
                         part(TFuseByte::ext2, "FuseByte 1: ", ")  ") +
                         part(TFuseByte::low, "FuseByte 2: ", ")  ");
        Label2.caption = part(TFuseByte::high, "FuseByte 4: ", ")  ") +
                         part(TFuseByte::ext, "FuseByte 5: ", ")  ") + "  Lock Bits: " + lockPart;
    }
}

// Only swaps the argument order for devices::maskFuses.
std::uint8_t TFormHolder::maskFuses(std::string_view s, std::uint8_t fuse) {
    return devices::maskFuses(fuse, s);
}

// Puts the rows top to bottom as ext3, ext2, low, high, ext, lock, matching the order of the
// dialog's name table.
void TFormHolder::moveFuseLabels() {
    auto& f = editBinaryForm;
    f.row(TFuseByte::ext3).row = 1;
    f.row(TFuseByte::ext2).row = 2;
    f.row(TFuseByte::low).row = 3;
    f.row(TFuseByte::high).row = 4;
    f.row(TFuseByte::ext).row = 5;
    f.row(TFuseByte::lock).row = 6;
}

TeditBinaryForm& TFormHolder::prepareFuseEdit(bool binary) {
    auto& f = editBinaryForm;
    f.binary = binary;
    moveFuseLabels();
    const bool fuse6 =
        device_ != nullptr && device_->IsFlag(devices::TProgrammerSupport{hardware_},
                                              devices::TDeviceFlags{devices::do_fuse6});
    if (isXmega) {
        f.row(TFuseByte::low).label.caption = "FUSEBYTE2";
        f.row(TFuseByte::high).label.caption = "FUSEBYTE4";
        f.row(TFuseByte::ext).label.caption = "FUSEBYTE5";
        f.row(TFuseByte::ext2).label.caption = "FUSEBYTE1";
        f.row(TFuseByte::ext3).label.caption = fuse6 ? "FUSEBYTE6" : "FUSEBYTE0";
    } else {
        f.row(TFuseByte::low).label.caption = "Low Fuse";
        f.row(TFuseByte::high).label.caption = "High Fuse";
        f.row(TFuseByte::ext).label.caption = binary ? "Extended Fuse" : "Ext Fuse";
        f.row(TFuseByte::ext2).label.caption.clear();
        f.row(TFuseByte::ext3).label.caption.clear();
    }
    if (binary) {
        f.Caption = "Edit Fuses in Binary";
        f.Memo1.caption =
            isXmega ? "If a Fuse is less than 8 digits, leading zeros will be added. Unimplemented "
                      "fuses will be set to 1."
                    : "If a Fuse is less than 8 digits, leading zeros will be added. Unimplemented "
                      "fuses will be set to 1. SPIEN (Serial Enable) will be cleared to 0 to "
                      "enable ISP.";
    } else {
        f.Caption = "Edit Fuses in Hex";
        f.Memo1.caption = isXmega ? "Unimplemented fuses will be reset to 1 when form is closed."
                                  : "Unimplemented fuses will be set to 1 when form is closed. "
                                    "SPIEN (Serial Enable) will be cleared to 0 to enable ISP.";
    }
    // ext2 and ext3 rows appear only for Xmega; the lock row is always treated as present, while a
    // fuse byte the device lacks gets disabled fields.
    for (TFuseByte b : {TFuseByte::ext3, TFuseByte::ext2, TFuseByte::low, TFuseByte::high,
                        TFuseByte::ext, TFuseByte::lock}) {
        auto& r = f.row(b);
        const bool extraRow = b == TFuseByte::ext2 || b == TFuseByte::ext3;
        const bool shown = !extraRow || isXmega;
        r.binEdit.visible = shown && binary;
        r.hexEdit.visible = shown && !binary;
        r.label.visible = shown;
        const bool present = b == TFuseByte::lock || hasByte(b);
        r.binEdit.enabled = r.hexEdit.enabled = present;
        if (b == TFuseByte::ext3) {
            // The third extended byte's label is hidden rather than disabled.
            r.label.enabled = true;
            if (!present) r.label.visible = false;
        } else {
            r.label.enabled = present;
        }
        // Without a page the fields keep whatever they held; otherwise both bases get the page's
        // current value, so either can be shown.
        if (!present || !FFuseForm) continue;
        const std::int32_t value = devices::bitTextToByte(pageValue(b));
        r.binEdit.setValue(value);
        r.hexEdit.setValue(value);
    }
    return f;
}

void TFormHolder::storeFuseEdit() {
    auto& f = editBinaryForm;
    for (TFuseByte b :
         {TFuseByte::low, TFuseByte::high, TFuseByte::ext, TFuseByte::ext2, TFuseByte::ext3}) {
        if (!hasByte(b)) continue;
        // Reads the field of the base chosen in prepareFuseEdit and keeps the low eight bits; bits
        // fixed to 1 in the pattern are then forced on.
        auto value = static_cast<std::uint8_t>(f.field(b).Value() & 0xFF);
        // The third extended byte is kept exactly as entered.
        if (b != TFuseByte::ext3) value = maskFuses(pattern(b), value);
        *dataField(b) = hexByte(value);
    }
    // The lock is stored even when the device has no lock record, masked with the base lock
    // pattern in that case.
    const auto lock = static_cast<std::uint8_t>(f.field(TFuseByte::lock).Value() & 0xFF);
    data_.lockbits = hexByte(maskFuses(pattern(TFuseByte::lock), lock));
    // Reloading sends the masked values back into the page, so it and the summary match what was
    // stored.
    loadFuseValues();
    updateFuseLabel();
}

// Nothing is stored without a page, without a showModal, or when it answers false, so Cancel
// leaves the settings unchanged.
bool TFormHolder::editFuses(bool binary, const std::function<bool(TeditBinaryForm&)>& showModal) {
    if (!FFuseForm) return false;
    auto& f = prepareFuseEdit(binary);
    if (!showModal || !showModal(f)) return false;
    storeFuseEdit();
    return true;
}

void TFormHolder::copyPageValues() {
    if (!FFuseForm) return;
    for (TFuseByte b : kLoadOrder) {
        if (hasByte(b)) *dataField(b) = BinTextToHex(pageValue(b));
    }
    data_.lockbits = hexByte(FFuseForm->GetLockBits());
}

void TFormHolder::editFromMainWindow(const std::function<void(TFormHolder&)>& runModal) {
    if (device_ == nullptr) return;
    Caption = device_->DeviceName() + " Fuses and Lockbits";
    // Reset to 0 so only a Close during this run (1) copies values; Cancel (2) or no button at all
    // leaves the settings alone.
    TheResult = 0;
    FormShow();
    if (runModal) runModal(*this);
    if (TheResult == 1) copyPageValues();
}

void TFormHolder::setDefaultFuseValues() {
    if (device_ == nullptr) return;
    // UPDI devices take their defaults from setUpdiDefaults and skip the page reload below.
    if (device_->IsFlag(devices::TProgrammerSupport{hardware_},
                        devices::TDeviceFlags{devices::do_updi})) {
        setUpdiDefaults(data_, *device_);
        return;
    }
    for (TFuseByte b : {TFuseByte::low, TFuseByte::high, TFuseByte::ext, TFuseByte::lock,
                        TFuseByte::ext2, TFuseByte::ext3}) {
        // The lock always gets a value, the all-ones base when the device has no lock record;
        // missing fuse bytes keep their old text.
        if (b == TFuseByte::lock) {
            const auto* r = record(b);
            *dataField(b) =
                BinTextToHex(r != nullptr ? r->FuseDefaultWrite : std::string(kBaseLockValue));
        } else if (hasByte(b)) {
            *dataField(b) = BinTextToHex(record(b)->FuseDefaultWrite);
        }
    }
    loadFuseValues();
}

void TFormHolder::deviceChanged(const devices::TDevice& adevice,
                                devices::TProgrammerSupportMember theHardware) {
    // A name differing from the settings means a new device, whose defaults replace the old
    // values; otherwise stored values are reloaded.
    if (adevice.DeviceName() != data_.device) {
        data_.device = adevice.DeviceName();
        loadscreen(adevice, theHardware);
        setDefaultFuseValues();
    } else {
        loadscreen(adevice, theHardware);
        loadFuseValues();
    }
}

}  // namespace drumlo::fuses
