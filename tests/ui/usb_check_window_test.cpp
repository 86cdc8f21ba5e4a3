// "Check USB Interface...": the window runs the USB checks through the USB
// model and shows each step's result and what to do.

#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include "app/data_folder.h"
#include "doctor/usb_doctor.h"
#include "link/pacer.h"
#include "sim/modelled_interface.h"
#include "sim/usb_model.h"
#include "sim/virtual_programmer.h"
#include "ui/usb_check_window.h"

using namespace drumlo;

// QTEST_MAIN runs each private slot as one test case. Both slots go through checkInWindow and then
// assert on the texts the window shows.
class UsbCheckWindowTest : public QObject {
    Q_OBJECT

  private:
    // What the window showed once its first step was in: the report text, the status line, and the
    // report's own ok() verdict. It is gathered in one place so the slots can check it after the
    // helper returns.
    struct Shown {
        QString report;
        QString status;
        bool ok = false;
    };

    // QTRY_VERIFY leaves this function with a plain return when it fails, so the result goes out
    // through `shown` and not a return value. Callers must check QTest::currentTestFailed before
    // they read it.
    static void checkInWindow(const std::string& target, Shown& shown) {
        sim::VirtualProgrammer vp(sim::parseVirtualTarget(target));
        link::VirtualPacer pacer;
        std::vector<std::string> progressSeen;
        // The callback captures vp and pacer by reference. Both outlive the window because all
        // three live in this function's scope.
        ui::UsbCheckWindow window(
            [&](const std::function<void(const std::string&)>& progress) {
                doctor::DoctorSetup setup{
                    link::boundLibrary(sim::UsbModel::instance().library()),
                    [&vp] { return vp.usbPath()->clock().nowMs(); },
                    pacer,
                    vp.usbPath()->address(),
                    {},
                    link::LinkEnvironment{DRUMLO_SHIPPED_DATA, app::ensureDataFolder()},
                    4096,
                    progress};
                return doctor::examine(setup);
            },
            nullptr);
        window.show();
        // The checks start on their own once the window is up.
        QTRY_VERIFY(!window.report().steps.empty());
        // findChild returns null when no child has that object name. These names must match the
        // window's own or the next line dereferences null.
        auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("usbCheckReport"));
        auto* status = window.findChild<QLabel*>(QStringLiteral("usbCheckStatus"));
        shown = {text->toPlainText(), status->text(), window.report().ok()};
    }

  private slots:
    void healthyUnitPassesEveryStep() {
        Shown s;
        checkInWindow("8way-v2,usb", s);
        // After a failed wait, `s` is still default-constructed. Stopping here keeps the checks
        // below from piling misleading failures on the real one.
        if (QTest::currentTestFailed()) return;
        QVERIFY(s.ok);
        QVERIFY2(s.report.contains(QStringLiteral("7. Programmer")), qPrintable(s.report));
        QVERIFY(s.report.contains(QStringLiteral("8-Way Programmer V2 (X), firmware 0xC1")));
        QVERIFY(!s.report.contains(QStringLiteral("FAILED")));
        QCOMPARE(s.status, QStringLiteral("Every step passed."));
    }

    void failedStepShowsWhatToDo() {
        Shown s;
        // The "silent" unit is expected to fail at step 5, with the later steps reported as "not
        // checked".
        checkInWindow("single-v2,usb,silent", s);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!s.ok);
        QVERIFY2(s.report.contains(QStringLiteral("5. MPSSE engine")), qPrintable(s.report));
        QVERIFY(
            s.report.contains(QStringLiteral("What to do: the USB interface does not answer "
                                             "MPSSE commands")));
        QVERIFY(s.report.contains(QStringLiteral("not checked")));
        QCOMPARE(s.status, QStringLiteral("Step 5, MPSSE engine, failed: what to do is under it."));
    }
};

QTEST_MAIN(UsbCheckWindowTest)
#include "usb_check_window_test.moc"
