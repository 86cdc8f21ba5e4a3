/*
 * Builds the six rows of the raw fuse dialog from a name table, giving each row a binary field
 * capped at eight digits and a hex field, both limited to 0 through 255.
 */
#include "fuses/edit_binary_form.h"

namespace drumlo::fuses {

TeditBinaryForm::TeditBinaryForm() {
    struct Names {
        const char* label;
        const char* bin;
        const char* hex;
    };
    // Entry i belongs to TFuseByte value i, so this table must follow the enum's order.
    static constexpr Names kNames[] = {
        {"Label6", "ext3Edit1", "ext3Edit2"}, {"Label5", "ext2Edit1", "ext2Edit2"},
        {"Label1", "LowEdit1", "LowEdit2"},   {"Label2", "highEdit1", "HighEdit2"},
        {"Label3", "extEdit1", "extEdit2"},   {"Label4", "lockEdit1", "lockEdit2"},
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].label.name = kNames[i].label;
        rows_[i].binEdit = THexEdit(kNames[i].bin, TEditBase::ebBin, true, 0, 255);
        rows_[i].binEdit.MaxLength = 8;
        rows_[i].hexEdit = THexEdit(kNames[i].hex, TEditBase::ebHex, true, 0, 255);
        rows_[i].row = static_cast<int>(i) + 1;
    }
    row(TFuseByte::lock).label.caption = "Lock Bits";
    Memo1.name = "Memo1";
}

}  // namespace drumlo::fuses
