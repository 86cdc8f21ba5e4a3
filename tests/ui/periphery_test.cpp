// The windows around the main work as a user reaches them: the grid's menu,
// the error codes, the list font at start-up, F1 and the About box.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/session.h"
#include "cipher/aes_ctr.h"
#include "link/libftdi_driver.h"
#include "sim/virtual_programmer.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "ui/desktop_pacer.h"
#include "ui/main_window_view.h"
#include "ui/periphery.h"
#include "ui/qt_host.h"

namespace drumlo::ui {
namespace {

// This is a QFont::toString description. One test writes it as ListFont into setting.ini, and
// QFont::fromString parses it again for the expected font.
constexpr const char* kFont = "DejaVu Sans Mono,15,-1,5,400,0,0,0,0,0,0,0,0,0,0,1";

// A main window over a virtual programmer; `settings` is the remembered
// setting.ini, if any.
struct Desk {
    // Members are built in declaration order, so dir and vp exist before session is constructed
    // from them. The settings file is written before session.start() so that start-up finds it.
    // The window is created after start, host dialogs are parented to it, and F1 only bumps a
    // counter instead of opening the manual.
    explicit Desk(const std::string& target, const std::string& settings = {})
        : vp(sim::parseVirtualTarget(target)),
          session(vp, pacer, prompt, host,
                  app::SessionFolders{dir.file(""), std::string(DRUMLO_SHIPPED_DATA) + "/"}) {
        if (!settings.empty()) std::ofstream(dir.file("setting.ini")) << settings;
        session.start();
        window = std::make_unique<MainWindowView>(session);
        host.parent = window.get();
        window->onManual = [this] { ++manuals; };
        session.onWindowShown();
        window->show();
    }
    // Finds the grid by object name and answers null if there is none.
    QTableWidget* grid() const { return window->findChild<QTableWidget*>("programGrid"); }

    // Opens the grid's pop-up menu and triggers the item called `item`;
    // answers the captions the menu offered.
    QStringList useGridMenu(const QString& item) {
        QStringList captions;
        // The emit below does not return until the menu closes, so this zero timer fires inside
        // the menu's own event loop. That is why captions and item, captured by reference, are
        // still alive and filled when the function returns.
        QTimer::singleShot(0, grid(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // When no popup is active, nothing is triggered and the captions stay empty.
            if (menu == nullptr) return;
            QAction* chosen = nullptr;
            for (auto* action : menu->actions()) {
                if (action->isSeparator()) continue;
                captions << action->text();
                if (action->text() == item) chosen = action;
            }
            // The menu is closed before the chosen action is triggered.
            menu->close();
            if (chosen != nullptr) chosen->trigger();
        });
        emit grid()->customContextMenuRequested(QPoint(5, 5));
        return captions;
    }

