/*
 * Builds the widgets of the program setup's boxes and ties each one to the session. Every control
 * is made through Bindings from a model in session_.setup() or session_.window(). Its handler
 * passes a session command to act_, or to background_ for "Load Lots", and never changes a model
 * itself. Refresh steps registered with bind_.add keep tooltips, enabled states and the lots
 * spinner in step with the models. addColumns is the entry point and calls the five box builders
 * in a fixed order.
 */
#include "ui/program_setup_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/session.h"
#include "ui/bindings.h"
#include "ui/quick_search_dialog.h"
#include "ui/serial_number_dialog.h"

namespace drumlo::ui {

using forms::SetupChoice;
using forms::SetupCount;
using forms::SetupText;

// Only stores its arguments. Every handler built later captures `this` and holds references to the
// session and the bindings, so the view must live at least as long as the widgets it builds.
ProgramSetupView::ProgramSetupView(app::Session& session, Bindings& bind, Act act,
                                   Background background, QWidget* window)
    : session_(session),
      bind_(bind),
      act_(std::move(act)),
      background_(std::move(background)),
      window_(window) {}

// Each column ends with a stretch of 1, so that its boxes keep their natural height at the top
// instead of spreading out when the window is taller than the boxes.
void ProgramSetupView::addColumns(QHBoxLayout& columns, QWidget* parent) {
    auto* first = new QVBoxLayout;
    first->addWidget(buildDeviceBox(parent));
    first->addWidget(buildOptionsBox(parent));
    first->addStretch(1);
    auto* second = new QVBoxLayout;
    second->addWidget(buildFusesBox(parent));
    second->addWidget(buildFilesBox(parent));
    second->addWidget(buildServiceBox(parent));
    second->addStretch(1);
    columns.addLayout(first, 0);
    columns.addLayout(second, 0);
}

// Shows the family and device lists with Quick Search, the four programming-speed lists and the
// supply-voltage row. The models are read by reference from the session's setup, so each refresh
// shows their current state.
QWidget* ProgramSetupView::buildDeviceBox(QWidget* parent) {
    const auto& s = session_.setup();
    auto* box = new QGroupBox(QStringLiteral("Device"), parent);
    auto* form = new QFormLayout(box);
    // A list whose choice goes to the session as `which`.
    const auto choice = [this, box](const forms::Choice& model, SetupChoice which) {
        return bind_.choice(model, box, [this, which](int i) {
            act_([this, which, i] { session_.choose(which, i); });
        });
    };
    form->addRow(QStringLiteral("&Family"), choice(s.deviceBox.familyChoice, SetupChoice::Family));
    auto* deviceRow = new QHBoxLayout;
    auto* device = choice(s.deviceBox.deviceChoice, SetupChoice::Device);
    deviceRow->addWidget(device, 1);
    auto* search = new QPushButton(QStringLiteral("&Quick Search"), box);
    search->setObjectName(QStringLiteral("quickSearchButton"));
    // The session decides when the dialog runs and hands in its model. runQuickSearch answers
    // whether the user accepted, and the session receives that answer.
    QObject::connect(search, &QPushButton::clicked, search, [this] {
        act_([this] {
            session_.quickSearch([this](forms::QuickSearchDialogModel& model) {
                return runQuickSearch(model, window_);
            });
        });
    });
    deviceRow->addWidget(search);
    // The device field is a layout, not a widget, so a text caption passed to addRow would have no
    // buddy. This label is set as the buddy instead, so that its "&Device" shortcut moves the
    // focus to the device list.
    auto* deviceCaption = new QLabel(QStringLiteral("&Device"), box);
    deviceCaption->setBuddy(device);
    form->addRow(deviceCaption, deviceRow);
    // All four speed lists share one shape. Each caption comes from bind_.caption with the same
    // model as its list, so caption and list are built from one control.
    const struct {
        QString caption;
        const forms::Choice& model;
        SetupChoice which;
    } speeds[] = {
        {QStringLiteral("ISP clock"), s.deviceBox.ispClockChoice, SetupChoice::IspClock},
        {QStringLiteral("JTAG speed"), s.deviceBox.jtagSpeedChoice, SetupChoice::JtagSpeed},
        {QStringLiteral("PDI/TPI baud"), s.deviceBox.pdiTpiBaudChoice, SetupChoice::PdiTpiBaud},
        {QStringLiteral("UPDI baud"), s.deviceBox.updiBaudChoice, SetupChoice::UpdiBaud},
    };
    for (const auto& speed : speeds) {
        form->addRow(bind_.caption(speed.caption, speed.model, box),
                     choice(speed.model, speed.which));
    }
    // The voltage controls sit in their own widget with no margins. Added with addRow(QWidget*),
    // they span both columns of the form on a single row.
    auto* vcc = new QWidget(box);
    auto* vccRow = new QHBoxLayout(vcc);
    vccRow->setContentsMargins(0, 0, 0, 0);
    vccRow->addWidget(bind_.label(s.deviceBox.vccLabel, vcc));
    vccRow->addWidget(
        bind_.slider(s.deviceBox.vccSlider, vcc,
                     [this](int v) { act_([this, v] { session_.moveVccSlider(v); }); }),
        1);
    // No per-edit handler is given here. The text reaches the session only on editingFinished,
    // connected below, so partly typed values are never sent.
    auto* vccField = bind_.field(s.deviceBox.vccField, vcc, nullptr);
    // The field is capped at twice the width of "00.00" in its font. If that text measures 35
    // pixels, the field is at most 70 pixels wide.
    vccField->setMaximumWidth(vccField->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) *
                              2);
    // A text that is no voltage leaves the slider where it was; the refresh
    // shows its value again.
    QObject::connect(vccField, &QLineEdit::editingFinished, vccField, [this, vccField] {
        act_([this, vccField] {
            session_.editText(SetupText::Vcc, vccField->text().toStdString());
        });
    });
    vccRow->addWidget(vccField);
    vccRow->addWidget(bind_.label(s.deviceBox.vccUnit, vcc));
    form->addRow(vcc);
    return box;
}

