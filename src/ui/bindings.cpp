/*
 * Creates Qt widgets that mirror form-model objects. Each factory makes a widget with the given
 * parent and connects its user signal to a callback. It then registers, through add, a step that
 * copies the model's state into the widget. refresh runs every step in the order the widgets were
 * made, so update the models before calling it. The steps hold models by reference, so each model
 * must outlive the Bindings, and steps that set values block the widget's signals, so a refresh
 * never sends the model's own values back through the callbacks.
 */
#include "ui/bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "ui/qt_prompt.h"

namespace drumlo::ui {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QString withAccelerator(const QString& caption, QChar key) {
    QString escaped = caption;
    // Doubling each & keeps it literal; then & goes before the first case-insensitive match of
    // key. "Save & Exit" with key 'x' gives "Save && E&xit"; a null key, or one not found, leaves
    // no accelerator.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (key.isNull()) return escaped;
    const auto at = escaped.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0) escaped.insert(at, QLatin1Char('&'));
    return escaped;
}

void mirror(QWidget* widget, const forms::Control& model) {
    widget->setVisible(model.visible);
    widget->setEnabled(model.enabled);
    widget->setToolTip(shownText(model.hint));
    // An empty name leaves the widget's earlier object name in place.
    if (!model.name.empty()) widget->setObjectName(text(model.name));
}

void Bindings::refresh() const {
    for (const auto& step : steps_) step();
}

QLabel* Bindings::label(const forms::Label& model, QWidget* parent) {
    auto* w = new QLabel(parent);
    add([w, &model] {
        // mirror sets visibility, so the hide below must come after it or an empty label would
        // show again.
        mirror(w, model);
        w->setText(shownText(model.caption));
        // An empty label takes no room.
        if (model.caption.empty()) w->hide();
    });
    return w;
}

QLabel* Bindings::caption(const QString& caption, const forms::Control& follows, QWidget* parent) {
    auto* w = new QLabel(caption, parent);
    // Only visibility follows the control; the text and enabled state stay as created.
    add([w, &follows] { w->setVisible(follows.visible); });
    return w;
}

QPushButton* Bindings::button(const forms::Control& model, QWidget* parent,
                              std::function<void()> onClicked, QChar key) {
    auto* w = new QPushButton(parent);
    // With w as the connection context, the callback is dropped when the button is destroyed;
    // refresh never clicks, so no signal blocker is needed.
    QObject::connect(w, &QPushButton::clicked, w, [f = std::move(onClicked)] { f(); });
    add([w, &model, key] {
        mirror(w, model);
        w->setText(withAccelerator(text(model.caption), key));
    });
    return w;
}

QCheckBox* Bindings::checkBox(const forms::CheckBox& model, QWidget* parent,
                              std::function<void(bool)> onToggled) {
    auto* w = new QCheckBox(parent);
    QObject::connect(w, &QCheckBox::toggled, w, [f = std::move(onToggled)](bool on) { f(on); });
    add([w, &model] {
        const QSignalBlocker block(w);
        mirror(w, model);
        // A null key adds no accelerator; only the & escaping applies.
        w->setText(withAccelerator(text(model.caption), {}));
        w->setChecked(model.checked);
    });
    return w;
}

QComboBox* Bindings::choice(const forms::Choice& model, QWidget* parent,
                            std::function<void(int)> onChosen) {
    auto* w = new QComboBox(parent);
    // activated fires only on a user choice, not on the setCurrentIndex in the refresh step.
    QObject::connect(w, &QComboBox::activated, w, [f = std::move(onChosen)](int i) { f(i); });
    add([w, &model] {
        const QSignalBlocker block(w);
        mirror(w, model);
        QStringList items;
        for (const auto& item : model.items) items << text(item);
        bool same = w->count() == items.size();
        for (int i = 0; same && i < items.size(); ++i) same = w->itemText(i) == items[i];
        // Items are replaced only when the list differs, so an unchanged list is not cleared and
        // refilled on each refresh.
        if (!same) {
            w->clear();
            w->addItems(items);
        }
        w->setCurrentIndex(model.selectedIndex);
    });
    return w;
}

QLineEdit* Bindings::field(const forms::TextField& model, QWidget* parent,
                           std::function<void(const std::string&)> onEdited, bool readOnly) {
    auto* w = new QLineEdit(parent);
    w->setReadOnly(readOnly);
    // Without a callback no connection is made, as for a display-only field.
    if (onEdited) {
        QObject::connect(w, &QLineEdit::textEdited, w,
                         [f = std::move(onEdited)](const QString& t) { f(t.toStdString()); });
    }
    add([w, &model] {
        const QSignalBlocker block(w);
        mirror(w, model);
        // Comparing first skips setText on unchanged text, which would move the cursor to the end
        // while the user types.
        if (w->text() != text(model.text)) w->setText(text(model.text));
    });
    return w;
}

QSpinBox* Bindings::spin(const forms::SpinField& model, QWidget* parent,
                         std::function<void(int)> onChanged) {
    auto* w = new QSpinBox(parent);
    QObject::connect(w, &QSpinBox::valueChanged, w, [f = std::move(onChanged)](int v) { f(v); });
    add([w, &model] {
        const QSignalBlocker block(w);
        mirror(w, model);
        // The range is set before the value, so a value outside the old range is not clamped to
        // it.
        w->setRange(model.minValue, model.maxValue);
        w->setValue(model.value);
    });
    return w;
}

QSlider* Bindings::slider(const forms::Slider& model, QWidget* parent,
                          std::function<void(int)> onMoved) {
    auto* w = new QSlider(Qt::Horizontal, parent);
    QObject::connect(w, &QSlider::valueChanged, w, [f = std::move(onMoved)](int v) { f(v); });
    add([w, &model] {
        const QSignalBlocker block(w);
        mirror(w, model);
        // Same order as spin: the new range first, then the position.
        w->setRange(model.minValue, model.maxValue);
        w->setValue(model.position);
    });
    return w;
}

}  // namespace drumlo::ui
