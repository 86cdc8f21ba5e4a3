#include "ui/main_window_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/session.h"
#include "program/elf_import.h"
#include "ui/gui_thread.h"
#include "ui/periphery.h"
#include "ui/setup_dialogs.h"

namespace drumlo::ui {

namespace {

QGroupBox* group(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    return box;
}

QLabel* fixedLabel(const QString& caption, QWidget* parent) {
    return new QLabel(caption, parent);
}

}  // namespace

MainWindowView::MainWindowView(app::Session& session, QWidget* parent)
    : QMainWindow(parent), session_(session) {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QScrollArea(splitter);
    left->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside it
    left->setWidgetResizable(true);
    left->setFrameShape(QFrame::NoFrame);
    auto* setupSide = buildSetupSide();
    left->setWidget(setupSide);
    splitter->addWidget(left);
    splitter->addWidget(buildProgramSide());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    session_.onChanged = [this] { refresh(); };
    qApp->installEventFilter(this);
    refresh();
    // The setup side is shown whole; the grid takes the rest.
    left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setupSide->ensurePolished();
    setupSide->layout()->activate();
    left->setMinimumWidth(setupSide->sizeHint().width() +
                          left->verticalScrollBar()->sizeHint().width() + 4);
    const QFontMetrics metrics(font());
    resize(left->minimumWidth() + metrics.horizontalAdvance(QLatin1Char('M')) * 48,
           metrics.height() * 52);
}

void MainWindowView::act(const std::function<void()>& command) {
    command();
    refresh();
}

void MainWindowView::background(const std::function<void()>& command) {
    if (working_) return;
    working_ = true;
    try {
        runInBackground(command);
    } catch (...) {
        working_ = false;
        refresh();
        throw;
    }
    working_ = false;
    refresh();
}

void MainWindowView::refresh() {
    // The models belong to an operation while it runs, and widgets to the
    // GUI thread: the window refreshes once the operation has ended.
    if (working_ || !onGuiThreadNow()) return;
    const auto& w = session_.window();
    setWindowTitle(w.caption.empty() ? QStringLiteral("AVR  Programmer USB Loader")
                                     : text(w.caption));
    bind_.refresh();
    refreshGrid();
    if (session_.closeRequested() && !closing_) close();
}

// ---------------- Left half: the program setup ----------------

QWidget* MainWindowView::buildSetupSide() {
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->addWidget(buildDeviceBox());
    layout->addWidget(buildOptionsBox());
    layout->addWidget(buildFusesBox());
    layout->addWidget(buildFilesBox());
    layout->addWidget(buildServiceBox());
    layout->addStretch(1);
    return side;
}

QWidget* MainWindowView::buildDeviceBox() {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Device"), this);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("&Family"), bind_.choice(s.familyChoice, box, [this, &s](int i) {
        act([&s, i] { s.selectFamily(i); });
    }));
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(bind_.choice(s.deviceChoice, box,
                                      [this, &s](int i) {
                                          act([&s, i] {
                                              s.deviceChoice.select(i);
                                              s.onDeviceChosen();
                                          });
                                      }),
                         1);
    auto* search = new QPushButton(QStringLiteral("&Quick Search"), box);
    QObject::connect(search, &QPushButton::clicked, search,
                     [this] { act([this] { quickSearch(); }); });
    deviceRow->addWidget(search);
    auto* deviceCaption = new QLabel(QStringLiteral("&Device"), box);
    deviceCaption->setBuddy(deviceRow->itemAt(0)->widget());
    form->addRow(deviceCaption, deviceRow);
    form->addRow(bind_.caption(QStringLiteral("ISP clock"), s.ispClockChoice, box),
                 bind_.choice(s.ispClockChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onIspClockChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("JTAG speed"), s.jtagSpeedChoice, box),
                 bind_.choice(s.jtagSpeedChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onJtagSpeedChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("PDI/TPI baud"), s.pdiTpiBaudChoice, box),
                 bind_.choice(s.pdiTpiBaudChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onPdiTpiBaudChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("UPDI baud"), s.updiBaudChoice, box),
                 bind_.choice(s.updiBaudChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onUpdiBaudChosen(i); }); }));
    auto* vcc = new QWidget(box);
    auto* vccRow = new QHBoxLayout(vcc);
    vccRow->setContentsMargins(0, 0, 0, 0);
    vccRow->addWidget(bind_.label(s.vccLabel, vcc));
    vccRow->addWidget(bind_.slider(s.vccSlider, vcc,
                                   [this, &s](int v) { act([&s, v] { s.onVccSliderMoved(v); }); }),
                      1);
    auto* vccField = bind_.field(s.vccField, vcc, nullptr);
    vccField->setMaximumWidth(vccField->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) *
                              2);
    QObject::connect(vccField, &QLineEdit::editingFinished, vccField, [this, &s, vccField] {
        act([&s, vccField] {
            try {
                s.onVccEdited(vccField->text().toStdString());
            } catch (const std::invalid_argument&) {
                // The slider stays where it was; the refresh shows its value.
            }
        });
    });
    vccRow->addWidget(vccField);
    vccRow->addWidget(bind_.label(s.vccUnit, vcc));
    form->addRow(vcc);
    return box;
}

