// The fuse editors as a user drives them: "Edit Fuses" in a session on a
// virtual programmer opens the real windows, offscreen.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "app/session.h"
#include "devices/device_list.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "ui/desktop_pacer.h"
#include "ui/fuse_windows.h"
#include "ui/hex_line_edit.h"

namespace drumlo::ui {
namespace {

// Runs the real windows without their own event loop; the test's script
// plays the user and ends with Close or Cancel.
struct ScriptedHost : app::QuietHost {
    // One script per window kind: a test sets the one its device opens, and an unset script leaves
    // the window shown and then rejected.
    std::function<void(FuseEditorWindow&)> classic;
    std::function<void(UpdiEditorWindow&)> updi;
    // Stands in for the modal run. The window is shown, the script plays it synchronously, and a
    // window still visible afterwards is rejected, so a script that never presses Close ends as a
    // Cancel.
    void runFuseEditor(fuses::FuseEditor& editor) override {
        FuseEditorWindow window(editor, nullptr);
        window.show();
        if (classic) classic(window);
        if (window.isVisible()) window.reject();
    }
    void runUpdiFuseEditor(fuses::UpdiFuseEditor& editor) override {
        UpdiEditorWindow window(editor, nullptr);
        window.show();
        if (updi) updi(window);
        if (window.isVisible()) window.reject();
    }
};

// A session on a virtual programmer with a family and device chosen. The members are declared so
// that dir, vp, pacer, prompt and host are built before the session is constructed from them.
struct Bench {
    // family: the index in the family list of the programmer's setup.
    Bench(const char* target, int family, const char* device)
        : vp(sim::parseVirtualTarget(target)),
          session(vp, pacer, prompt, host,
                  app::SessionFolders{dir.file(""), std::string(DRUMLO_SHIPPED_DATA) + "/"}) {
        session.start();
        // The family is picked first; the setup's device list read by everyDeviceOpensItsEditor is
        // the one of this family.
        session.choose(forms::SetupChoice::Family, family);
        // found records whether selectDevice accepted the name; an empty name leaves only the
        // family chosen.
        found = session.selectDevice(device);
    }
    const ProgramConfig& config() const { return session.config(); }

    testing::TempDir dir;
    sim::VirtualProgrammer vp;
    DesktopVirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    ScriptedHost host;
    app::Session session;
    bool found = false;
};

// Joining the two summary lines with '|' lets one string comparison catch a change in either line.
QString summaryOf(QWidget& window) {
    return window.findChild<QLabel*>("summaryLine1")->text() + QLatin1Char('|') +
           window.findChild<QLabel*>("summaryLine2")->text();
}

// Matches the button text exactly, mnemonic ampersand included, as in "&Close". Only visible
// buttons count. When none matches, QFAIL marks the test failed and returns from this helper.
void press(QWidget& window, const QString& caption) {
    for (auto* button : window.findChildren<QPushButton*>()) {
        if (button->text() == caption && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no button " + caption));
}

void clickClose(QWidget& window) {
    press(window, QStringLiteral("&Close"));
}

// Plays the user in the next modal dialog once it is up.
void inNextDialog(const std::function<void(QWidget&)>& play) {
    // A zero-delay single shot runs only when an event loop turns again. That happens inside the
    // dialog's own exec() started by the press that follows, so by then the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [play] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog != nullptr);
        play(*dialog);
    });
}

}  // namespace

class FuseWindowsTest : public QObject {
    Q_OBJECT