    testing::TempDir dir;
    sim::VirtualProgrammer vp;
    DesktopVirtualPacer pacer;
    testing::ScriptedPrompt prompt;
    QtHost host;
    app::Session session;
    std::unique_ptr<MainWindowView> window;
    int manuals = 0;
};

// Collects the texts of column c from top to bottom; every row must have an item in that column.
QStringList column(const QTableWidget& table, int c) {
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r) texts << table.item(r, c)->text();
    return texts;
}

// Joins the texts of every label under w with newlines, so a test can check for a part with
// contains.
QString labelTexts(const QWidget& w) {
    QStringList texts;
    for (const auto* label : w.findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

}  // namespace

class PeripheryTest : public QObject {
    Q_OBJECT

  private slots:
    void theGridMenuOffersThePeriphery() {
        Desk d("8way-v2");
        // Choosing "Error Codes..." also proves the menu lists the other two periphery items.
        const QStringList captions = d.useGridMenu(QStringLiteral("Error Codes..."));
        for (const char* item : {"Error Codes...", "List Font...", "About drumlo..."}) {
            QVERIFY2(captions.contains(QLatin1String(item)), item);
        }
        auto* codes = dynamic_cast<ErrorCodesWindow*>(
            d.window->findChild<QDialog*>(QStringLiteral("errorCodesWindow")));
        QVERIFY(codes != nullptr);
        QVERIFY(codes->isVisible());
        QCOMPARE(codes->windowTitle(), QStringLiteral("Error Codes"));
    }

    // Opened again, the window is found among the main window's other
    // dialogs (Find here), not mistaken for one of them.
    void errorCodesWindowIsReusedBesideOtherDialogs() {
        // Find is opened first, so the main window already owns another dialog when Error Codes is
        // looked up. The two openings must leave exactly one errorCodesWindow, and Find's title
        // unchanged.
        Desk d("portable");
        QTest::mouseClick(d.window->findChild<QPushButton*>("findButton"), Qt::LeftButton);
        QVERIFY(d.window->findChild<QDialog*>("findDialog") != nullptr);
        d.useGridMenu(QStringLiteral("Error Codes..."));
        d.useGridMenu(QStringLiteral("Error Codes..."));
        const auto windows = d.window->findChildren<QDialog*>(QStringLiteral("errorCodesWindow"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.front()->isVisible());
        QVERIFY(d.window->findChild<QDialog*>("findDialog")->windowTitle() !=
                QStringLiteral("Error Codes"));
    }

    void errorCodesFollowTheFamilyAndTheProgrammer() {
        struct Case {
            const char* target;
            Family family;
            QStringList names;
        };
        const QStringList isp{"ISP Entry",   "Data",      "Code",      "Fuses",
                              "Count Limit", "Device ID", "Empty Slot"};
        const QStringList checksums{"Header Checksum Error", "Flash Checksum Error"};
        QStringList jtag = isp;
        jtag[0] = QStringLiteral("JTAG Entry");
        // The names column follows the target. The plain ISP list has seven names, and 8way-v2 and
        // keyfob-v3 add the two checksum errors, so 8way-v2 expects nine. The keyfob gets the
        // seven alone. The portable is JTAG, with its first name changed and Timeout added last.
        const Case cases[] = {
            {"8way-v2", Family::Isp, isp + checksums},
            {"keyfob", Family::Isp, isp},
            {"keyfob-v3", Family::Isp, isp + checksums},
            {"portable", Family::Jtag, jtag + checksums + QStringList{"Timeout"}},
        };
        for (const auto& c : cases) {
            Desk d(c.target);
            auto& codes = showErrorCodes(d.window.get(), d.session.setup().deviceBox.familyCodes,
                                         c.family, d.session.identity().type);
            QCOMPARE(column(*codes.table(), 1), c.names);
            // Column 2 must have text in every row.
            QVERIFY(!column(*codes.table(), 2).contains(QString()));
        }
        // Another family chosen in the window itself, among the programmer's.
        Desk d("8way-v2");
        const auto& families = d.session.setup().deviceBox.familyCodes;
        auto& codes =
            showErrorCodes(d.window.get(), families, Family::Isp, ProgrammerType::EightWayV2);
        auto* choice = codes.findChild<QComboBox*>("errorCodesFamily");
        // For the 8-way, the window's own family box offers five families, and picking UPDI
        // redraws the table for that family.
        QCOMPARE(choice->count(), 5);
        choice->setCurrentText(QStringLiteral("UPDI"));
        QCOMPARE(column(*codes.table(), 1).front(), QStringLiteral("JTAG Entry"));
        QCOMPARE(column(*codes.table(), 0).back(), QStringLiteral("9,10,11,12"));
        // Opened again after a first keyfob was read: the same window, its
        // one family and its codes.
        QCOMPARE(
            &showErrorCodes(d.window.get(), {Family::Isp}, Family::Isp, ProgrammerType::Keyfob),
            &codes);
        QCOMPARE(choice->count(), 1);
        QCOMPARE(column(*codes.table(), 1).size(), 7);
    }

    void theRememberedListFontIsShownAtStart() {
        Desk plain("8way-v2");
        const QFont standard = plain.grid()->font();
        Desk d("8way-v2", std::string("[ProgSettings]\r\nListFont=") + kFont + "\r\n");
        QFont expected;
        QVERIFY(expected.fromString(QString::fromLatin1(kFont)));
        QCOMPARE(d.grid()->font().pointSizeF(), expected.pointSizeF());
        QCOMPARE(d.grid()->font().family(), expected.family());
        // Rows must grow past the standard font's line spacing, so the larger remembered font
        // fits.
        QVERIFY(d.grid()->verticalHeader()->defaultSectionSize() >
                QFontMetrics(standard).lineSpacing());
        // An unreadable description leaves the window's own font.
        Desk bad("8way-v2", "[ProgSettings]\r\nListFont=,,,\r\n");
        QCOMPARE(bad.grid()->font(), standard);
    }

    void f1OpensTheManual() {
        Desk d("single-v2");
        // The window is made active first so that the key presses reach its shortcuts.
        QApplication::setActiveWindow(d.window.get());
        QTest::keyClick(d.grid(), Qt::Key_F1);
        QCOMPARE(d.manuals, 1);
        QTest::keyClick(d.grid(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(d.manuals, 1);  // a service key, not the manual
    }

    void theAboutBoxNamesTheVersions() {
        // The version string passed in must appear among the labels along with drumlo's, Qt's, the
        // FTDI library's and the crypto library's. Each part must also be non-empty, or it would
        // match any text.
        const AboutBox about("5.0.0", nullptr);
        const QString text = labelTexts(about);
        for (const QString& part :
             {QStringLiteral("drumlo " DRUMLO_VERSION), QStringLiteral("PCZOQ"),
              QStringLiteral("5.0.0"), QString::fromLatin1(qVersion()),
              QString::fromStdString(link::ftdiLibraryVersion()),
              QString::fromStdString(cipher::cryptoLibraryVersion())}) {
            QVERIFY2(!part.isEmpty() && text.contains(part), qPrintable(part + " in\n" + text));
        }
        const AboutBox none("", nullptr);
        // An empty version string makes the box say "not found".
        QVERIFY(labelTexts(none).contains(QStringLiteral("not found")));
    }
};

}  // namespace drumlo::ui

// QTEST_MAIN creates the application and runs each private slot; the moc include follows because
// Q_OBJECT is declared in this file.
QTEST_MAIN(drumlo::ui::PeripheryTest)
#include "periphery_test.moc"