QWidget* MainWindowView::buildOptionsBox() {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Options"), this);
    auto* form = new QFormLayout(box);
    struct Box {
        const CheckBox& model;
        std::function<void(bool)> set;
    };
    const Box boxes[] = {
        {s.matchDeviceIdBox, [&s](bool on) { s.setMatchDeviceId(on); }},
        {s.skipFfBox, [&s](bool on) { s.setSkipFf(on); }},
        {s.verifyFlashBox, [&s](bool on) { s.setVerifyFlash(on); }},
        {s.programFusesBox, [&s](bool on) { s.setProgramFuses(on); }},
        {s.programFusesFirstBox, [&s](bool on) { s.setProgramFusesFirst(on); }},
        {s.skipEepromVerifyBox, [&s](bool on) { s.setSkipEepromVerify(on); }},
        {s.resetPulseBox, [&s](bool on) { s.setResetPulse(on); }},
        {s.tpiHvpBox, [&s](bool on) { s.setTpiHvp(on); }},
        {s.eraseWholeSlotBox, [&s](bool on) { s.setEraseWholeSlot(on); }},
        {s.lockProgrammerBox, [&s](bool on) { s.setLockProgrammer(on); }},
        {s.keepPowerOnBox, [&s](bool on) { s.keepPowerOnBox.checked = on; }},
        {s.limitProgramsBox, [&s](bool on) { s.setLimitPrograms(on); }},
    };
    for (const auto& b : boxes) {
        form->addRow(bind_.checkBox(
            b.model, box, [this, set = b.set](bool on) { act([&set, on] { set(on); }); }));
    }
    form->addRow(
        bind_.label(s.programCountLabel, box),
        bind_.spin(s.programCountField, box, [&s](int v) { s.programCountField.setValue(v); }));
    form->addRow(bind_.label(s.programsLeftLabel, box));
    form->addRow(
        bind_.label(s.errorRepeatLabel, box),
        bind_.spin(s.errorRepeatCount, box, [&s](int v) { s.errorRepeatCount.setValue(v); }));
    return box;
}

