#pragma once
// TeditBinaryForm: the dialog that edits the raw fuse and lock values in
// binary or hex. Each of the six bytes has a label and two fields, one per
// base; only the fields of the chosen base are shown.

#include <array>
#include <string>

#include "fuses/controls.h"
#include "fuses/hex_edit.h"

namespace drumlo::fuses {

enum class TFuseByte : std::uint8_t { ext3, ext2, low, high, ext, lock };

struct TFuseEditRow {
    TLabel label;
    THexEdit binEdit;  // base 2, up to eight digits
    THexEdit hexEdit;  // base 16
    int row = 0;       // 1 is the top row
};

class TeditBinaryForm {
  public:
    TeditBinaryForm();

    TFuseEditRow& row(TFuseByte b) { return rows_[static_cast<std::size_t>(b)]; }
    const TFuseEditRow& row(TFuseByte b) const { return rows_[static_cast<std::size_t>(b)]; }
    // The field of the chosen base.
    THexEdit& field(TFuseByte b) { return binary ? row(b).binEdit : row(b).hexEdit; }
    const THexEdit& field(TFuseByte b) const { return binary ? row(b).binEdit : row(b).hexEdit; }

    std::string Caption;
    TLabel Memo1;  // the read-only note
    bool binary = true;

  private:
    std::array<TFuseEditRow, 6> rows_;
};

}  // namespace drumlo::fuses
