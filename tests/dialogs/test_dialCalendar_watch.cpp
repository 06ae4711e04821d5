/*
 * Finds the Qt line edit behind a control by comparing the kwView property of the widgets with the
 * control's address, then ties the callback to its textChanged signal.
 */
#include "test_dialCalendar_watch.h"

#include <QApplication>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace kwitotest {

bool watchText(kw::TextControl* control, std::function<void(const std::string&)> onChange) {
    for (QWidget* w : QApplication::allWidgets()) {
        const QVariant v = w->property("kwView");
        // The property is compared as a void pointer, so the control is first cast to its View
        // base, whose address may differ from the control's own.
        if (!v.isValid() ||
            v.value<void*>() != static_cast<void*>(static_cast<kw::View*>(control))) {
            continue;
        }
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (edit == nullptr) {
            edit = w->findChild<QLineEdit*>();
        }
        if (edit == nullptr) {
            return false;
        }
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [onChange](const QString& text) { onChange(text.toStdString()); });
        return true;
    }
    return false;
}

} // namespace kwitotest
