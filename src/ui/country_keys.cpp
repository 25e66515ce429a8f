/*
 * Installs itself as event filter on a combo box and becomes the box's child, so it is deleted
 * with the box. Single letters, optionally with Shift, accumulate while they come within the
 * application's keyboard input interval. `find_country` then picks an entry by item texts and
 * data; other keys pass through.
 */
#include "country_keys.h"

#include "type_ahead.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace velunda {

CountryKeys::CountryKeys(QComboBox* box) : QObject(box), box_(box) {
    box->installEventFilter(this);
}

bool CountryKeys::eventFilter(QObject* o, QEvent* e) {
    if (o != box_ || e->type() != QEvent::KeyPress)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    if (t.size() != 1 || !t[0].isLetter() || (k->modifiers() & ~Qt::ShiftModifier))
        return false;
    if (!since_.isValid() || since_.elapsed() > QApplication::keyboardInputInterval())
        typed_.clear();
    typed_ += t;
    since_.start();
    QStringList names, codes;
    for (int i = 0; i < box_->count(); ++i) {
        names << box_->itemText(i);
        codes << box_->itemData(i).toString();
    }
    if (const int i = find_country(names, codes, typed_); i >= 0)
        box_->setCurrentIndex(i);
    // A matching letter is consumed even when nothing matches, so the combo box's own key search
    // never runs.
    return true;
}

} // namespace velunda