QWidget* MainWindowView::buildFusesBox() {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Fuses"), this);
    auto* layout = new QVBoxLayout(box);
    bind_.add([box, &s] { box->setToolTip(text(s.fusesPanel.hint)); });
    for (const auto& line : s.fuseLines) {
        auto* l = bind_.label(line, box);
        // "monospace" is fontconfig's name; elsewhere the hint finds one.
        QFont fixed(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        l->setFont(fixed);
        layout->addWidget(l);
    }
    layout->addWidget(bind_.label(s.lockLine, box));
    layout->addWidget(bind_.label(s.updiLockLine, box));
    auto* edit = new QPushButton(QStringLiteral("&Edit Fuses"), box);
    QObject::connect(edit, &QPushButton::clicked, edit,
                     [this] { act([this] { session_.editFuses(); }); });
    bind_.add([this, edit] { edit->setEnabled(session_.setup().device() != nullptr); });
    layout->addWidget(edit);
    return box;
}

QWidget* MainWindowView::buildFilesBox() {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Files"), this);
    auto* grid = new QGridLayout(box);
    struct FileRow {
        QString caption;  // with its accelerator, where one is free
        const program::TextField& field;
        const Label& read;
        void (MainWindowView::*browse)();
        std::function<void(const std::string&)> edited;
    };
    const FileRow rows[] = {
        {QStringLiteral("Flas&h"), s.flashFileField, s.fileReadLabels[1],
         &MainWindowView::browseFlash, [&s](const std::string& t) { s.onFlashFileEdited(t); }},
        {QStringLiteral("EE&PROM"), s.eepromFileField, s.fileReadLabels[0],
         &MainWindowView::browseEeprom, [&s](const std::string& t) { s.onEepromFileEdited(t); }},
        {QStringLiteral("ELF"), s.elfFileField, s.fileReadLabels[2], &MainWindowView::browseElf,
         nullptr},
    };
    int r = 0;
    for (const auto& row : rows) {
        auto* caption = fixedLabel(row.caption, box);
        auto* field = bind_.field(row.field, box, row.edited, row.edited == nullptr);
        caption->setBuddy(field);
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        auto* browse = new QPushButton(QStringLiteral("Browse"), box);
        QObject::connect(browse, &QPushButton::clicked, browse,
                         [this, b = row.browse] { act([this, b] { (this->*b)(); }); });
        grid->addWidget(browse, r, 2);
        grid->addWidget(bind_.label(row.read, box), r + 1, 1, 1, 2);
        r += 2;
    }
    auto* rowsLine = new QHBoxLayout;
    rowsLine->addWidget(
        bind_.button(s.userRowButton, box, [this] { act([this] { chooseUserRow(); }); }));
    rowsLine->addWidget(bind_.label(s.userRowStatus, box));
    rowsLine->addWidget(bind_.label(s.fileReadLabels[3], box));  // the user-row file's name
    rowsLine->addWidget(
        bind_.button(s.bootRowButton, box, [this] { act([this] { chooseBootRow(); }); }));
    rowsLine->addWidget(bind_.label(s.bootRowStatus, box));
    rowsLine->addStretch(1);
    grid->addLayout(rowsLine, r, 0, 1, 3);
    auto* serial = new QHBoxLayout;
    serial->addWidget(
        bind_.button(s.serialNumberButton, box, [this] { act([this] { serialNumbers(); }); }));
    serial->addWidget(bind_.label(s.serialNumberStatus, box));
    serial->addStretch(1);
    grid->addLayout(serial, r + 1, 0, 1, 3);
    grid->addWidget(fixedLabel(QStringLiteral("Description"), box), r + 2, 0);
    auto* description = bind_.field(s.descriptionField, box,
                                    [&s](const std::string& t) { s.descriptionField.text = t; });
    description->setMaxLength(28);
    grid->addWidget(description, r + 2, 1, 1, 2);
    grid->addWidget(bind_.label(session_.window().descriptionLabel, box), r + 3, 0, 1, 3);
    return box;
}

QWidget* MainWindowView::buildServiceBox() {
    auto& s = session_.setup();
    auto& w = session_.window();
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bind_.label(s.loaderSpeedLabel, box));
    row->addWidget(bind_.choice(s.loaderSpeedChoice, box,
                                [this, &s](int i) { act([&s, i] { s.onLoaderSpeedChosen(i); }); }));
    row->addWidget(bind_.spin(s.pageDelayField, box,
                              [this](int v) { act([this, v] { session_.setPageDelay(v); }); }));
    row->addWidget(bind_.spin(s.halfPageDelayField, box,
                              [this](int v) { act([this, v] { session_.setHalfPageDelay(v); }); }));
    row->addWidget(bind_.button(w.forceUpdateButton, box,
                                [this] { act([this] { session_.toggleForceUpdate(); }); }));
    row->addWidget(bind_.button(w.loadLotsButton, box,
                                [this] { background([this] { session_.loadLots(); }); }));
    // How many loads "Load Lots" runs after the current one.
    auto* lots = new QSpinBox(box);
    lots->setObjectName(QStringLiteral("loadLotsCount"));
    lots->setRange(0, 999);
    QObject::connect(lots, &QSpinBox::valueChanged, lots,
                     [this](int v) { session_.window().loadLotsCount = v; });
    bind_.add([lots, &w] {
        const QSignalBlocker block(lots);
        lots->setVisible(w.loadLotsButton.visible);
        lots->setValue(w.loadLotsCount);
    });
    row->addWidget(lots);
    row->addStretch(1);
    return box;
}

// ---------------- Right half: the stored programs ----------------

