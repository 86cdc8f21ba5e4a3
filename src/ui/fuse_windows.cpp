/*
 * Turns the fuse editor models into Qt windows. Each window holds a Bindings: building a widget
 * registers a refresh step that copies model state into it, and an action on a page or editor
 * widget calls the model and then refreshes the whole window, so every widget is re-read after
 * each change. FusePageView lays out a page model's controls in a grid, one pane per tab.
 * FuseEditorWindow wraps that page in a scroll area with summary lines and raw editing through
 * RawFuseDialog; UpdiEditorWindow groups its controls by fuse number beside a summary column and
 * edits raw values through UpdiHexDialog. Handlers and refresh steps hold references into the
 * models, so the models must outlive the windows.
 */
#include "ui/fuse_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/hex_line_edit.h"
#include "ui/qt_prompt.h"

namespace drumlo::ui {

namespace {

using fuses::FuseByte;

// Dialog flags without a close box: the window ends through its buttons.
constexpr Qt::WindowFlags kNoCloseBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Word wrap lets a long caption take several lines instead of widening its grid column.
QLabel* wrappedLabel(Bindings& bind, const forms::Label& model, QWidget* parent) {
    auto* l = bind.label(model, parent);
    l->setWordWrap(true);
    return l;
}

// A list's caption, following its model's caption and visibility.
QLabel* listCaption(Bindings& bind, const forms::Choice& list, QWidget* parent) {
    // Text and visibility are set only by the refresh step, so the label stays hidden while its
    // list is hidden or the caption is empty.
    auto* l = new QLabel(parent);
    bind.add([l, &list] {
        l->setText(text(list.caption));
        l->setVisible(list.visible && !list.caption.empty());
    });
    return l;
}

// With autoDefault off, Enter in a field goes to the window's default button rather than to
// whichever plain button last had focus. onClicked is copied into the connection.
QPushButton* plainButton(const QString& caption, QWidget* parent,
                         const std::function<void()>& onClicked) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [onClicked] { onClicked(); });
    return b;
}

// Defaults, Cancel and Close of an editor window: Defaults restores the
// device's values and shows them, Cancel rejects, Close stores and accepts.
// `defaultsApart`: Defaults on the left, the other two on the right.
template <typename Editor>
void addEndButtons(QDialog& window, QBoxLayout& row, Editor& editor,
                   const std::function<void()>& refresh, bool defaultsApart) {
    // Defaults is followed by a refresh because restoreDefaults changes the model without any
    // widget being told. refresh is copied; editor and window are held by reference.
    row.addWidget(plainButton(QStringLiteral("&Defaults"), &window, [&editor, refresh] {
        editor.restoreDefaults();
        refresh();
    }));
    // The stretch pushes Cancel and Close to the right edge; without it all three follow whatever
    // the row already holds.
    if (defaultsApart) row.addStretch(1);
    row.addWidget(plainButton(QStringLiteral("Cancel"), &window, [&window] { window.reject(); }));
    // Close lets the editor store its values before the dialog is accepted.
    auto* close = plainButton(QStringLiteral("&Close"), &window, [&window, &editor] {
        editor.close();
        window.accept();
    });
    close->setObjectName(QStringLiteral("closeButton"));
    row.addWidget(close);
}

}  // namespace