// Adds one check box row per entry of forms::kSetupOptions, in that order, then the program count,
// the programs-left text and the error-repeat count.
QWidget* ProgramSetupView::buildOptionsBox(QWidget* parent) {
    const auto& s = session_.setup();
    auto* box = new QGroupBox(QStringLiteral("Options"), parent);
    auto* form = new QFormLayout(box);
    for (const forms::SetupOption which : forms::kSetupOptions) {
        form->addRow(bind_.checkBox(s.option(which), box, [this, which](bool on) {
            act_([this, which, on] { session_.setOption(which, on); });
        }));
    }
    // Each spin box's value goes to session_.setCount under its SetupCount, through act_ like
    // every other input.
    const auto count = [this, box](const forms::SpinField& model, SetupCount which) {
        return bind_.spin(model, box, [this, which](int v) {
            act_([this, which, v] { session_.setCount(which, v); });
        });
    };
    form->addRow(bind_.label(s.optionsBox.programCountLabel, box),
                 count(s.optionsBox.programCountField, SetupCount::Programs));
    // The programs-left label occupies a row of its own and has no input, so it only shows what
    // the model holds.
    form->addRow(bind_.label(s.optionsBox.programsLeftLabel, box));
    form->addRow(bind_.label(s.optionsBox.errorRepeatLabel, box),
                 count(s.optionsBox.errorRepeatCount, SetupCount::ErrorRepeats));
    return box;
}

