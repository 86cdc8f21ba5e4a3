// The main window while programmer operations run and fail: one operation
// at a time (the window takes no input and says it is busy), and every
// failure shown with a list that is true afterwards, as drumlo-cli reads
// the same programmer.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desk.h"
#include "firmware/firmware_files.h"
#include "firmware/firmware_updater.h"
#include "link/identification.h"
#include "support/scripted_prompt.h"

namespace drumlo::ui {

using testing::Desk;
using testing::duringOperation;

namespace {

constexpr const char* kDongleQuestion = "Do you have a USB Dongle Connected?";

enum class Operation : std::uint8_t { Read, New, Replace, Delete, Copy, Load, Erase, Firmware };

// What drumlo-cli list says of the desk's programmer: "001 One" and so on,
// with file and device; nothing (and `ok` false) when it cannot read it.
struct CliList {
    bool ok = false;
    std::vector<std::array<std::string, 3>> rows;
};

CliList cliList(Desk& d, const std::string& kind) {
    d.vp.saveState();
    QProcess cli;
    cli.start(QStringLiteral(DRUMLO_CLI),
              {QStringLiteral("--programmer"),
               QString::fromStdString("virtual:" + kind + ":" + d.dir.file("unit.state")),
               QStringLiteral("list"), QStringLiteral("--json")});
    CliList list;
    if (!cli.waitForFinished(30000) || cli.exitCode() != 0) return list;
    const auto entries = QJsonDocument::fromJson(cli.readAllStandardOutput())
                             .object()
                             .value(QStringLiteral("slots"))
                             .toArray();
    list.ok = true;
    for (const auto& v : entries) {
        const auto slot = v.toObject();
        const QString number =
            QStringLiteral("%1").arg(slot.value(QStringLiteral("slot")).toInt(), 3, 10, QChar('0'));
        list.rows.push_back(
            {(number + ' ' + slot.value(QStringLiteral("description")).toString()).toStdString(),
             slot.value(QStringLiteral("filename")).toString().toStdString(),
             slot.value(QStringLiteral("device")).toString().toStdString()});
    }
    return list;
}

// A settings folder with the shipped catalogue and the firmware file the
// 8-way needs, for the firmware update.
std::string settingsWithFirmware(const drumlo::testing::TempDir& dir) {
    const std::string folder = dir.file("settings") + "/";
    drumlo::testing::writeSettings(folder);
    link::ProgrammerIdentity id;
    id.type = ProgrammerType::EightWayV2;
    drumlo::testing::ScriptedPrompt quiet;
    link::chooseFirmware(id, link::LinkEnvironment{folder, dir.file("")}, quiet);
    std::ofstream(firmware::firmwareFilePath(folder, id.firmwareFile), std::ios::binary)
        << drumlo::testing::firmwareFile(
               drumlo::testing::firmwareText(id.requiredFirmwareVersion, 0x1800));
    return folder;
}

// Sets the desk up for one operation: the answers and files it will ask
// for, the row it acts on. Answers the button that starts it.
QPushButton* arm(Desk& d, Operation op, const std::string& prg) {
    switch (op) {
        case Operation::Read:
            return d.button("readButton");
        case Operation::New:
            d.prepareProgram("Three");
            return d.button("newButton");
        case Operation::Replace:
            d.session.selectRow(1, 0);
            d.session.editText(forms::SetupText::Description, "Again");
            d.window->refresh();
            return d.button("replaceButton");
        case Operation::Delete:
            d.session.selectRow(2, 0);
            d.window->refresh();
            d.prompt.answers = {PromptButton::Yes};
            return d.button("deleteButton");
        case Operation::Copy:
            d.prompt.answers = {PromptButton::Yes};
            d.prompt.files = {d.dir.file("copy.prg")};
            return d.button("copyUnitButton");
        case Operation::Load:
            d.prompt.answers = {PromptButton::Yes};
            d.prompt.files = {prg};
            return d.button("loadUnitButton");
        case Operation::Erase:
            d.prompt.answers = {PromptButton::Yes};
            return d.button("eraseUnitButton");
        case Operation::Firmware:
            // Forced from the keyboard, run by the next Read.
            QTest::keyClick(d.grid(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
            d.prompt.answers = {PromptButton::Ok, PromptButton::Yes};
            return d.button("readButton");
    }
    return nullptr;
}

// A PRG file of the desk's programmer as it is now.
std::string copyOf(Desk& d) {
    const std::string prg = d.dir.file("unit.prg");
    d.prompt.files = {prg};
    d.prompt.answers = {PromptButton::Yes};
    d.session.copyUnit();
    d.closeOperation();
    return prg;
}

std::string lastError(const drumlo::testing::ScriptedPrompt& prompt) {
    for (auto it = prompt.shown.rbegin(); it != prompt.shown.rend(); ++it) {
        if (it->kind == PromptKind::Error) return it->text;
    }
    return {};
}

}  // namespace

class OperationsTest : public QObject {
    Q_OBJECT

  private slots:
    // While an operation runs, the family box, the device list, Edit Fuses
    // and New take nothing: they are disabled and the window says it is
    // busy. Afterwards the setup is what it was and only the operation has
    // changed the programmer.
    void theWindowTakesNoInputWhileAnOperationRuns_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<double>("pace");
        QTest::addColumn<int>("programsAfter");
        // The share of real time makes each last about a third of a second
        // (their protocol times are 2 s, 38 s, 248 s, 44 s and 104 s).
        QTest::newRow("Read") << int(Operation::Read) << 0.15 << 2;
        QTest::newRow("New") << int(Operation::New) << 0.01 << 3;
        QTest::newRow("Replace") << int(Operation::Replace) << 0.01 << 2;
        QTest::newRow("Delete") << int(Operation::Delete) << 0.01 << 2;
        QTest::newRow("Copy Unit") << int(Operation::Copy) << 0.0015 << 2;
        QTest::newRow("Load Unit") << int(Operation::Load) << 0.008 << 2;
        QTest::newRow("Erase Unit") << int(Operation::Erase) << 0.004 << 0;
    }
    void theWindowTakesNoInputWhileAnOperationRuns() {
        QFETCH(int, op);
        QFETCH(double, pace);
        QFETCH(int, programsAfter);
        qputenv("DRUMLO_VIRTUAL_PACE", "0.01");
        Desk d("8way-v2", 0, {}, true);
        qunsetenv("DRUMLO_VIRTUAL_PACE");
        QCOMPARE(d.pacer.pace(), 0.01);  // as drumlo-cli takes it
        d.pacer.setPace(0);
        QVERIFY(d.writePrograms({"One", "Two"}));
        const std::string prg = op == int(Operation::Load) ? copyOf(d) : std::string();
        QPushButton* start = arm(d, static_cast<Operation>(op), prg);
        auto* family = d.choice("familyChoice");
        auto* device = d.choice("deviceChoice");
        const QString familyBefore = family->currentText();
        const QString deviceBefore = device->currentText();
        const auto fuses = d.session.setup().fusesBox.fuseLines;

        d.pacer.setPace(pace);
        bool disabled = true;
        QString said;
        bool busyCursor = false;
        bool anyWindow = false;
        const bool probed = duringOperation(
            *d.window, [&] { QTest::mouseClick(start, Qt::LeftButton); },
            [&] {
                said = d.window->statusBar()->findChild<QLabel*>("busyLabel")->text();
                busyCursor = QApplication::overrideCursor() != nullptr &&
                             QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                for (QWidget* w : {static_cast<QWidget*>(family), static_cast<QWidget*>(device),
                                   static_cast<QWidget*>(d.button("editFusesButton")),
                                   static_cast<QWidget*>(d.button("newButton"))}) {
                    disabled = disabled && !w->isEnabled();
                    QTest::mouseClick(w, Qt::LeftButton);
                }
                QTest::keyClick(family, Qt::Key_Down);
                QTest::keyClick(device, Qt::Key_Down);
                QTest::keyClick(d.window.get(), Qt::Key_N, Qt::AltModifier);
                // No list popped up, no editor opened (the operation window
                // may be up).
                anyWindow =
                    QApplication::activePopupWidget() != nullptr ||
                    (QApplication::activeModalWidget() != nullptr &&
                     dynamic_cast<OperationWindow*>(QApplication::activeModalWidget()) == nullptr);
            });
        d.pacer.setPace(0);
        QVERIFY2(probed, "the operation ended before the window could be tried");
        QVERIFY(disabled);
        QVERIFY2(!said.isEmpty(), "the window did not say it was busy");
        QVERIFY(busyCursor);
        QVERIFY(!anyWindow);
        QVERIFY(!d.window->busy());
        QVERIFY(d.button("newButton")->isEnabled() || programsAfter == 8);
        QCOMPARE(family->currentText(), familyBefore);
        QCOMPARE(device->currentText(), deviceBefore);
        for (std::size_t i = 0; i < fuses.size(); ++i) {
            QCOMPARE(d.session.setup().fusesBox.fuseLines[i].caption, fuses[i].caption);
        }
        d.closeOperation();
        QCOMPARE(d.grid()->rowCount(), programsAfter);
        const auto cli = cliList(d, "8way-v2");
        QVERIFY(cli.ok);
        QCOMPARE(cli.rows.size(), static_cast<std::size_t>(programsAfter));
        QVERIFY(d.rows() == cli.rows);
        QVERIFY(d.violationsSeen().empty());
    }

    // A failure during each operation, by a pulled cable or a failed
    // check, is shown with its own text, never with the question about the
    // dongle; then the list is what the programmer holds, or, when it does
    // not answer, says so until Read finds the programmer again.
    void everyFailureIsShownAndTheListIsTrue_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("pull");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("inOperationWindow");
        // A pulled cable reads as an idle bus: the write's status check, the
        // read's and the erase's confirmation fail as they would for a fault.
        const QString verify = QStringLiteral("Verify Failure During Load - Please Try Again");
        const QString readError = QStringLiteral("Programmer Read Error");
        const QString eraseFailed = QStringLiteral("Erase Failed");
        QTest::newRow("New, cable") << int(Operation::New) << true << verify << false;
        QTest::newRow("New, compare") << int(Operation::New) << false << verify << false;
        QTest::newRow("Replace, cable") << int(Operation::Replace) << true << verify << false;
        QTest::newRow("Replace, compare") << int(Operation::Replace) << false << verify << false;
        QTest::newRow("Delete, cable") << int(Operation::Delete) << true << verify << false;
        QTest::newRow("Delete, compare") << int(Operation::Delete) << false << verify << false;
        QTest::newRow("Copy, cable") << int(Operation::Copy) << true << readError << true;
        QTest::newRow("Copy, read check") << int(Operation::Copy) << false << readError << true;
        QTest::newRow("Load, cable") << int(Operation::Load) << true << verify << true;
        QTest::newRow("Load, compare") << int(Operation::Load) << false << verify << true;
        QTest::newRow("Erase, cable") << int(Operation::Erase) << true << eraseFailed << true;
        QTest::newRow("Erase, erase check")
            << int(Operation::Erase) << false << eraseFailed << true;
        QTest::newRow("Firmware, cable") << int(Operation::Firmware) << true << QString() << false;
        QTest::newRow("Firmware, verify")
            << int(Operation::Firmware) << false << QString() << false;
    }
    void everyFailureIsShownAndTheListIsTrue() {
        QFETCH(int, op);
        QFETCH(bool, pull);
        QFETCH(QString, message);
        QFETCH(bool, inOperationWindow);
        const auto operation = static_cast<Operation>(op);
        drumlo::testing::TempDir settings;
        const std::string folder = operation == Operation::Firmware
                                       ? settingsWithFirmware(settings)
                                       : std::string(DRUMLO_SHIPPED_DATA) + "/";
        Desk d("8way-v2", 0, {}, true, folder);
        QVERIFY(d.writePrograms({"One", "Two"}));
        const std::string prg = operation == Operation::Load ? copyOf(d) : std::string();
        QPushButton* start = arm(d, operation, prg);
        const std::size_t shownBefore = d.prompt.shown.size();
        // Progress reports seen, counted by the faults that strike part way.
        int steps = 0;
        if (pull) {
            // The cable comes out a few steps into the operation.
            d.host.onProgress = [&d, &steps](std::int32_t, std::int32_t) {
                if (++steps == 3) d.vp.unplug();
            };
        } else if (operation == Operation::Copy) {
            d.vp.board().faults.readWithoutBangAt = d.vp.board().blockReads + 5;
        } else if (operation == Operation::Erase) {
            // The firmware stops confirming the erase part way.
            d.host.onProgress = [&d, &steps](std::int32_t, std::int32_t) {
                if (++steps == 3) d.vp.board().faults.noFirmware = true;
            };
        } else if (operation == Operation::Firmware) {
            d.vp.board().faults.weakFlashByte = 0x100;
        } else {
            d.vp.board().faults.compareFailAtWrite = d.vp.board().pageWrites + 2;
        }
        QTest::mouseClick(start, Qt::LeftButton);
        d.host.onProgress = nullptr;

        std::vector<std::string> shown;
        for (std::size_t i = shownBefore; i < d.prompt.shown.size(); ++i) {
            shown.push_back(d.prompt.shown[i].text);
        }
        QVERIFY2(std::find(shown.begin(), shown.end(), kDongleQuestion) == shown.end(),
                 "the start-up question came in the middle of an operation");
        if (inOperationWindow) {
            auto* window = d.operation();
            QVERIFY2(window != nullptr, "the operation window did not stay for its end message");
            QVERIFY(!window->endedOk());
            QCOMPARE(window->endStatus(), message);
            window->close();
        } else if (operation == Operation::Firmware) {
            QVERIFY(lastError(d.prompt).ends_with(
                "\r\rClick Read Button to Reset Programmer\r\rKeep Program Open to Try "
                "Firmware Again?"));
        } else {
            QCOMPARE(QString::fromStdString(lastError(d.prompt)), message);
        }

        if (operation == Operation::Firmware) {
            // Kept open in demo mode: no list is shown, none is claimed.
            QCOMPARE(d.grid()->rowCount(), 0);
            QCOMPARE(d.label("statusLine")->text(), QStringLiteral("Demo Mode - No Programmer"));
        } else if (pull && operation != Operation::Copy) {
            // Nothing answers: the list is not known, and says so.
            QCOMPARE(d.grid()->rowCount(), 0);
            QCOMPARE(d.label("statusLine")->text(), QStringLiteral("Programmer not read"));
            QVERIFY(!d.button("newButton")->isEnabled());
            d.vp.plugIn();
            QTest::mouseClick(d.button("readButton"), Qt::LeftButton);
            QVERIFY(d.button("newButton")->isEnabled());
        }
        if (operation != Operation::Firmware) {
            const auto cli = cliList(d, "8way-v2");
            QVERIFY(cli.ok);
            QVERIFY2(d.rows() == cli.rows, "the window's list differs from drumlo-cli list");
        }
        QVERIFY(d.violationsSeen().empty());
    }
};

}  // namespace drumlo::ui

QTEST_MAIN(drumlo::ui::OperationsTest)
#include "operations_test.moc"
