/*
 * Builds the raw fuse dialog's six rows: each gets a control name, an eight-digit binary field and
 * a hex field, both held to 0 through 255, and a screen row.
 */
#include "fuses/raw_fuse_dialog.h"

namespace drumlo::fuses {

RawFuseDialogModel::RawFuseDialogModel() {
    struct Names {
        const char* label;
        const char* bin;
        const char* hex;
    };
    // Listed in FuseByte order, Ext3 first, so row(b) finds the names given to its own byte.
    static constexpr Names kNames[] = {
        {"ext3Label", "ext3BinaryField", "ext3HexField"},
        {"ext2Label", "ext2BinaryField", "ext2HexField"},
        {"lowLabel", "lowBinaryField", "lowHexField"},
        {"highLabel", "highBinaryField", "highHexField"},
        {"extLabel", "extBinaryField", "extHexField"},
        {"lockLabel", "lockBinaryField", "lockHexField"},
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].label.name = kNames[i].label;
        rows_[i].binaryField = HexEditField(kNames[i].bin, NumberBase::Bin, true, 0, 255);
        rows_[i].binaryField.maxLength = 8;
        rows_[i].hexField = HexEditField(kNames[i].hex, NumberBase::Hex, true, 0, 255);
        // Rows are numbered from 1 at the top, in enum order.
        rows_[i].row = static_cast<int>(i) + 1;
    }
    // Only the lock row gets a caption here.
    row(FuseByte::Lock).label.caption = "Lock Bits";
    note.name = "note";
}

}  // namespace drumlo::fuses
