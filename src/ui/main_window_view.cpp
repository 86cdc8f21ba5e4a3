#include "ui/main_window_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/session.h"
#include "program/elf_import.h"
#include "ui/gui_thread.h"
#include "ui/periphery.h"
#include "ui/setup_dialogs.h"
#include "ui/splash.h"

namespace drumlo::ui {

namespace {

QGroupBox* group(const QString& title, QWidget* parent) {
    return new QGroupBox(title, parent);
}

QLabel* fixedLabel(const QString& caption, QWidget* parent) {
    return new QLabel(caption, parent);
}

// The status bar's text while a command runs.
QString runningText(const QString& command) {
    return QStringLiteral("%1 running - the window takes no input until it ends").arg(command);
}

}  // namespace

MainWindowView::MainWindowView(app::Session& session, QWidget* parent)
    : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("mainWindow"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("mainScroll"));
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside it
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(buildContent());
    setCentralWidget(scroll_);
    busyLabel_ = new QLabel(this);
    busyLabel_->setObjectName(QStringLiteral("busyLabel"));
    statusBar()->addWidget(busyLabel_, 1);
    statusBar()->setSizeGripEnabled(true);

    // The models say when they changed. From an operation's thread the
    // window shows them while that thread waits, lent to this one.
    session_.onChanged = [this] {
        if (onGuiThreadNow()) {
            refresh();
            return;
        }
        onGuiThread([this] {
            const app::ModelOwner::Scope lent(session_.modelOwner());
            refresh();
        });
    };
    // A field that takes the focus is scrolled into view when the window
    // is too small to show everything.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || !scroll_->widget()->isAncestorOf(now)) return;
        // The whole control, not only its text cursor.
        const QRect at(now->mapTo(scroll_->widget(), QPoint(0, 0)), now->size());
        scroll_->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 8,
                               at.height() / 2 + 8);
    });
    qApp->installEventFilter(this);
    // Sizes are measured in the style the window is shown in.
    ensurePolished();
    refresh();
    resize(openingSize(screen() != nullptr ? screen()->availableGeometry() : QRect()));
}

MainWindowView::~MainWindowView() {
    session_.onChanged = nullptr;
    qApp->removeEventFilter(this);
}

QWidget* MainWindowView::buildContent() {
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("mainContent"));
    auto* columns = new QHBoxLayout(content);
    // Three columns, so that a laptop screen shows every control: the
    // device and its options, the fuses and the files, the stored programs.
    auto* first = new QVBoxLayout;
    first->addWidget(buildDeviceBox(content));
    first->addWidget(buildOptionsBox(content));
    first->addStretch(1);
    auto* second = new QVBoxLayout;
    second->addWidget(buildFusesBox(content));
    second->addWidget(buildFilesBox(content));
    second->addWidget(buildServiceBox(content));
    second->addStretch(1);
    columns->addLayout(first, 0);
    columns->addLayout(second, 0);
    columns->addWidget(buildProgramSide(content), 1);
    return content;
}

// ---------------- Running commands ----------------

void MainWindowView::act(const std::function<void()>& command) {
    if (working_) {
        refuseWhileBusy();
        return;
    }
    session_.modelOwner().check("a command of the main window");
    command();
    refresh();
}

void MainWindowView::background(const QString& what, const std::function<void()>& command) {
    if (working_) {
        refuseWhileBusy();
        return;
    }
    working_ = true;
    showBusy(what);
    std::exception_ptr error;
    try {
        runInBackground([this, &command] {
            const app::ModelOwner::Scope owns(session_.modelOwner());
            command();
        });
    } catch (...) {
        // Any failure: the window leaves its busy state first, then the
        // failure goes on to the caller unchanged.
        error = std::current_exception();
    }
    working_ = false;
    showBusy({});
    refresh();
    if (error) std::rethrow_exception(error);
}