QWidget* MainWindowView::buildProgramSide() {
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->addWidget(buildGrid(), 1);
    auto& w = session_.window();
    auto& s = session_.setup();
    auto* status = new QWidget(side);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    auto* line1 = bind_.label(w.statusLine, status);
    line1->setFont(bold);
    auto* line2 = bind_.label(w.statusLine2, status);
    line2->setFont(bold);
    statusLayout->addWidget(line1);
    statusLayout->addWidget(line2);
    layout->addWidget(status);

    auto* slot = new QFormLayout;
    slot->addRow(QStringLiteral("Slot"), bind_.label(s.selectedSlotNumber, side));
    slot->addRow(bind_.label(w.selectedDescriptionLabel, side),
                 bind_.field(s.selectedDescriptionField, side, nullptr, true));
    layout->addLayout(slot);
    layout->addWidget(buildCommands());
    return side;
}

QWidget* MainWindowView::buildGrid() {
    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName(QStringLiteral("programGrid"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setWordWrap(false);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->setToolTip(text(session_.window().grid.hint));
    QObject::connect(grid_, &QTableWidget::customContextMenuRequested, grid_,
                     [this](const QPoint& at) { showGridMenu(at); });
    QObject::connect(grid_, &QTableWidget::cellClicked, grid_, [this](int row, int column) {
        act([this, row, column] { session_.selectRow(row + 1, column); });
    });
    return grid_;
}

void MainWindowView::refreshGrid() {
    const auto& g = session_.window().grid;
    const QSignalBlocker block(grid_);
    if (g.font != appliedListFont_) {
        appliedListFont_ = g.font;
        applyListFont(*grid_, listFontFrom(g.font, font()));
    }
    const auto& header = g.rows.front();
    grid_->setHorizontalHeaderLabels({text(header[0]), text(header[1]), text(header[2])});
    grid_->setRowCount(static_cast<int>(g.rows.size()) - 1);
    for (std::size_t r = 1; r < g.rows.size(); ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = grid_->item(static_cast<int>(r) - 1, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                grid_->setItem(static_cast<int>(r) - 1, c, item);
            }
            item->setText(text(g.rows[r][static_cast<std::size_t>(c)]).trimmed());
        }
    }
    if (g.selectedRow > 0) grid_->selectRow(g.selectedRow - 1);
}

QWidget* MainWindowView::buildCommands() {
    auto& w = session_.window();
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont heading = font();
    heading.setBold(true);
    auto* operations = bind_.label(w.operationsLabel, box);
    operations->setFont(heading);
    layout->addWidget(operations);
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(bind_.button(
        w.newButton, box, [this] { background([this] { session_.newProgram(); }); }, QChar('N')));
    programRow->addWidget(bind_.button(
        w.replaceButton, box, [this] { background([this] { session_.replaceProgram(); }); },
        QChar('R')));
    programRow->addWidget(bind_.button(
        w.deleteButton, box, [this] { background([this] { session_.deleteProgram(); }); },
        QChar('L')));
    programRow->addWidget(bind_.button(
        w.readButton, box, [this] { background([this] { session_.read(); }); }, QChar('A')));
    programRow->addWidget(bind_.button(
        w.findButton, box, [this] { act([this] { openFind(); }); }, QChar('I')));
    programRow->addWidget(bind_.button(
        w.slotDetailsButton, box, [this] { act([this] { showSlotDetails(); }); }, QChar('O')));
    layout->addLayout(programRow);

    auto* unit = group(QString(), box);
    bind_.add([unit, &w] {
        mirror(unit, w.unitPanel);
        unit->setTitle(text(w.unitPanelLabel.caption));
    });
    auto* unitRow = new QHBoxLayout(unit);
    unitRow->addWidget(bind_.button(
        w.copyUnitButton, unit, [this] { background([this] { session_.copyUnit(); }); },
        QChar('C')));
    unitRow->addWidget(bind_.button(
        w.loadUnitButton, unit, [this] { background([this] { session_.loadUnit(); }); },
        QChar('U')));
    unitRow->addWidget(bind_.button(
        w.eraseUnitButton, unit, [this] { background([this] { session_.eraseUnit(); }); },
        QChar('T')));
    layout->addWidget(unit);

    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(bind_.button(
        w.saveSettingsButton, box, [this] { act([this] { session_.saveSettings(); }); },
        QChar('S')));
    settingsRow->addWidget(bind_.button(
        w.loadSettingsButton, box, [this] { act([this] { session_.loadSettings(); }); },
        QChar('G')));
    settingsRow->addWidget(bind_.button(
        w.loadFobButton, box, [this] { act([this] { session_.loadFobFile(); }); }, QChar('B')));
    auto* manual = bind_.button(
        w.manualButton, box,
        [this] {
            if (onManual) act(onManual);
        },
        QChar('M'));
    bind_.add([this, manual] { manual->setEnabled(static_cast<bool>(onManual)); });
    settingsRow->addWidget(manual);
    layout->addLayout(settingsRow);
    return box;
}

void MainWindowView::showGridMenu(const QPoint& at) {
    QMenu menu(grid_);
    menu.addAction(QStringLiteral("Copy All To Clipboard"), grid_, [this] { session_.copyAll(); });
    auto* details = menu.addAction(QStringLiteral("Show Slot Details"), grid_,
                                   [this] { act([this] { showSlotDetails(); }); });
    details->setVisible(session_.window().slotDetailsMenuItem.visible);
    menu.addAction(QStringLiteral("Copy Cell"), grid_, [this] { session_.copyCell(); });
    addPeripheryItems(menu);
    menu.exec(grid_->viewport()->mapToGlobal(at));
}

void MainWindowView::addPeripheryItems(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(QStringLiteral("Error Codes..."), grid_, [this] {
        const auto& setup = session_.setup();
        showErrorCodes(this, setup.familyCodes, setup.data().family, session_.identity().type);
    });
    menu.addAction(QStringLiteral("List Font..."), grid_, [this] {
        const std::string font = chooseListFont(*grid_);
        if (font.empty()) return;
        session_.window().grid.font = font;
        appliedListFont_ = font;
    });
    menu.addAction(QStringLiteral("About drumlo..."), grid_, [this] {
        AboutBox about(session_.versionNumber(), this);
        about.exec();
    });
}

void MainWindowView::showSlotDetails() {
    session_.showSlotDetails();
}

void MainWindowView::openFind() {
    session_.startFind();
    if (find_ == nullptr) {
        find_ = new FindDialog(
            [this](const QString& t, bool wholeWord, bool matchCase) {
                act([this, &t, wholeWord, matchCase] {
                    session_.findNext(t.toStdString(), wholeWord, matchCase);
                });
            },
            this);
    }
    // Below the top and to the right of the window's left edge, as users
    // of the earlier loader know it.
    find_->move(geometry().topLeft() + QPoint(35, 55));
    find_->show();
    find_->raise();
}

void MainWindowView::quickSearch() {
    session_.setup().runQuickSearch(
        [this](program::QuickSearchDialogModel& model) { return runQuickSearch(model, this); });
}

void MainWindowView::serialNumbers() {
    program::runSerialNumberDialog(session_.setup(), [this](program::SerialNumberDialogModel& m) {
        return runSerialNumbers(m, this);
    });
}

// ---------------- Files ----------------

void MainWindowView::browseFlash() {
    session_.browseFlashFile();
}
void MainWindowView::browseEeprom() {
    session_.browseEepromFile();
}
void MainWindowView::browseElf() {
    session_.browseElfFile();
}
void MainWindowView::chooseUserRow() {
    session_.chooseUserRow();
}
void MainWindowView::chooseBootRow() {
    session_.chooseBootRow();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift) return false;
        const int f = key->key() - Qt::Key_F1;
        // F2 reads the programmer's debug record.
        if (working_) return true;
        const auto run = [this, f](const std::function<void()>& c) {
            f == 1 ? background(c) : act(c);
        };
        run([this, f] {
            session_.serviceShortcut(f >= 0 && f < 9 ? static_cast<app::ServiceKey>(f)
                                                     : app::ServiceKey::Other);
        });
        return true;
    }
    // F1 opens the manual from anywhere in this window.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && onManual &&
        QApplication::activeWindow() == this) {
        act(onManual);
        return true;
    }
    if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier && !working_) {
        background([this] { session_.plainF7(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    if (working_ || session_.operationSlot().busy()) {
        event->ignore();
        return;
    }
    closing_ = true;
    session_.onWindowClosing();
    event->accept();
}

}  // namespace drumlo::ui
