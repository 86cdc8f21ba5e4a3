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
#include "ui/find_dialog.h"
#include "ui/gui_thread.h"
#include "ui/periphery.h"
#include "ui/program_setup_view.h"
#include "ui/splash.h"

namespace drumlo::ui {

namespace {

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
    setupView_ = std::make_unique<ProgramSetupView>(
        session_, bind_, [this](const std::function<void()>& command) { act(command); },
        [this](const QString& command, const std::function<void()>& work) {
            background(runningText(command), work);
        },
        this);
    setupView_->addColumns(*columns, content);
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

// ---------------- Right half: the stored programs ----------------

QWidget* MainWindowView::buildProgramSide(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildGrid(side), 1);
    const auto& w = session_.window();
    const auto& s = session_.setup();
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

QGridLayout* MainWindowView::commandButtons(std::initializer_list<CommandButton> buttons,
                                            int perRow, QWidget* parent) {
    auto* grid = new QGridLayout;
    int i = 0;
    for (const auto& b : buttons) {
        grid->addWidget(bind_.button(b.model, parent, b.run, b.key), i / perRow, i % perRow);
        ++i;
    }
    return grid;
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
    // A command on this thread, and one that talks to the programmer.
    const auto here = [this](std::function<void()> command) {
        return [this, command = std::move(command)] { act(command); };
    };
    const auto worker = [this](const QString& name, std::function<void()> command) {
        return
            [this, name, command = std::move(command)] { background(runningText(name), command); };
    };
    // Two rows of three, so that the list keeps its width. "New" is named by
    // its caption, which is "Load" on the one-slot programmers.
    layout->addLayout(commandButtons(
        {
            {w.newButton, QChar('N'),
             [this] {
                 background(runningText(text(session_.window().newButton.caption)),
                            [this] { session_.newProgram(); });
             }},
            {w.replaceButton, QChar('R'),
             worker(QStringLiteral("Replace"), [this] { session_.replaceProgram(); })},
            {w.deleteButton, QChar('L'),
             worker(QStringLiteral("Delete"), [this] { session_.deleteProgram(); })},
            {w.readButton, QChar('A'), [this] { read(); }},
            {w.findButton, QChar('I'), here([this] { openFind(); })},
            {w.slotDetailsButton, QChar('O'), here([this] { session_.showSlotDetails(); })},
        },
        3, box));

    auto* unit = new QGroupBox(box);
    bind_.add([unit, &w] {
        mirror(unit, w.unitPanel);
        unit->setTitle(text(w.unitPanelLabel.caption));
    });
    unit->setLayout(commandButtons(
        {
            {w.copyUnitButton, QChar('C'),
             worker(QStringLiteral("Copy Unit"), [this] { session_.copyUnit(); })},
            {w.loadUnitButton, QChar('U'),
             worker(QStringLiteral("Load Unit"), [this] { session_.loadUnit(); })},
            {w.eraseUnitButton, QChar('T'),
             worker(QStringLiteral("Erase Unit"), [this] { session_.eraseUnit(); })},
        },
        3, unit));
    layout->addWidget(unit);

    // "Manual" is enabled once the manuals are hooked in.
    auto* settingsRows = commandButtons(
        {
            {w.saveSettingsButton, QChar('S'), here([this] { session_.saveSettings(); })},
            {w.loadSettingsButton, QChar('G'), here([this] { session_.loadSettings(); })},
            {w.loadFobButton, QChar('B'), here([this] { session_.loadFobFile(); })},
            {w.manualButton, QChar('M'),
             [this] {
                 if (onManual) act(onManual);
             }},
        },
        2, box);
    auto* manual = settingsRows->itemAtPosition(1, 1)->widget();
    bind_.add([this, manual] { manual->setEnabled(static_cast<bool>(onManual)); });
    layout->addLayout(settingsRows);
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