void MainWindowView::showBusy(const QString& what) {
    const bool on = !what.isEmpty();
    scroll_->widget()->setEnabled(!on);
    if (find_ != nullptr) find_->setEnabled(!on);
    busyLabel_->setText(what);
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

QString MainWindowView::busyText() const {
    return working_ ? busyLabel_->text() : QString();
}

void MainWindowView::refuseWhileBusy() {
    QApplication::beep();
    statusBar()->showMessage(busyLabel_->text(), 3000);
}

void MainWindowView::read() {
    // Read keeps its splash, as at start-up.
    splash_ = makeSplash(this);
    splash_->show();
    background(QStringLiteral("Reading Programmer... Please Wait"), [this] { session_.read(); });
    splash_.reset();
}

void MainWindowView::refresh() {
    if (!onGuiThreadNow()) return;
    // The models belong to a running operation unless it lent them.
    session_.modelOwner().check("the main window's refresh");
    const auto& w = session_.window();
    setWindowTitle(w.caption.empty() ? QStringLiteral("AVR  Programmer USB Loader")
                                     : text(w.caption));
    bind_.refresh();
    refreshGrid();
    updateMinimumSize();
    if (session_.closeRequested() && !closing_ && !working_) close();
}

// ---------------- Size and place ----------------

void MainWindowView::updateMinimumSize() {
    auto* content = scroll_->widget();
    content->layout()->activate();
    QSize need = content->minimumSizeHint();
    need.rheight() += statusBar()->sizeHint().height();
    if (const QScreen* s = screen()) {
        // Beyond the screen the content scrolls instead.
        need = need.boundedTo(s->availableGeometry().size() - (frameSize() - size()));
    }
    setMinimumSize(need);
}

QSize MainWindowView::openingSize(const QRect& available) const {
    auto* content = scroll_->widget();
    // The list measures its columns when it is laid out, which may not
    // have happened yet.
    grid_->doItemsLayout();
    grid_->updateGeometry();
    content->layout()->invalidate();
    content->layout()->activate();
    QSize size = content->sizeHint().expandedTo(content->minimumSizeHint());
    size.rheight() += statusBar()->sizeHint().height();
    // Room for the programs the programmer takes, up to eight, where the
    // list has fewer.
    const int rows = std::clamp(session_.identity().slotCount, 1, 8);
    size.rheight() +=
        std::max(0, rows - grid_->rowCount()) * grid_->verticalHeader()->defaultSectionSize();
    size = size.expandedTo(minimumSize());
    if (available.isValid()) {
        // The frame around the window, so that its title bar stays on the
        // screen; before the window manager has framed the window, room for
        // a usual one.
        QSize frame = frameSize() - this->size();
        if (frame.height() <= 0) frame = QSize(8, 36);
        size = size.boundedTo(available.size() - frame);
    }
    return size;
}

namespace {

// The window's place is kept as its client rectangle, "x,y,width,height",
// with ",maximized" when it was. The client rectangle, not the frame: a
// window manager adds its frame only after the window is shown, so a frame
// position given before then would move the window down by its title bar on
// every run.
QString placementText(const QRect& client, bool maximized) {
    return QStringLiteral("%1,%2,%3,%4")
               .arg(client.x())
               .arg(client.y())
               .arg(client.width())
               .arg(client.height()) +
           (maximized ? QStringLiteral(",maximized") : QString());
}

struct Placement {
    QRect client;
    bool maximized = false;
};

std::optional<Placement> placementFrom(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4 || parts.size() > 5) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    if (parts.size() == 5 && parts[4].trimmed() != QStringLiteral("maximized")) {
        return std::nullopt;
    }
    return Placement{QRect(v[0], v[1], v[2], v[3]), parts.size() == 5};
}

}  // namespace

QString MainWindowView::placement() const {
    return placementText(isMaximized() ? normalGeometry() : geometry(), isMaximized());
}

bool MainWindowView::restorePlacement(const QString& saved) {
    const auto p = placementFrom(saved);
    if (!p) return false;
    // A place on a screen that is no longer there is not restored.
    const QScreen* on = QGuiApplication::screenAt(p->client.center());
    if (on == nullptr) return false;
    const QRect available = on->availableGeometry();
    QRect client = p->client;
    client.setSize(client.size().boundedTo(available.size()).expandedTo(minimumSize()));
    setGeometry(client);
    if (p->maximized) setWindowState(windowState() | Qt::WindowMaximized);
    for (const int ms : {0, 300}) {
        QTimer::singleShot(ms, this, [this] { keepFrameOnScreen(); });
    }
    return true;
}

