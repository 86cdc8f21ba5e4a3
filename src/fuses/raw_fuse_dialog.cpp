#include "fuses/raw_fuse_dialog.h"

namespace drumlo::fuses {

RawFuseDialogModel::RawFuseDialogModel() {
    struct Names {
        const char* label;
        const char* bin;
        const char* hex;
    };
    static constexpr Names kNames[] = {
        {"Label6", "ext3Edit1", "ext3Edit2"}, {"Label5", "ext2Edit1", "ext2Edit2"},
        {"Label1", "LowEdit1", "LowEdit2"},   {"Label2", "highEdit1", "HighEdit2"},
        {"Label3", "extEdit1", "extEdit2"},   {"Label4", "lockEdit1", "lockEdit2"},
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].label.name = kNames[i].label;
        rows_[i].binaryField = HexEditField(kNames[i].bin, NumberBase::Bin, true, 0, 255);
        rows_[i].binaryField.maxLength = 8;
        rows_[i].hexField = HexEditField(kNames[i].hex, NumberBase::Hex, true, 0, 255);
        rows_[i].row = static_cast<int>(i) + 1;
    }
    row(FuseByte::Lock).label.caption = "Lock Bits";
    note.name = "Memo1";
}

}  // namespace drumlo::fuses
