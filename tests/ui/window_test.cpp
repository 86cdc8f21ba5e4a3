// The main window as a user reads it: the row you see is the row every
// command uses, the texts and states of the operation window and the list,
// and a window that fits a laptop screen without clipping anything.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <fstream>

#include "desk.h"
#include "files/ini_file.h"
#include "storage/program_list.h"
#include "storage/slot_header.h"
#include "ui/gui_thread.h"

namespace drumlo::ui {

using testing::Desk;
using testing::StoredProgram;

namespace {

// Visible widgets below `root` shown smaller than they need, or reaching
// out of their parent: what a user would see cut off.
QStringList clipped(QWidget* root) {
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->isWindow()) continue;
        // The controls a user reads; their own parts are sized by them.
        if (w->objectName().startsWith(QStringLiteral("qt_")) ||
            !(w->inherits("QLabel") || w->inherits("QAbstractButton") || w->inherits("QComboBox") ||
              w->inherits("QLineEdit") || w->inherits("QAbstractSpinBox") ||
              w->inherits("QSlider") || w->inherits("QGroupBox") || w->inherits("QTableWidget"))) {
            continue;
        }
        const QSize need = w->minimumSizeHint();
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        if (need.isValid() && (w->width() < need.width() || w->height() < need.height())) {
            found << name + QStringLiteral(" is smaller than it needs");
        }
        QWidget* parent = w->parentWidget();
        if (parent != nullptr && !parent->rect().contains(w->geometry())) {
            found << name + QStringLiteral(" reaches out of ") + parent->objectName();
        }
    }
    return found;
}