void MainWindowView::placeOnScreen() {
    if (restorePlacement(text(session_.window().placement))) return;
    const QScreen* s = screen();
    if (s == nullptr) return;
    const QRect available = s->availableGeometry();
    resize(openingSize(available));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // The title bar on the screen, also where the window is as tall as it.
    move(frame.topLeft().x(), std::max(frame.top(), available.top()));
    // The window manager frames the window once it is shown; then the frame
    // is known and the window is kept inside the screen with it.
    for (const int ms : {0, 300}) {
        QTimer::singleShot(ms, this, [this] { keepFrameOnScreen(); });
    }
}

void MainWindowView::keepFrameOnScreen() {
    const QScreen* s = screen();
    if (s == nullptr || !isVisible() || isMaximized() || isFullScreen()) return;
    const QRect available = s->availableGeometry();
    const QSize decoration = frameSize() - size();
    const QSize most = available.size() - decoration;
    if (width() > most.width() || height() > most.height()) {
        resize(size().boundedTo(most).expandedTo(minimumSize()));
    }
    const QRect frame = frameGeometry();
    const int x = std::clamp(frame.left(), available.left(),
                             std::max(available.left(), available.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top()) move(x, y);
}

void MainWindowView::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        updateMinimumSize();
        placeOnScreen();
    }
    QMainWindow::showEvent(event);
}

// ---------------- Left half: the program setup ----------------

QWidget* MainWindowView::buildDeviceBox(QWidget* parent) {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Device"), parent);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("&Family"),
                 bind_.choice(s.deviceBox.familyChoice, box,
                              [this, &s](int i) { act([&s, i] { s.selectFamily(i); }); }));
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(bind_.choice(s.deviceBox.deviceChoice, box,
                                      [this, &s](int i) {
                                          act([&s, i] {
                                              s.deviceBox.deviceChoice.select(i);
                                              s.onDeviceChosen();
                                          });
                                      }),
                         1);
    auto* search = new QPushButton(QStringLiteral("&Quick Search"), box);
    search->setObjectName(QStringLiteral("quickSearchButton"));
    QObject::connect(search, &QPushButton::clicked, search,
                     [this] { act([this] { quickSearch(); }); });
    deviceRow->addWidget(search);
    auto* deviceCaption = new QLabel(QStringLiteral("&Device"), box);
    deviceCaption->setBuddy(deviceRow->itemAt(0)->widget());
    form->addRow(deviceCaption, deviceRow);
    form->addRow(bind_.caption(QStringLiteral("ISP clock"), s.deviceBox.ispClockChoice, box),
                 bind_.choice(s.deviceBox.ispClockChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onIspClockChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("JTAG speed"), s.deviceBox.jtagSpeedChoice, box),
                 bind_.choice(s.deviceBox.jtagSpeedChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onJtagSpeedChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("PDI/TPI baud"), s.deviceBox.pdiTpiBaudChoice, box),
                 bind_.choice(s.deviceBox.pdiTpiBaudChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onPdiTpiBaudChosen(i); }); }));
    form->addRow(bind_.caption(QStringLiteral("UPDI baud"), s.deviceBox.updiBaudChoice, box),
                 bind_.choice(s.deviceBox.updiBaudChoice, box,
                              [this, &s](int i) { act([&s, i] { s.onUpdiBaudChosen(i); }); }));
    auto* vcc = new QWidget(box);
    auto* vccRow = new QHBoxLayout(vcc);
    vccRow->setContentsMargins(0, 0, 0, 0);
    vccRow->addWidget(bind_.label(s.deviceBox.vccLabel, vcc));
    vccRow->addWidget(bind_.slider(s.deviceBox.vccSlider, vcc,
                                   [this, &s](int v) { act([&s, v] { s.onVccSliderMoved(v); }); }),
                      1);
    auto* vccField = bind_.field(s.deviceBox.vccField, vcc, nullptr);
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
    vccRow->addWidget(bind_.label(s.deviceBox.vccUnit, vcc));
    form->addRow(vcc);
    return box;
}