QListWidget* checkList(Bindings& bind, forms::CheckList& model, QWidget* parent,
                       std::function<void(int, bool)> onChecked, bool settable) {
    auto* w = new QListWidget(parent);
    w->setObjectName(text(model.name));
    w->setSelectionMode(QAbstractItemView::NoSelection);
    // The row index of the changed item is the item's index in the model, since refresh keeps one
    // list line per model item in order.
    QObject::connect(w, &QListWidget::itemChanged, w,
                     [w, f = std::move(onChecked)](QListWidgetItem* item) {
                         f(w->row(item), item->checkState() == Qt::Checked);
                     });
    bind.add([w, &model, settable] {
        // Signals stay blocked for the whole step, because setText and setCheckState would
        // otherwise emit itemChanged and call the handler.
        const QSignalBlocker block(w);
        mirror(w, model);
        // Lines are rebuilt only when the count differs; otherwise the existing lines are reused
        // and their texts, flags and marks rewritten.
        if (w->count() != static_cast<int>(model.items.size())) {
            w->clear();
            for (std::size_t i = 0; i < model.items.size(); ++i) w->addItem(QString());
        }
        for (std::size_t i = 0; i < model.items.size(); ++i) {
            QListWidgetItem* item = w->item(static_cast<int>(i));
            item->setText(text(model.items[i].caption));
            // A list that only shows bits another control sets cannot be ticked.
            item->setFlags(settable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                    : Qt::ItemIsEnabled);
            item->setCheckState(model.items[i].checked ? Qt::Checked : Qt::Unchecked);
        }
        // Every line in view: the list is no taller than a page has room for.
        const int rows = std::clamp(w->count(), 1, 16);
        const int measured = w->sizeHintForRow(0);
        // When the measured height is not positive, the font height plus 4 pixels stands in for a
        // row.
        const int rowHeight = measured > 0 ? measured : w->fontMetrics().height() + 4;
        // Example: 5 rows of 18 px with a 1 px frame give 90 + 2 + 2 = 94 px.
        w->setFixedHeight(rowHeight * rows + 2 * w->frameWidth() + 2);
    });
    return w;
}

// ---------------- FusePageView ----------------

