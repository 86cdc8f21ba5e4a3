/*
 * Holds the secondary windows and helpers reached from the main window's list menu: the error code
 * table, the about box and the list font. ErrorCodesWindow keeps the programmer's families and
 * type, fills its combo box from them and refills the table whenever the chosen family changes.
 * showErrorCodes reuses one such window per parent and points it at a family. The font helpers
 * turn a stored font string into a QFont, apply it to a table with a matching row height, and let
 * the user pick a new one whose string is returned for storage.
 */
#include "ui/periphery.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "cipher/aes_ctr.h"
#include "program/error_codes.h"
#include "sim/usb_backend.h"

namespace drumlo::ui {

namespace {

// Used when a programmer reports no families, so the window still lists every one.
constexpr std::array kAllFamilies{Family::Isp, Family::Jtag, Family::Tpi, Family::Updi,
                                  Family::Pdi};
// By family code, as the main window names them.
constexpr std::array kFamilyNames{"ISP", "JTAG", "TPI", "UPDI", "PDI"};

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ErrorCodesWindow::ErrorCodesWindow(std::vector<Family> families, ProgrammerType type,
                                   QWidget* parent)
    : QDialog(parent), type_(type) {
    setWindowTitle(QStringLiteral("Error Codes"));
    setObjectName(QStringLiteral("errorCodesWindow"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    family_ = new QComboBox(this);
    family_->setObjectName(QStringLiteral("errorCodesFamily"));

    auto* familyLabel = new QLabel(QStringLiteral("&Family"), this);
    familyLabel->setBuddy(family_);
    top->addWidget(familyLabel);
    top->addWidget(family_);
    top->addStretch();
    layout->addLayout(top);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("errorCodesTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Red Flashes"), QStringLiteral("Error"), QStringLiteral("What to Check")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->setWordWrap(true);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The explanations wrap; their rows grow with them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setStyleSheet(QStringLiteral("QTableView::item { padding: 3px 4px; }"));
    layout->addWidget(table_, 1);

    // One wrapped label per LED note, below the table.
    for (const auto note : program::ledNotes()) layout->addWidget(wrappedLabel(qs(note), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    // The combo box is filled before the change signal is connected, and fill is then called by
    // hand for the first family.
    setProgrammer(std::move(families), type);
    connect(family_, &QComboBox::currentIndexChanged, this, [this] { fill(); });
    fill();
}

void ErrorCodesWindow::setProgrammer(std::vector<Family> families, ProgrammerType type) {
    if (families.empty()) families.assign(kAllFamilies.begin(), kAllFamilies.end());
    type_ = type;
    // The type is always taken, but an unchanged family list keeps the combo box and its
    // selection; showFamily then refills the table with the new type.
    if (families == families_) return;
    families_ = std::move(families);
    // Signals are blocked while the items are replaced, so clear and addItem do not fill the table
    // halfway; the first item added becomes current without a fill.
    const QSignalBlocker quiet(family_);
    family_->clear();
    for (const Family f : families_) {
        family_->addItem(
            QString::fromLatin1(kFamilyNames[static_cast<std::size_t>(familyCode(f))]));
    }
}

QSize ErrorCodesWindow::sizeHint() const {
    const QSize laidOut = QDialog::sizeHint();
    // At least 140 average characters wide and 35 lines tall, unless the laid-out hint is already
    // larger.
    return {std::max(laidOut.width(), fontMetrics().averageCharWidth() * 140),
            std::max(laidOut.height(), fontMetrics().lineSpacing() * 35)};
}

void ErrorCodesWindow::showFamily(Family family) {
    const auto at = std::find(families_.begin(), families_.end(), family);
    // A family missing from the list falls back to the first entry.
    const int index = at == families_.end() ? 0 : static_cast<int>(at - families_.begin());
    // Setting the same index emits no change signal, so fill is called directly; this also refills
    // when only the type changed.
    if (family_->currentIndex() == index) {
        fill();
    } else {
        family_->setCurrentIndex(index);  // fills through the change signal
    }
}

void ErrorCodesWindow::fill() {
    // currentIndex is -1 only for an empty combo box; max keeps the index valid for families_,
    // which setProgrammer never leaves empty.
    const int index = std::max(0, family_->currentIndex());
    const auto codes = program::redErrorCodes(families_[static_cast<std::size_t>(index)], type_);
    // The row count follows the number of codes, dropping rows of the previous family; every
    // remaining cell gets a new item.
    table_->setRowCount(static_cast<int>(codes.size()));
    for (int row = 0; row < static_cast<int>(codes.size()); ++row) {
        const auto& code = codes[static_cast<std::size_t>(row)];
        auto* flashes = new QTableWidgetItem(qs(code.flashes));
        flashes->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, 0, flashes);
        table_->setItem(row, 1, new QTableWidgetItem(qs(code.meaning)));
        table_->setItem(row, 2, new QTableWidgetItem(qs(code.remedy)));
    }
}

AboutBox::AboutBox(const std::string& catalogueVersion, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About drumlo"));
    setObjectName(QStringLiteral("aboutBox"));
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("drumlo %1").arg(QStringLiteral(DRUMLO_VERSION)), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Loader for stand-alone AVR programmers"), this));

    auto* versions = new QFormLayout;
    versions->setLabelAlignment(Qt::AlignLeft);
    const auto row = [this, versions](const QString& name, const QString& value) {
        auto* label = new QLabel(value, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        versions->addRow(name, label);
    };
    // An empty catalogue version is shown as not found.
    row(QStringLiteral("Firmware catalogue (PCZOQ):"),
        catalogueVersion.empty() ? QStringLiteral("not found")
                                 : QString::fromStdString(catalogueVersion));
    QString qt = QString::fromLatin1(qVersion());
    // Built against another Qt than the one running: both matter for a report.
    if (qt != QLatin1String(QT_VERSION_STR)) {
        qt += QStringLiteral(" (built with %1)").arg(QLatin1String(QT_VERSION_STR));
    }
    row(QStringLiteral("Qt:"), qt);
    row(QString::fromStdString(sim::usbLibraryName() + ":"),
        QString::fromStdString(sim::usbLibraryVersion()));
    row(QStringLiteral("OpenSSL:"), QString::fromStdString(cipher::cryptoLibraryVersion()));
    layout->addLayout(versions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Fixed size: the box is exactly as large as its texts and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ErrorCodesWindow& showErrorCodes(QWidget* parent, const std::vector<Family>& families,
                                 Family family, ProgrammerType type) {
    // By name: the window class has no meta-object of its own, so a lookup
    // by type would take any dialog of the main window (Find, an operation).
    auto* window = dynamic_cast<ErrorCodesWindow*>(parent->findChild<QDialog*>(
        QStringLiteral("errorCodesWindow"), Qt::FindDirectChildrenOnly));
    if (window == nullptr) {
        window = new ErrorCodesWindow(families, type, parent);
    } else {
        // Another programmer may have been read since.
        window->setProgrammer(families, type);
    }
    window->showFamily(family);
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

QFont listFontFrom(const std::string& stored, const QFont& fallback) {
    QFont font = fallback;
    // An empty or unparsable stored string yields the fallback unchanged.
    if (stored.empty() || !font.fromString(QString::fromStdString(stored))) return fallback;
    return font;
}

void applyListFont(QTableWidget& list, const QFont& font) {
    list.setFont(font);
    // Rows follow the font: its line spacing plus 8 pixels, for example 24 for a line spacing of
    // 16.
    list.verticalHeader()->setDefaultSectionSize(QFontMetrics(font).lineSpacing() + 8);
}

std::string chooseListFont(QTableWidget& list) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, list.font(), &list, QStringLiteral("List Font"));
    // Empty on cancel, so the caller can tell nothing changed; otherwise the font is applied at
    // once and its string form, which listFontFrom reads back, is returned.
    if (!ok) return {};
    applyListFont(list, font);
    return font.toString().toStdString();
}

}  // namespace drumlo::ui