QWidget* MainWindowView::buildOptionsBox(QWidget* parent) {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Options"), parent);
    auto* form = new QFormLayout(box);
    struct Box {
        const forms::CheckBox& model;
        std::function<void(bool)> set;
    };
    const Box boxes[] = {
        {s.optionsBox.matchDeviceIdBox, [&s](bool on) { s.setMatchDeviceId(on); }},
        {s.optionsBox.skipFfBox, [&s](bool on) { s.setSkipFf(on); }},
        {s.optionsBox.verifyFlashBox, [&s](bool on) { s.setVerifyFlash(on); }},
        {s.optionsBox.programFusesBox, [&s](bool on) { s.setProgramFuses(on); }},
        {s.optionsBox.programFusesFirstBox, [&s](bool on) { s.setProgramFusesFirst(on); }},
        {s.optionsBox.skipEepromVerifyBox, [&s](bool on) { s.setSkipEepromVerify(on); }},
        {s.optionsBox.resetPulseBox, [&s](bool on) { s.setResetPulse(on); }},
        {s.optionsBox.tpiHvpBox, [&s](bool on) { s.setTpiHvp(on); }},
        {s.optionsBox.eraseWholeSlotBox, [&s](bool on) { s.setEraseWholeSlot(on); }},
        {s.optionsBox.lockProgrammerBox, [&s](bool on) { s.setLockProgrammer(on); }},
        {s.optionsBox.keepPowerOnBox, [&s](bool on) { s.optionsBox.keepPowerOnBox.checked = on; }},
        {s.optionsBox.limitProgramsBox, [&s](bool on) { s.setLimitPrograms(on); }},
    };
    for (const auto& b : boxes) {
        form->addRow(bind_.checkBox(
            b.model, box, [this, set = b.set](bool on) { act([&set, on] { set(on); }); }));
    }
    form->addRow(bind_.label(s.optionsBox.programCountLabel, box),
                 bind_.spin(s.optionsBox.programCountField, box, [this, &s](int v) {
                     act([&s, v] { s.optionsBox.programCountField.setValue(v); });
                 }));
    form->addRow(bind_.label(s.optionsBox.programsLeftLabel, box));
    form->addRow(bind_.label(s.optionsBox.errorRepeatLabel, box),
                 bind_.spin(s.optionsBox.errorRepeatCount, box, [this, &s](int v) {
                     act([&s, v] { s.optionsBox.errorRepeatCount.setValue(v); });
                 }));
    return box;
}

QWidget* MainWindowView::buildFusesBox(QWidget* parent) {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Fuses"), parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    bind_.add([box, &s] { box->setToolTip(text(s.fusesBox.fusesPanel.hint)); });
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
                     [this] { act([this] { session_.editFuses(); }); });
    bind_.add([this, edit] { edit->setEnabled(session_.setup().device() != nullptr); });
    layout->addWidget(edit);
    return box;
}

QWidget* MainWindowView::buildFilesBox(QWidget* parent) {
    auto& s = session_.setup();
    auto* box = group(QStringLiteral("Files"), parent);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    struct FileRow {
        QString caption;  // with its accelerator, where one is free
        const forms::TextField& field;
        const forms::Label& read;
        void (app::Session::*browse)();
        std::function<void(const std::string&)> edited;
    };
    const FileRow rows[] = {
        {QStringLiteral("Flas&h"), s.filesBox.flashFileField, s.filesBox.fileReadLabels[1],
         &app::Session::browseFlashFile, [&s](const std::string& t) { s.onFlashFileEdited(t); }},
        {QStringLiteral("EE&PROM"), s.filesBox.eepromFileField, s.filesBox.fileReadLabels[0],
         &app::Session::browseEepromFile, [&s](const std::string& t) { s.onEepromFileEdited(t); }},
        {QStringLiteral("ELF"), s.filesBox.elfFileField, s.filesBox.fileReadLabels[2],
         &app::Session::browseElfFile, nullptr},
    };
    int r = 0;
    for (const auto& row : rows) {
        auto* caption = fixedLabel(row.caption, box);
        std::function<void(const std::string&)> edited;
        if (row.edited) {
            edited = [this, f = row.edited](const std::string& t) { act([&f, &t] { f(t); }); };
        }
        auto* field = bind_.field(row.field, box, edited, row.edited == nullptr);
        caption->setBuddy(field);
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        auto* browse = new QPushButton(QStringLiteral("Browse"), box);
        QObject::connect(browse, &QPushButton::clicked, browse,
                         [this, b = row.browse] { act([this, b] { (session_.*b)(); }); });
        grid->addWidget(browse, r, 2);
        // A name read from a slot is shown in red beside its field.
        auto* read = bind_.label(row.read, box);
        read->setStyleSheet(QStringLiteral("color: red"));
        grid->addWidget(read, r + 1, 1, 1, 2);
        r += 2;
    }
    auto* rowsLine = new QHBoxLayout;
    rowsLine->addWidget(bind_.button(s.filesBox.userRowButton, box,
                                     [this] { act([this] { session_.chooseUserRow(); }); }));
    rowsLine->addWidget(bind_.label(s.filesBox.userRowStatus, box));
    auto* userRowRead = bind_.label(s.filesBox.fileReadLabels[3], box);  // the user-row file's name
    userRowRead->setStyleSheet(QStringLiteral("color: red"));
    rowsLine->addWidget(userRowRead);
    rowsLine->addWidget(bind_.button(s.filesBox.bootRowButton, box,
                                     [this] { act([this] { session_.chooseBootRow(); }); }));
    rowsLine->addWidget(bind_.label(s.filesBox.bootRowStatus, box));
    rowsLine->addStretch(1);
    grid->addLayout(rowsLine, r, 0, 1, 3);
    auto* serial = new QHBoxLayout;
    serial->addWidget(bind_.button(s.filesBox.serialNumberButton, box,
                                   [this] { act([this] { serialNumbers(); }); }));
    serial->addWidget(bind_.label(s.filesBox.serialNumberStatus, box));
    serial->addStretch(1);
    grid->addLayout(serial, r + 1, 0, 1, 3);
    grid->addWidget(fixedLabel(QStringLiteral("Description"), box), r + 2, 0);
    auto* description =
        bind_.field(s.filesBox.descriptionField, box, [this, &s](const std::string& t) {
            act([&s, &t] { s.filesBox.descriptionField.text = t; });
        });
    description->setMaxLength(28);
    grid->addWidget(description, r + 2, 1, 1, 2);
    grid->addWidget(bind_.label(session_.window().descriptionLabel, box), r + 3, 0, 1, 3);
    return box;
}

