#pragma once
// The fuse editors as windows: the fuse and lock-bit editor with the
// device's page, the dialog that edits the raw values in binary or hex, and
// the UPDI fuse editor with its hex dialog. Each mirrors its model; the page
// is built from the controls the page model describes.

#include <QDialog>
#include <vector>

#include "fuses/fuse_editor.h"
#include "fuses/updi_fuse_editor.h"
#include "ui/bindings.h"

class QListWidget;
class QTabWidget;

namespace drumlo::ui {

class HexLineEdit;

// A check list: one line per item, each with its own check mark.
QListWidget* checkList(Bindings& bind, forms::CheckList& model, QWidget* parent,
                       std::function<void(int, bool)> onChecked, bool settable = true);

// One fuse page: its controls in screen order, on tabs where it has them.
class FusePageView : public QWidget {
  public:
    FusePageView(fuses::FusePage& page, std::function<void()> changed, QWidget* parent);
    void refresh() { bind_.refresh(); }

  private:
    QWidget* buildPane(int tab);

    fuses::FusePage& page_;
    std::function<void()> changed_;
    Bindings bind_;
};

// "Edit Fuses in Binary" / "Edit Fuses in Hex".
class RawFuseDialog : public QDialog {
  public:
    RawFuseDialog(fuses::RawFuseDialogModel& model, QWidget* parent);

  private:
    std::vector<HexLineEdit*> fields_;
};

// The fuse and lock-bit editor; ends with Close (accepted) or Cancel.
class FuseEditorWindow : public QDialog {
  public:
    FuseEditorWindow(fuses::FuseEditor& editor, QWidget* parent);
    // Shows the window for the editor's device; the editor's result tells how it ended.
    static void run(fuses::FuseEditor& editor, QWidget* parent);

    void refresh();
    void reject() override;

  private:
    void editRaw(bool binary);

    fuses::FuseEditor& editor_;
    FusePageView* page_ = nullptr;
    Bindings bind_;
};

// The UPDI hex dialog "Edit Fuses ".
class UpdiHexDialog : public QDialog {
  public:
    UpdiHexDialog(fuses::UpdiHexDialogModel& model, bool isAvr, QWidget* parent);
    void reject() override;

  private:
    fuses::UpdiHexDialogModel& model_;
};

// The UPDI fuse editor; ends with Close (accepted) or Cancel.
class UpdiEditorWindow : public QDialog {
  public:
    UpdiEditorWindow(fuses::UpdiFuseEditor& editor, QWidget* parent);
    static void run(fuses::UpdiFuseEditor& editor, QWidget* parent);

    void refresh();
    void reject() override;

  private:
    QWidget* buildFuseGroup(int fuse, const QString& title);
    QWidget* buildSummary();

    fuses::UpdiFuseEditor& editor_;
    std::vector<HexLineEdit*> fields_;
    Bindings bind_;
};

}  // namespace drumlo::ui