// The content is all on view, or scrolls where it is larger than the view.
bool fitsOrScrolls(MainWindowView& window) {
    auto* scroll = window.findChild<QScrollArea*>("mainScroll");
    QWidget* content = scroll->widget();
    const QSize view = scroll->viewport()->size();
    const QSize need = content->minimumSizeHint();
    const bool wide = need.width() > view.width();
    const bool tall = need.height() > view.height();
    return content->width() >= need.width() && content->height() >= need.height() &&
           (!wide || scroll->horizontalScrollBar()->maximum() > 0) &&
           (!tall || scroll->verticalScrollBar()->maximum() > 0);
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QPoint rowCentre(QTableWidget* grid, int row) {
    return grid->visualItemRect(grid->item(row, 0)).center();
}

// Closes the pop-up menu once it is open.
void closeMenuSoon() {
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // However a row is chosen, the Slot label, the Slot Description, Copy
    // Cell and Replace all take that row.
    void oneSelection_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"click", "right-click", "keys", "find"}) QTest::newRow(how) << how;
    }
    void oneSelection() {
        QFETCH(QString, how);
        Desk d("portable");
        QVERIFY(d.writePrograms({"One", "Two", "Three"}));
        QCOMPARE(d.grid()->currentRow(), 2);
        QTableWidget* grid = d.grid();
        if (how == QStringLiteral("click")) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 0));
        } else if (how == QStringLiteral("right-click")) {
            const QPoint at = rowCentre(grid, 0);
            QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
            closeMenuSoon();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &menu);
        } else if (how == QStringLiteral("keys")) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, Qt::Key_Up);
        } else {
            QTest::mouseClick(d.button("findButton"), Qt::LeftButton);
            auto* find = d.window->findChild<QDialog*>("findDialog");
            QTest::keyClicks(find->findChild<QLineEdit*>(), QStringLiteral("One"));
            QTest::mouseClick(find->findChild<QPushButton*>(), Qt::LeftButton);
            find->close();
        }
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(d.session.window().grid.selectedRow, 1);
        QCOMPARE(d.label("selectedSlotNumber")->text(), QStringLiteral("001"));
        QCOMPARE(d.window->findChild<QLineEdit*>("selectedDescriptionField")->text().trimmed(),
                 QStringLiteral("One"));
        d.session.copyCell();
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), QStringLiteral("001 One"));
        d.session.editText(forms::SetupText::Description, "Again");
        d.window->refresh();
        d.prompt.answers = {PromptButton::Yes};  // the same file name in another slot
        QTest::mouseClick(d.button("replaceButton"), Qt::LeftButton);
        d.closeOperation();
        const auto rows = d.rows();
        QCOMPARE(rows.size(), std::size_t{3});
        QCOMPARE(rows[0][0], std::string("001 Again"));
        QCOMPARE(rows[1][0], std::string("002 Two"));
        QCOMPARE(rows[2][0], std::string("003 Three"));
        QVERIFY(d.violationsSeen().empty());
    }

    // The operation window's caption says what runs, with the device of the
    // settings where a program is written.
    void operationCaptions() {
        Desk d("8way-v2");
        QVERIFY(d.writePrograms({"One", "Two"}));
        const std::string device = "Loading Programmer - Device: ATmega328/A/P/PA";
        QCOMPARE(d.host.captions.back(), device);
        const std::string prg = d.dir.file("unit.prg");
        d.host.captions.clear();
        d.prompt.files = {prg};
        d.prompt.answers = {PromptButton::Yes};
        QTest::mouseClick(d.button("copyUnitButton"), Qt::LeftButton);
        QCOMPARE(d.host.captions, std::vector<std::string>{"Copying Programmer"});
        QCOMPARE(d.operation()->windowTitle(), QStringLiteral("Copying Programmer"));
        d.closeOperation();

        d.host.captions.clear();
        d.prompt.answers = {PromptButton::Yes};
        d.session.selectRow(2, 0);
        QTest::mouseClick(d.button("deleteButton"), Qt::LeftButton);
        QCOMPARE(d.host.captions, std::vector<std::string>{device});
        d.closeOperation();

        // The load clears the list before it writes, and selects a row after.
        d.host.captions.clear();
        d.prompt.files = {prg};
        d.prompt.answers = {PromptButton::Yes};
        int rowsWhileWriting = -1;
        d.host.onProgress = [&](std::int32_t, std::int32_t) {
            if (rowsWhileWriting < 0) {
                rowsWhileWriting = onGuiThread([&] { return d.grid()->rowCount(); });
            }
        };
        QTest::mouseClick(d.button("loadUnitButton"), Qt::LeftButton);
        d.host.onProgress = nullptr;
        QCOMPARE(d.host.captions, (std::vector<std::string>{"Loading Programmer", device}));
        QCOMPARE(rowsWhileWriting, 0);
        QCOMPARE(d.operation()->endStatus(), QStringLiteral("Programmer Loaded successfully"));
        d.closeOperation();
        QCOMPARE(d.grid()->rowCount(), 2);
        QCOMPARE(d.grid()->currentRow(), 1);
        QVERIFY(d.grid()->selectionModel()->isRowSelected(1, {}));

        d.host.captions.clear();
        d.prompt.answers = {PromptButton::Yes};
        QTest::mouseClick(d.button("eraseUnitButton"), Qt::LeftButton);
        QCOMPARE(d.host.captions, std::vector<std::string>{"Erasing Programmer"});
        d.closeOperation();
        QVERIFY(d.violationsSeen().empty());
    }

    // Ctrl+Shift+F1 arms the forced update and the button says so; a click
    // disarms it.
    void forceUpdateButtonNamesTheArmedState() {
        Desk d("8way-v2", 1);
        auto* force = d.button("forceUpdateButton");
        QVERIFY(!force->isVisible());
        QTest::keyClick(d.grid(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(force->isVisible());
        QCOMPARE(force->text(), QStringLiteral("Force Update On"));
        QVERIFY(d.session.forceUpdate());
        QTest::mouseClick(force, Qt::LeftButton);
        QCOMPARE(force->text(), QStringLiteral("Force Update Off"));
        QVERIFY(!d.session.forceUpdate());
    }

    // A locked programmer is a warning; the names a slot was built from
    // show in red beside the file fields.
    void lockWarningAndReadNames() {
        StoredProgram locked;
        locked.description = "Locked";
        locked.optionFlags |= storage::option_flags::kLockProgrammer;
        drumlo::testing::TempDir scratch;
        Desk d("single-v2");
        drumlo::testing::storePrograms(d.vp, {locked});
        d.prompt.shown.clear();
        QTest::mouseClick(d.button("readButton"), Qt::LeftButton);
        const auto warning =
            std::find_if(d.prompt.shown.begin(), d.prompt.shown.end(),
                         [](const auto& e) { return e.text == storage::kLockedWarning; });
        QVERIFY(warning != d.prompt.shown.end());
        QCOMPARE(int(warning->kind), int(PromptKind::Warning));
        QCOMPARE(d.label("statusLine")->text(), QStringLiteral("Loaded and Locked"));

        Desk e("8way-v2", 2);
        QTest::mouseClick(e.button("slotDetailsButton"), Qt::LeftButton);
        auto* read = e.label("flashReadLabel");
        QVERIFY(read->isVisible());
        QVERIFY(read->text().startsWith(QStringLiteral("Filename Read (No path) : ")));
        read->ensurePolished();
        QCOMPARE(read->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // On a 1366x768 screen the window opens with everything on view (the
    // title bar on the screen, nothing to scroll); also where a panel takes
    // 40 pixels and the title bar 36. At the smallest size it allows
    // nothing is cut off.
    void fitsALaptopScreen() {
        Desk d("8way-v2", 5);
        settle();
        const QRect screen = d.window->screen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1366, 768));
        QVERIFY(screen.contains(d.window->frameGeometry()));
        auto* scroll = d.window->findChild<QScrollArea*>("mainScroll");
        const auto allOnView = [&] {
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            QVERIFY2(clipped(scroll->widget()).isEmpty(),
                     qPrintable(clipped(scroll->widget()).join(", ")));
        };
        allOnView();

        const QSize withPanel = d.window->openingSize(QRect(0, 0, 1366, 768 - 40));
        QVERIFY2(
            withPanel.height() <= 768 - 40 - 36,
            qPrintable(QStringLiteral("%1x%2").arg(withPanel.width()).arg(withPanel.height())));
        d.window->resize(withPanel);
        settle();
        QCOMPARE(d.window->size(), withPanel);
        allOnView();

        d.window->resize(d.window->minimumSize());
        settle();
        QVERIFY(fitsOrScrolls(*d.window));
        allOnView();
    }

    // The hidden keys' service controls and a large list font: the window
    // holds them, or scrolls; nothing is cut, not even the Device column.
    void widePaneAndLargeFontNeverClip() {
        Desk d("8way-v2", 5);
        for (const auto key : {Qt::Key_F5, Qt::Key_F7, Qt::Key_F9, Qt::Key_F1}) {
            QTest::keyClick(d.grid(), key, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QFont large(QStringLiteral("DejaVu Sans"));
        large.setPointSize(22);
        d.session.setListFont(large.toString().toStdString());
        d.window->refresh();
        auto* scroll = d.window->findChild<QScrollArea*>("mainScroll");
        for (const QSize size : {d.window->minimumSize(), QSize(1366, 690)}) {
            d.window->resize(size);
            settle();
            QVERIFY(fitsOrScrolls(*d.window));
            QVERIFY2(clipped(scroll->widget()).isEmpty(),
                     qPrintable(clipped(scroll->widget()).join(", ")));
            QTableWidget* grid = d.grid();
            for (int c = 0; c < 3; ++c) {
                const auto* view = static_cast<const QAbstractItemView*>(grid);
                QVERIFY2(grid->columnWidth(c) >= view->sizeHintForColumn(c),
                         qPrintable(QStringLiteral("column %1 cut").arg(c)));
            }
        }
    }

    // The window opens again at the size and place it was closed at.
    void sizeAndPlaceAreKept() {
        Desk d("8way-v2", 1);
        const QRect closedAt(QPoint(30, 20), d.window->minimumSize() + QSize(10, 6));
        d.window->setGeometry(closedAt);
        settle();
        QCOMPARE(d.window->geometry(), closedAt);
        QVERIFY(d.window->close());
        const auto ini = files::IniFile::load(d.dir.file("setting.ini"));
        // The client rectangle, not the frame: a frame place given before
        // the window manager frames the window moves it down by the title
        // bar on every run.
        QCOMPARE(QString::fromStdString(ini.readString("ProgSettings", "WindowPlacement", "")),
                 QStringLiteral("30,20,%1,%2").arg(closedAt.width()).arg(closedAt.height()));
        // The next run: a new window over the settings read again.
        d.session.setWindowPlacement({});
        d.session.onWindowShown();
        MainWindowView again(d.session);
        again.show();
        settle();
        QCOMPARE(again.geometry(), closedAt);
    }

    // In a window too small for everything, the field that takes the focus
    // scrolls into view.
    void focusScrollsAFieldIntoView() {
        Desk d("8way-v2", 1);
        d.window->setMinimumSize(0, 0);
        d.window->resize(500, 300);
        d.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.window.get()));
        settle();
        auto* scroll = d.window->findChild<QScrollArea*>("mainScroll");
        for (const char* name : {"descriptionField", "flashFileField", "familyChoice"}) {
            QWidget* field = d.window->findChild<QWidget*>(name);
            QVERIFY(field != nullptr);
            field->setFocus();
            settle();
            const QRect shown(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("%1 at %2,%3 in %4x%5 (focus on %6)")
                                    .arg(name)
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height())
                                    .arg(QApplication::focusWidget()
                                             ? QApplication::focusWidget()->objectName()
                                             : QStringLiteral("none"))));
        }
    }
};

}  // namespace drumlo::ui

QTEST_MAIN(drumlo::ui::WindowTest)
#include "window_test.moc"