QWidget* MainWindowView::buildServiceBox(QWidget* parent) {
    auto& s = session_.setup();
    const auto& w = session_.window();
    auto* box = new QWidget(parent);
    // Two lines, so that the service controls the hidden keys show keep
    // the column as narrow as the boxes above it.
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* timing = new QHBoxLayout;
    timing->addWidget(bind_.label(s.serviceBox.loaderSpeedLabel, box));
    timing->addWidget(bind_.choice(s.serviceBox.loaderSpeedChoice, box, [this, &s](int i) {
        act([&s, i] { s.onLoaderSpeedChosen(i); });
    }));
    timing->addWidget(bind_.spin(s.serviceBox.pageDelayField, box,
                                 [this](int v) { act([this, v] { session_.setPageDelay(v); }); }));
    timing->addWidget(bind_.spin(s.serviceBox.halfPageDelayField, box, [this](int v) {
        act([this, v] { session_.setHalfPageDelay(v); });
    }));
    timing->addStretch(1);
    lines->addLayout(timing);
    auto* service = new QHBoxLayout;
    service->addWidget(bind_.button(w.forceUpdateButton, box,
                                    [this] { act([this] { session_.toggleForceUpdate(); }); }));
    service->addWidget(bind_.button(w.loadLotsButton, box, [this] {
        background(runningText(QStringLiteral("Load Lots")), [this] { session_.loadLots(); });
    }));
    // How many loads "Load Lots" runs after the current one.
    auto* lots = new QSpinBox(box);
    lots->setObjectName(QStringLiteral("loadLotsCount"));
    lots->setRange(0, 999);
    QObject::connect(lots, &QSpinBox::valueChanged, lots,
                     [this](int v) { act([this, v] { session_.setLoadLotsCount(v); }); });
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

// ---------------- Right half: the stored programs ----------------

QWidget* MainWindowView::buildProgramSide(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildGrid(side), 1);
    const auto& w = session_.window();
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
    layout->addWidget(buildCommands(side));
    return side;
}