  private slots:
    // One device per page class: a control changed in the window changes the
    // summary, Close stores it, and the editor opened again shows it.
    void eachPageClassEditsAndStores_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        // Each row gives the device, its family index in the 8way-v2 setup, the object name of the
        // control, and the combo index to pick or the list row to toggle.
        QTest::newRow("newer classic") << "ATmega328/A/P/PA" << 0 << "GeneralOptions" << 1;
        QTest::newRow("xmega") << "ATxmega128A1" << 4 << "WDperiod" << 3;
        QTest::newRow("tpi") << "ATtiny10" << 2 << "GeneralOptions" << 0;
        QTest::newRow("mega163") << "ATmega163" << 0 << "BrownOut" << 1;
        QTest::newRow("tiny12") << "ATtiny12" << 0 << "ClockSource" << 3;
        QTest::newRow("at90s4433") << "AT90S4433" << 0 << "ClockSource" << 3;
        QTest::newRow("tiny22") << "ATtiny22" << 0 << "SecuritySelector" << 1;
        QTest::newRow("mega103") << "ATmega103" << 0 << "EESAVE" << 1;
        QTest::newRow("lock bits only") << "AT90S1200" << 0 << "SecuritySelector" << 2;
    }
    void eachPageClassEditsAndStores() {
        QFETCH(QString, device);
        QFETCH(int, family);
        QFETCH(QString, control);
        QFETCH(int, index);
        Bench b("8way-v2", family, device.toLatin1().constData());
        QVERIFY(b.found);
        QString before, after;
        b.host.classic = [&](FuseEditorWindow& w) {
            QCOMPARE(w.windowTitle(), device + QStringLiteral(" Fuses and Lockbits"));
            before = summaryOf(w);
            // A combo box gets its index set and activated() emitted by hand, because
            // setCurrentIndex alone never emits activated(). Any other control must be a check
            // list, whose item is toggled.
            if (auto* list = w.findChild<QComboBox*>(control)) {
                QVERIFY(list->isVisibleTo(&w) && list->isEnabled());
                // The index must differ from the current one, or the before/after comparison below
                // would prove nothing.
                QVERIFY(index != list->currentIndex());
                list->setCurrentIndex(index);
                emit list->activated(index);
            } else {
                auto* items = w.findChild<QListWidget*>(control);
                QVERIFY2(items != nullptr, qPrintable(control));
                QListWidgetItem* item = items->item(index);
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked
                                                                      : Qt::Checked);
            }
            after = summaryOf(w);
            clickClose(w);
        };
        // editFuses reaches the host, which plays the script before returning, so before and after
        // are filled by now.
        b.session.editFuses();
        QVERIFY(!before.isEmpty());
        QVERIFY2(after != before, qPrintable(after));
        // Opened again from the stored values, the page shows the change.
        QString reopened;
        // This second run presses nothing, so the window is rejected afterwards; it only reads
        // what the stored values show.
        b.host.classic = [&](FuseEditorWindow& w) { reopened = summaryOf(w); };
        b.session.editFuses();
        QCOMPARE(reopened, after);
    }

    // Bits that lock the user out warn through the prompt when ticked.
    void lockOutBitsWarn() {
        Bench b("8way-v2", 0, "ATmega328/A/P/PA");
        QVERIFY(b.found);
        b.host.classic = [](FuseEditorWindow& w) {
            auto* options = w.findChild<QListWidget*>("GeneralOptions");
            const auto found = options->findItems(QStringLiteral("RSTDISBL"), Qt::MatchContains);
            QCOMPARE(found.size(), 1);
            // The script never closes the window, so the warning must come from the tick itself.
            // The last prompt text is checked, so the warning must be the latest message shown.
            found.front()->setCheckState(Qt::Checked);
        };
        b.session.editFuses();
        QVERIFY(!b.prompt.texts().empty());
        QVERIFY(b.prompt.texts().back().find("RSTDISABLE FUSE") != std::string::npos);
    }

    // Typing 11111111 (0xFF) into the high byte comes back as 11011111 (0xDF): bit 5 stays clear
    // whatever is typed.
    void editBinaryKeepsSpienProgrammed() {
        Bench b("8way-v2", 0, "ATmega328/A/P/PA");
        QVERIFY(b.found);
        b.host.classic = [](FuseEditorWindow& w) {
            // The dialog script is queued before the press, because the press blocks inside the
            // dialog's exec() until OK closes it.
            inNextDialog([](QWidget& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Fuses in Binary"));
                auto* high = dialog.findChild<QLineEdit*>("highBinaryField");
                high->setFocus();
                high->selectAll();
                QTest::keyClicks(high, QStringLiteral("11111111"));
                QCOMPARE(high->text(), QStringLiteral("11111111"));
                press(dialog, QStringLiteral("OK"));
            });
            press(w, QStringLiteral("Edit &Binary"));
            QVERIFY(summaryOf(w).contains(QStringLiteral("High Fuses: 11011111 (0xDF)")));
            clickClose(w);
        };
        b.session.editFuses();
        // The change is checked in three places: the window's summary, the stored config value,
        // and the caption of the second fuse line in the setup form.
        QCOMPARE(fuseText(b.config().highFuse), std::string("DF"));
        QVERIFY(b.session.setup().fusesBox.fuseLines[1].caption.find("DF") != std::string::npos);
    }

    void cancelKeepsWhatDefaultsStored() {
        Bench b("8way-v2", 0, "ATmega328/A/P/PA");
        QVERIFY(b.found);
        // Taken right after device selection, so it is the device's default low fuse.
        const FuseValue defaultLow = b.config().lowFuse;
        // Something else than the default first, through the binary editor.
        b.host.classic = [](FuseEditorWindow& w) {
            inNextDialog([](QWidget& dialog) {
                auto* low = dialog.findChild<QLineEdit*>("lowBinaryField");
                low->setFocus();
                low->selectAll();
                QTest::keyClicks(low, QStringLiteral("11100010"));
                press(dialog, QStringLiteral("OK"));
            });
            press(w, QStringLiteral("Edit &Binary"));
            clickClose(w);
        };
        b.session.editFuses();
        QVERIFY(b.config().lowFuse != defaultLow);
        // Defaults then Cancel must leave the defaults stored, not the earlier 11100010 (0xE2), so
        // Defaults writes the config itself. result then reads 2.
        b.host.classic = [](FuseEditorWindow& w) {
            press(w, QStringLiteral("&Defaults"));
            press(w, QStringLiteral("Cancel"));
        };
        b.session.editFuses();
        QCOMPARE(b.config().lowFuse, defaultLow);
        QCOMPARE(b.session.fuseEditor().result, 2);
    }

    // Every FUSE byte through the hex dialog and back, as Close stores it.
    void updiEditorRoundTripsEveryFuse_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("typed");     // FUSE00..06, "" where no field
        QTest::addColumn<QStringList>("expected");  // as stored, FUSE00..06
        // An empty string marks a field left alone. tinyAVR expects 00 for FUSE03, and AVR Dx
        // expects 00 and FF for FUSE03 and FUSE04.
        QTest::newRow("tinyAVR") << "8way-v2" << 3 << "ATtiny3216"
                                 << QStringList{"5A", "E4", "82", "", "0F", "C5", "03"}
                                 << QStringList{"5A", "E4", "82", "00", "0F", "C5", "03"};
        // AVR Dx: no FUSE04, and bit 2 of SYSCFG0 is cleared.
        QTest::newRow("AVR Dx") << "keyfob-v3" << 1 << "AVR128DA28"
                                << QStringList{"3B", "40", "01", "", "", "C9", "02"}
                                << QStringList{"3B", "40", "01", "00", "FF", "C9", "02"};
    }
    void updiEditorRoundTripsEveryFuse() {
        QFETCH(QString, target);
        QFETCH(int, family);
        QFETCH(QString, device);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        Bench b(target.toLatin1().constData(), family, device.toLatin1().constData());
        QVERIFY(b.found);
        b.host.updi = [&](UpdiEditorWindow& w) {
            QCOMPARE(w.findChild<QLabel*>("DeviceLabel")->text(), device);
            // The UPDI window must carry the stay-on-top flag.
            QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            inNextDialog([&](QWidget& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Fuses "));
                for (int i = 0; i < typed.size(); ++i) {
                    if (typed[i].isEmpty()) continue;
                    // Field names come from the position: fuse00Field to fuse06Field. A missing or
                    // hidden field for a typed value fails the test.
                    auto* field =
                        dialog.findChild<QLineEdit*>(QStringLiteral("fuse0%1Field").arg(i));
                    QVERIFY(field != nullptr && field->isVisible());
                    field->setFocus();
                    field->selectAll();
                    QTest::keyClicks(field, typed[i]);
                }
                // This dialog closes with Close, where the binary dialog used OK.
                press(dialog, QStringLiteral("Close"));
            });
            press(w, QStringLiteral("Edit &HEX"));
            // FUSE07 and FUSE08 are edited in place.
            auto* append = w.findChild<QLineEdit*>("fuse7Edit");
            append->setFocus();
            append->selectAll();
            QTest::keyClicks(append, QStringLiteral("2C"));
            clickClose(w);
        };
        b.session.editFuses();
        // expected holds seven entries, so this loop covers updiFuses 0 to 6; index 7 is checked
        // on its own below.
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(QString::fromStdString(fuseText(b.config().updiFuses[i])), expected[i]);
        }
        QCOMPARE(fuseText(b.config().updiFuses[7]), std::string("2C"));
    }

    // Every device of every family opens in its editor with a summary.
    void everyDeviceOpensItsEditor() {
        std::set<std::string> opened;
        // Five families on 8way-v2 and two on keyfob-v3, walked by index, each with a fresh Bench.
        for (const auto& [target, families] :
             {std::pair{"8way-v2", 5}, std::pair{"keyfob-v3", 2}}) {
            for (int family = 0; family < families; ++family) {
                Bench b(target, family, "");
                const auto devices = b.session.setup().deviceBox.deviceChoice.items;
                for (const std::string& device : devices) {
                    QVERIFY(b.session.selectDevice(device));
                    bool shown = false;
                    // Both scripts are set because the device decides which editor opens. A
                    // classic window counts with a non-empty second summary line and a fusePage
                    // widget; a UPDI window counts when its label shows the device name.
                    b.host.classic = [&](FuseEditorWindow& w) {
                        shown = !w.findChild<QLabel*>("summaryLine2")->text().isEmpty() &&
                                w.findChild<QWidget*>("fusePage") != nullptr;
                    };
                    b.host.updi = [&](UpdiEditorWindow& w) {
                        shown = w.findChild<QLabel*>("DeviceLabel")->text() ==
                                QString::fromStdString(device);
                    };
                    b.session.editFuses();
                    QVERIFY2(shown, device.c_str());
                    // opened is a set, so a device listed by several families or both programmers
                    // counts once.
                    opened.insert(device);
                }
            }
        }
        // Every device a programmer can reach: all but those with no
        // programming interface, which no family offers.
        std::size_t reachable = 0;
        const auto& table = devices::deviceList();
        for (int i = 0; i < table.count(); ++i) {
            if (!table.at(i).interfaces().empty()) ++reachable;
        }
        // At most one device in the table may lack an interface. With the comparison below, every
        // device that has one must have opened its editor.
        QVERIFY(reachable + 1 >= static_cast<std::size_t>(table.count()));
        QCOMPARE(opened.size(), reachable);
    }

    void hexLineTakesOnlyWhatTheFieldAccepts() {
        // The field holds a hex value in the range 0 to 255, starting at 0x1F.
        fuses::HexEditField field("f", fuses::NumberBase::Hex, true, 0, 255);
        field.setValue(0x1F);
        HexLineEdit line(field, nullptr);
        line.show();
        line.setFocus();
        line.selectAll();
        // Pasting a number past the field's range is refused as a whole.
        QGuiApplication::clipboard()->setText(QStringLiteral("1FF"));
        // 1FF is 511, past 255, so the paste is refused whole and the text stays 1F.
        QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(line.text(), QStringLiteral("1F"));
        QGuiApplication::clipboard()->setText(QStringLiteral("A7"));
        QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(line.text(), QStringLiteral("A7"));
        QCOMPARE(field.value(), 0xA7);
        // Typing: a third digit would pass 255; a non-digit never goes in.
        line.setCursorPosition(2);
        // With the cursor after A7, a 3 would make A73 (2675), past 255, and g is not a hex digit,
        // so the text stays A7.
        QTest::keyClicks(&line, QStringLiteral("3g"));
        QCOMPARE(line.text(), QStringLiteral("A7"));
        // Cut takes the selection out where what is left is valid.
        line.setSelection(0, 1);
        // Cutting the selected A leaves 7, which is in range, so the cut goes through and the
        // field holds 7.
        QTest::keyClick(&line, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(line.text(), QStringLiteral("7"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
        // Another base shows the same number.
        field.setBase(fuses::NumberBase::Bin);
        // The line re-reads the field only on refresh, so after the switch to binary the 7 shows
        // as 111.
        line.refresh();
        QCOMPARE(line.text(), QStringLiteral("111"));
    }
};

}  // namespace drumlo::ui

QTEST_MAIN(drumlo::ui::FuseWindowsTest)
#include "fuse_windows_test.moc"
