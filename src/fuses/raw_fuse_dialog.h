#pragma once
// RawFuseDialogModel: the dialog that edits the raw fuse and lock values in
// binary or hex. Each of the six bytes has a label and two fields, one per
// base; only the fields of the chosen base are shown.

#include <array>
#include <string>

#include "forms/controls.h"
#include "fuses/hex_edit_field.h"

namespace drumlo::fuses {

enum class FuseByte : std::uint8_t { Ext3, Ext2, Low, High, Ext, Lock };

struct RawFuseRow {
    forms::Label label;
    HexEditField binaryField;  // base 2, up to eight digits
    HexEditField hexField;     // base 16
    int row = 0;               // 1 is the top row
};

class RawFuseDialogModel {
  public:
    RawFuseDialogModel();

    RawFuseRow& row(FuseByte b) { return rows_[static_cast<std::size_t>(b)]; }
    const RawFuseRow& row(FuseByte b) const { return rows_[static_cast<std::size_t>(b)]; }
    // The field of the chosen base.
    HexEditField& field(FuseByte b) { return binary ? row(b).binaryField : row(b).hexField; }
    const HexEditField& field(FuseByte b) const {
        return binary ? row(b).binaryField : row(b).hexField;
    }

    std::string caption;
    forms::Label note;  // the read-only note
    bool binary = true;

  private:
    std::array<RawFuseRow, 6> rows_;
};

}  // namespace drumlo::fuses