QWidget* MainWindowView::buildGrid(QWidget* parent) {
    grid_ = new QTableWidget(0, 3, parent);
    grid_->setObjectName(QStringLiteral("programGrid"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setWordWrap(false);
    // Texts are never cut: columns as wide as their texts, the list
    // scrolling sideways where they do not fit.
    grid_->setTextElideMode(Qt::ElideNone);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window opens wide enough for the texts of the list.
    grid_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto* header = grid_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    grid_->setMinimumHeight(grid_->horizontalHeader()->sizeHint().height() +
                            grid_->verticalHeader()->defaultSectionSize() * 4);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->setToolTip(text(session_.window().grid.hint));
    QObject::connect(grid_, &QTableWidget::customContextMenuRequested, grid_,
                     [this](const QPoint& at) { showGridMenu(at); });
    // One selection: whatever makes a row current (a click with either
    // button, the keys) makes it the slot every command and label uses.
    QObject::connect(grid_, &QTableWidget::currentCellChanged, grid_,
                     [this](int row, int column, int, int) {
                         if (row < 0) return;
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
    if (g.selectedRow > 0 && g.selectedRow < static_cast<int>(g.rows.size())) {
        grid_->setCurrentCell(g.selectedRow - 1, std::max(g.selectedColumn, 0));
        grid_->selectRow(g.selectedRow - 1);
    } else {
        grid_->clearSelection();
        grid_->setCurrentCell(-1, -1);
    }
    grid_->viewport()->update();
    fitGridColumns();
}

void MainWindowView::fitGridColumns() {
    auto* header = grid_->horizontalHeader();
    // The view's own measure of a column (QTableView hides it).
    const auto* view = static_cast<const QAbstractItemView*>(grid_);
    const int device = std::max(view->sizeHintForColumn(2), header->sectionSizeHint(2));
    const int need = header->sectionSize(0) + header->sectionSize(1) + device;
    const bool fits = need <= grid_->viewport()->width();
    const auto mode = fits ? QHeaderView::Stretch : QHeaderView::ResizeToContents;
    if (header->sectionResizeMode(2) != mode) header->setSectionResizeMode(2, mode);
}

QWidget* MainWindowView::buildCommands(QWidget* parent) {
    const auto& w = session_.window();
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont heading = font();
    heading.setBold(true);
    auto* operations = bind_.label(w.operationsLabel, box);
    operations->setFont(heading);
    layout->addWidget(operations);
    // Two rows of three, so that the list keeps its width.
    auto* programRows = new QGridLayout;
    const auto runs = [](const char* command) { return runningText(QString::fromLatin1(command)); };
    programRows->addWidget(bind_.button(
                               w.newButton, box,
                               [this, runs] {
                                   background(runs(session_.window().newButton.caption.c_str()),
                                              [this] { session_.newProgram(); });
                               },
                               QChar('N')),
                           0, 0);
    programRows->addWidget(
        bind_.button(
            w.replaceButton, box,
            [this, runs] { background(runs("Replace"), [this] { session_.replaceProgram(); }); },
            QChar('R')),
        0, 1);
    programRows->addWidget(
        bind_.button(
            w.deleteButton, box,
            [this, runs] { background(runs("Delete"), [this] { session_.deleteProgram(); }); },
            QChar('L')),
        0, 2);
    programRows->addWidget(bind_.button(
                               w.readButton, box, [this] { read(); }, QChar('A')),
                           1, 0);
    programRows->addWidget(
        bind_.button(
            w.findButton, box, [this] { act([this] { openFind(); }); }, QChar('I')),
        1, 1);
    programRows->addWidget(bind_.button(
                               w.slotDetailsButton, box,
                               [this] { act([this] { session_.showSlotDetails(); }); }, QChar('O')),
                           1, 2);
    layout->addLayout(programRows);

    auto* unit = group(QString(), box);
    bind_.add([unit, &w] {
        mirror(unit, w.unitPanel);
        unit->setTitle(text(w.unitPanelLabel.caption));
    });
    auto* unitRow = new QHBoxLayout(unit);
    unitRow->addWidget(bind_.button(
        w.copyUnitButton, unit,
        [this, runs] { background(runs("Copy Unit"), [this] { session_.copyUnit(); }); },
        QChar('C')));
    unitRow->addWidget(bind_.button(
        w.loadUnitButton, unit,
        [this, runs] { background(runs("Load Unit"), [this] { session_.loadUnit(); }); },
        QChar('U')));
    unitRow->addWidget(bind_.button(
        w.eraseUnitButton, unit,
        [this, runs] { background(runs("Erase Unit"), [this] { session_.eraseUnit(); }); },
        QChar('T')));
    layout->addWidget(unit);

    auto* settingsRow = new QGridLayout;
    settingsRow->addWidget(bind_.button(
                               w.saveSettingsButton, box,
                               [this] { act([this] { session_.saveSettings(); }); }, QChar('S')),
                           0, 0);
    settingsRow->addWidget(bind_.button(
                               w.loadSettingsButton, box,
                               [this] { act([this] { session_.loadSettings(); }); }, QChar('G')),
                           0, 1);
    settingsRow->addWidget(
        bind_.button(
            w.loadFobButton, box, [this] { act([this] { session_.loadFobFile(); }); }, QChar('B')),
        1, 0);
    auto* manual = bind_.button(
        w.manualButton, box,
        [this] {
            if (onManual) act(onManual);
        },
        QChar('M'));
    bind_.add([this, manual] { manual->setEnabled(static_cast<bool>(onManual)); });
    settingsRow->addWidget(manual, 1, 1);
    layout->addLayout(settingsRow);
    return box;
}

void MainWindowView::showGridMenu(const QPoint& at) {
    // The row under the pointer is the one the menu acts on.
    const int row = grid_->rowAt(at.y());
    const int column = std::max(grid_->columnAt(at.x()), 0);
    if (row >= 0) act([this, row, column] { session_.selectRow(row + 1, column); });
    QMenu menu(grid_);
    menu.addAction(QStringLiteral("Copy All To Clipboard"), grid_,
                   [this] { act([this] { session_.copyAll(); }); });
    auto* details = menu.addAction(QStringLiteral("Show Slot Details"), grid_,
                                   [this] { act([this] { session_.showSlotDetails(); }); });
    details->setVisible(session_.window().slotDetailsMenuItem.visible);
    menu.addAction(QStringLiteral("Copy Cell"), grid_,
                   [this] { act([this] { session_.copyCell(); }); });
    addPeripheryItems(menu);
    menu.exec(grid_->viewport()->mapToGlobal(at));
}

void MainWindowView::addPeripheryItems(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(QStringLiteral("Error Codes..."), grid_, [this] {
        act([this] {
            const auto& setup = session_.setup();
            showErrorCodes(this, setup.deviceBox.familyCodes, setup.data().family,
                           session_.identity().type);
        });
    });
    menu.addAction(QStringLiteral("List Font..."), grid_, [this] {
        act([this] {
            const std::string font = chooseListFont(*grid_);
            if (font.empty()) return;
            session_.setListFont(font);
            appliedListFont_ = font;
        });
    });
    menu.addAction(QStringLiteral("About drumlo..."), grid_, [this] {
        AboutBox about(session_.versionNumber(), this);
        about.exec();
    });
    if (onUsbCheck) {
        // The check opens the interface itself: not while an operation has it.
        auto* check = menu.addAction(QStringLiteral("Check USB Interface..."), grid_,
                                     [this] { onUsbCheck(); });
        check->setEnabled(!working_ && !session_.operationRunning());
    }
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
        [this](forms::QuickSearchDialogModel& model) { return runQuickSearch(model, this); });
}

void MainWindowView::serialNumbers() {
    forms::runSerialNumberDialog(session_.setup(), [this](forms::SerialNumberDialogModel& m) {
        return runSerialNumbers(m, this);
    });
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ != nullptr && watched == grid_->viewport() && event->type() == QEvent::Resize) {
        fitGridColumns();
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift) return false;
        const app::ServiceKey service = app::serviceKeyOfFunctionKey(key->key() - Qt::Key_F1 + 1);
        if (working_) {
            refuseWhileBusy();
            return true;
        }
        const auto shortcut = [this, service] { session_.serviceShortcut(service); };
        // The debug record is read from the programmer.
        if (service == app::ServiceKey::SaveDebugRecord) {
            background(runningText(QStringLiteral("Debug record")), shortcut);
        } else {
            act(shortcut);
        }
        return true;
    }
    // F1 opens the manual from anywhere in this window.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && onManual &&
        QApplication::activeWindow() == this) {
        act(onManual);
        return true;
    }
    if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier) {
        background(runningText(QStringLiteral("USB product ID restore")),
                   [this] { session_.restoreUsbProductId(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    if (working_ || session_.operationRunning()) {
        // The user's close box is refused aloud; the session's own request
        // (Abort during Read) is carried out once the command has ended.
        if (event->spontaneous()) refuseWhileBusy();
        event->ignore();
        return;
    }
    closing_ = true;
    session_.setWindowPlacement(placement().toStdString());
    session_.onWindowClosing();
    event->accept();
}

}  // namespace drumlo::ui