FusePageView::FusePageView(fuses::FusePage& page, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), page_(page), changed_(std::move(changed)) {
    setObjectName(QStringLiteral("fusePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto tabs = page.tabs();
    // With no tabs, only controls with tab 0 are shown, on a single pane; otherwise pane t holds
    // the controls whose tab is t.
    if (tabs.empty()) {
        layout->addWidget(buildPane(0));
    } else {
        auto* tabWidget = new QTabWidget(this);
        for (std::size_t t = 0; t < tabs.size(); ++t) {
            // An empty key keeps any literal '&' in a tab title as text instead of turning it into
            // a mnemonic.
            tabWidget->addTab(buildPane(static_cast<int>(t)), withAccelerator(text(tabs[t]), {}));
        }
        layout->addWidget(tabWidget);
    }
    // The first refresh fills every widget from the page model; until then labels and lists are
    // empty.
    refresh();
}

QWidget* FusePageView::buildPane(int tab) {
    auto* pane = new QWidget(this);
    auto* grid = new QGridLayout(pane);
    int row = 0;
    // changed_ may be empty, so the wrapper checks it on each call.
    const auto changed = [this] {
        if (changed_) changed_();
    };
    // The first non-null of list, box and items decides the widget; a control with none of them
    // but with a caption is shown as a note.
    for (const fuses::PageControl& c : page_.controls()) {
        if (c.tab != tab) continue;
        QLabel* caption = nullptr;
        // Caption source, in order: the control's own label, then its list's caption, then a check
        // list's caption when not empty. A check box shows its own text.
        if (c.label != nullptr) {
            caption = wrappedLabel(bind_, *c.label, pane);
        } else if (c.list != nullptr) {
            caption = listCaption(bind_, *c.list, pane);
        } else if (c.items != nullptr && !c.items->caption.empty()) {
            caption = bind_.caption(text(c.items->caption), *c.items, pane);
        }
        if (c.list != nullptr) {
            forms::Choice& list = *c.list;
            auto* w = bind_.choice(list, pane, [this, &list, changed](int i) {
                page_.choose(list, i);
                changed();
            });
            // A list's caption goes in column 0 as its buddy; the list takes column 1 even without
            // a caption.
            if (caption != nullptr) {
                caption->setBuddy(w);
                grid->addWidget(caption, row, 0);
            }
            grid->addWidget(w, row++, 1);
        } else if (c.box != nullptr) {
            forms::CheckBox& box = *c.box;
            // A check box spans both columns because its caption is part of the box.
            grid->addWidget(bind_.checkBox(box, pane,
                                           [this, &box, changed](bool on) {
                                               page_.click(box, on);
                                               changed();
                                           }),
                            row++, 0, 1, 2);
        } else if (c.items != nullptr) {
            forms::CheckList& items = *c.items;
            // A check list's caption takes its own full-width row above the list.
            if (caption != nullptr) grid->addWidget(caption, row++, 0, 1, 2);
            grid->addWidget(checkList(
                                bind_, items, pane,
                                [this, &items, changed](int i, bool on) {
                                    page_.checkItem(items, i, on);
                                    changed();
                                },
                                c.settable),
                            row++, 0, 1, 2);
        } else if (caption != nullptr) {
            grid->addWidget(caption, row++, 0, 1, 2);  // a note
        }
    }
    // Column 1 takes spare width and the empty row after the last control takes spare height,
    // keeping the controls packed at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    return pane;
}

// ---------------- RawFuseDialog ----------------

RawFuseDialog::RawFuseDialog(fuses::RawFuseDialogModel& model, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rawFuseDialog"));
    setWindowTitle(text(model.caption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // A local Bindings: the labels are filled once by the refresh below and do not follow later
    // model changes.
    Bindings bind;
    // The six bytes are shown in order of each one's row number in the model; stable_sort keeps
    // this listed order for bytes with equal row numbers.
    std::vector<FuseByte> order = {FuseByte::Ext3, FuseByte::Ext2, FuseByte::Low,
                                   FuseByte::High, FuseByte::Ext,  FuseByte::Lock};
    std::stable_sort(order.begin(), order.end(), [&model](FuseByte a, FuseByte b) {
        return model.row(a).row < model.row(b).row;
    });
    int row = 0;
    for (const FuseByte b : order) {
        auto* label = bind.label(model.row(b).label, this);
        auto* field = new HexLineEdit(model.field(b), this);
        // Eight characters for binary digits, two for hex.
        field->setMaxLength(model.binary ? 8 : 2);
        label->setBuddy(field);
        fields_.push_back(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
    }
    bind.refresh();
    layout->addLayout(grid);
    // The note's text is set once here, not through the bindings.
    auto* note = new QLabel(shownText(model.note.caption), this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // OK is the default button, so Enter in a field accepts; Cancel is a plain button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    buttons->addWidget(plainButton(QStringLiteral("Cancel"), this, [this] { reject(); }));
    layout->addLayout(buttons);
    // Minimum width is 30 times the width of 'M' in the dialog's font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30);
}

// ---------------- FuseEditorWindow ----------------

FuseEditorWindow::FuseEditorWindow(fuses::FuseEditor& editor, QWidget* parent)
    : QDialog(parent, kNoCloseBox), editor_(editor) {
    setObjectName(QStringLiteral("fuseEditor"));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A device without a page gets an empty scroll area; the summary and buttons still work.
    if (editor.page() != nullptr) {
        // Any change on the page refreshes the whole window, so the title and summary lines follow
        // it.
        page_ = new FusePageView(
            *editor.page(), [this] { refresh(); }, scroll);
        scroll->setWidget(page_);
        // Refreshed before measuring, since the size hint depends on the texts being filled in.
        page_->refresh();
        // The whole page where the screen has room for it; a scroll bar where not.
        const QSize wanted = page_->sizeHint();
        const QScreen* screen = parent != nullptr ? parent->screen() : this->screen();
        // Example: with 1000 px of available height the scroll area asks for at most 700 px; with
        // no screen, 700 px is used. The width adds a scroll bar's width so the bar need not cover
        // the page.
        const int room = screen != nullptr ? screen->availableGeometry().height() * 7 / 10 : 700;
        scroll->setMinimumSize(wanted.width() + scroll->verticalScrollBar()->sizeHint().width(),
                               std::min(wanted.height(), room));
    }
    layout->addWidget(scroll, 1);

    // Summary lines use the system fixed-width font and can be selected with the mouse.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const forms::Label* line : {&editor.summaryLine1, &editor.summaryLine2}) {
        auto* l = bind_.label(*line, this);
        l->setFont(fixed);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(plainButton(QStringLiteral("Edit &Hex"), this, [this] { editRaw(false); }));
    editRow->addWidget(
        plainButton(QStringLiteral("Edit &Binary"), this, [this] { editRaw(true); }));
    editRow->addStretch(1);
    layout->addLayout(editRow);
    auto* endRow = new QHBoxLayout;
    addEndButtons(
        *this, *endRow, editor_, [this] { refresh(); }, true);
    layout->addLayout(endRow);
    refresh();
}

// exec runs the modal loop on a stack window; the outcome is left in the editor through its close
// or cancel.
void FuseEditorWindow::run(fuses::FuseEditor& editor, QWidget* parent) {
    FuseEditorWindow window(editor, parent);
    window.exec();
}

// updateSummary runs before the bindings refresh so the summary labels show current values; the
// page has its own Bindings and is refreshed separately.
void FuseEditorWindow::refresh() {
    setWindowTitle(text(editor_.caption));
    editor_.updateSummary();
    if (page_ != nullptr) page_->refresh();
    bind_.refresh();
}

// Reached through Cancel and Escape; the editor cancels before the dialog closes.
void FuseEditorWindow::reject() {
    editor_.cancel();
    QDialog::reject();
}

// The callback shows the raw dialog modally and returns whether it was accepted; the window
// refreshes afterwards in either case.
void FuseEditorWindow::editRaw(bool binary) {
    editor_.editFuses(binary, [this](fuses::RawFuseDialogModel& model) {
        RawFuseDialog dialog(model, this);
        return dialog.exec() == QDialog::Accepted;
    });
    refresh();
}

// ---------------- UPDI ----------------

UpdiHexDialog::UpdiHexDialog(fuses::UpdiHexDialogModel& model, bool /*isAvr*/, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("updiHexDialog"));
    setWindowTitle(QStringLiteral("Edit Fuses "));
    auto* layout = new QVBoxLayout(this);
    // A local Bindings fills the heading and labels once; they do not follow later changes.
    Bindings bind;
    auto* heading = bind.label(model.heading, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    // Labels and fields are paired by index, so labels needs at least as many entries as fields.
    for (std::size_t i = 0; i < model.fields.size(); ++i) {
        auto* label = bind.label(model.labels[i], this);
        auto* field = new HexLineEdit(model.fields[i], this);
        field->setMaxLength(2);
        label->setBuddy(field);
        grid->addWidget(label, static_cast<int>(i), 0);
        grid->addWidget(field, static_cast<int>(i), 1);
    }
    bind.refresh();
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(plainButton(QStringLiteral("Cancel"), this, [this] { reject(); }));
    // Close is the default button and accepts without calling the model; Cancel goes through
    // reject, which cancels the model first.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Covers Cancel and Escape: the model cancels before the dialog closes.
void UpdiHexDialog::reject() {
    model_.cancel();
    QDialog::reject();
}

UpdiEditorWindow::UpdiEditorWindow(fuses::UpdiFuseEditor& editor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), editor_(editor) {
    setObjectName(QStringLiteral("updiFuseEditor"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // Groups are placed by fuse number: 0, 1, 2 and 6 on the left, 5 and 4 in the middle, the
    // summary on the right.
    left->addWidget(buildFuseGroup(0, QStringLiteral("FUSE00: WDTCFG")));
    left->addWidget(buildFuseGroup(1, QStringLiteral("FUSE01: BODCFG")));
    left->addWidget(buildFuseGroup(2, QStringLiteral("FUSE02: OSCCFG")));
    left->addWidget(buildFuseGroup(6, QStringLiteral("FUSE06: SYSCFG1")));
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(buildFuseGroup(5, QStringLiteral("FUSE05: SYSCFG0")));
    // Fuse 4's title is empty here; a refresh step in buildFuseGroup sets it from the model.
    middle->addWidget(buildFuseGroup(4, QString()));
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildSummary());
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(right);
    layout->addLayout(columns, 1);

    auto* device = bind_.label(editor.deviceLabel, this);
    QFont bold = device->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    device->setFont(bold);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(device);
    buttons->addStretch(1);
    buttons->addWidget(plainButton(QStringLiteral("Edit &HEX"), this, [this] {
        // The hex dialog is given the editor's isAvrDx flag; the window refreshes after editHex
        // whether or not it was accepted.
        editor_.editHex([this](fuses::UpdiHexDialogModel& model) {
            UpdiHexDialog dialog(model, editor_.isAvrDx, this);
            return dialog.exec() == QDialog::Accepted;
        });
        refresh();
    }));
    addEndButtons(
        *this, *buttons, editor_, [this] { refresh(); }, false);
    layout->addLayout(buttons);
    refresh();
}

// Holds only the controls whose fuse number matches. Each change goes to the editor and then
// refreshes the whole window, so the summary and other groups show the editor's new state.
QWidget* UpdiEditorWindow::buildFuseGroup(int fuse, const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    if (fuse == 4) {
        bind_.add([box, this] { box->setTitle(text(editor_.fuse4Label.caption)); });
        grid->addWidget(wrappedLabel(bind_, editor_.fuse4Note, box), row++, 0, 1, 2);
    }
    for (const auto& c : editor_.controls()) {
        if (c.fuse != fuse) continue;
        if (c.list != nullptr) {
            forms::Choice& list = *c.list;
            auto* w = bind_.choice(list, box, [this, &list](int i) {
                editor_.choose(list, i);
                refresh();
            });
            auto* caption = listCaption(bind_, list, box);
            caption->setBuddy(w);
            grid->addWidget(caption, row, 0);
            grid->addWidget(w, row++, 1);
        } else if (c.box != nullptr) {
            forms::CheckBox& check = *c.box;
            grid->addWidget(bind_.checkBox(check, box,
                                           [this, &check](bool on) {
                                               editor_.click(check, on);
                                               refresh();
                                           }),
                            row++, 0, 1, 2);
        } else if (c.items != nullptr) {
            // The changed row and state go to onTcd0ConfigChecked, whichever check list raised
            // them.
            grid->addWidget(checkList(bind_, *c.items, box,
                                      [this](int i, bool on) {
                                          editor_.onTcd0ConfigChecked(i, on);
                                          refresh();
                                      }),
                            row++, 0, 1, 2);
        }
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Six fixed names beside summary labels 0 to 5, then editable fields for fuses 7 and 8, then the
// lock label with summary[6], and last every check box with fuse number 7 or more.
QWidget* UpdiEditorWindow::buildSummary() {
    auto* box = new QGroupBox(QStringLiteral("Fuse Values"), this);
    auto* grid = new QGridLayout(box);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    static const char* const kNames[] = {"FUSE00: WDTCFG",  "FUSE01: BODCFG",  "FUSE02: OSCCFG",
                                         "FUSE04: TCD0CFG", "FUSE05: SYSCFG0", "FUSE06: SYSCFG1"};
    int row = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        auto* name = new QLabel(QString::fromLatin1(kNames[i]), box);
        name->setFont(fixed);
        auto* value = bind_.label(editor_.summary[i], box);
        value->setFont(fixed);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row++, 1);
    }
    for (auto [label, field] : {std::pair{&editor_.fuse7Label, &editor_.fuse7Field},
                                std::pair{&editor_.fuse8Label, &editor_.fuse8Field}}) {
        auto* caption = bind_.label(*label, box);
        caption->setFont(fixed);
        auto* edit = new HexLineEdit(*field, box);
        edit->setMaxLength(2);
        // Maximum width is twice the width of "0000" in the field's font.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) * 2);
        // The init-capture copies the pointer, because a structured binding cannot itself be
        // captured before C++20.
        edit->onEdited = [this, field = field] {
            editor_.onFieldEdited(*field, field->value());
            refresh();
        };
        caption->setBuddy(edit);
        // Kept in fields_ so that refresh can update them.
        fields_.push_back(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    auto* lock = bind_.label(editor_.lockLabel, box);
    lock->setFont(fixed);
    auto* lockValue = bind_.label(editor_.summary[6], box);
    lockValue->setFont(fixed);
    grid->addWidget(lock, row, 0);
    grid->addWidget(lockValue, row++, 1);
    for (const auto& c : editor_.controls()) {
        // Check boxes of fuse 7 and above are placed here, since no fuse group is built for those
        // numbers.
        if (c.box == nullptr || c.fuse < 7) continue;
        forms::CheckBox& check = *c.box;
        grid->addWidget(bind_.checkBox(check, box,
                                       [this, &check](bool on) {
                                           editor_.click(check, on);
                                           refresh();
                                       }),
                        row++, 0, 1, 2);
    }
    return box;
}

void UpdiEditorWindow::run(fuses::UpdiFuseEditor& editor, QWidget* parent) {
    UpdiEditorWindow window(editor, parent);
    window.exec();
}

void UpdiEditorWindow::refresh() {
    setWindowTitle(text(editor_.caption));
    bind_.refresh();
    for (auto* f : fields_) {
        // A field with focus is skipped so a refresh started by its own edit does not overwrite
        // what the user is typing.
        if (!f->hasFocus()) f->refresh();
    }
}

// Reached through Cancel and Escape; the editor cancels before the dialog closes.
void UpdiEditorWindow::reject() {
    editor_.cancel();
    QDialog::reject();
}

}  // namespace drumlo::ui
