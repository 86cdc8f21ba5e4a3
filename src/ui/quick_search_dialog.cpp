/*
 * Runs the quick-search dialog modally on a model that performs the search. Each edit of the text
 * or change of the selected match goes to the model, and show then rebuilds the list, the count
 * and the JTAG box from the model. It answers true only when the dialog is accepted.
 */
#include "ui/quick_search_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/bindings.h"

namespace drumlo::ui {

bool runQuickSearch(forms::QuickSearchDialogModel& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("quickSearchDialog"));
    dialog.setWindowTitle(text(model.caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(text(model.editLabel.caption), &dialog));
    auto* search = new QLineEdit(text(model.searchText), &dialog);
    layout->addWidget(search);
    layout->addWidget(new QLabel(text(model.listLabel.caption), &dialog));
    auto* matches = new QListWidget(&dialog);
    layout->addWidget(matches);
    auto* count = new QLabel(&dialog);
    layout->addWidget(count);
    auto* jtag = new QCheckBox(text(model.jtagModeBox.caption), &dialog);
    layout->addWidget(jtag);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Signals from the list are blocked while it is rebuilt, so that clear and setCurrentRow do
    // not fire currentRowChanged and call onMatchChosen again from inside show.
    const auto show = [&] {
        const QSignalBlocker block(matches);
        matches->clear();
        for (const auto& item : model.matchList.items) matches->addItem(text(item));
        matches->setCurrentRow(model.matchList.selectedIndex);
        count->setText(text(model.countLabel.caption));
        jtag->setVisible(model.jtagModeBox.visible);
        jtag->setChecked(model.jtagModeBox.checked);
    };
    // textEdited fires only for the user's typing, not for text set by code.
    QObject::connect(search, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
        model.onSearchTextEdited(t.toStdString());
        show();
    });
    QObject::connect(matches, &QListWidget::currentRowChanged, &dialog, [&](int row) {
        model.onMatchChosen(row);
        show();
    });
    // Toggling only passes the state to the model. The box's visibility and checked state are
    // otherwise set by show.
    QObject::connect(jtag, &QCheckBox::toggled, &dialog, [&](bool on) { model.setJtagMode(on); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    show();
    // Returns false for Cancel and for a dialog closed any other way.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace drumlo::ui
