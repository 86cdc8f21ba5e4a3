// The desktop windows as a user drives them: real widgets over a session on
// a virtual programmer, offscreen.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "desk.h"

namespace drumlo::ui {

using testing::Desk;

// Each private slot is one Qt Test case and builds its own Desk, so every case starts from a fresh
// virtual programmer, session and window.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startUpFillsTheGrid() {
        // The test expects the Desk to open with five programs: row 4 reads "005 P5", a
        // three-digit slot number and then the description, and the selection lands on that last
        // row.
        Desk d("8way-v2", 5);
        QCOMPARE(d.grid()->rowCount(), 5);
        QCOMPARE(d.grid()->item(4, 0)->text(), QStringLiteral("005 P5"));
        QCOMPARE(d.grid()->currentRow(), 4);
        QVERIFY(d.button("newButton")->isEnabled());
        QVERIFY(d.button("replaceButton")->isVisible());
    }

    // With two programs already on the unit, New adds the third: it appears as grid row 2 and
    // reads "003 Blink".
    void newWritesAProgramAndTheRowAppears() {
        Desk d("8way-v2", 2);
        QVERIFY(d.prepareProgram("Blink"));
        QTest::mouseClick(d.button("newButton"), Qt::LeftButton);
        QCOMPARE(d.grid()->rowCount(), 3);
        QCOMPARE(d.grid()->item(2, 0)->text(), QStringLiteral("003 Blink"));
        // After a successful write the operation window stays up, no longer running, until the
        // test closes it.
        auto* op = d.operation();
        QVERIFY(op != nullptr);
        QVERIFY(!op->running());
        op->close();
        QVERIFY(!op->isVisible());
    }

    void aFaultMidWriteIsReported() {
        // A program write closes its window and says why.
        Desk d("8way-v2,status-ff-at=1", 1);
        QVERIFY(d.prepareProgram("Blink"));
        QTest::mouseClick(d.button("newButton"), Qt::LeftButton);
        // Unlike Copy, a failed write leaves no operation window open; its text goes through the
        // prompt, and the grid keeps its single row.
        QVERIFY(d.operation() == nullptr);
        QCOMPARE(d.prompt.texts().back(),
                 std::string("Verify Failure During Load - Please Try Again"));
        QCOMPARE(d.grid()->rowCount(), 1);
    }

    void aFaultMidCopyEndsWithTheCross() {
        Desk d("8way-v2", 2);
        // The read fault is set five block reads past the count so far, so it strikes part way
        // through the copy rather than on its first read.
        d.vp.board().faults.readWithoutBangAt = d.vp.board().blockReads + 5;
        d.prompt.files = {d.dir.file("unit.prg")};
        QTest::mouseClick(d.button("copyUnitButton"), Qt::LeftButton);
        auto* op = d.operation();
        QVERIFY(op != nullptr);
        QVERIFY(!op->running());
        // A failed copy ends inside the operation window with its own status text and leaves no
        // unit.prg on disk.
        QVERIFY(!op->endedOk());
        QCOMPARE(op->endStatus(), QStringLiteral("Programmer Read Error"));
        QVERIFY(!std::filesystem::exists(d.dir.file("unit.prg")));
        op->close();
    }

    // The two programs are written through the session for a known device and flash file; only
    // Replace and Delete are driven with the mouse.
    void replaceAndDeleteChangeTheirRow() {
        Desk d("8way-v2");
        QVERIFY(d.session.selectDevice("ATmega328/A/P/PA"));
        d.session.setFlashFile(::drumlo::testing::blinkHexFile(d.dir));
        for (const char* name : {"One", "Two"}) {
            d.session.editText(forms::SetupText::Description, name);
            QCOMPARE(d.session.newProgram(), program::UploadResult::Written);
            if (auto* op = d.operation()) op->close();
        }
        QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {},
                          d.grid()->visualItemRect(d.grid()->item(0, 0)).center());
        // Clicking grid row 0 gives the session's selectedRow 1, so the session counts rows from 1
        // where the grid counts from 0.
        QCOMPARE(d.session.window().grid.selectedRow, 1);
        d.session.editText(forms::SetupText::Description, "Again");
        // The description was changed on the session, not in the widget, so the window is
        // refreshed from it before Replace is pressed.
        d.window->refresh();
        QTest::mouseClick(d.button("replaceButton"), Qt::LeftButton);
        if (auto* op = d.operation()) op->close();
        QCOMPARE(d.grid()->item(0, 0)->text(), QStringLiteral("001 Again"));
        // The answer is queued before the click so that Delete's confirmation gets Yes.
        d.prompt.answers = {PromptButton::Yes};
        QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {},
                          d.grid()->visualItemRect(d.grid()->item(1, 0)).center());
        QTest::mouseClick(d.button("deleteButton"), Qt::LeftButton);
        if (auto* op = d.operation()) op->close();
        // Delete keeps the row count at 2, and the freed slot shows as Empty instead of being
        // removed.
        QCOMPARE(d.grid()->rowCount(), 2);
        QVERIFY(d.grid()->item(1, 0)->text().contains(QStringLiteral("Empty")));
    }

    void demoModeAfterIgnoreAsksForTheType() {
        // The third argument answers the start-up prompt with Ignore; the window then goes to demo
        // mode, asks the host for the programmer type once and lists nothing.
        Desk d("8way-v2,no-isp", 0, {PromptButton::Ignore});
        QCOMPARE(d.host.typeDialogs, 1);
        auto* status = d.window->findChild<QLabel*>("statusLine");
        QVERIFY(status != nullptr);
        QCOMPARE(status->text(), QStringLiteral("Demo Mode - No Programmer"));
        QCOMPARE(d.grid()->rowCount(), 0);
    }

    void findSelectsTheMatchingRow() {
        Desk d("portable", 3);
        QTest::mouseClick(d.button("findButton"), Qt::LeftButton);
        auto* find = d.window->findChild<QDialog*>("findDialog");
        QVERIFY(find != nullptr && find->isVisible());
        // The text goes to the dialog's only line edit, and its first push button is the one that
        // searches onward.
        QTest::keyClicks(find->findChild<QLineEdit*>(), QStringLiteral("P2"));
        auto* next = find->findChild<QPushButton*>();
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(d.grid()->currentRow(), 1);
        QTest::mouseClick(next, Qt::LeftButton);
        // A second search finds no further "P2" and reports it through the prompt instead of
        // selecting row 1 again.
        QCOMPARE(d.prompt.texts().back(), std::string("P2 Not Found"));
    }

    // Once progress is set, the bare window counts as running: both close() and Escape leave it
    // visible, and it can be closed only after showEnd with a failing end has shown its close
    // button.
    void operationWindowRefusesToCloseWhileRunning() {
        OperationWindow w(nullptr);
        w.show();
        w.setProgress(3, 10);
        w.close();
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        w.showEnd({"Programming Error", "Verify failed", "", false});
        auto* close = w.findChild<QPushButton*>();
        QVERIFY(close != nullptr && close->isVisible());
        w.close();
        QVERIFY(!w.isVisible());
    }

    void serviceKeysAreTakenApplicationWide() {
        Desk d("single-v2", 1);
        auto* erase = d.button("eraseUnitButton");
        auto* lots = d.button("loadLotsButton");
        QVERIFY(!lots->isVisible());
        // The keys are sent to the grid rather than to the buttons. Ctrl+Shift+A changes nothing,
        // while F5 reveals Load Lots and F6 reveals Erase Unit.
        QTest::keyClick(d.grid(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!lots->isVisible());
        QTest::keyClick(d.grid(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(lots->isVisible());
        QTest::keyClick(d.grid(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(erase->isVisible());
    }

    void copyEraseLoadRestoresTheGrid() {
        // Programs written by this loader, so that the copy carries their type.
        Desk d("8way-v2");
        QVERIFY(d.session.selectDevice("ATmega328/A/P/PA"));
        d.session.setFlashFile(::drumlo::testing::blinkHexFile(d.dir));
        for (const char* name : {"P1", "P2", "P3"}) {
            d.session.editText(forms::SetupText::Description, name);
            QCOMPARE(d.session.newProgram(), program::UploadResult::Written);
            if (auto* op = d.operation()) op->close();
        }
        const std::string prg = d.dir.file("unit.prg");
        d.prompt.files = {prg};
        QTest::mouseClick(d.button("copyUnitButton"), Qt::LeftButton);
        QVERIFY(std::filesystem::exists(prg));
        if (auto* op = d.operation()) op->close();
        // Erase asks two questions, and both are answered Yes before the click.
        d.prompt.answers = {PromptButton::Yes, PromptButton::Yes};
        QTest::mouseClick(d.button("eraseUnitButton"), Qt::LeftButton);
        QCOMPARE(d.grid()->rowCount(), 0);
        if (auto* op = d.operation()) op->close();
        d.prompt.files = {prg};
        d.prompt.answers = {PromptButton::Yes, PromptButton::Yes};
        QTest::mouseClick(d.button("loadUnitButton"), Qt::LeftButton);
        if (auto* op = d.operation()) op->close();
        // The grid is checked only after an explicit read, which brings back all three programs
        // with "003 P3" last.
        d.session.read();
        QCOMPARE(d.grid()->rowCount(), 3);
        QCOMPARE(d.grid()->item(2, 0)->text(), QStringLiteral("003 P3"));
    }

    void theKeyboardReachesEveryCommand() {
        Desk d("8way-v2", 2);
        // Tab walks the setup from the top, then the grid, then the commands.
        QStringList order;
        QWidget* start = d.window->findChild<QComboBox*>("familyChoice");
        // The walk goes once around the focus chain from the family box back to it. It keeps only
        // widgets that take Tab, are visible, enabled and named, and drops Qt's internal "qt_"
        // names.
        for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled() &&
                !w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")))
                order << w->objectName();
        }
        const QStringList expected = {"deviceChoice", "descriptionField", "programGrid",
                                      "newButton",    "replaceButton",    "deleteButton",
                                      "readButton",   "copyUnitButton",   "saveSettingsButton"};
        // Starting at -1 lets the first expected name sit at index 0. Each later name must come
        // strictly after the one before, while other widgets may lie between them.
        qsizetype at = -1;
        for (const auto& name : expected) {
            const auto found = order.indexOf(name);
            QVERIFY2(found > at, qPrintable(name + " out of order in " + order.join(' ')));
            at = found;
        }
        // Alt with the underlined letter presses the command.
        QVERIFY(d.prepareProgram("Blink"));
        // The window has to be active before the Alt shortcut can reach its button.
        d.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.window.get()));
        d.grid()->setFocus();
        // Alt+N presses New; QTRY_COMPARE keeps polling until the third row appears.
        QTest::keyClick(d.grid(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(d.grid()->rowCount(), 3);  // the button is pressed a moment later
        if (auto* op = d.operation()) op->close();
    }

    void copyAllPutsTheGridOnTheClipboard() {
        Desk d("8way-v2", 2);
        d.session.copyAll();
        const QString all = QGuiApplication::clipboard()->text();
        // The clipboard holds a tab-separated header line, then rows ending in CRLF, the first of
        // them "001 P1".
        QVERIFY(all.startsWith(QStringLiteral("Description\tFilename\tDevice\r\n001 P1")));
    }
};

}  // namespace drumlo::ui

// QTEST_MAIN creates the QApplication and runs each private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(drumlo::ui::MainWindowTest)
#include "main_window_test.moc"