// Shows the fuse lines, the lock lines and an "Edit Fuses" button. The box's tooltip is the fuses
// panel's hint.
QWidget* ProgramSetupView::buildFusesBox(QWidget* parent) {
    const auto& s = session_.setup();
    auto* box = new QGroupBox(QStringLiteral("Fuses"), parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    // The hint is read again on every refresh rather than once, so the tooltip follows the model.
    bind_.add([box, &s] { box->setToolTip(text(s.fusesBox.fusesPanel.hint)); });
    // Each fuse line gets a fixed-pitch font, so that characters line up in the same columns from
    // one line to the next.
    for (const auto& line : s.fusesBox.fuseLines) {
        auto* l = bind_.label(line, box);
        // "monospace" is fontconfig's name; elsewhere the hint finds one.
        QFont fixed(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        l->setFont(fixed);
        layout->addWidget(l);
    }
    layout->addWidget(bind_.label(s.fusesBox.lockLine, box));
    layout->addWidget(bind_.label(s.fusesBox.updiLockLine, box));
    auto* edit = new QPushButton(QStringLiteral("&Edit Fuses"), box);
    edit->setObjectName(QStringLiteral("editFusesButton"));
    QObject::connect(edit, &QPushButton::clicked, edit,
                     [this] { act_([this] { session_.editFuses(); }); });
    // The button is re-evaluated on each refresh and is enabled only while a device is chosen.
    bind_.add([edit, &s] { edit->setEnabled(s.device() != nullptr); });
    layout->addWidget(edit);
    return box;
}

// Lays out one grid: three file rows, the user-row and boot-row line, the serial-number line and
// the description.
QWidget* ProgramSetupView::buildFilesBox(QWidget* parent) {
    const auto& s = session_.setup();
    auto* box = new QGroupBox(QStringLiteral("Files"), parent);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    // A plain member-function pointer to the Session command lets one loop give each row its own
    // Browse action.
    struct FileRow {
        QString caption;  // with its accelerator, where one is free
        const forms::TextField& field;
        const forms::Label& read;
        void (app::Session::*browse)();
        std::optional<SetupText> edits;  // none: the field is read-only
    };
    // The read labels are not taken in row order: Flash uses index 1, EEPROM 0 and ELF 2. Index 3,
    // the user row, is used further down.
    const FileRow rows[] = {
        {QStringLiteral("Flas&h"), s.filesBox.flashFileField, s.filesBox.fileReadLabels[1],
         &app::Session::browseFlashFile, SetupText::FlashFile},
        {QStringLiteral("EE&PROM"), s.filesBox.eepromFileField, s.filesBox.fileReadLabels[0],
         &app::Session::browseEepromFile, SetupText::EepromFile},
        {QStringLiteral("ELF"), s.filesBox.elfFileField, s.filesBox.fileReadLabels[2],
         &app::Session::browseElfFile, std::nullopt},
    };
    // Each file takes two grid rows: row r holds the caption, field and Browse, and row r+1 holds
    // the red read label. After the three files r is 6, so the row-buttons line goes on row 6, the
    // serial line on 7, the description on 8 and its label on 9.
    int r = 0;
    for (const auto& row : rows) {
        auto* caption = new QLabel(row.caption, box);
        // ELF has no SetupText, so `edited` stays empty and bind_.field is told the field is
        // read-only.
        std::function<void(const std::string&)> edited;
        if (row.edits) {
            edited = [this, which = *row.edits](const std::string& t) {
                act_([this, which, &t] { session_.editText(which, t); });
            };
        }
        auto* field = bind_.field(row.field, box, edited, !row.edits);
        caption->setBuddy(field);
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        auto* browse = new QPushButton(QStringLiteral("Browse"), box);
        // The member pointer is copied into the handler, and each click calls that row's browse
        // command on the session through act_.
        QObject::connect(browse, &QPushButton::clicked, browse,
                         [this, b = row.browse] { act_([this, b] { (session_.*b)(); }); });
        grid->addWidget(browse, r, 2);
        // A name read from a slot is shown in red beside its field.
        auto* read = bind_.label(row.read, box);
        read->setStyleSheet(QStringLiteral("color: red"));
        grid->addWidget(read, r + 1, 1, 1, 2);
        r += 2;
    }
    // Nested in a grid whose two spacings differ, a line would take none of
    // its own: the labels ran into each other.
    auto* rowsLine = new QHBoxLayout;
    rowsLine->setSpacing(6);
    rowsLine->addWidget(bind_.button(s.filesBox.userRowButton, box,
                                     [this] { act_([this] { session_.chooseUserRow(); }); }));
    rowsLine->addWidget(bind_.label(s.filesBox.userRowStatus, box));
    auto* userRowRead = bind_.label(s.filesBox.fileReadLabels[3], box);  // the user-row file's name
    userRowRead->setStyleSheet(QStringLiteral("color: red"));
    rowsLine->addWidget(userRowRead);
    rowsLine->addWidget(bind_.button(s.filesBox.bootRowButton, box,
                                     [this] { act_([this] { session_.chooseBootRow(); }); }));
    rowsLine->addWidget(bind_.label(s.filesBox.bootRowStatus, box));
    rowsLine->addStretch(1);
    // Spans all three grid columns beneath the file rows.
    grid->addLayout(rowsLine, r, 0, 1, 3);
    auto* serial = new QHBoxLayout;
    serial->setSpacing(6);
    // As with Quick Search, the session runs the serial-number dialog through this callback,
    // parented to the main window.
    serial->addWidget(bind_.button(s.filesBox.serialNumberButton, box, [this] {
        act_([this] {
            session_.serialNumbers([this](forms::SerialNumberDialogModel& model) {
                return runSerialNumbers(model, window_);
            });
        });
    }));
    serial->addWidget(bind_.label(s.filesBox.serialNumberStatus, box));
    serial->addStretch(1);
    grid->addLayout(serial, r + 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Description"), box), r + 2, 0);
    auto* description = bind_.field(s.filesBox.descriptionField, box, [this](const std::string& t) {
        act_([this, &t] { session_.editText(SetupText::Description, t); });
    });
    // The description field accepts at most 28 characters.
    description->setMaxLength(28);
    grid->addWidget(description, r + 2, 1, 1, 2);
    // This label comes from the window's model, not the setup's, yet it is placed below the
    // description field.
    grid->addWidget(bind_.label(session_.window().descriptionLabel, box), r + 3, 0, 1, 3);
    return box;
}

// Uses a plain widget rather than a group box, with its margins set to zero, so it sits under the
// Files box without a frame.
QWidget* ProgramSetupView::buildServiceBox(QWidget* parent) {
    const auto& s = session_.setup();
    const auto& w = session_.window();
    auto* box = new QWidget(parent);
    // Two lines, so that the service controls the hidden keys show keep
    // the column as narrow as the boxes above it.
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* timing = new QHBoxLayout;
    timing->addWidget(bind_.label(s.serviceBox.loaderSpeedLabel, box));
    timing->addWidget(bind_.choice(s.serviceBox.loaderSpeedChoice, box, [this](int i) {
        act_([this, i] { session_.choose(SetupChoice::LoaderSpeed, i); });
    }));
    timing->addWidget(bind_.spin(s.serviceBox.pageDelayField, box,
                                 [this](int v) { act_([this, v] { session_.setPageDelay(v); }); }));
    timing->addWidget(bind_.spin(s.serviceBox.halfPageDelayField, box, [this](int v) {
        act_([this, v] { session_.setHalfPageDelay(v); });
    }));
    timing->addStretch(1);
    lines->addLayout(timing);
    auto* service = new QHBoxLayout;
    service->addWidget(bind_.button(w.forceUpdateButton, box,
                                    [this] { act_([this] { session_.toggleForceUpdate(); }); }));
    service->addWidget(bind_.button(w.loadLotsButton, box, [this] {
        // "Load Lots" is the only command here that goes to background_, named for the status bar,
        // since it talks to the programmer.
        background_(QStringLiteral("Load Lots"), [this] { session_.loadLots(); });
    }));
    // How many loads "Load Lots" runs after the current one.
    auto* lots = new QSpinBox(box);
    lots->setObjectName(QStringLiteral("loadLotsCount"));
    // Allows from zero to 999 further loads.
    lots->setRange(0, 999);
    QObject::connect(lots, &QSpinBox::valueChanged, lots,
                     [this](int v) { act_([this, v] { session_.setLoadLotsCount(v); }); });
    // Signals are blocked while the model's count is written into the spinner, so that setValue
    // does not send the same value back to setLoadLotsCount. The spinner is shown and hidden
    // together with the "Load Lots" button.
    bind_.add([lots, &w] {
        const QSignalBlocker block(lots);
        lots->setVisible(w.loadLotsButton.visible);
        lots->setValue(w.loadLotsCount);
    });
    service->addWidget(lots);
    service->addStretch(1);
    lines->addLayout(service);
    return box;
}

}  // namespace drumlo::ui
